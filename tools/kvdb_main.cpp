// kvdb: makes, edits, previews, backs up and checks the maintenance database KV.DAT.
#include <CLI/CLI.hpp>

#include <iostream>

#include "runtime/console.h"
#include "tools/commands.h"

int main(int argc, char** argv) {
    kv::runtime::ignore_broken_pipe();
    CLI::App app{"kvdb - create, edit, preview and inspect the maintenance database (KV.DAT)"};
    app.require_subcommand(1);
    int exit_status = kv::tools::EXIT_OK;
    kv::tools::add_create_command(app, exit_status);
    kv::tools::add_run_command(app, exit_status);
    kv::tools::add_schedule_command(app, exit_status);
    kv::tools::add_remind_command(app, exit_status);
    kv::tools::add_dump_command(app, exit_status);
    kv::tools::add_load_command(app, exit_status);
    kv::tools::add_restore_command(app, exit_status);
    kv::tools::add_check_command(app, exit_status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kv::tools::EXIT_USAGE;
    }
    return exit_status;
}
