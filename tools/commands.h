// The kvdb commands, each a plain function of a plain option struct. The command line
// (command_line.h) fills the struct from the arguments and calls the function; nothing here
// knows how the options were spelt, so a command can as well be called from a test or another
// front end. Every function writes its output to standard output and its messages to standard
// error ("kvdb COMMAND: message") and returns the exit status: EXIT_OK when done, EXIT_FAILED
// when it failed (the message says why and what to do), EXIT_USAGE when a value given was
// wrong. FILE, the database, is KV.DAT in the current directory unless given. The commands
// that open a database make its directory the current one; they are not re-entrant.
#pragma once

#include <string>

#include "tools/database_location.h"

namespace kv::tools {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// kvdb create [FILE]: a new, empty maintenance database.
struct CreateOptions {
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_create(const CreateOptions& options);

// kvdb run [SCRIPT]: requests to the database routine, one per line; standard input when
// script is empty.
struct RunOptions {
    std::string script;
};
int run_run(const RunOptions& options);

// kvdb schedule show [--all] [--date D] [FILE]: the slots as a table with the next occurrence
// of each task; date empty means today.
struct ScheduleShowOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    std::string date;
    bool all = false;
};
int run_schedule_show(const ScheduleShowOptions& options);

// kvdb schedule set SLOT --text TEXT --every DAYS --due DATE [FILE]: one task into one slot.
struct ScheduleSetOptions {
    std::string slot;
    std::string text;
    std::string every;
    std::string due;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_schedule_set(const ScheduleSetOptions& options);

// kvdb schedule clear SLOT [FILE]: empties one slot.
struct ScheduleClearOptions {
    std::string slot;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_schedule_clear(const ScheduleClearOptions& options);

// kvdb schedule export [FILE]: the schedule as schedule text on standard output.
struct ScheduleExportOptions {
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_schedule_export(const ScheduleExportOptions& options);

// kvdb schedule import SCHEDULE-FILE [FILE]: replaces the schedule by a schedule text.
struct ScheduleImportOptions {
    std::string schedule_file;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_schedule_import(const ScheduleImportOptions& options);

// kvdb remind [--date D] [--utf8] [FILE]: the screen kvautorm prints for FILE on that day.
struct RemindOptions {
    std::string date;
    bool utf8 = false;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_remind(const RemindOptions& options);

// kvdb dump [FILE]: every record as a dump on standard output.
struct DumpOptions {
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_dump(const DumpOptions& options);

// kvdb load DUMP [NEW-FILE]: a new database holding exactly the records of a dump.
struct LoadOptions {
    std::string dump;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_load(const LoadOptions& options);

// kvdb restore DUMP [FILE]: the records of a dump in place of a database.
struct RestoreOptions {
    std::string dump;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_restore(const RestoreOptions& options);

// kvdb check [FILE]: whether the database is in good order.
struct CheckOptions {
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_check(const CheckOptions& options);

}  // namespace kv::tools
