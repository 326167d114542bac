/*
 * Builds the single reminder line for a day. When any task is overdue, it names the first overdue
 * report and counts the others. Otherwise it names the task that reminder_choice picks for the
 * day. When there is neither, it returns an empty string.
 */
#include "tools/reminder_line.h"

#include "formats/calendar_text.h"
#include "tools/schedule_report.h"

namespace kv::tools {
namespace {

// Words for how far away the due day is. 0 gives "today", 1 gives "tomorrow", and 5 gives "in 5
// days".
std::string when_due(platform::DayNumber days) {
    if (days == 0) return "today";
    if (days == 1) return "tomorrow";
    return "in " + std::to_string(days) + " days";
}

}  // namespace

std::string reminder_line(const dbio::ScheduleBytes& record, const ScheduleTracking& tracking,
                          const platform::CalendarDate& day) {
    // Overdue tasks come before the upcoming reminder, and the first report is the one named. With
    // three reports the line ends " (+2 more overdue)". With one report that suffix is empty.
    const auto overdue = overdue_tasks(record, tracking);
    if (!overdue.empty()) {
        const formats::OverdueReport& most = overdue.front();
        const std::string more =
            overdue.size() > 1 ? " (+" + std::to_string(overdue.size() - 1) + " more overdue)" : "";
        return most.text + ": " +
               overdue_text(*most.tracking.overdue_since, *most.tracking.overdue_days) + more +
               "\n";
    }
    const auto chosen = reminder_choice(record, day);
    if (!chosen) return "";
    return chosen->text + ": due " + when_due(chosen->days) + " on " +
           formats::us_short_date_text(chosen->date) + "\n";
}

}  // namespace kv::tools
