// One kvdb command's conversation with the database routine KVIORTN about one file: the
// request block and the 1000-byte record buffer of a caller, requests by name (open, read by
// key, read next, position, add, close), and the words that tell a user what a failed request
// means.
//
// Every request starts from a known outcome: IO_ERROR_CODE four spaces and IO_STATUS "----"
// (four spaces for add, whose unchanged test leaves IO_STATUS alone when nothing needs
// writing). A request succeeded only when IO_STATUS is four spaces and no error code was
// written, so a request that fails without writing IO_STATUS never passes for a success.
// The routine keeps one state for the whole process: one session at a time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dbio/io_request.h"
#include "tools/database_location.h"

namespace kv::tools {

inline constexpr std::size_t RECORD_BUFFER_LENGTH = 1000;

// What a request reported.
struct RequestOutcome {
    std::string status;      // IO_STATUS, four characters
    std::string error_code;  // IO_ERROR_CODE, four characters (spaces when not written)

    bool has_error_code() const { return !error_code.empty() && error_code != "    "; }
    bool succeeded() const { return status == "    " && !has_error_code(); }
    bool not_found() const { return status == "NF  " && !has_error_code(); }
};

// True for the reserved key of fifty 0xFF bytes, under which the routine reports any record
// as not found.
bool is_reserved_key(std::string_view key);

// What an error code of the routine means, in a few words ("" for a code without a known
// meaning). The code is the second byte of the file status, as four digits.
std::string error_code_meaning(std::string_view error_code);

// The error code of a record that another program holds locked.
inline constexpr std::string_view RECORD_LOCKED_CODE = "0068";

// What to do after a failed request, to follow a message about it: for a locked record
// "; another program has the record locked: try again when it is done, or wait longer with
// --wait SECONDS"; "" otherwise.
std::string failure_advice(const RequestOutcome& outcome);

// A failed request in words: "error code 0068: a record is locked by another program", or
// "status "XXXX"" when no error code was written.
std::string describe_failure(const RequestOutcome& outcome);

// The message for an open that failed: the file named as messages show it (location.shown),
// what is wrong and what to do. A missing file: "<file> does not exist; create it with: kvdb create
// <file>", or for a symbolic link to nothing the message of dangling_link_message. A file that
// cannot be written because its directory is read-only says so: the database makes its side files
// (-wal, -shm, -lock) beside it. Looks at the current directory, which must be the file's.
// detail, when not empty, says why a refused file (error code 0056 or 0057) was refused.
std::string open_failure_message(const DatabaseLocation& location, const RequestOutcome& outcome,
                                 const std::string& detail = "");

class DatabaseSession {
  public:
    explicit DatabaseSession(DatabaseLocation location);
    ~DatabaseSession();  // closes the file when this session opened it
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    // From now on a request that finds a record locked by another program (error code 0068,
    // given after the routine's own wait of up to 2 seconds) is sent again every 50 ms until
    // wait has passed since the request was first sent; announce runs once, before the first
    // wait of the session's own.
    void wait_for_locks(std::chrono::milliseconds wait, std::function<void()> announce);

    // IOOF. Nothing when the file is open; otherwise open_failure_message.
    std::optional<std::string> open();
    // IOCF, when open() succeeded and close() has not run yet.
    void close();

    // IOGR of a 50-byte key. The buffer is set to spaces first, so bytes that a shorter record
    // lacks read as spaces.
    RequestOutcome read(std::string_view key);
    // IOGN: the next record in key order after the last one read (or after the position).
    RequestOutcome read_next();
    // IOSR: positions just before the first record whose 50-byte key is not less than key, so
    // that read_next returns it; reads nothing. Not found when every key is less.
    RequestOutcome position(std::string_view key);
    // IOAR: stores data under the 50-byte key with the tag, writing or rewriting as the key
    // requires. Callers give at most 1000 bytes (the routine's limit); more are cut to 1000.
    RequestOutcome write(std::string_view key, std::uint16_t tag, std::string_view data);

    // The record the last successful read returned: IO_KEY (50 bytes), IO_RECORD_TAG and the
    // IO_RECORD_LENGTH data bytes; buffer() is the whole 1000-byte buffer.
    std::string key() const;
    std::uint16_t tag() const;
    std::string data() const;
    const std::array<unsigned char, RECORD_BUFFER_LENGTH>& buffer() const { return buffer_; }

    const DatabaseLocation& location() const { return location_; }

  private:
    RequestOutcome call(std::string_view function, std::string_view status_before);
    // call, sent again while the record is locked, as wait_for_locks set.
    RequestOutcome call_waiting(std::string_view function, std::string_view status_before);

    DatabaseLocation location_;
    dbio::IO_REQUEST request_;
    std::array<unsigned char, RECORD_BUFFER_LENGTH> buffer_;
    bool open_ = false;
    std::chrono::milliseconds lock_wait_{0};
    std::function<void()> announce_wait_;
    bool announced_ = false;
};

}  // namespace kv::tools
