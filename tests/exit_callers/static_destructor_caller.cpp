// A C++ caller of KVIORTN whose static objects send requests from their destructors as the
// process ends, on both sides of the routine's own closing at the end of the run:
//   - a global object, made before main and so destroyed after everything made later: its
//     destructor sends IOCF and then reads the record again;
//   - a function-local static made after the first request and so destroyed first, while the
//     file is still open: its destructor changes the record.
// Exit status 0 when every request gave what the call contract says; 3 (with a line on standard
// error) when one did not.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "dbio/io_request.h"

namespace {

using namespace kv::dbio;

constexpr std::string_view KEY = "EXIT GROUP      DESTRUCTOR";
constexpr std::string_view STORED = "STORED BY MAIN";
constexpr std::string_view CHANGED = "CHANGED BY A STATIC DESTRUCTOR";

class Caller {
  public:
    Caller() {
        request_ = blank_request();
        set_text(request_.IO_FILE_NAME, "KV.DAT");
        set_record_ptr(request_, buffer_.data());
        set_compare_start(request_, 1);
        set_record_tag(request_, 0);
    }

    void send(std::string_view code, std::string_view status_before = "----") {
        set_text(request_.IO_FUNCTION, code);
        set_text(request_.IO_STATUS, status_before);
        KVIORTN(&request_);
    }
    void store(std::string_view data, std::string_view code) {
        buffer_.fill(' ');
        data.copy(reinterpret_cast<char*>(buffer_.data()), data.size());
        set_text(request_.IO_KEY, KEY);
        set_record_length(request_, static_cast<std::uint32_t>(data.size()));
        send(code);
        expect_done(code);
    }
    void expect_record(std::string_view data, const char* when) {
        buffer_.fill(' ');
        set_text(request_.IO_KEY, KEY);
        set_record_length(request_, static_cast<std::uint32_t>(buffer_.size()));
        send("IOGR");
        expect_done(when);
        const std::string_view read(reinterpret_cast<const char*>(buffer_.data()),
                                    record_length(request_));
        if (read != data) fail(when);
    }
    void expect_done(std::string_view when) {
        if (text_of(request_.IO_STATUS) != "    ") fail(when);
    }

  private:
    [[noreturn]] void fail(std::string_view when) {
        std::fprintf(
            stderr, "static_destructor_caller: %.*s: status \"%.4s\" error code \"%.4s\"\n",
            static_cast<int>(when.size()), when.data(), request_.IO_STATUS, request_.IO_ERROR_CODE);
        ::_exit(3);
    }

    IO_REQUEST request_;
    std::array<unsigned char, 1000> buffer_{};
};

// Destroyed last: the routine has closed the file by then.
struct ClosesLast {
    Caller caller;
    ~ClosesLast() {
        caller.send("IOCF", "    ");
        caller.expect_done("IOCF in a global destructor");
        caller.expect_record(CHANGED, "IOGR after IOCF in a global destructor");
    }
} closes_last;

// Destroyed first: the file is still open.
struct ChangesFirst {
    Caller caller;
    ~ChangesFirst() { caller.store(CHANGED, "IOCR"); }
};

}  // namespace

int main() {
    closes_last.caller.send("IOOF");
    closes_last.caller.expect_done("IOOF");
    closes_last.caller.store(STORED, "IOAR");
    closes_last.caller.expect_record(STORED, "IOGR");
    static ChangesFirst changes_first;
    return 0;
}
