// The schedule record as kvdb commands read and write it through a DatabaseSession: the record
// under dbio::SCHEDULE_RECORD_KEY, whose 1000 data bytes are the 25 slots of the maintenance
// schedule (dbio/schedule_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dbio/schedule_record.h"
#include "formats/parse_result.h"
#include "platform/status.h"
#include "tools/database_session.h"

namespace kv::tools {

// The schedule record as stored, or the empty schedule when the file holds none.
struct StoredSchedule {
    // The data, padded with spaces to 1000 bytes as the read leaves them; 25 empty slots when
    // the file holds no schedule record.
    dbio::ScheduleBytes bytes = dbio::empty_schedule_record();
    bool found = false;             // whether the file holds a schedule record
    std::size_t stored_length = 0;  // how many data bytes the record holds
    std::uint16_t tag = 0;
};

// Reads the schedule record (IOGR) on an open session; a file without one reads as the empty
// schedule. Fails with a message naming the file and the failure (IN_USE while another program
// holds the record locked).
platform::Result<StoredSchedule> read_schedule(DatabaseSession& session);

// Stores the 1000 bytes as the schedule record with the tag (IOAR), then gives a database that
// has no identity yet a random one (keep_identity, database_identity.h). Fails with a message
// naming the file and the failure (IN_USE while another program holds the record locked). A
// failure to store the identity after the schedule is not one: the database stays known by the
// identity derived from its path until a later change stores one.
platform::Status write_schedule(DatabaseSession& session, const dbio::ScheduleBytes& bytes,
                                std::uint16_t tag);

// A slot number as typed: 1 to 25, digits only.
// Fails with "slot "X" does not exist; slots are 1 to 25".
formats::Parsed<std::size_t> parse_slot_number(std::string_view text);

}  // namespace kv::tools
