// The request language of `kvdb run`: one caller that owns one request block and one 1000-byte
// record buffer sends the database routine one request per line of a script, and sees each
// request's outcome as one line of output.
//
// The caller starts as:
//   IO_FUNCTION "    "   IO_STATUS "    "   IO_FILE_NAME "KV.DAT" and 24 spaces
//   IO_RECORD_LENGTH 1000   IO_COMPARE_START 1   IO_KEY 50 spaces   IO_RECORD_TAG 0
//   IO_ERROR_CODE "    "   buffer 1000 spaces   IO_RECORD_PTR the buffer
// and every field keeps its value from one request to the next, whatever the routine or the
// script put there.
//
// A script line ends at '\n'; one '\r' before it is dropped (scripts saved with CR LF work).
// Empty lines, lines of only spaces and tabs, and lines whose first character is '#' are
// skipped. Every other line is one request:
//     OPCODE NAME=VALUE NAME=VALUE ...
// OPCODE is four printable, non-blank ASCII characters, copied into IO_FUNCTION as they stand.
// The assignments that follow, each after a single space, are applied from left to right (a
// name given twice takes its last value), before the call:
//     file=STRING  IO_FILE_NAME, filled with spaces to 30
//     key=STRING   IO_KEY, filled with spaces to 50
//     status=STRING IO_STATUS, filled with spaces to 4
//     len=N        IO_RECORD_LENGTH, 0..16777215
//     start=N      IO_COMPARE_START, 0..16777215
//     tag=N        IO_RECORD_TAG, 0..65535
//     data=STRING  the whole buffer: STRING, then spaces up to 1000 bytes
// STRING is double-quoted with the escapes of byte_escape.h (BYTES form); N is decimal.
//
// After each request one line is written:
//     OPCODE rc=R status="SSSS" error="EEEE" len=L start=S tag=T key="KEY" data="DATA"
// with the strings escaped (BYTES form): KEY is all 50 bytes of IO_KEY, DATA the buffer without
// its trailing spaces.
//
// A line that cannot be read (unknown name, bad number, number out of range, string longer than
// its field, bad escape, missing quote, bad operation code, extra spaces, ...) stops the script:
// the requests of the lines before it have run, nothing of that line has been applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbio/db_record.h"
#include "dbio/io_request.h"

namespace kv::tools {

// The buffer a caller gives the routine: room for the longest record's data (kviortn.h).
inline constexpr std::size_t CALLER_BUFFER_LENGTH = dbio::DB_DATA_MAX;

// The caller that a script plays. It cannot be copied or moved: IO_RECORD_PTR points into it.
struct RequestCaller {
    RequestCaller();  // the starting state above
    RequestCaller(const RequestCaller&) = delete;
    RequestCaller& operator=(const RequestCaller&) = delete;

    dbio::IO_REQUEST block;
    std::array<unsigned char, CALLER_BUFFER_LENGTH> buffer;
};

enum class RequestField { FILE_NAME, KEY, STATUS, RECORD_LENGTH, COMPARE_START, RECORD_TAG, DATA };

// One checked assignment: the bytes of a string field (no longer than the field), or the number
// of a number field (within its range).
struct FieldAssignment {
    RequestField field;
    std::string bytes;
    std::uint32_t number = 0;
};

// One request line, fully checked.
struct ScriptRequest {
    std::string opcode;  // exactly 4 characters
    std::vector<FieldAssignment> assignments;
};

// What one script line is.
struct ScriptLine {
    enum class Kind { SKIP, REQUEST, ERROR };
    Kind kind = Kind::SKIP;
    ScriptRequest request;  // for REQUEST
    std::string error;      // for ERROR: "line N: ..." saying what is wrong
};

// Reads one line (its '\n' already removed; one trailing '\r' is dropped here).
// SKIP for a blank or comment line, REQUEST with every assignment checked, or ERROR with a
// message that starts with "line <line_number>: ".
ScriptLine parse_request_line(std::string_view line, std::size_t line_number);

// Puts the request into the caller: its opcode into IO_FUNCTION, then each assignment in order.
// IO_RECORD_PTR is set to the caller's buffer again. Never fails: the request is checked.
void apply(const ScriptRequest& request, RequestCaller& caller);

// The output line of a request (without a line end), from the caller's fields after the call.
std::string format_result_line(std::string_view opcode, std::int16_t rc,
                               const RequestCaller& caller);

using RequestCall = std::function<std::int16_t(dbio::IO_REQUEST*)>;

// The longest script line read: 64 KiB, far above the longest valid request (a 1000-byte data
// value written as \xHH is 4000 characters).
inline constexpr std::size_t MAX_SCRIPT_LINE_LENGTH = 65536;

// For an operation code the routine does not know (dbio::OPERATION_CODES), what a warning says:
// that the request did nothing, and the code meant when only its case differs ("iogr": IOGR),
// else the codes there are. Nothing for a known code.
std::optional<std::string> unknown_operation_warning(std::string_view opcode);

// Runs a whole script with a fresh caller: each request is applied, passed to call, and its
// output line written to out and flushed before the next line is read. A request with an
// operation code the routine does not know is sent all the same (the routine does nothing, as
// for any caller), and "kvdb run: line N: warning: ..." (unknown_operation_warning) follows its
// output line on err.
// Returns 0 when every line was read. On a line that cannot be read, or one longer than
// MAX_SCRIPT_LINE_LENGTH, writes "kvdb run: line N ...; see kvdb run --help" to err and returns
// 2 at once; earlier requests have run.
int run_request_script(std::istream& in, std::ostream& out, std::ostream& err,
                       const RequestCall& call);

}  // namespace kv::tools
