/*
 * Looks a table up by name on a PostgreSQL server, decides from one catalog query whether it is a
 * maintenance database, and makes one inside a transaction. find_server_table passes the name as
 * the query's only parameter; identity_problem then compares the single result row column by
 * column with the expected text, and the first mismatch becomes the problem.
 * begin_server_table_creation leaves its transaction open on success, so the caller decides
 * between COMMIT and ROLLBACK. table_name_problem only checks length and bytes, because the name
 * is always quoted or passed as a parameter.
 */
#include "storage/server_table.h"

#include <string>

namespace kv::storage {
namespace {

// One row about the table the name finds, every column as text; no row when none is found.
constexpr const char* IDENTITY_SQL =
    "SELECT c.oid::text, quote_ident(n.nspname) || '.' || quote_ident(c.relname), "
    "c.relkind::text, coalesce(obj_description(c.oid, 'pg_class'), ''), "
    "(SELECT coalesce(string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || "
    "    CASE WHEN a.attnotnull THEN ' not null' ELSE '' END, ', ' ORDER BY a.attnum), '') "
    "   FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
    "(SELECT coalesce(string_agg(a.attname, ', '), '') FROM pg_constraint k "
    "   JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = ANY (k.conkey) "
    "   WHERE k.conrelid = c.oid AND k.contype = 'p'), "
    "(SELECT count(*) FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal)::text, "
    "(SELECT count(*) FROM pg_rewrite r WHERE r.ev_class = c.oid)::text, "
    "c.relrowsecurity::text "
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.oid = to_regclass(quote_ident($1))";

// Must equal, byte for byte, what the COLUMNS subquery builds: each column's name, its formatted
// type and " not null", joined by ", " in column order. A reordered, retyped or nullable column
// therefore gives different text. The CHECK constraints are not part of this text.
constexpr std::string_view OUR_COLUMNS =
    "key bytea not null, length integer not null, "
    "body bytea not null";

// Positions in IDENTITY_SQL's select list, from OID at 0 to ROW_SECURITY at 8. A column added to
// or moved in the query must move here too.
enum Column { OID, QUALIFIED, KIND, MARK, COLUMNS, PRIMARY_KEY, TRIGGERS, RULES, ROW_SECURITY };

// Always reads row 0, so the caller must have checked that a row exists. The length comes from
// PQgetlength rather than from the terminating byte.
std::string text_at(const PGresult* result, int column) {
    return std::string(libpq().PQgetvalue(result, 0, column),
                       static_cast<std::size_t>(libpq().PQgetlength(result, 0, column)));
}

// What makes the row's table not a maintenance database, or nothing.
std::optional<std::string> identity_problem(const PGresult* row) {
    // relkind "r" is an ordinary table; views, partitioned tables and the other relation kinds
    // stop here.
    if (text_at(row, KIND) != "r") return "it is not an ordinary table";
    // The query coalesces a missing comment to '', so a table without a comment fails here.
    if (text_at(row, MARK) != SERVER_TABLE_MARK) {
        return "its comment does not mark it as a maintenance database";
    }
    if (text_at(row, COLUMNS) != OUR_COLUMNS) {
        return "its columns are (" + text_at(row, COLUMNS) + "), not (" + std::string(OUR_COLUMNS) +
               ")";
    }
    // The key columns are aggregated with ", ", so a composite key such as "key, x" or a missing
    // key ("") both fail.
    if (text_at(row, PRIMARY_KEY) != "key") return "its primary key is not the column key";
    // The counts arrive as the text of count(*), hence the comparison with "0". Internal triggers
    // are already left out by the query.
    if (text_at(row, TRIGGERS) != "0") return "it has triggers";
    if (text_at(row, RULES) != "0") return "it has rules";
    // A boolean cast to text reads "true" or "false".
    if (text_at(row, ROW_SECURITY) != "false") return "it has row security turned on";
    return std::nullopt;
}

}  // namespace

// Counts bytes, not characters. Bytes below 0x20 and 0x7F are refused; everything else, quotes
// included, is allowed because the name is never spliced into SQL unquoted.
std::optional<std::string> table_name_problem(std::string_view name) {
    if (name.empty()) return "a table name may not be empty";
    if (name.size() > MAX_TABLE_NAME_LENGTH) {
        return "a table name is at most " + std::to_string(MAX_TABLE_NAME_LENGTH) + " bytes";
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "a table name may not hold control characters";
    }
    return std::nullopt;
}

FileStatus find_server_table(PgConnection& connection, std::string_view name, ServerTable& table,
                             std::string& problem) {
    const std::string name_text(name);
    const PgParam params[] = {PgParam::text(name_text)};
    PgResult row;
    // The query applies quote_ident and then to_regclass, so the name is read as one identifier on
    // the search path. For an unknown name to_regclass gives NULL, which leads to no row rather
    // than an error.
    const FileStatus found = connection.run(IDENTITY_SQL, params, row);
    if (!found.is_success()) {
        problem = connection.problem();
        return found;
    }
    // No row maps to FILE_MISSING ("35"); problem is left untouched.
    if (libpq().PQntuples(row.get()) == 0) return file_status::FILE_MISSING;
    if (const auto refusal = identity_problem(row.get())) {
        problem = *refusal;
        return file_status::NOT_THIS_FILE;
    }
    // The table is filled only when the identity holds.
    table.oid = text_at(row.get(), OID);
    table.qualified = text_at(row.get(), QUALIFIED);
    return file_status::SUCCESS;
}

FileStatus begin_server_table_creation(PgConnection& connection, std::string_view name) {
    // An empty result means quoting failed; this return comes before BEGIN, so no transaction is
    // left open.
    const std::string quoted = connection.quoted_identifier(name);
    if (quoted.empty()) return server_failure::OTHER;
    FileStatus status = connection.run("BEGIN", {});
    if (!status.is_success()) return status;
    // These checks mirror the header's shape. For example, a 60-byte record is stored with length
    // 60 and a body of 10 bytes.
    const std::string create =
        "CREATE TABLE " + quoted +
        " (key bytea PRIMARY KEY CONSTRAINT kv_key_length CHECK (octet_length(key) = 50),"
        " length integer NOT NULL CONSTRAINT kv_length_range CHECK (length BETWEEN 50 AND 1052),"
        " body bytea NOT NULL,"
        " CONSTRAINT kv_body_length CHECK (octet_length(body) = length - 50))";
    // CREATE and COMMENT run in one transaction, so a rollback removes the table and its mark
    // together.
    status = connection.run(create.c_str(), {});
    if (status.is_success()) {
        // COMMENT takes no parameters; the mark is this program's own constant text.
        const std::string comment =
            "COMMENT ON TABLE " + quoted + " IS '" + std::string(SERVER_TABLE_MARK) + "'";
        status = connection.run(comment.c_str(), {});
    }
    // On success the transaction stays open for the caller.
    if (status.is_success()) return status;
    // The state is taken before ROLLBACK, which is another statement on the same connection.
    const bool name_taken = connection.last_sqlstate() == "42P07";  // duplicate_table
    connection.run("ROLLBACK", {});
    // A taken name, which the header says may be any object, maps to DUPLICATE_KEY ("22").
    // ROLLBACK's own outcome is ignored.
    return name_taken ? file_status::DUPLICATE_KEY : status;
}

}  // namespace kv::storage
