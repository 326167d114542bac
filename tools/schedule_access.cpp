#include "tools/schedule_access.h"

#include <utility>

#include "tools/command_support.h"

namespace kv::tools {

platform::Result<OpenSchedule> open_schedule(const CommandContext& context,
                                             std::string_view command, const std::string& file,
                                             int wait_seconds) {
    auto opened = try_open_database(context, command, file, wait_seconds);
    if (!opened) return opened.status();
    OpenSchedule open{std::move(opened).value(), {}};
    auto read = read_schedule(*open.session);
    if (!read) return read.status();
    open.schedule = std::move(read).value();
    return platform::Result<OpenSchedule>::success(std::move(open));
}

platform::Status write_slot(OpenSchedule& open, std::size_t n, const dbio::SlotFields& fields) {
    dbio::put_slot(open.schedule.bytes, n, fields);
    return write_schedule(*open.session, open.schedule.bytes, open.schedule.tag);
}

}  // namespace kv::tools
