// The reminder's run: one open, one read of the schedule record, one screen.
#include "reminder/main_sequence.h"

#include <string>

#include "dbio/io_request.h"
#include "dbio/schedule_record.h"
#include "reminder/evaluate_schedule.h"
#include "reminder/screens.h"

namespace kv::reminder {
namespace {

bool is_blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

}  // namespace

int run_reminder(platform::Console& console, const platform::Clock& clock,
                 std::string_view file_name) {
    dbio::ScheduleBytes record_buffer;
    // The record buffer starts as all spaces before its address goes into the request.
    record_buffer.fill(' ');
    MessageLines lines;

    dbio::IO_REQUEST request = dbio::blank_request();
    dbio::set_text(request.IO_FILE_NAME, file_name);
    dbio::set_text(request.IO_KEY, "");
    // The open uses an empty key. The same request is reused for the read below, so the file name,
    // record length, compare start and record pointer set here carry over.
    dbio::set_text(request.IO_FUNCTION, "IOOF");
    dbio::set_record_length(request, SCHEDULE_RECORD_LENGTH);
    dbio::set_compare_start(request, 1);
    dbio::set_record_ptr(request, record_buffer.data());

    int return_code = KVIORTN(&request);
    // The open counts as failed by IO_STATUS, not by the return code; the run then ends with the
    // database-missing screen and whatever KVIORTN returned.
    if (dbio::text_of(request.IO_STATUS) != dbio::IO_STATUS_SUCCESS) {
        write_database_missing_screen(console);
        return return_code;
    }

    const platform::CalendarDate today = clock.today();

    dbio::set_text(request.IO_KEY, dbio::SCHEDULE_RECORD_KEY);
    dbio::set_text(request.IO_FUNCTION, "IOGR");
    return_code = KVIORTN(&request);

    const std::string_view status = dbio::text_of(request.IO_STATUS);
    // Not found leaves lines untouched. Any other failing status writes the error lines, and the
    // run then still goes on to the reminder screen.
    if (status == dbio::IO_STATUS_SUCCESS) {
        lines = EVALUATE_SCHEDULE(today, ScheduleRecord(record_buffer));
    } else if (status != dbio::IO_STATUS_NOT_FOUND) {
        write_schedule_read_error_lines(console, status);
    }

    // A blank or empty first line, from not found, a read error or an evaluation without a
    // message, switches to the no-maintenance texts.
    if (is_blank(lines.line1)) lines = no_maintenance_texts();
    write_reminder_screen(console, lines);
    return return_code;
}

}  // namespace kv::reminder
