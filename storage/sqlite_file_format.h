// The maintenance database as an SQLite file: its schema, how a file shows that it is one, and
// how an empty one is written (build_empty_database, which create_indexed_file and
// NewDatabase build on: new_database.h).
//
// A maintenance database is an ordinary SQLite 3 database that the sqlite3 shell can open:
//
//   PRAGMA application_id = 0x4B564442 ('KVDB')   -- marks the file as a maintenance database
//   PRAGMA user_version   = 1                     -- format version
//   page_size 8192 (a 1052-byte record fits in one page), journal_mode WAL (kept in the file)
//
//   CREATE TABLE kv_file_definition(        -- one row: ('indexed', 50, 1052, 0, 50, 1)
//       organisation TEXT, min_record_length INTEGER, max_record_length INTEGER,
//       key_offset INTEGER, key_length INTEGER, key_unique INTEGER);
//
//   CREATE TABLE kv_record(                 -- one row per record, in key order
//       key    BLOB PRIMARY KEY,            -- record bytes 1-50; compared as unsigned bytes
//       length INTEGER NOT NULL,            -- record length, 50..1052
//       body   BLOB NOT NULL                -- record bytes 51..length (may be empty)
//   ) WITHOUT ROWID;                        -- (with CHECK constraints on all three)
//
// So a record is key || body, and length = 50 + length(body). To look at the schedule record:
//   sqlite3 KV.DAT "SELECT length, hex(body) FROM kv_record WHERE key = CAST(printf('%16s%-34s',
//   '', 'SETUP') AS BLOB)"
// A file is accepted as a maintenance database only when its application id and format
// version are the ones above, its schema holds exactly these two tables with exactly these
// CREATE statements (no other table, index, view, trigger or virtual table, and no change to a
// column, key or constraint), and the file definition row is the one above. A row that
// breaks the CHECK constraints (written with them ignored) is found when it is read.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/status.h"
#include "storage/file_status.h"

namespace kv::storage {

inline constexpr std::int32_t DATABASE_APPLICATION_ID = 0x4B564442;  // 'KVDB'
inline constexpr int DATABASE_FORMAT_VERSION = 1;
inline constexpr int DATABASE_PAGE_SIZE = 8192;

// The name to hand to SQLite for a file name: a relative name gets a leading "./", so that a
// name such as ":memory:" or "file:x" is always taken as a plain file.
std::string sqlite_path(const std::string& name);

// Whether the database open on db is a maintenance database: checks the application id, the
// format version, the schema and the file definition row, in that order, and writes nothing.
// "00" when it is; "39" when it is not SQLite or any of these differs (another database, a
// hand-made or changed table, an object that does not belong), and then, when reason is
// given, says why in words ("it holds a trigger named t that does not belong to a maintenance
// database"); 9/N when SQLite fails otherwise (9/5 busy beyond the connection's busy timeout,
// 9/9 interrupted by the connection's time bound, 9/10 I/O error, 9/11 damaged).
// db should be a guarded connection (guarded_connection.h): nothing of the file runs then.
FileStatus check_database_identity(sqlite3* db, std::string* reason = nullptr);

// The schema and file definition checks of check_database_identity alone, for a file whose
// application id and format version were read from its header already
// (has_maintenance_database_header): two statements instead of four, for the handler's open.
FileStatus check_schema_identity(sqlite3* db, std::string* reason = nullptr);

// Writes the page size, identity, schema and journal mode of an empty maintenance database
// into the new, empty file at path. A failure says what went wrong.
platform::Status build_empty_database(const std::string& path);

}  // namespace kv::storage
