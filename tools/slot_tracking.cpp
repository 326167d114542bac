/*
 * Decides per slot whether it is tracked from its latest completion and, if so, whether and since
 * when it is overdue on a given day. schedule_tracking does this for every slot, using each slot's
 * latest completion from the history. settled_due_date picks the due date a completion settles,
 * and overdue_text formats the suffix that the schedule table appends.
 */
#include "tools/slot_tracking.h"

#include "formats/calendar_text.h"
#include "reminder/evaluate_schedule.h"

namespace kv::tools {
namespace {

// A slot is tracked only while the completion is still marked tracking and recorded exactly the
// slot's current text and interval; any edit since then breaks the match.
bool is_tracked_by(dbio::ScheduleSlot slot, const Completion& latest) {
    const dbio::SlotFields fields = dbio::slot_fields(slot);
    return latest.tracking && fields.text == latest.text && fields.interval == latest.interval;
}

}  // namespace

SlotTracking slot_tracking(dbio::ScheduleSlot slot, const Completion* latest,
                           const platform::CalendarDate& day) {
    SlotTracking tracking;
    if (!latest || !is_tracked_by(slot, *latest)) return tracking;
    tracking.last_done = latest->done;
    if (dbio::has_no_due_date(slot)) return tracking;
    const platform::DayNumber due = reminder::due_day_number(slot, day);
    const platform::DayNumber today = platform::day_number(day.year, day.month, day.day);
    // The due date itself is not overdue, and a due day number below 1 is not counted. Due
    // 02/01/26 seen on 03/01/26 gives 28 days.
    if (due < 1 || due >= today) return tracking;
    tracking.overdue_since = platform::date_of_day_number(due);
    tracking.overdue_days = today - due;
    return tracking;
}

ScheduleTracking schedule_tracking(const dbio::ScheduleBytes& record, const History& history,
                                   const platform::CalendarDate& day) {
    ScheduleTracking tracking;
    for (std::size_t number = 1; number <= dbio::SCHEDULE_SLOT_COUNT; ++number) {
        tracking[number - 1] = slot_tracking(dbio::schedule_slot(record, number),
                                             latest_completion(history, number), day);
    }
    return tracking;
}

platform::CalendarDate settled_due_date(dbio::ScheduleSlot slot, const SlotTracking& tracking,
                                        const platform::CalendarDate& done) {
    const platform::DayNumber due = reminder::due_day_number(slot, done);
    const platform::DayNumber every = reminder::task_interval_days(slot);
    const platform::DayNumber day = platform::day_number(done.year, done.month, done.day);
    if (tracking.last_done || every == 0 || day <= due) return platform::date_of_day_number(due);
    // Due 02/01/26, every 30, done 03/01/26: 28 / 30 = 0 periods, so before is 02/01/26 and after
    // is 03/03/26; 28 days against 2 picks 03/03/26, and a tie picks before.
    const platform::DayNumber before = due + (day - due) / every * every;
    const platform::DayNumber after = before + every;
    return platform::date_of_day_number(day - before <= after - day ? before : after);
}

std::string overdue_text(const platform::CalendarDate& since, platform::DayNumber days) {
    return "overdue since " + formats::us_short_date_text(since) + " (" + std::to_string(days) +
           (days == 1 ? " day)" : " days)");
}

}  // namespace kv::tools
