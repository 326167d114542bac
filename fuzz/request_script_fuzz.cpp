// Fuzz target: the request language of `kvdb run`.
//   1. Any bytes as a script, run with a stand-in for the routine: the run ends with 0 (every
//      line read) or 2 (a line refused, named in a last message "kvdb run: line N...; see kvdb
//      run --help"), calls the routine once per request line before the refused one, writes
//      one line of printable ASCII per request, and warns "kvdb run: line N: warning: ..." of
//      no more requests than it made.
//   2. Any bytes, escaped and read back in either form, are the same bytes.
//   3. A request line made from any opcode, key, data, length and tag, each string written
//      with quote_bytes, is read as a request that puts exactly those values into the block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "dbio/io_request.h"
#include "formats/byte_escape.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "tools/request_script.h"

namespace {

using namespace kv;

bool printable_ascii(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

void any_script(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out, err;
    long calls = 0;
    const int status = tools::run_request_script(in, out, err, [&calls](dbio::IO_REQUEST* block) {
        ++calls;
        std::memcpy(block->IO_STATUS, "NF  ", 4);
        return std::int16_t{0};
    });
    FUZZ_CHECK(status == 0 || status == 2, "exit status " + std::to_string(status));
    std::istringstream messages(err.str());
    std::string last;
    long warnings = 0;
    for (std::string message; std::getline(messages, message);) {
        FUZZ_CHECK(message.rfind("kvdb run: line ", 0) == 0, "message: " + message);
        if (!last.empty()) ++warnings;
        last = message;
        FUZZ_CHECK(message.ends_with("; see kvdb run --help") ||
                       message.find(": warning: ") != std::string::npos,
                   "message: " + message);
    }
    const bool refused = last.ends_with("; see kvdb run --help");
    if (!last.empty() && !refused) ++warnings;
    FUZZ_CHECK((status == 2) == refused,
               "message for exit status " + std::to_string(status) + ": " + err.str());
    std::istringstream lines(out.str());
    long count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        FUZZ_CHECK(printable_ascii(line), "an output line that is not printable ASCII");
        FUZZ_CHECK(line.find(" rc=0 status=\"NF  \" error=") == 4, "output line: " + line);
    }
    FUZZ_CHECK(count == calls,
               std::to_string(calls) + " calls, " + std::to_string(count) + " lines");
    FUZZ_CHECK(warnings <= calls,
               std::to_string(warnings) + " warnings for " + std::to_string(calls) + " calls");
}

void escape_round_trip(const std::string& bytes) {
    for (const auto form : {formats::EscapeForm::BYTES, formats::EscapeForm::CP437}) {
        const auto back = formats::unescape_bytes(formats::escape_bytes(bytes, form), form);
        FUZZ_CHECK(back.ok(), "escaped bytes refused: " + back.error());
        FUZZ_CHECK(back.value() == bytes, "escaped bytes read back differently");
    }
}

template <std::size_t N>
bool field_holds(const char (&field)[N], const std::string& text) {
    std::string padded = text;
    padded.resize(N, ' ');
    return std::memcmp(field, padded.data(), N) == 0;
}

void made_request_line(kv::fuzz::FuzzInput& input) {
    std::string opcode;
    for (int i = 0; i < 4; ++i) opcode += static_cast<char>('!' + input.take_byte() % 94);
    const std::string key = input.take_bytes(input.take_index(51));
    const std::uint32_t length = input.take_u24();
    const std::uint16_t tag = input.take_u16();
    const std::string data = input.take_bytes(input.take_u16() % 1001);
    const std::string line = opcode + " key=" + formats::quote_bytes(key) +
                             " len=" + std::to_string(length) + " tag=" + std::to_string(tag) +
                             " data=" + formats::quote_bytes(data);

    const tools::ScriptLine parsed = tools::parse_request_line(line, 7);
    if (opcode[0] == '#') {
        FUZZ_CHECK(parsed.kind == tools::ScriptLine::Kind::SKIP, "a comment line was not skipped");
        return;
    }
    FUZZ_CHECK(parsed.kind == tools::ScriptLine::Kind::REQUEST, "refused: " + parsed.error);
    tools::RequestCaller caller;
    tools::apply(parsed.request, caller);
    FUZZ_CHECK(std::memcmp(caller.block.IO_FUNCTION, opcode.data(), 4) == 0, "opcode");
    FUZZ_CHECK(field_holds(caller.block.IO_KEY, key), "key");
    FUZZ_CHECK(dbio::record_length(caller.block) == length, "length");
    FUZZ_CHECK(dbio::record_tag(caller.block) == tag, "tag");
    std::string buffer = data;
    buffer.resize(tools::CALLER_BUFFER_LENGTH, ' ');
    FUZZ_CHECK(std::memcmp(caller.buffer.data(), buffer.data(), buffer.size()) == 0, "data");
    FUZZ_CHECK(dbio::record_ptr(caller.block) == caller.buffer.data(), "record pointer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    any_script(bytes);
    escape_round_trip(bytes);
    kv::fuzz::FuzzInput input(data, size);
    made_request_line(input);
    return 0;
}
