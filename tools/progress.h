// What a long run of kvdb shows while it works: on a terminal, one line on standard error that
// counts the records done ("kvdb dump: 120000 of 1000000 records"), rewritten in place a few
// times a second, once the run has taken longer than a second and a half, and cleared at the
// end. Nothing at all when standard error is not a terminal (a pipe, a file, cron's mail), and
// nothing for a run that ends sooner.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/command_context.h"

namespace kv::tools {

class Progress {
  public:
    // How long a run stays quiet before its first line.
    static constexpr std::chrono::milliseconds QUIET_START{1500};

    // total: how many records the run will do, when it is known.
    Progress(const CommandContext& context, std::string_view command,
             std::optional<std::size_t> total = std::nullopt,
             std::chrono::milliseconds quiet_start = QUIET_START);
    ~Progress();  // clears the line if one is shown
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // done records so far. Cheap: the clock is looked at every 4096 calls.
    void show(std::size_t done);

  private:
    void write_line(std::size_t done);

    const CommandContext& context_;
    std::string command_;
    std::optional<std::size_t> total_;
    bool shown_ = false;
    std::size_t calls_ = 0;
    std::chrono::milliseconds quiet_start_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace kv::tools
