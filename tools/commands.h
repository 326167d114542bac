// The kvdb commands, each a plain function of a context and a plain option struct. The command
// line (command_line.h) fills the struct from the arguments and calls the function with the
// context kvdb's main made; nothing here knows how the options were spelt, so a command can as
// well be called from a test or another front end. Every function takes today's date from the
// context's clock, writes its output to the context's standard output and its messages to the
// context's standard error ("kvdb COMMAND: message") (command_context.h), and returns the exit
// status: EXIT_OK when done, EXIT_FAILED when it failed (the message says why and what to do),
// EXIT_USAGE when a value given was wrong. Files named "-" (a schedule text, a dump, a script)
// are the process's own standard input. FILE, the database, is KV.DAT in the current directory
// unless given. The commands that open a database make its directory the current one, and the
// database routine keeps one state for the whole process; they are not re-entrant.
#pragma once

#include <optional>
#include <string>

#include "tools/command_context.h"
#include "tools/database_location.h"

namespace kv::tools {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// kvdb create [--server SERVICE [--table NAME]] [FILE]: a new, empty maintenance database; with
// a service, a new table on that PostgreSQL server and a link to it in FILE's place.
struct CreateOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    std::string server;  // empty: a local file
    std::string table;   // empty: kv_dat
};
int run_create(const CommandContext& context, const CreateOptions& options);

// kvdb link SERVICE [--table NAME] [FILE]: a link in FILE's place to a maintenance database
// table that exists on the service's server.
struct LinkOptions {
    std::string service;
    std::string table;  // empty: kv_dat
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_link(const CommandContext& context, const LinkOptions& options);

// kvdb run [SCRIPT]: requests to the database routine, one per line; standard input when
// script is empty or "-".
struct RunOptions {
    std::string script;
};
int run_run(const CommandContext& context, const RunOptions& options);

// Every option struct of a command that reads or writes records has wait_seconds: how long
// to wait while another program holds a record locked (--wait).
inline constexpr int DEFAULT_LOCK_WAIT_SECONDS = 5;

// kvdb schedule show [--all] [--date D] [--json] [FILE]: the slots as a table (or JSON) with
// the next occurrence of each task and whether it is overdue; date empty means today.
struct ScheduleShowOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    std::string date;
    bool all = false;
    bool json = false;
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_show(const CommandContext& context, const ScheduleShowOptions& options);

// kvdb schedule set SLOT --text TEXT --every DAYS --due DATE [--replace] [FILE]: one task into
// one slot; a slot that holds a task only with replace.
struct ScheduleSetOptions {
    std::string slot;
    std::string text;
    std::string every;
    std::string due;
    bool replace = false;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_set(const CommandContext& context, const ScheduleSetOptions& options);

// kvdb schedule add --text TEXT --every DAYS --due DATE [FILE]: one task into the lowest slot
// whose task text is blank.
struct ScheduleAddOptions {
    std::string text;
    std::string every;
    std::string due;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_add(const CommandContext& context, const ScheduleAddOptions& options);

// kvdb schedule edit SLOT [--text TEXT] [--every DAYS] [--due DATE] [FILE]: changes the fields
// given (at least one) of the task in one slot, and keeps the others.
struct ScheduleEditOptions {
    std::string slot;
    std::optional<std::string> text;
    std::optional<std::string> every;
    std::optional<std::string> due;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_edit(const CommandContext& context, const ScheduleEditOptions& options);

// kvdb schedule clear SLOT [FILE]: empties one slot.
struct ScheduleClearOptions {
    std::string slot;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_clear(const CommandContext& context, const ScheduleClearOptions& options);

// kvdb schedule done SLOT [--date D] [--force] [FILE]: the task was done on the day (date
// empty: today; a day after today only with force); its due date becomes that day plus its
// interval, or its slot is emptied when it does not repeat, and the completion is added to the
// history.
struct ScheduleDoneOptions {
    std::string slot;
    std::string date;
    bool force = false;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_done(const CommandContext& context, const ScheduleDoneOptions& options);

// kvdb schedule history [SLOT] [--json] [FILE]: the completions recorded by done (of one slot
// when slot is given), newest first. A slot that is not a number, with file left as it is, is
// taken as the file.
struct ScheduleHistoryOptions {
    std::string slot;
    bool json = false;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_history(const CommandContext& context, const ScheduleHistoryOptions& options);

// kvdb schedule export [--ical [--alarm-before DAYS] [--name NAME]] [FILE]: the schedule as
// schedule text (or an iCalendar file) on standard output. The calendar's events alert
// alarm_before days before their day; it is named name, or when none is given after the
// database's folder and file ("house/KV.DAT"). Never writes to the database.
struct ScheduleExportOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    bool ical = false;
    int alarm_before = 0;
    std::optional<std::string> name;
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_export(const CommandContext& context, const ScheduleExportOptions& options);

// kvdb schedule import [--allow-empty] SCHEDULE-FILE [FILE]: replaces the schedule by a
// schedule text ("-": standard input). A text that sets no slot is refused unless allow_empty.
struct ScheduleImportOptions {
    std::string schedule_file;
    std::string file{DEFAULT_DATABASE_FILE};
    bool allow_empty = false;
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_schedule_import(const CommandContext& context, const ScheduleImportOptions& options);

// kvdb remind [--date D] [--utf8 | --raw | --json | --line] [FILE]: the screen kvautorm prints
// for FILE on that day: UTF-8 rows ended by LF wherever the output goes (utf8 asks for them too),
// or with raw kvautorm's exact bytes; with line, one line saying the most overdue task or the
// one the reminder shows.
struct RemindOptions {
    std::string date;
    bool utf8 = false;  // the default form; kept so that scripts that ask for it still run
    bool raw = false;
    bool json = false;
    bool line = false;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_remind(const CommandContext& context, const RemindOptions& options);

// kvdb upcoming [--days N] [--date D] [--json] [FILE]: every occurrence of every task from the
// day through the day + N - 1, in date order, the one the reminder shows marked. N is 1 to
// UPCOMING_MAX_DAYS, and the last day lies no later than 12/31/9999. A FILE that does not exist
// and looks like a number (7, +7) is taken for a misplaced --days or --date: a usage error.
inline constexpr int UPCOMING_MAX_DAYS = 36600;
struct UpcomingOptions {
    int days = 30;
    std::string date;
    bool json = false;
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_upcoming(const CommandContext& context, const UpcomingOptions& options);

// kvdb dump [FILE]: every record as a dump on standard output.
struct DumpOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_dump(const CommandContext& context, const DumpOptions& options);

// kvdb load DUMP [NEW-FILE]: a new database holding exactly the records of a dump ("-":
// standard input).
struct LoadOptions {
    std::string dump;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_load(const CommandContext& context, const LoadOptions& options);

// kvdb restore DUMP [FILE]: the records of a dump in place of a database.
struct RestoreOptions {
    std::string dump;
    std::string file{DEFAULT_DATABASE_FILE};
};
int run_restore(const CommandContext& context, const RestoreOptions& options);

// kvdb check [--json] [FILE]: whether the database is in good order.
struct CheckOptions {
    std::string file{DEFAULT_DATABASE_FILE};
    bool json = false;
    int wait_seconds = DEFAULT_LOCK_WAIT_SECONDS;
};
int run_check(const CommandContext& context, const CheckOptions& options);

}  // namespace kv::tools
