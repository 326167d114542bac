// Console output: the only way the programs put text on the screen.
//
// Bytes go to standard output exactly as given: no character-set translation, no cursor
// control, no line break at column 80. A line end is the two bytes CR LF. A failed write
// (closed pipe, full disk, closed descriptor) is ignored: console output never changes how
// a run ends. Not thread-safe; the programs have one thread.
#pragma once

#include <string>
#include <string_view>

namespace kv::runtime {

class Console {
public:
    virtual ~Console() = default;

    // Write text: the bytes exactly as given, no line end.
    void write_text(std::string_view text);

    // Write line: the text without its trailing spaces, then CR LF. A text of only
    // spaces gives just CR LF. Both parts go out in one write.
    void write_line(std::string_view text);

protected:
    // Puts the bytes out; failures are swallowed by the implementation.
    virtual void put(std::string_view bytes) = 0;
};

// Standard output (descriptor 1), unbuffered: every write_text/write_line is one write(2)
// loop, retried on EINTR and short writes, abandoned silently on any other error.
class StandardOutputConsole final : public Console {
protected:
    void put(std::string_view bytes) override;
};

// Keeps every byte written, for tests and for tools that show a screen in another form.
class CapturingConsole final : public Console {
public:
    const std::string& bytes() const { return bytes_; }

protected:
    void put(std::string_view bytes) override { bytes_.append(bytes); }

private:
    std::string bytes_;
};

// Makes a write to a closed pipe fail with EPIPE instead of killing the process, so that a
// reader that goes away early never changes the exit status. Call once at program start.
void ignore_broken_pipe();

}  // namespace kv::runtime
