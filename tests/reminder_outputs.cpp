/*
 * Builds the exact bytes a reminder run prints, by feeding schedule records through the reminder's
 * own evaluation and screen writers into a capturing console. schedule_record lays tasks out as
 * fixed-width slots, and the output functions then render one screen each.
 */
#include "tests/reminder_outputs.h"

#include "platform/console.h"
#include "reminder/evaluate_schedule.h"
#include "reminder/screens.h"

namespace kv::tests {

const std::string SETUP_KEY = std::string(16, ' ') + "SETUP" + std::string(29, ' ');

std::string schedule_record(const std::vector<ScheduledTask>& tasks) {
    std::string record;
    for (const ScheduledTask& task : tasks) {
        std::string text = task.text;
        text.resize(reminder::TASK_TEXT_LENGTH, ' ');
        // Each slot is the padded text, then interval, due and six zeros; with a three-digit
        // interval and six-digit due that makes 15 bytes after the text.
        record += text + task.interval + task.due + "000000";
    }
    while (record.size() < reminder::SCHEDULE_RECORD_LENGTH) {
        // Empty slots use the same 15-byte tail as zeros, so the record grows until it reaches
        // SCHEDULE_RECORD_LENGTH.
        record += std::string(reminder::TASK_TEXT_LENGTH, ' ') + std::string(15, '0');
    }
    return record;
}

std::string reminder_output(const std::string& schedule, const platform::CalendarDate& today) {
    // EVALUATE_SCHEDULE is given exactly SCHEDULE_RECORD_LENGTH bytes of schedule, so a shorter
    // string must not be passed.
    reminder::MessageLines lines = reminder::EVALUATE_SCHEDULE(
        today, reminder::ScheduleRecord(reinterpret_cast<const unsigned char*>(schedule.data()),
                                        reminder::SCHEDULE_RECORD_LENGTH));
    // A first line that is all spaces counts as no task due.
    if (lines.line1.find_first_not_of(' ') == std::string::npos) {
        lines = reminder::no_maintenance_texts();
    }
    platform::CapturingConsole console;
    reminder::write_reminder_screen(console, lines);
    return console.bytes();
}

std::string no_schedule_output() {
    platform::CapturingConsole console;
    reminder::write_reminder_screen(console, reminder::no_maintenance_texts());
    return console.bytes();
}

std::string schedule_read_failed_output() {
    platform::CapturingConsole console;
    reminder::write_schedule_read_error_lines(console, "CRER");
    reminder::write_reminder_screen(console, reminder::no_maintenance_texts());
    return console.bytes();
}

std::string database_missing_output() {
    platform::CapturingConsole console;
    reminder::write_database_missing_screen(console);
    return console.bytes();
}

}  // namespace kv::tests
