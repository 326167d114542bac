// The lifecycle of a maintenance database on a PostgreSQL server, for kvdb: making its table and
// the link to it, linking a directory to a table that exists, and putting new records in place
// of all of a table's records at once (the server's counterparts of new_database.h and
// database_replacement.h).
//
// Every failure is a platform::Status whose message names the service and the table and says
// what is wrong in words (the server's own message where it has one); a link file is only ever
// made new (server_link.h), never replacing a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/status.h"
#include "storage/indexed_file.h"
#include "storage/lock_wait.h"
#include "storage/pg_connection.h"
#include "storage/server_link.h"
#include "storage/server_table.h"

namespace kv::storage {

// Makes the table link.table on the service, empty and marked as a maintenance database, and
// the link to it at link_path, both or neither: the table is made in a transaction that commits
// only once the link is written (a link left by a commit that failed is removed again).
// ALREADY_EXISTS when link_path exists (nothing is sent to the server then); REFUSED when the
// service has a table of that name already (the message says whether it is a maintenance
// database, and so can be linked to); FAILED otherwise.
platform::Status create_server_database(const std::string& link_path, const ServerLink& link);

// Writes a link at link_path to the table link.table of the service, after checking that it is
// a maintenance database. ALREADY_EXISTS when link_path exists (nothing is sent to the server
// then); REFUSED when the service has no such table, or one that is not a maintenance database;
// FAILED otherwise.
platform::Status link_server_database(const std::string& link_path, const ServerLink& link);

// Puts records in place of every record of a server table in one transaction: begin() empties
// the table inside it, add() inserts, commit() makes it all visible at once. Until commit()
// succeeds, other programs see the table as it was, and a failure, or the end of the process,
// leaves it so. While it runs it holds the table's opener lock exclusively (pg_indexed_file.h),
// so no program has the table open: begin() waits for them the bounded wait, then gives IN_USE.
class ServerRestore {
  public:
    explicit ServerRestore(std::chrono::milliseconds wait_limit = LOCK_WAIT_LIMIT)
        : wait_limit_(wait_limit) {}

    platform::Status begin(const ServerLink& link);
    // Adds one record (its length within 50..1052). REFUSED when a record with its key was
    // added already.
    platform::Status add(const RecordArea& record);
    platform::Status commit();

  private:
    platform::Status failure(const std::string& what);

    std::chrono::milliseconds wait_limit_;
    PgConnection connection_;
    ServerLink link_;
    std::string insert_;
};

}  // namespace kv::storage
