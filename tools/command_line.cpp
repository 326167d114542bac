#include "tools/command_line.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/byte_escape.h"
#include "tools/closest_name.h"
#include "tools/commands.h"
#include "tools/kvdb_version.h"

namespace kv::tools {
namespace {

constexpr const char* FILE_HELP = "Database file (default KV.DAT)";
constexpr const char* DAY_FORMS =
    "YYYY-MM-DD, MM/DD/YYYY, MM/DD/YY, today, tomorrow, +N or -N (days from today)";
constexpr int MAX_WAIT_SECONDS = 3600;

// Commands that change the schedule wait for a record that another program holds locked;
// commands that only look read without locks, and keep the option for scripts that give it.
enum class WaitUse { CHANGING, LOOKING };

void add_wait_option(CLI::App& command, int& wait_seconds, WaitUse use = WaitUse::CHANGING) {
    const char* help =
        use == WaitUse::CHANGING
            ? "Seconds to keep trying while another program holds the record locked (default "
              "5); the database routine itself waits up to 2 seconds on each try"
            : "Accepted and ignored: this command only looks, and never waits for a record that "
              "another program holds locked";
    command.add_option("--wait", wait_seconds, help)->check(CLI::Range(0, MAX_WAIT_SECONDS));
}

std::string day_help(const std::string& what) { return what + ": " + DAY_FORMS; }

// What every command is defined with: the context it runs in and where its exit status goes;
// both outlive the application.
struct Definition {
    const CommandContext& context;
    int& exit_status;
};

// A command whose options live as long as the application: the callback runs it with them.
template <class Options>
std::shared_ptr<Options> command_options(CLI::App& command, const Definition& definition,
                                         int (*run)(const CommandContext&, const Options&)) {
    auto options = std::make_shared<Options>();
    command.callback(
        [options, run, &context = definition.context, &exit_status = definition.exit_status] {
            exit_status = run(context, *options);
        });
    return options;
}

void define_create(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand("create", "Create an empty maintenance database");
    auto options = command_options(*command, definition, run_create);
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
    command->add_option("SCRIPT", options->script, "File of requests (- for standard input)");
    command->footer(
        "Each line: a four-character operation code, then NAME=VALUE assignments separated by "
        "single spaces:\n  file=\"...\" key=\"...\" status=\"...\" len=N start=N tag=N "
        "data=\"...\"\nStrings are double-quoted; \\\\ is a backslash, \\\" a quote, \\xHH a "
        "byte. Blank lines and lines starting with # are skipped. A line is at most 65536 "
        "bytes.");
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
    command
        ->add_option("--text", options->text,
                     "Task text, at most 25 characters of code page 437 (\\xHH for a byte, "
                     "\\\\ for a backslash)")
        ->required();
    command->add_option("--every", options->every, "Repeat interval in days, 0 to 999")->required();
    command->add_option("--due", options->due, day_help("First due date"))->required();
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
    command->add_option("--date", options->date, day_help("The day it was done (default today)"));
    add_wait_option(*command, options->wait_seconds);
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_export(CLI::App& schedule, const Definition& definition) {
    auto* command = schedule.add_subcommand(
        "export", "Write the schedule as an editable UTF-8 text to standard output");
    auto options = command_options(*command, definition, run_schedule_export);
    command->add_flag("--ical", options->ical,
                      "Write an iCalendar file (RFC 5545) for calendar applications instead");
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer("Load the text back with: kvdb schedule import SCHEDULE-FILE [FILE]");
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
    schedule->require_subcommand(1);
    define_schedule_show(*schedule, definition);
    define_schedule_set(*schedule, definition);
    define_schedule_clear(*schedule, definition);
    define_schedule_done(*schedule, definition);
    define_schedule_export(*schedule, definition);
    define_schedule_import(*schedule, definition);
}

void define_remind(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "remind", "Show the reminder screen that kvautorm prints for FILE on a given day");
    auto options = command_options(*command, definition, run_remind);
    command->add_option("--date", options->date, day_help("The day (default today)"));
    auto* utf8 = command->add_flag("--utf8", options->utf8,
                                   "Convert the screen from code page 437 to UTF-8, one line per "
                                   "80-column row, for a modern terminal");
    auto* raw = command->add_flag("--raw", options->raw,
                                  "Write kvautorm's exact bytes, also to a terminal");
    auto* json =
        command->add_flag("--json", options->json,
                          "Write what the screen says as JSON (fields in man kvdb and the README)");
    utf8->excludes(raw)->excludes(json);
    raw->excludes(json);
    add_wait_option(*command, options->wait_seconds, WaitUse::LOOKING);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "On a terminal whose locale is UTF-8 the screen is shown as UTF-8 rows; otherwise, and "
        "with --raw, the output is kvautorm's: code page 437 bytes, each screen written as one "
        "line of 80-column rows ended by CR LF.");
}

void define_upcoming(CLI::App& app, const Definition& definition) {
    auto* command = app.add_subcommand(
        "upcoming",
        "List every occurrence of every task in the coming days, in date order, marking the "
        "one the reminder shows");
    auto options = command_options(*command, definition, run_upcoming);
    command->add_option("--days", options->days,
                        "How many days to list, from the day on (default 30)");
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
    command->add_option("FILE", options->file, FILE_HELP);
}

// "kvdb schedule" for the schedule group: the words that lead to command.
std::string command_path(const CLI::App* command) {
    std::string path;
    for (; command != nullptr; command = command->get_parent()) {
        path = (command->get_parent() == nullptr ? "kvdb" : command->get_name()) +
               (path.empty() ? "" : " " + path);
    }
    return path;
}

std::vector<std::string> subcommand_names(const CLI::App& group) {
    std::vector<std::string> names;
    for (const CLI::App* command : group.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::vector<std::string> option_names(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

std::string unknown_message(const CLI::App& where, const std::string& what,
                            const std::string& typed, const std::vector<std::string>& known) {
    const std::string path = command_path(&where);
    std::string message =
        path + ": unknown " + what + " '" + formats::escape_for_message(typed) + "'";
    if (const auto closest = closest_name(typed, known)) {
        message += " (did you mean '" + *closest + "'?)";
    }
    return message + "; see: " + path + " --help";
}

bool is_known_option(const CLI::App& command, const std::string& argument) {
    const std::string name = argument.substr(0, argument.find('='));
    return command.get_option_no_throw(name) != nullptr;
}

// The message for the first argument that names no command of a command group (or no option of
// it), following the arguments down through the groups; nothing when every group word is known.
std::optional<std::string> unknown_command(CLI::App& app, int argc, char** argv) {
    CLI::App* current = &app;
    for (int i = 1; i < argc && !current->get_subcommands({}).empty(); ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("-")) {
            if (is_known_option(*current, argument)) continue;
            return unknown_message(*current, "option", argument, option_names(*current));
        }
        CLI::App* next = nullptr;
        for (CLI::App* command : current->get_subcommands({})) {
            if (command->get_name() == argument) next = command;
        }
        if (next == nullptr) {
            return unknown_message(*current, "command", argument, subcommand_names(*current));
        }
        current = next;
    }
    return std::nullopt;
}

// The command the arguments chose, the deepest one parsed.
const CLI::App& chosen_command(const CLI::App& app) {
    const CLI::App* current = &app;
    while (!current->get_subcommands().empty()) current = current->get_subcommands().front();
    return *current;
}

// The message for arguments the chosen command does not take: an unknown option named with the
// closest one, or CLI11's own words for extra positional arguments.
std::string extras_message(const CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
    const CLI::App& command = chosen_command(app);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") break;
        if (argument.starts_with("--") && !is_known_option(command, argument)) {
            return unknown_message(command, "option", argument, option_names(command));
        }
    }
    return command_path(&command) + ": " + formats::escape_for_message(e.what()) +
           "; see: " + command_path(&command) + " --help";
}

// CLI11's message for a parse error, which quotes the arguments as given, with any byte of
// them that a terminal would act on escaped; CLI11's own words are plain one-line text.
std::string parse_failure_message(const CLI::App* app, const CLI::Error& e) {
    const CLI::Error shown(e.get_name(), formats::escape_for_message(e.what()), e.get_exit_code());
    return CLI::FailureMessage::simple(app, shown);
}

}  // namespace

const char* kvdb_version() { return KVDB_VERSION; }

void define_command_line(CLI::App& app, const CommandContext& context, int& exit_status) {
    const Definition definition{context, exit_status};
    app.set_version_flag("--version", std::string("kvdb ") + KVDB_VERSION,
                         "Print the version of kvdb and exit");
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
}

int run_command_line(const CommandContext& context, int argc, char** argv) {
    // Named kvdb whatever path it was started by, as every message of the tool names it.
    CLI::App app{"kvdb - create, edit, preview and inspect the maintenance database (KV.DAT)",
                 "kvdb"};
    int exit_status = EXIT_OK;
    define_command_line(app, context, exit_status);
    app.failure_message(parse_failure_message);
    if (const auto unknown = unknown_command(app, argc, argv)) {
        context.errors << *unknown << "\n";
        return EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, context.output, context.errors);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, context.output, context.errors);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, context.output, context.errors);
    } catch (const CLI::ExtrasError& e) {
        context.errors << extras_message(app, argc, argv, e) << "\n";
        return EXIT_USAGE;
    } catch (const CLI::ParseError& e) {
        app.exit(e, context.output, context.errors);
        return EXIT_USAGE;
    }
    return exit_status;
}

}  // namespace kv::tools
