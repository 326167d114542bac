#include "tools/command_line.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "tools/commands.h"
#include "tools/kvdb_version.h"

namespace kv::tools {
namespace {

constexpr const char* FILE_HELP = "Database file (default KV.DAT)";

// A command whose options live as long as the application: the callback runs it with them.
template <class Options>
std::shared_ptr<Options> command_options(CLI::App& command, int& exit_status,
                                         int (*run)(const Options&)) {
    auto options = std::make_shared<Options>();
    command.callback([options, run, &exit_status] { exit_status = run(*options); });
    return options;
}

void define_create(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand("create", "Create an empty maintenance database");
    auto options = command_options(*command, exit_status, run_create);
    command->add_option("FILE", options->file, "Database file to create (default KV.DAT)");
}

void define_run(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "run",
        "Run requests through the database routine (one per line; standard input "
        "when SCRIPT is absent)");
    auto options = command_options(*command, exit_status, run_run);
    command->add_option("SCRIPT", options->script, "File of requests");
    command->footer(
        "Each line: a four-character operation code, then NAME=VALUE assignments separated by "
        "single spaces:\n  file=\"...\" key=\"...\" status=\"...\" len=N start=N tag=N "
        "data=\"...\"\nStrings are double-quoted; \\\\ is a backslash, \\\" a quote, \\xHH a "
        "byte. Blank lines and lines starting with # are skipped.");
}

void define_schedule_show(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "show",
        "Show the schedule as a table: slot, task text, interval, due date and the "
        "next occurrence as the reminder computes it");
    auto options = command_options(*command, exit_status, run_schedule_show);
    command->add_flag("--all", options->all, "List the empty slots too");
    command->add_option("--date", options->date,
                        "Compute the next occurrences as on this day, YYYY-MM-DD (default today)");
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_set(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "set",
        "Put a task into one slot of the schedule (the schedule record is created "
        "when the file has none)");
    auto options = command_options(*command, exit_status, run_schedule_set);
    command->add_option("SLOT", options->slot, "Slot number, 1 to 25")->required();
    command
        ->add_option("--text", options->text,
                     "Task text, at most 25 characters of code page 437 (\\xHH for a byte, "
                     "\\\\ for a backslash)")
        ->required();
    command->add_option("--every", options->every, "Repeat interval in days, 0 to 999")->required();
    command->add_option("--due", options->due, "First due date, MM/DD/YY")->required();
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_clear(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand("clear", "Empty one slot of the schedule");
    auto options = command_options(*command, exit_status, run_schedule_clear);
    command->add_option("SLOT", options->slot, "Slot number, 1 to 25")->required();
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule_export(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "export", "Write the schedule as an editable UTF-8 text to standard output");
    auto options = command_options(*command, exit_status, run_schedule_export);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer("Load the text back with: kvdb schedule import SCHEDULE-FILE [FILE]");
}

void define_schedule_import(CLI::App& schedule, int& exit_status) {
    auto* command = schedule.add_subcommand(
        "import",
        "Replace the schedule by the one a schedule text describes (as written by "
        "kvdb schedule export)");
    auto options = command_options(*command, exit_status, run_schedule_import);
    command->add_option("SCHEDULE-FILE", options->schedule_file, "Schedule text file (UTF-8)")
        ->required();
    command->add_option("FILE", options->file, FILE_HELP);
}

void define_schedule(CLI::App& app, int& exit_status) {
    auto* schedule = app.add_subcommand(
        "schedule", "Show and edit the maintenance schedule (the record named SETUP)");
    schedule->require_subcommand(1);
    define_schedule_show(*schedule, exit_status);
    define_schedule_set(*schedule, exit_status);
    define_schedule_clear(*schedule, exit_status);
    define_schedule_export(*schedule, exit_status);
    define_schedule_import(*schedule, exit_status);
}

void define_remind(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "remind", "Show the reminder screen that kvautorm prints for FILE on a given day");
    auto options = command_options(*command, exit_status, run_remind);
    command->add_option("--date", options->date, "The day, YYYY-MM-DD (default today)");
    command->add_flag("--utf8", options->utf8,
                      "Convert the screen from code page 437 to UTF-8, one line per 80-column "
                      "row, for a modern terminal");
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "Without --utf8 the output is kvautorm's: code page 437 bytes, each screen "
        "written as one line of 80-column rows ended by CR LF.");
}

void define_dump(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "dump",
        "Write every record of the database, exact to the byte, as text to standard "
        "output");
    auto options = command_options(*command, exit_status, run_dump);
    command->add_option("FILE", options->file, FILE_HELP);
    command->footer(
        "Each line after the header '# kvdb dump 1' is one record: key=\"...\" "
        "tag=N data=\"...\". Load it into a new file with: kvdb load DUMP NEW-FILE, or put it in\n"
        "place of a database with: kvdb restore DUMP FILE");
}

void define_load(CLI::App& app, int& exit_status) {
    auto* command =
        app.add_subcommand("load", "Make a new database from a dump written by kvdb dump");
    auto options = command_options(*command, exit_status, run_load);
    command->add_option("DUMP", options->dump, "Dump file")->required();
    command->add_option("NEW-FILE", options->file,
                        "Database file to create (default KV.DAT); it must not exist");
    command->footer(
        "load never replaces a file; to put a dump in place of a database, use kvdb restore.\n"
        "Never move or copy a database while a program has it open, and never without its\n"
        "side files (NAME-wal, NAME-shm): a log left beside a name is applied to whatever\n"
        "file next has that name.");
}

void define_restore(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "restore", "Put the records of a dump written by kvdb dump in place of a database");
    auto options = command_options(*command, exit_status, run_restore);
    command->add_option("DUMP", options->dump, "Dump file")->required();
    command->add_option("FILE", options->file,
                        "Database file to replace (default KV.DAT); made when missing");
    command->footer(
        "The new file is built and checked beside FILE, then put in its place while no program\n"
        "has FILE open (restore refuses while one has); the old file's log is folded into the\n"
        "old file first, so it is never applied to the new one. On any failure FILE keeps its\n"
        "records.");
}

void define_check(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "check",
        "Check the database: file definition, SQLite's integrity check, and every "
        "record readable by the database routine");
    auto options = command_options(*command, exit_status, run_check);
    command->add_option("FILE", options->file, FILE_HELP);
}

}  // namespace

const char* kvdb_version() { return KVDB_VERSION; }

void define_command_line(CLI::App& app, int& exit_status) {
    app.set_version_flag("--version", std::string("kvdb ") + KVDB_VERSION,
                         "Print the version of kvdb and exit");
    app.require_subcommand(1);
    define_create(app, exit_status);
    define_run(app, exit_status);
    define_schedule(app, exit_status);
    define_remind(app, exit_status);
    define_dump(app, exit_status);
    define_load(app, exit_status);
    define_restore(app, exit_status);
    define_check(app, exit_status);
}

int run_command_line(int argc, char** argv) {
    CLI::App app{"kvdb - create, edit, preview and inspect the maintenance database (KV.DAT)"};
    int exit_status = EXIT_OK;
    define_command_line(app, exit_status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return EXIT_USAGE;
    }
    return exit_status;
}

}  // namespace kv::tools
