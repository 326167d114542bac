/*
 * Reads a dump one line at a time with getline into a single reused buffer and passes each line to
 * a DumpReader, which either yields a record, takes the line without yielding one, or refuses it.
 * next() keeps reading until a line yields a record, the input ends, or something fails. At the
 * end of input the reader's finish() decides whether the dump was complete. open() must succeed
 * before next() is called. The destructor closes only a file that open() opened, never standard
 * input, and frees the line buffer.
 */
#include "tools/dump_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "formats/text_lines.h"
#include "tools/command_support.h"

namespace kv::tools {
namespace {

// fopen can succeed on a directory, with reads failing only later, so open() checks here and can
// name the directory instead of reporting a read error.
bool is_directory(std::FILE* in) {
    struct stat info {};
    return ::fstat(::fileno(in), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DumpInput::~DumpInput() {
    if (in_ != nullptr && !standard_input_) std::fclose(in_);
    // line_ stays null when nothing was read, and freeing null does nothing.
    std::free(line_);
}

platform::Status DumpInput::open(const std::string& path) {
    standard_input_ = path == STANDARD_INPUT_NAME;
    shown_ = input_name(path);
    in_ = standard_input_ ? stdin : std::fopen(path.c_str(), "rb");
    if (in_ == nullptr) {
        return platform::Status::failed("cannot read " + shown_ + ": " + std::strerror(errno) +
                                        "; check the name and its permissions");
    }
    if (is_directory(in_)) return platform::Status::failed(shown_ + " is a directory; name a file");
    return platform::Status::ok();
}

platform::Result<std::optional<std::string_view>> DumpInput::next_line() {
    using Line = platform::Result<std::optional<std::string_view>>;
    // getline grows line_ and updates line_capacity_ as it needs. It returns -1 both at end of
    // file and on a read error, so ferror below tells the two apart.
    const ssize_t length = ::getline(&line_, &line_capacity_, in_);
    if (length < 0) {
        if (std::ferror(in_)) {
            return Line::failure("cannot read " + shown_ + ": " + std::strerror(errno) +
                                 "; check the name and its permissions");
        }
        return Line::success(std::nullopt);
    }
    std::string_view line(line_, static_cast<std::size_t>(length));
    // A last line with no '\n' keeps all of its bytes.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return Line::success(formats::without_carriage_return(line));
}

platform::Result<std::optional<formats::DumpRecord>> DumpInput::next() {
    using Record = platform::Result<std::optional<formats::DumpRecord>>;
    for (;;) {
        auto line = next_line();
        if (!line) return line.status();
        if (!line.value()) {
            // A dump cut short is refused at this point, not treated as a normal end.
            auto finished = reader_.finish();
            if (!finished) return Record::failure(finished.error());
            return Record::success(std::nullopt);
        }
        auto read = reader_.read_line(*line.value());
        if (!read) return Record::failure(read.error());
        // records_ counts only the lines that yielded a record, never the lines the reader takes
        // without one.
        if (read.value()) {
            ++records_;
            return Record::success(std::move(read.value()));
        }
    }
}

}  // namespace kv::tools
