/*
 * Carries out the declarations of server_database.h. create_server_database and
 * link_server_database first refuse a link path that already exists, before any connection is
 * made; they then check or make the table through the server_table.h calls and write the link file
 * last. ServerRestore keeps one PgConnection open across begin(), add() and commit(), which must
 * be called in that order. Server errors met after connecting go through failure(), which closes
 * the session, so PostgreSQL ends the open transaction and the session's advisory lock together.
 */
#include "storage/server_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kv::storage {
namespace {

std::string table_of(const ServerLink& link) {
    return "table " + link.table + " of service " + link.service;
}

bool exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link that points nowhere still counts as
    // existing. Any lstat failure counts as absence, and write_server_link then reports the real
    // error.
    return ::lstat(path.c_str(), &info) == 0;
}

platform::Status link_exists(const std::string& link_path) {
    return platform::Status::already_exists(link_path + " already exists");
}

// Connects to the link's service; a failure names the service.
platform::Status connect(PgConnection& connection, const ServerLink& link) {
    if (connection.connect(link.service).is_success()) return platform::Status::ok();
    return platform::Status::failed("cannot connect to service " + link.service + ": " +
                                    connection.problem());
}

}  // namespace

platform::Status create_server_database(const std::string& link_path, const ServerLink& link) {
    if (exists(link_path)) return link_exists(link_path);
    PgConnection connection;
    if (platform::Status connected = connect(connection, link); !connected) return connected;
    // DUPLICATE_KEY here means the service already has a table of that name.
    const FileStatus begun = begin_server_table_creation(connection, link.table);
    if (begun == file_status::DUPLICATE_KEY) {
        ServerTable table;
        std::string problem;
        // The existing table is looked up only to word the refusal: when it is found, it is a
        // maintenance database and can be linked to instead.
        const FileStatus found = find_server_table(connection, link.table, table, problem);
        if (found.is_success()) {
            return platform::Status::refused(table_of(link) +
                                             " already exists and is a maintenance database");
        }
        return platform::Status::refused(table_of(link) +
                                         " already exists and is not a maintenance database" +
                                         (problem.empty() ? "" : " (" + problem + ")"));
    }
    if (!begun.is_success()) {
        return platform::Status::failed("cannot make " + table_of(link) + ": " +
                                        connection.problem());
    }
    // The link is written before COMMIT. If writing fails, ROLLBACK drops the new table, so
    // neither the table nor the link is left.
    if (platform::Status written = write_server_link(link_path, link); !written) {
        connection.run("ROLLBACK", {});
        return written;
    }
    // If COMMIT fails after the link was written, the link is unlinked again, which keeps the
    // both-or-neither rule.
    if (!connection.run("COMMIT", {}).is_success()) {
        ::unlink(link_path.c_str());
        return platform::Status::failed("cannot make " + table_of(link) + ": " +
                                        connection.problem());
    }
    return platform::Status::ok();
}

platform::Status link_server_database(const std::string& link_path, const ServerLink& link) {
    // This check comes before connecting, so an existing link path sends nothing to the server.
    if (exists(link_path)) return link_exists(link_path);
    PgConnection connection;
    if (platform::Status connected = connect(connection, link); !connected) return connected;
    ServerTable table;
    std::string problem;
    const FileStatus found = find_server_table(connection, link.table, table, problem);
    if (found == file_status::FILE_MISSING) {
        return platform::Status::refused("service " + link.service + " has no table " + link.table);
    }
    if (found == file_status::NOT_THIS_FILE) {
        return platform::Status::refused(table_of(link) + " is not a maintenance database (" +
                                         problem + ")");
    }
    if (!found.is_success()) {
        return platform::Status::failed("cannot look at " + table_of(link) + ": " + problem);
    }
    // The link is written only after the table has proved to be a maintenance database.
    return write_server_link(link_path, link);
}

