// The reminder's run from start to end: open the database through KVIORTN, read today's date
// once, read the schedule record, and write the reminder screen (or the database-missing
// screen, or the error lines and the reminder screen). Never writes to the database.
#pragma once

#include <string_view>

#include "platform/console.h"
#include "platform/system_date.h"

namespace kv::reminder {

inline constexpr std::string_view DATABASE_FILE_NAME = "KV.DAT";

// One run. Returns the return code: the value KVIORTN returned from its last call (0).
// file_name is "KV.DAT" for the reminder program; tools may name another file (at most 30
// characters, no trailing spaces).
int run_reminder(platform::Console& console, const platform::Clock& clock,
                 std::string_view file_name = DATABASE_FILE_NAME);

}  // namespace kv::reminder
