#include "tools/schedule_record.h"

#include <algorithm>

#include "dbio/db_record.h"
#include "formats/byte_escape.h"
#include "formats/decimal_number.h"

namespace kv::tools {

std::string schedule_record_key() {
    std::string key(dbio::DB_KEY_LENGTH, ' ');
    key.replace(dbio::DB_KEY_NAME_OFFSET, 5, "SETUP");
    return key;
}

ScheduleRead read_schedule(DatabaseSession& session) {
    ScheduleRead read;
    const RequestOutcome outcome = session.read(schedule_record_key());
    if (outcome.not_found()) {
        read.result = ScheduleRead::Result::ABSENT;
        return read;
    }
    if (!outcome.succeeded()) {
        read.problem = "cannot read the schedule record of " + session.location().shown + " (" +
                       describe_failure(outcome) + ")" + failure_advice(outcome);
        return read;
    }
    read.result = ScheduleRead::Result::FOUND;
    std::copy(session.buffer().begin(), session.buffer().end(), read.schedule.bytes.begin());
    read.schedule.stored_length = session.data().size();
    read.schedule.tag = session.tag();
    return read;
}

std::optional<std::string> write_schedule(DatabaseSession& session,
                                          const formats::ScheduleBytes& bytes, std::uint16_t tag) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const RequestOutcome outcome = session.write(schedule_record_key(), tag, data);
    if (outcome.succeeded()) return std::nullopt;
    return "cannot store the schedule record in " + session.location().shown + " (" +
           describe_failure(outcome) + "); nothing was changed" + failure_advice(outcome);
}

formats::Parsed<std::size_t> parse_slot_number(std::string_view text) {
    const auto number = formats::parse_decimal(text, reminder::SCHEDULE_ENTRY_COUNT);
    if (!number || number.value() == 0) {
        return formats::Parsed<std::size_t>::failure("slot \"" + formats::escape_for_message(text) +
                                                     "\" does not exist; slots are 1 to 25");
    }
    return formats::Parsed<std::size_t>::success(number.value());
}

formats::ScheduleSlot schedule_slot(const formats::ScheduleBytes& bytes, std::size_t slot) {
    return formats::ScheduleSlot(bytes.data() + (slot - 1) * reminder::SCHEDULE_ENTRY_LENGTH,
                                 reminder::SCHEDULE_ENTRY_LENGTH);
}

}  // namespace kv::tools