platform::Status ServerRestore::failure(const std::string& what) {
    // The message is read while the session that met the error is still open. Closing that session
    // ends its open transaction and releases its session-level advisory lock.
    const std::string problem = connection_.problem();
    connection_.close();  // the transaction ends with the session, changing nothing
    return platform::Status::failed(what + " " + table_of(link_) + ": " + problem);
}

platform::Status ServerRestore::begin(const ServerLink& link) {
    // link_ is set first so that failure() can name the table even for errors during the lookup.
    link_ = link;
    if (platform::Status connected = connect(connection_, link); !connected) return connected;
    ServerTable table;
    std::string problem;
    const FileStatus found = find_server_table(connection_, link.table, table, problem);
    if (found == file_status::FILE_MISSING) {
        return platform::Status::refused("service " + link.service + " has no table " + link.table);
    }
    if (found == file_status::NOT_THIS_FILE) {
        return platform::Status::refused(table_of(link) + " is not a maintenance database (" +
                                         problem + ")");
    }
    if (!found.is_success()) return failure("cannot look at");
    // No program may have the table open while its records are replaced.
    const PgParam oid[] = {PgParam::text(table.oid)};
    BoundedWait wait(wait_limit_);
    while (true) {
        PgResult result;
        // pg_try_advisory_lock answers at once and does not wait. The ::text cast makes the answer
        // come back as the string compared below.
        if (!connection_
                 .run("SELECT pg_try_advisory_lock(hashtextextended('opener', $1::int8))::text",
                      oid, result)
                 .is_success()) {
            return failure("cannot lock");
        }
        if (std::strcmp(libpq().PQgetvalue(result.get(), 0, 0), "true") == 0) break;
        // The lock is asked for again until the bounded wait runs out. Closing the session then
        // gives up cleanly, because nothing has been locked or begun yet.
        if (!wait.pause()) {
            connection_.close();
            return platform::Status::in_use("a program has " + table_of(link) + " open");
        }
    }
    // The lock is taken outside the transaction, so it belongs to the session and lasts until
    // commit() or failure() closes the connection.
    if (!connection_.run("BEGIN", {}).is_success()) return failure("cannot begin replacing");
    const std::string emptying = "DELETE FROM " + table.qualified;
    // Because the DELETE runs inside the transaction, other sessions keep seeing the old rows
    // until COMMIT.
    if (!connection_.run(emptying.c_str(), {}).is_success()) return failure("cannot empty");
    // ON CONFLICT DO NOTHING turns a repeated key into zero inserted rows instead of an error that
    // would abort the whole transaction.
    insert_ = "INSERT INTO " + table.qualified +
              " (key, length, body) VALUES ($1, $2::int4, $3) ON CONFLICT (key) DO NOTHING";
    return platform::Status::ok();
}

platform::Status ServerRestore::add(const RecordArea& record) {
    const std::string length = std::to_string(record.length);
    // The record is split into its first KEY_LENGTH bytes as the key and the rest as the body.
    // With 50-byte keys, a record of length 80 sends a 30-byte body, and one of length 50 sends an
    // empty body.
    const PgParam params[] = {
        PgParam::bytes(record.bytes.data(), KEY_LENGTH), PgParam::text(length),
        PgParam::bytes(record.bytes.data() + KEY_LENGTH, record.length - KEY_LENGTH)};
    PgResult result;
    if (!connection_.run(insert_.c_str(), params, result).is_success()) {
        return failure("cannot add a record to");
    }
    // PQcmdTuples gives the INSERT's row count as text, and "0" means the key was already there.
    // The transaction stays usable, so the caller can go on adding or abandon the restore.
    if (std::strcmp(libpq().PQcmdTuples(result.get()), "0") == 0) {
        return platform::Status::refused("a record with that key was added already");
    }
    return platform::Status::ok();
}

platform::Status ServerRestore::commit() {
    if (!connection_.run("COMMIT", {}).is_success())
        return failure("cannot replace the records of");
    // Closing the session releases the advisory lock, so programs may open the table again.
    connection_.close();
    return platform::Status::ok();
}

}  // namespace kv::storage
