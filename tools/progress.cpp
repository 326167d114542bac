#include "tools/progress.h"

namespace kv::tools {
namespace {

constexpr std::chrono::milliseconds BETWEEN_LINES{250};
constexpr std::size_t CALLS_BETWEEN_LOOKS = 4096;

}  // namespace

Progress::Progress(const CommandContext& context, std::string_view command,
                   std::optional<std::size_t> total, std::chrono::milliseconds quiet_start)
    : context_(context),
      command_(command),
      total_(total),
      quiet_start_(quiet_start),
      started_(std::chrono::steady_clock::now()),
      last_shown_(started_) {}

Progress::~Progress() {
    if (!shown_) return;
    // Back to the start of the line, spaces over it, and back again.
    context_.errors << '\r' << std::string(70, ' ') << '\r' << std::flush;
}

void Progress::show(std::size_t done) {
    if (!context_.errors_are_terminal || ++calls_ % CALLS_BETWEEN_LOOKS != 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The first line after the quiet start, each later one a while after the one before.
    if (shown_ ? now - last_shown_ < BETWEEN_LINES : now - started_ < quiet_start_) return;
    last_shown_ = now;
    write_line(done);
}

void Progress::write_line(std::size_t done) {
    std::string line = "\rkvdb " + command_ + ": " + std::to_string(done);
    if (total_) line += " of " + std::to_string(*total_);
    line += " records";
    context_.errors << line << std::flush;
    shown_ = true;
}

}  // namespace kv::tools
