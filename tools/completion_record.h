// One completion of a task, as `kvdb schedule done` keeps it in a record of kvdb's own
// (dbio/kvdb_records.h), beside the schedule record, which it never changes:
//
//   key   bytes  1-16  "~KVDB" and 11 spaces (the group of kvdb's records)
//         bytes 17-24  "HISTORY "
//         bytes 25-32  the day it was done, YYYYMMDD
//         bytes 33-42  its sequence number, ten digits: one more than the highest number any
//                      completion of the file had, so no two completions share a key
//         bytes 43-50  spaces
//   tag   0
//   data  47 bytes:
//         bytes  1-2   the slot, two digits ("01" to "25")
//         bytes  3-27  the task text as the slot held it (code page 437, space-filled)
//         bytes 28-30  the interval as the slot held it
//         bytes 31-38  the day it was done, YYYYMMDD
//         bytes 39-46  the due date it settled (the slot's due date then), YYYYMMDD
//         byte  47     "T" while the slot is tracked from it, "E" once tracking has ended (the
//                      slot was given another task, cleared, or its text or interval changed)
//
// Keys sort by the day done, then by the order the completions were recorded in. Full
// four-digit years: the history outlives the hundred years that the schedule's two-digit years
// cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbio/schedule_record.h"
#include "platform/system_date.h"

namespace kv::tools {

inline constexpr std::size_t COMPLETION_DATA_LENGTH = 47;

struct Completion {
    std::uint64_t sequence = 0;  // 1 and up, in the order recorded
    std::size_t slot = 0;        // 1..25
    std::string text;            // TASK_TEXT as stored: 25 bytes of code page 437
    std::string interval;        // TASK_INTERVAL as stored: 3 characters
    platform::CalendarDate done;
    platform::CalendarDate due;  // the due date it settled
    bool tracking = true;        // "T"; false for "E"

    friend bool operator==(const Completion&, const Completion&) = default;
};

// The completion of slot n's task (its text and interval as the slot holds them), done on done,
// settling due; sequence 0 and tracking, until it is recorded.
Completion completion_of(dbio::ScheduleSlot slot, std::size_t n, const platform::CalendarDate& done,
                         const platform::CalendarDate& due);

// The 50-byte key of a completion.
std::string completion_key(const Completion& completion);

// The 47 data bytes of a completion.
std::string completion_data(const Completion& completion);

// The 50-byte key from which every completion's key follows in key order: the group, "HISTORY "
// and spaces.
std::string first_completion_key();

// Whether key is a completion's: the group of kvdb's records and the name "HISTORY ".
bool is_completion_key(std::string_view key);

// The sequence number a completion's key carries (bytes 33-42), or 0 when they are not ten
// digits. Looks only at those bytes.
std::uint64_t completion_key_sequence(std::string_view key);

// The completion a record holds, or nothing when its key or data is not a completion's as laid
// out above (a wrong length, a slot outside 1..25, a date that is not a real calendar date, a
// marker other than "T" or "E", the done dates of key and data disagreeing).
std::optional<Completion> read_completion(std::string_view key, std::string_view data);

}  // namespace kv::tools
