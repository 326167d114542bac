// kvdb restore DUMP [FILE]: puts the records of a dump in place of a database, for when the file
// is damaged or holds what it should not. The new file is built and sealed beside FILE as
// `kvdb load` builds it; then, while no program has FILE open (the opener lock, taken
// exclusively; refused with a message when a program has it open), the old file's log is
// folded into the old file and the new file renamed over it, so that no log of the old file
// can ever be applied to the new one. A failure, or a kill at any moment, leaves FILE with the
// records it had. A missing FILE is simply made. A FILE that is a symbolic link is restored
// where the link points.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/database_replacement.h"
#include "runtime/new_database.h"
#include "runtime/side_files.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/database_location.h"
#include "tools/dump_database.h"
#include "tools/dump_format.h"

namespace kv::tools {
namespace {

constexpr std::string_view COMMAND = "restore";

struct RestoreOptions {
    std::string dump;
    std::string file{DEFAULT_DATABASE_FILE};
};

// The file to replace: where FILE leads when it is a symbolic link to an existing file.
std::string file_to_replace(const std::string& file) {
    return ::access(file.c_str(), F_OK) == 0 ? runtime::resolved_path(file) : file;
}

int restore(const RestoreOptions& options) {
    // The dump is read before the database's directory becomes the current one.
    const auto text = read_whole_file(options.dump);
    if (!text) return report_failure(COMMAND, text.error(), EXIT_FAILED);
    const auto records = parse_dump(text.value());
    if (!records) {
        return report_failure(COMMAND,
                              options.dump + ":" + records.error() + " (nothing was restored)",
                              EXIT_FAILED);
    }
    const auto location = enter_database_directory(file_to_replace(options.file));
    if (!location) return report_failure(COMMAND, location.error(), EXIT_FAILED);

    runtime::NewDatabase database(location.value().name);
    if (auto problem = build_from_dump(database, records.value(), options.file)) {
        return report_failure(COMMAND, *problem + "; " + options.file + " was not changed",
                              EXIT_FAILED);
    }
    const runtime::ReplacementOutcome replaced =
        runtime::replace_database(database, location.value().name);
    if (replaced.result != runtime::ReplacementOutcome::Result::REPLACED) {
        return report_failure(COMMAND, replaced.message + "; " + options.file + " was not changed",
                              EXIT_FAILED);
    }
    const std::size_t count = records.value().size();
    return write_standard_output(COMMAND, "Restored " + std::to_string(count) +
                                              (count == 1 ? " record" : " records") + " from " +
                                              options.dump + " into " + options.file + "\n");
}

}  // namespace

void add_restore_command(CLI::App& app, int& exit_status) {
    auto* command = app.add_subcommand(
        "restore", "Put the records of a dump written by kvdb dump in place of a database");
    auto options = std::make_shared<RestoreOptions>();
    command->add_option("DUMP", options->dump, "Dump file")->required();
    command->add_option("FILE", options->file,
                        "Database file to replace (default KV.DAT); made when missing");
    command->footer(
        "The new file is built and checked beside FILE, then put in its place while no program\n"
        "has FILE open (restore refuses while one has); the old file's log is folded into the\n"
        "old file first, so it is never applied to the new one. On any failure FILE keeps its\n"
        "records.");
    command->callback([options, &exit_status] { exit_status = restore(*options); });
}

}  // namespace kv::tools
