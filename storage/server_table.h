// The maintenance database as a PostgreSQL table: its shape, its identity, how it is made and
// how an opener finds it.
//
// One row per record:
//
//   key     bytea    primary key, exactly 50 bytes; bytea compares as unsigned bytes, which is
//                    the file's key order
//   length  integer  the record length, 50 to 1052
//   body    bytea    the record's bytes after the key: length - 50 of them
//
// The checks on these columns are part of the table, so no program can store a row that breaks
// the file definition. Its identity is the table's comment, SERVER_TABLE_MARK (the counterpart
// of the local file's application id and file definition row): a table is taken as a
// maintenance database only when it is an ordinary table with that comment, exactly these three
// columns (NOT NULL, of these types, in this order), its primary key on key, and no trigger,
// rule or row security policy of its own, since nothing stored with the table may run or hide
// rows when the routine reads or writes it.
//
// Table names are one identifier (no schema), looked for on the connection's search path the
// way PostgreSQL looks for an unqualified name; once found, the table is named by its schema and
// name in every statement, each quoted as an identifier, so that no name is ever read as SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_status.h"
#include "storage/pg_connection.h"

namespace kv::storage {

inline constexpr std::string_view DEFAULT_SERVER_TABLE = "kv_dat";
inline constexpr std::string_view SERVER_TABLE_MARK =
    "maintenance database, format 1: indexed, records of 50 to 1052 bytes, one unique key of "
    "50 bytes at offset 0";
// PostgreSQL keeps the first 63 bytes of a longer name: longer names are refused.
inline constexpr std::size_t MAX_TABLE_NAME_LENGTH = 63;

// Why name cannot be a table name (empty, longer than 63 bytes, a control byte), or nothing.
std::optional<std::string> table_name_problem(std::string_view name);

// A table found by find_server_table.
struct ServerTable {
    std::string qualified;  // "schema"."name", each quoted as an identifier
    std::string oid;        // the table's object id, in decimal
};

// Finds the table name on the connection's search path and checks its identity. "00" with the
// table; "35" when there is no table of that name; "39" when it is not a maintenance database;
// 9/N when the server fails. For "39" and 9/N, problem says why in words.
FileStatus find_server_table(PgConnection& connection, std::string_view name, ServerTable& table,
                             std::string& problem);

// Begins a transaction and makes the table name in it, with its identity; the caller commits
// ("COMMIT") or rolls back. "00"; "22" when a table (or another object) of that name exists
// (nothing made, the transaction ended); 9/N when the server fails (the transaction ended).
FileStatus begin_server_table_creation(PgConnection& connection, std::string_view name);

}  // namespace kv::storage
