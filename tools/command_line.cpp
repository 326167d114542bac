/*
 * Builds kvdb's command line on CLI11 and runs it. define_command_line registers every command as
 * a subcommand whose options sit in a heap object shared with its callback; the callback runs the
 * command and writes its result into an exit status that the caller owns. After all commands are
 * defined, each positional argument at every level gets a check that refuses an empty value.
 * run_command_line first screens for unknown words, then parses. Parsing runs the chosen command's
 * callback, so the exit status read after parsing is that command's own, while help, version and
 * usage failures return their own status.
 */
#include "tools/command_line.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>

#include "formats/calendar_text.h"
#include "tools/commands.h"
#include "tools/kvdb_version.h"
#include "tools/usage_errors.h"

namespace kv::tools {
namespace {

// Shared by the commands whose FILE is an existing database; create, link, load and restore word
// their FILE help themselves.
constexpr const char* FILE_HELP = "Database file (default KV.DAT)";
// Used as the bound that --wait enforces, but the help texts in add_wait_option state "0 to 3600"
// as literal words, so changing this means changing them too.
constexpr int MAX_WAIT_SECONDS = 3600;
// Used both as the bound of --alarm-before and, through std::to_string, in its help, so the two
// stay in step.
constexpr int MAX_ALARM_DAYS = 365;
// Shared by set, add and edit; edit appends a clause of its own to it.
constexpr const char* TEXT_HELP =
    "Task text, at most 25 characters of code page 437 (\\xHH for a byte, \\\\ for a "
    "backslash)";

// A whole-number option: its help shows the unit as the value's type (--wait SECONDS), and a
// value that is no whole number within the range is refused, saying what the option takes
// ("--wait takes seconds from 0 to 3600, not '1e3'", usage_errors.h).
struct WholeNumbers {
    // Both bounds are inclusive, as CLI::Range checks them: {0, 3600} accepts 0 and 3600 and
    // refuses 3601.
    int low;
    int high;
    const char* unit;  // the value type shown, in capitals: "SECONDS"
};

// Returns the option so that a caller can chain more rules onto it, as export does with
// needs(ical) for --alarm-before.
CLI::Option* add_number_option(CLI::App& command, const std::string& name, int& value,
                               const WholeNumbers& numbers, const std::string& help) {
    // The range adds no words of its own to the help, which shows only the unit.
    return command.add_option(name, value, help)
        ->type_name(numbers.unit)
        ->check(CLI::Range(numbers.low, numbers.high).description(""));
}

// Commands that change the schedule wait for a record that another program holds locked;
// commands that only look read without locks, and keep the option for scripts that give it.
enum class WaitUse { CHANGING, LOOKING };

// CHANGING is the default, so a command that omits the third argument gets the help of one that
// waits. Both kinds enforce the same range, so a looking command still refuses an out-of-range
// value that it then ignores.
void add_wait_option(CLI::App& command, int& wait_seconds, WaitUse use = WaitUse::CHANGING) {
    const char* help =
        use == WaitUse::CHANGING
            ? "Seconds to keep trying, 0 to 3600 (default 5), while another program holds the "
              "record locked; the database routine itself waits up to 2 seconds on each try"
            : "Accepted and ignored (0 to 3600 seconds): this command only looks, and never "
              "waits for a record that another program holds locked";
    // The unit "SECONDS" becomes the value type shown in help, as in --wait SECONDS.
    add_number_option(command, "--wait", wait_seconds, {0, MAX_WAIT_SECONDS, "SECONDS"}, help);
}

// The help of a date option: what the day is, then the forms it may be written in, MM/DD read
// as yearless says.
std::string day_help(const std::string& what,
                     formats::YearlessDay yearless = formats::YearlessDay::NEXT) {
    // day_forms supplies the accepted spellings. Most commands read a yearless MM/DD as NEXT; done
    // passes LATEST instead.
    return what + ": " + formats::day_forms(yearless);
}

// What every command is defined with: the context it runs in and where its exit status goes;
// both outlive the application.
struct Definition {
    // Both members are references, so a Definition is only a carrier. The callbacks bind to the
    // referents themselves, not to the Definition, so the local in define_command_line may end
    // before the application parses.
    const CommandContext& context;
    int& exit_status;
};

// A command whose options live as long as the application: the callback runs it with them.
template <class Options>
std::shared_ptr<Options> command_options(CLI::App& command, const Definition& definition,
                                         int (*run)(const CommandContext&, const Options&)) {
    // The options sit on the heap behind a shared pointer held by the callback and by any
    // option-function lambdas. CLI11 binds each option to a member of this object, so the object
    // must stay at one address for as long as the application lives.
    auto options = std::make_shared<Options>();
    command.callback(
        [options, run, &context = definition.context, &exit_status = definition.exit_status] {
            // CLI11 calls this only after parsing and validation of this subcommand have
            // succeeded, so the options are filled in. Its return value is the status that
            // run_command_line returns after parse.
            exit_status = run(context, *options);
        });
    return options;
}

void define_create(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand("create", "Create an empty maintenance database");
    auto options = command_options(*command, definition, run_create);
    // Kept so that --table can require it: --table without --server is a parse error.
    auto* server = command->add_option(
        "--server", options->server,
        "Make the database a table on the PostgreSQL server of this service (pg_service.conf), "
        "and FILE a link to it");
    command->add_option("--table", options->table, "The table's name (default kv_dat)")
        ->needs(server);
    command->add_option("FILE", options->file, "Database file to create (default KV.DAT)");
}

void define_link(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "link", "Link FILE to a maintenance database table on a PostgreSQL server");
    auto options = command_options(*command, definition, run_link);
    // SERVICE is the only argument link requires; --table and FILE may be left out.
    command->add_option("SERVICE", options->service, "PostgreSQL service (pg_service.conf)")
        ->required();
    command->add_option("--table", options->table, "The table's name (default kv_dat)");
    command->add_option("FILE", options->file, "Link file to write (default KV.DAT)");
}

void define_run(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "run",
        "Run requests through the database routine (one per line; standard input "
        "when SCRIPT is absent)");
    auto options = command_options(*command, definition, run_run);
    // SCRIPT is optional. By the command's description, leaving it out and giving - both read
    // standard input.
    command->add_option("SCRIPT", options->script, "File of requests (- for standard input)");
    command->footer(
        "Each line: a four-character operation code, then NAME=VALUE assignments separated by "
        "single spaces:\n  file=\"...\" key=\"...\" status=\"...\" len=N start=N tag=N "
        "data=\"...\"\nStrings are double-quoted; \\\\ is a backslash, \\\" a quote, \\xHH a "
        "byte. Blank lines and lines starting with # are skipped. A line is at most 65536 "
        "bytes. The routine knows IOOF, IOCF, IOGR, IOGN, IOGP, IOSR, IODR, IOAR, IOCR and IODK; "
        "any other code does nothing, and kvdb run warns of it.");
}

