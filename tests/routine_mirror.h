// What the database routine should do, request by request, for one caller that has the
// database to itself: a mirror of the routine's promises, and the one place in the tests that
// says what a request does to the records. The routine fuzz target runs it beside the real
// routine and compares with it after every request; the crash test runs it beside `kvdb run`,
// for the status each acknowledged request must report and the records that a writer killed in
// the middle of a request may leave.
//
// The mirror keeps what the caller can know: the records of the database (KV.DAT), whether the
// routine holds the file open since an IOOF, where a read next or previous would go on from,
// the record the routine transferred last while it still counts for the unchanged test, and
// the record whose lock the routine holds (the last one read while the file stays open).
// Given the caller's block and buffer before a request, it says what the block, the buffer and
// the records must be after it:
//   - a request that breaks the caller's limits (IOAR / IOCR with a length above 1000, a
//     compare start outside 1 .. length + 1 or the reserved key; a null buffer for a request
//     that moves data) is refused: "CRER", error code "0052", nothing else changes but that
//     no record counts for the unchanged test any more;
//   - a code that is no operation, IOOF on an open file, IOCF on a closed one, and IOAR / IOCR
//     whose record is the one last transferred (same key and length, same data from the compare
//     start on) while the routine holds that record's lock or the file, opened for a look when
//     need be, still holds it so, change nothing at all, IO_STATUS included;
//   - every other request ends with IO_STATUS four spaces, "NF  " or "CRER", with the statuses,
//     data movement, record changes and positions the routine's contract gives:
//       IOAR / IOCR  the record key := (tag modulo 10000, the data); four spaces
//       IODR         the record is gone; "NF  " when there was none
//       IODK         every record of the key's group (key bytes 1-16) from the key on is gone
//                    (group_delete_keys); four spaces when a record of another group follows
//                    them, "NF  " when none does (the file ends) or the reserved key does;
//   - a request that has to open the file and cannot: "NF  " for a missing file, "CRER" with
//     the handler's error code for a file that is no database; nothing else changes but that
//     no record counts for the unchanged test any more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbio/io_request.h"
#include "tests/database_content.h"

namespace kv::tests {

inline constexpr std::string_view STATUS_SUCCESS = dbio::IO_STATUS_SUCCESS;
inline constexpr std::string_view STATUS_NOT_FOUND = dbio::IO_STATUS_NOT_FOUND;
inline constexpr std::string_view STATUS_FAILURE = dbio::IO_STATUS_FAILURE;

inline constexpr std::size_t CALLER_BUFFER_LENGTH = 1000;
using CallerBuffer = std::array<unsigned char, CALLER_BUFFER_LENGTH>;

// What lies under a file name the caller may give.
enum class NamedFile { DATABASE, MISSING, NOT_A_DATABASE, DIRECTORY };

// The caller's side of one request: its block and buffer, and the data a write sends.
struct CallerState {
    dbio::IO_REQUEST block;
    CallerBuffer buffer;
};

// A request as a caller that works with whole records sends it on KV.DAT: an operation code,
// a key, and for IOAR / IOCR the tag and the data (compare start 1, the length the data's).
struct RecordRequest {
    std::string operation;  // four characters: "IOOF", "IOAR", "IODK", ...
    std::string key;        // 50 bytes
    std::uint16_t tag = 0;
    std::string data;  // at most 1000 bytes; what IOAR / IOCR send
};

// The caller's block and buffer for request: the block names KV.DAT, IO_STATUS is four spaces,
// and the buffer holds the data as its first bytes (the rest spaces). IO_RECORD_PTR is not set:
// expect takes the bytes sent as an argument.
CallerState caller_state(const RecordRequest& request);

// The keys that IODK with this key removes from content, in the order it removes them: from
// the key on, while the records belong to the key's group; the reserved key of fifty 0xFF bytes
// ends them and is never removed.
std::vector<std::string> group_delete_keys(const DatabaseContent& content, const std::string& key);

class RoutineMirror {
  public:
    // The state of a new run on a database holding nothing.
    RoutineMirror() = default;
    // The state of a new run (a new process: nothing open, nothing transferred) on a database
    // holding content.
    explicit RoutineMirror(DatabaseContent content) : content_(std::move(content)) {}

    // Works out the caller's state after the request in before, whose IO_RECORD_PTR the caller
    // set to a buffer holding sent (the bytes a write may take; nothing when the pointer is
    // null), the file name in the block naming named. Moves the mirror on to the state after
    // the request.
    CallerState expect(const CallerState& before, const std::string& sent, bool null_buffer,
                       NamedFile named);

    // expect for request as caller_state gives it, sent with a buffer, on the database: the
    // IO_STATUS after it (four spaces when the request leaves IO_STATUS alone). Moves the
    // mirror on.
    std::string expect_status(const RecordRequest& request);

    // Every content that request, interrupted at any moment, may leave: the content unchanged,
    // then each state in between (IODK removes its records one at a time), then the finished
    // request. The mirror stays where it is.
    std::vector<DatabaseContent> interrupted_outcomes(const RecordRequest& request) const;

    const DatabaseContent& content() const { return content_; }

  private:
    struct Position {
        enum Kind { NONE, BEFORE_FIRST, BEFORE, AT } kind = NONE;
        std::string key;
    };
    struct Transferred {
        std::string key;
        std::string data;
    };

    bool open_for_request(CallerState& after, NamedFile named);
    void read_by_key(CallerState& after);
    void read_adjacent(CallerState& after, bool forwards);
    void start(CallerState& after);
    void delete_record(CallerState& after);
    void write(CallerState& after, const std::string& sent);
    void delete_group(CallerState& after);
    bool unchanged_test(const CallerState& before, const std::string& sent, NamedFile named) const;
    // The key the next read next / read previous returns from position_, if any.
    std::optional<std::string> adjacent_key(bool forwards) const;
    // Data out: the record under key into the caller's fields.
    void data_out(CallerState& after, const std::string& key, bool copy_key);

    DatabaseContent content_;
    bool open_ = false;
    Position position_;
    std::optional<Transferred> current_;
    std::optional<std::string> locked_key_;  // the record whose lock the routine holds
};

}  // namespace kv::tests
