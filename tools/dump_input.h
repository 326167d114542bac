// A dump read as it arrives, for kvdb load and restore: from a file or standard input, a block
// at a time, each record handed over as soon as its line is read, so that a dump of any size is
// read in the same little memory (a few kilobytes of input, and the 12 bytes per record that
// finding a repeated key needs, formats/dump_format.h). A dump found bad on any line is refused
// there; the caller, which builds the new database beside its final name, then removes it: the
// refusal changes nothing, as when the whole dump was read first.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "formats/dump_format.h"
#include "platform/status.h"

namespace kv::tools {

class DumpInput {
  public:
    DumpInput() = default;
    ~DumpInput();
    DumpInput(const DumpInput&) = delete;
    DumpInput& operator=(const DumpInput&) = delete;

    // Opens path, or standard input for "-". Fails with "cannot read <input>: <reason>; check
    // the name and its permissions", or "<input> is a directory; name a file".
    platform::Status open(const std::string& path);

    // The next record, nothing at the end of a sound dump, or the refusal: "line N: ..." for a
    // bad line or a dump without its header, "cannot read <input>: ..." when reading fails.
    platform::Result<std::optional<formats::DumpRecord>> next();

    // For the record next() gave last: the earlier line whose key has the same fingerprint, and
    // the refusal to give when the caller finds that the key is indeed repeated.
    std::optional<std::size_t> possible_repeat() const { return reader_.possible_repeat(); }
    std::string repeated_key(const formats::DumpRecord& record) const {
        return reader_.repeated_key(record);
    }

    // How many records next() gave.
    std::size_t records() const { return records_; }

  private:
    // The next line, without its '\n' (one '\r' before it dropped), or nothing at the end. It
    // stays valid until the next call.
    platform::Result<std::optional<std::string_view>> next_line();

    std::FILE* in_ = nullptr;
    char* line_ = nullptr;  // getline's buffer, reused from line to line
    std::size_t line_capacity_ = 0;
    bool standard_input_ = false;
    std::string shown_;
    formats::DumpReader reader_;
    std::size_t records_ = 0;
};

}  // namespace kv::tools
