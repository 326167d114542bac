// The schedule record as kvdb commands read and write it through a DatabaseSession: the record
// named "SETUP" (key: 16 spaces, "SETUP", 29 spaces), whose 1000 data bytes are the 25 slots
// of the maintenance schedule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/schedule_text.h"
#include "tools/database_session.h"

namespace kv::tools {

// 16 spaces, "SETUP", 29 spaces.
std::string schedule_record_key();

// The schedule record as stored.
struct StoredSchedule {
    formats::ScheduleBytes
        bytes;  // the data, padded with spaces to 1000 bytes as the read leaves them
    std::size_t stored_length = 0;  // how many data bytes the record holds
    std::uint16_t tag = 0;
};

// What reading the schedule record gave.
struct ScheduleRead {
    enum class Result { FOUND, ABSENT, FAILED };
    Result result = Result::FAILED;
    StoredSchedule schedule;  // for FOUND
    std::string problem;      // for FAILED: a message naming the file and the failure
};

// Reads the schedule record (IOGR) on an open session.
ScheduleRead read_schedule(DatabaseSession& session);

// Stores the 1000 bytes as the schedule record with the tag (IOAR). Nothing on success; on
// failure a message naming the file and the failure.
std::optional<std::string> write_schedule(DatabaseSession& session,
                                          const formats::ScheduleBytes& bytes, std::uint16_t tag);

// A slot number as typed: 1 to 25, digits only.
// Fails with "slot "X" does not exist; slots are 1 to 25".
formats::Parsed<std::size_t> parse_slot_number(std::string_view text);

// The slot (1..25) of a record, as a view of its 40 bytes.
formats::ScheduleSlot schedule_slot(const formats::ScheduleBytes& bytes, std::size_t slot);

}  // namespace kv::tools
