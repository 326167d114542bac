/*
 * Explains a refused open: a problem side file is named with its reason; otherwise the identity
 * check of the guarded, read-only file gives the reason.
 */
#include "runtime/open_refusal.h"

#include "runtime/guarded_connection.h"
#include "runtime/side_files.h"
#include "runtime/sqlite_file_format.h"
#include "runtime/sqlite_indexed_file.h"

namespace kv::runtime {

std::string describe_refused_open(const std::string& name) {
    const std::string path = sqlite_path(name);
    if (const auto problem = find_side_file_problem(resolved_path(path))) {
        return problem->name + " " + problem->reason;
    }
    GuardedConnection connection(HANDLER_STATEMENT_LIMIT);
    // A file that cannot even be opened gives an empty explanation.
    if (connection.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        return "";
    }
    std::string reason;
    check_database_identity(connection.get(), &reason);
    return reason;
}

}  // namespace kv::runtime