void define_schedule_show(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "show",
        "Show the schedule as a table: slot, task text, interval, due date and the "
        "next occurrence as the reminder computes it");
    auto options = command_options(*command, definition, run_schedule_show);
    command->add_flag("--all", options->all, "List the empty slots too");
    command->add_option("--date", options->date,
                        day_help("Compute the next occurrences as on this day (default today)"));
    command->add_flag("--json", options->json,
                      "Write the slots as JSON (fields in man kvdb and the README)");
    // show only reads, so its --wait is accepted for scripts but uses the LOOKING help.
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_set(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "set",
        "Put a task into one slot of the schedule (the schedule record is created "
        "when the file has none)");
    auto options = command_options(*command, definition, run_schedule_set);
    command->add_option("SLOT", options->slot, "Slot number, 1 to 25")->required();
    command->add_option("--text", options->text, TEXT_HELP)->required();
    command->add_option("--every", options->every, "Repeat interval in days, 0 to 999")->required();
    command->add_option("--due", options->due, day_help("First due date"))->required();
    // Without this flag, set leaves a slot that already holds a task as it is.
    command->add_flag("--replace", options->replace,
                      "Put the task in place of the one the slot holds (without it, a slot "
                      "that holds a task is left as it is)");
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_add(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "add",
        "Put a task into the lowest slot whose task text is blank (the schedule record is "
        "created when the file has none)");
    auto options = command_options(*command, definition, run_schedule_add);
    command->add_option("--text", options->text, TEXT_HELP)->required();
    command->add_option("--every", options->every, "Repeat interval in days, 0 to 999")->required();
    command->add_option("--due", options->due, day_help("First due date"))->required();
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_edit(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "edit", "Change the text, interval or due date of the task in one slot, keeping the rest");
    auto options = command_options(*command, definition, run_schedule_edit);
    command->add_option("SLOT", options->slot, "Slot number, 1 to 25")->required();
    // An option function assigns only when the option appears on the line, so each of text, every
    // and due keeps its default value when it is omitted. The lambda's copy of the shared pointer
    // keeps the options alive as well.
    command->add_option_function<std::string>(
        "--text", [options](const std::string& text) { options->text = text; },
        std::string(TEXT_HELP) + "; changing it ends the tracking of overdue");
    command->add_option_function<std::string>(
        "--every", [options](const std::string& every) { options->every = every; },
        "New repeat interval in days, 0 to 999; changing it ends the tracking of overdue");
    command->add_option_function<std::string>(
        "--due", [options](const std::string& due) { options->due = due; },
        day_help("New due date"));
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_clear(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand("clear", "Empty one slot of the schedule");
    auto options = command_options(*command, definition, run_schedule_clear);
    command->add_option("SLOT", options->slot, "Slot number, 1 to 25")->required();
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_done(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "done",
        "Mark a slot's task done: its due date becomes the day plus its interval (a task that "
        "does not repeat is removed)");
    auto options = command_options(*command, definition, run_schedule_done);
    command->add_option("SLOT", options->slot, "Slot number, 1 to 25")->required();
    // Unlike the other date options, done reads a yearless date as the LATEST day, per
    // formats::YearlessDay.
    command->add_option(
        "--date", options->date,
        day_help("The day it was done (default today)", formats::YearlessDay::LATEST));
    // Without --force, the help says, a completion day after today is not accepted.
    command->add_flag("--force", options->force, "Accept a day after today");
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "The completion is added to the history (kvdb schedule history); from it on, the task "
        "is overdue once its new due date has passed without another done.");
}

