// One kvdb command's conversation with the database routine KVIORTN about one file: the
// request block and the 1000-byte record buffer of a caller, requests by name (open, read by
// key, read next, add, close), and the words that tell a user what a failed request means.
//
// Every request starts from a known outcome: IO_ERROR_CODE four spaces and IO_STATUS "----"
// (four spaces for add, whose unchanged test leaves IO_STATUS alone when nothing needs
// writing). A request succeeded only when IO_STATUS is four spaces and no error code was
// written, so a request that fails without writing IO_STATUS never passes for a success.
// The routine keeps one state for the whole process: one session at a time.
#pragma once

#include <array>
#include <cstdint>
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

// A failed request in words: "error code 0068: a record is locked by another program", or
// "status "XXXX"" when no error code was written.
std::string describe_failure(const RequestOutcome& outcome);

// The message for an open that failed: the file named as the user gave it, what is wrong and
// what to do. A missing file: "<file> does not exist; create it with: kvdb create <file>".
// detail, when not empty, says why a refused file (error code 0056 or 0057) was refused.
std::string open_failure_message(const std::string& file, const RequestOutcome& outcome,
                                 const std::string& detail = "");

class DatabaseSession {
  public:
    explicit DatabaseSession(DatabaseLocation location);
    ~DatabaseSession();  // closes the file when this session opened it
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    // IOOF. Nothing when the file is open; otherwise open_failure_message.
    std::optional<std::string> open();
    // IOCF, when open() succeeded and close() has not run yet.
    void close();

    // IOGR of a 50-byte key. The buffer is set to spaces first, so bytes that a shorter record
    // lacks read as spaces.
    RequestOutcome read(std::string_view key);
    // IOGN: the next record in key order after the last one read.
    RequestOutcome read_next();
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

    DatabaseLocation location_;
    dbio::IO_REQUEST request_;
    std::array<unsigned char, RECORD_BUFFER_LENGTH> buffer_;
    bool open_ = false;
};

}  // namespace kv::tools
