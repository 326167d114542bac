/*
 * Reads and stores the schedule record through a DatabaseSession, and parses slot numbers as
 * typed. read_schedule copies the session's record buffer into a StoredSchedule together with its
 * length and tag, and write_schedule hands bytes back with a tag, then calls keep_identity. Both
 * turn a failed request into a Status through request_failure, so a locked record gives IN_USE. A
 * file without the record reads as success with the default StoredSchedule.
 */
#include "tools/schedule_record.h"

#include <algorithm>
#include <string>
#include <utility>

#include "formats/byte_escape.h"
#include "formats/decimal_number.h"
#include "tools/database_identity.h"

namespace kv::tools {
namespace {

// read_schedule copies the whole session buffer into the fixed-size bytes, so the two lengths must
// match for that copy to fill the array without running past it.
static_assert(RECORD_BUFFER_LENGTH == dbio::SCHEDULE_RECORD_LENGTH,
              "a session's record buffer holds exactly the schedule record's data");

// A failed request on the schedule record as a Status: IN_USE for a record that another program
// holds locked, FAILED for anything else.
platform::Status request_failure(const RequestOutcome& outcome, std::string message) {
    if (outcome.error_code == RECORD_LOCKED_CODE) {
        return platform::Status::in_use(std::move(message));
    }
    return platform::Status::failed(std::move(message));
}

}  // namespace

platform::Result<StoredSchedule> read_schedule(DatabaseSession& session) {
    const RequestOutcome outcome = session.read(dbio::SCHEDULE_RECORD_KEY);
    StoredSchedule schedule;
    // A missing record is not an error: the result keeps the default empty schedule, with found
    // false and length 0.
    if (outcome.not_found()) return platform::Result<StoredSchedule>::success(schedule);
    if (!outcome.succeeded()) {
        return request_failure(
            outcome, "cannot read the schedule record of " + session.location().shown + " (" +
                         describe_failure(outcome) + ")" + failure_advice(outcome));
    }
    // The whole buffer is copied, not only data(), and stored_length keeps how many bytes the
    // record actually held.
    std::copy(session.buffer().begin(), session.buffer().end(), schedule.bytes.begin());
    schedule.found = true;
    schedule.stored_length = session.data().size();
    schedule.tag = session.tag();
    return platform::Result<StoredSchedule>::success(schedule);
}

platform::Status write_schedule(DatabaseSession& session, const dbio::ScheduleBytes& bytes,
                                std::uint16_t tag) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const RequestOutcome outcome = session.write(dbio::SCHEDULE_RECORD_KEY, tag, data);
    if (outcome.succeeded()) {
        // Best effort, as the header says: a failure changes nothing anyone sees.
        (void)keep_identity(session);
        return platform::Status::ok();
    }
    return request_failure(outcome, "cannot store the schedule record in " +
                                        session.location().shown + " (" +
                                        describe_failure(outcome) + "); nothing was changed" +
                                        failure_advice(outcome));
}

formats::Parsed<std::size_t> parse_slot_number(std::string_view text) {
    const auto number = formats::parse_decimal(text, dbio::SCHEDULE_SLOT_COUNT);
    // parse_decimal bounds the value by the slot count, so 26 fails there, and 0 is refused here;
    // both get the same message.
    if (!number || number.value() == 0) {
        return formats::Parsed<std::size_t>::failure("slot \"" + formats::escape_for_message(text) +
                                                     "\" does not exist; slots are 1 to 25");
    }
    return formats::Parsed<std::size_t>::success(number.value());
}

}  // namespace kv::tools