void define_schedule_history(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "history", "List the completions that kvdb schedule done recorded, newest first");
    auto options = command_options(*command, definition, run_schedule_history);
    command->add_option("SLOT", options->slot,
                        "Only this slot's completions, 1 to 25 (a lone argument that is not a "
                        "number is taken as FILE)");
    command->add_flag("--json", options->json,
                      "Write the completions as JSON (fields in man kvdb and the README)");
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_export(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "export", "Write the schedule as an editable UTF-8 text to standard output");
    auto options = command_options(*command, definition, run_schedule_export);
    // Kept so that --alarm-before and --name can be given only together with --ical.
    auto* ical = command->add_flag(
        "--ical", options->ical,
        "Write an iCalendar file (RFC 5545) for calendar applications instead: one all-day event "
        "per task, with an alarm");
    // The range {0, MAX_ALARM_DAYS} and the help text are built from one constant.
    add_number_option(*command, "--alarm-before", options->alarm_before,
                      {0, MAX_ALARM_DAYS, "DAYS"},
                      "With --ical: how many days, 0 to " + std::to_string(MAX_ALARM_DAYS) +
                          ", before the day each alarm goes off, at 9:00 (default 0: on the day)")
        ->needs(ical);
    command
        ->add_option("--name", options->name,
                     "With --ical: the calendar's name (default the database's folder and file, "
                     "as house/KV.DAT)")
        ->needs(ical);
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "Load the text back with: kvdb schedule import SCHEDULE-FILE [FILE]\n"
        "The events' UIDs name the database by its identity, so a newer export updates the same\n"
        "events and two databases never share one; export never writes to the database.");
}

void define_schedule_import(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "import",
        "Replace the schedule by the one a schedule text describes (as written by "
        "kvdb schedule export)");
    auto options = command_options(*command, definition, run_schedule_import);
    command
        ->add_option("SCHEDULE-FILE", options->schedule_file,
                     "Schedule text file (UTF-8; - for standard input)")
        ->required();
    command->add_flag("--allow-empty", options->allow_empty,
                      "Accept a text that sets no slot, emptying the whole schedule");
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule(CLI::App& app, const Definition& definition) {
    auto* schedule = app.add_subcommand(
        "schedule", "Show and edit the maintenance schedule (the record named SETUP)");
    // An argument of 1 makes CLI11 require exactly one subcommand, so a bare "kvdb schedule", or
    // one naming two actions, is a usage error.
    schedule->require_subcommand(1);
    define_schedule_show(*schedule, definition);
    define_schedule_set(*schedule, definition);
    define_schedule_add(*schedule, definition);
    define_schedule_edit(*schedule, definition);
    define_schedule_clear(*schedule, definition);
    define_schedule_done(*schedule, definition);
    define_schedule_history(*schedule, definition);
    define_schedule_export(*schedule, definition);
    define_schedule_import(*schedule, definition);
}

void define_remind(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "remind", "Show the reminder screen that kvautorm prints for FILE on a given day");
    auto options = command_options(*command, definition, run_remind);
    command->add_option("--date", options->date, day_help("The day (default today)"));
    auto* utf8 = command->add_flag(
        "--utf8", options->utf8,
        "Write the screen as UTF-8 text, one LF-ended line per 80-column row; the default, so it "
        "changes nothing (kept for scripts that give it)");
    auto* raw = command->add_flag(
        "--raw", options->raw,
        "Write kvautorm's exact bytes instead: code page 437, the screen one line of 80-column "
        "rows ended by CR LF");
    auto* json =
        command->add_flag("--json", options->json,
                          "Write what the screen says as JSON (fields in man kvdb and the README)");
    auto* line = command->add_flag(
        "--line", options->line,
        "Write one line: the most overdue task, or the task the reminder shows and when it is "
        "due; nothing when nothing is due");
    // CLI11's excludes works both ways, so these three lines cover all six pairs of the four
    // output flags, each pair named once. Any two of them together are refused.
    utf8->excludes(raw)->excludes(json)->excludes(line);
    raw->excludes(json)->excludes(line);
    json->excludes(line);
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "The screen is UTF-8 text with LF line ends on a terminal, in a pipe and in a file alike, "
        "whatever the locale; compare it with kvautorm's own output with: kvdb remind --raw | "
        "cmp - <(kvautorm)");
}

void define_upcoming(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "upcoming",
        "List every occurrence of every task in the coming days, in date order, marking the "
        "one the reminder shows");
    auto options = command_options(*command, definition, run_upcoming);
    // The range comes from UPCOMING_MAX_DAYS, but the help states its bound as written text, so
    // the two must be kept in agreement by hand.
    add_number_option(*command, "--days", options->days, {1, UPCOMING_MAX_DAYS, "DAYS"},
                      "How many days to list, 1 to 36600, from the day on (default 30)");
    command->add_option("--date", options->date, day_help("The first day (default today)"));
    command->add_flag("--json", options->json,
                      "Write the occurrences as JSON (fields in man kvdb and the README)");
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_dump(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "dump",
        "Write every record of the database, exact to the byte, as text to standard "
        "output");
    auto options = command_options(*command, definition, run_dump);
    // dump only reads the file, hence the LOOKING wait help.
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "Each line after the header '# kvdb dump 1' is one record: key=\"...\" "
        "tag=N data=\"...\". Load it into a new file with: kvdb load DUMP NEW-FILE, or put it in\n"
        "place of a database with: kvdb restore DUMP FILE");
}

void define_load(CLI::App& app, const Definition& definition) {
    auto* command =
        app.add_subcommand("load", "Make a new database from a dump written by kvdb dump");
    auto options = command_options(*command, definition, run_load);
    // DUMP is required, while NEW-FILE falls back to KV.DAT.
    command->add_option("DUMP", options->dump, "Dump file (- for standard input)")->required();
    command->add_option("NEW-FILE", options->file,
                        "Database file to create (default KV.DAT); it must not exist");
    command->footer(
        "load never replaces a file; to put a dump in place of a database, use kvdb restore.\n"
        "Never move or copy a database while a program has it open, and never without its\n"
        "side files (NAME-wal, NAME-shm): a log left beside a name is applied to whatever\n"
        "file next has that name.");
}

void define_restore(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "restore", "Put the records of a dump written by kvdb dump in place of a database");
    auto options = command_options(*command, definition, run_restore);
    // Unlike load, restore takes a FILE that may already exist and, by its help, makes it when it
    // is missing.
    command->add_option("DUMP", options->dump, "Dump file (- for standard input)")->required();
    command->add_option("FILE", options->file,
                        "Database file to replace (default KV.DAT); made when missing");
    command->footer(
        "The new file is built and checked beside FILE, then put in its place while no program\n"
        "has FILE open (restore refuses while one has); the old file's log is folded into the\n"
        "old file first, so it is never applied to the new one. On any failure FILE keeps its\n"
        "records.");
}

void define_check(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "check",
        "Check the database: file definition, SQLite's integrity check, and every "
        "record readable by the database routine");
    auto options = command_options(*command, definition, run_check);
    command->add_flag("--json", options->json,
                      "Write the findings as JSON (fields in man kvdb and the README)");
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    // check, like the other looking commands, takes FILE last as an optional positional.
    command->add_option("FILE", options->file, FILE_HELP);
}

// The words a description starts with, as a clause: "the slot number, 1 to 25".
std::string as_object(std::string description) {
    // The guard covers an argument that has no help text, which yields just "the ".
    if (!description.empty()) {
        description[0] =
            static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
    }
    // For example "Slot number, 1 to 25" becomes "the slot number, 1 to 25".
    return "the " + description;
}

// Every argument of every command refuses an empty word (what an unset shell variable gives):
// no FILE, DUMP, SLOT or SCRIPT is empty, and an empty file name would otherwise be read as the
// current directory or standard input.
void refuse_empty_arguments(CLI::App& command) {
    // The filter selects only this command's positional arguments. Those of nested commands are
    // reached by the recursion below.
    for (CLI::Option* argument :
         command.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
        // For SLOT this gives "SLOT is empty; give the slot number, 1 to 25". The wording is built
        // from each argument's own help, so it follows any change to that help.
        const std::string refusal =
            argument->get_name() + " is empty; give " + as_object(argument->get_description());
        // In CLI11's convention a validator returns an empty string to accept and a message to
        // refuse. The empty description keeps the check out of the help, and "NOT-EMPTY" is only
        // its name.
        argument->check(CLI::Validator(
            [refusal](const std::string& value) { return value.empty() ? refusal : std::string(); },
            "", "NOT-EMPTY"));
    }
    // An empty filter returns every subcommand, so the recursion reaches the schedule actions
    // under "schedule". It sees only the arguments already added, so it must run after every
    // define_ call.
    for (CLI::App* subcommand : command.get_subcommands({})) refuse_empty_arguments(*subcommand);
}

}  // namespace

// KVDB_VERSION comes from kvdb_version.h; the same value is used by --version below.
const char* kvdb_version() { return KVDB_VERSION; }

void define_command_line(CLI::App& app, const CommandContext& context, int& exit_status) {
    // A local is enough here, since the callbacks keep references to context and exit_status,
    // which the caller owns.
    const Definition definition{context, exit_status};
    // Asking for the version raises CLI::CallForVersion during parse, and that is handled in
    // run_command_line.
    app.set_version_flag("--version", std::string("kvdb ") + KVDB_VERSION,
                         "Print the version of kvdb and exit");
    // Exactly one top-level command is required, so "kvdb" with no command is a usage error rather
    // than a run of nothing.
    app.require_subcommand(1);
    define_create(app, definition);
    define_link(app, definition);
    define_run(app, definition);
    define_schedule(app, definition);
    define_remind(app, definition);
    define_upcoming(app, definition);
    define_dump(app, definition);
    define_load(app, definition);
    define_restore(app, definition);
    define_check(app, definition);
    // Runs last so that every positional argument defined above receives the empty-value check.
    refuse_empty_arguments(app);
}

int run_command_line(const CommandContext& context, int argc, char** argv) {
    // Named kvdb whatever path it was started by, as every message of the tool names it.
    CLI::App app{"kvdb - create, edit, preview and inspect the maintenance database (KV.DAT)",
                 "kvdb"};
    // Holds EXIT_OK only until the chosen command's callback overwrites it during parse.
    int exit_status = EXIT_OK;
    define_command_line(app, context, exit_status);
    // Unknown words are screened before CLI11 parses, so they get kvdb's own message and
    // EXIT_USAGE, and no command runs.
    if (const auto unknown = unknown_word_message(app, argc, argv)) {
        context.errors << *unknown << "\n";
        return EXIT_USAGE;
    }
    try {
        // On success this also runs the selected command's callback, which stores its result in
        // exit_status.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // In CLI11 these three requests are subclasses of ParseError, so their handlers must stay
        // ahead of the general one. app.exit prints help or version to the output stream and
        // returns CLI11's exit code for them.
        return app.exit(e, context.output, context.errors);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, context.output, context.errors);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, context.output, context.errors);
    } catch (const CLI::ParseError& e) {
        // Any other parse failure, such as a range refusal, an empty argument or a missing
        // required option, is worded by parse_failure_message and ends with EXIT_USAGE before any
        // command runs.
        context.errors << parse_failure_message(app, e) << "\n";
        return EXIT_USAGE;
    }
    // This is the status of the command that ran.
    return exit_status;
}

}  // namespace kv::tools
