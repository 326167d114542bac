/* floor_one_request.c - the plain-SQLite floor of a process that does one request.
 *
 *   floor_one_request mkdb FILE N      a database of one 50-byte-key table, WAL, 8 KiB pages,
 *                                      holding N records of 1000 data bytes (key "R" and k)
 *   floor_one_request read FILE K      open FILE, read record K by key, close
 *   floor_one_request write FILE K     open FILE, rewrite record K, close
 *
 * The same settings as the routine's files: page_size 8192, journal_mode WAL (kept in the
 * file), synchronous NORMAL set on each connection, one prepared statement, one autocommit.
 * Exit status 0 when the request found and read or changed its record.
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define KEY_LENGTH 50
#define DATA_LENGTH 1000

static void make_key(unsigned char *key, long k) {
    memset(key, ' ', KEY_LENGTH);
    char text[32];
    int n = snprintf(text, sizeof text, "R%ld", k);
    memcpy(key, text, (size_t)n);
}

static int fail(sqlite3 *db, const char *what) {
    fprintf(stderr, "floor_one_request: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no memory");
    return 1;
}

static int make_database(const char *file, long n) {
    sqlite3 *db;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK)
        return fail(db, "open");
    if (sqlite3_exec(db,
                     "PRAGMA page_size=8192; PRAGMA journal_mode=WAL;"
                     "CREATE TABLE kv(key BLOB PRIMARY KEY, tag INTEGER, data BLOB)"
                     " WITHOUT ROWID; BEGIN",
                     NULL, NULL, NULL) != SQLITE_OK)
        return fail(db, "schema");
    sqlite3_stmt *insert;
    if (sqlite3_prepare_v2(db, "INSERT INTO kv VALUES(?1, ?2, ?3)", -1, &insert, NULL) != SQLITE_OK)
        return fail(db, "prepare");
    unsigned char key[KEY_LENGTH], data[DATA_LENGTH];
    memset(data, 'D', sizeof data);
    for (long k = 1; k <= n; k++) {
        make_key(key, k);
        sqlite3_bind_blob(insert, 1, key, KEY_LENGTH, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, (int)(k % 10000));
        sqlite3_bind_blob(insert, 3, data, DATA_LENGTH, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) return fail(db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) return fail(db, "commit");
    return sqlite3_close(db) == SQLITE_OK ? 0 : fail(db, "close");
}

static int one_request(const char *file, long k, int write) {
    sqlite3 *db;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        return fail(db, "open");
    if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", NULL, NULL, NULL) != SQLITE_OK)
        return fail(db, "synchronous");
    const char *sql = write ? "UPDATE kv SET tag = ?2, data = ?3 WHERE key = ?1"
                            : "SELECT tag, data FROM kv WHERE key = ?1";
    sqlite3_stmt *statement;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK) return fail(db, "prepare");
    unsigned char key[KEY_LENGTH], data[DATA_LENGTH];
    make_key(key, k);
    sqlite3_bind_blob(statement, 1, key, KEY_LENGTH, SQLITE_STATIC);
    int found;
    if (write) {
        memset(data, 'W', sizeof data);
        sqlite3_bind_int(statement, 2, 7);
        sqlite3_bind_blob(statement, 3, data, DATA_LENGTH, SQLITE_STATIC);
        found = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
    } else {
        found = sqlite3_step(statement) == SQLITE_ROW &&
                sqlite3_column_bytes(statement, 1) == DATA_LENGTH;
        if (found) memcpy(data, sqlite3_column_blob(statement, 1), DATA_LENGTH);
    }
    sqlite3_finalize(statement);
    if (sqlite3_close(db) != SQLITE_OK) return fail(db, "close");
    return found ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "mkdb") == 0) return make_database(argv[2], atol(argv[3]));
    if (argc == 4 && strcmp(argv[1], "read") == 0) return one_request(argv[2], atol(argv[3]), 0);
    if (argc == 4 && strcmp(argv[1], "write") == 0) return one_request(argv[2], atol(argv[3]), 1);
    fprintf(stderr, "usage: floor_one_request mkdb|read|write FILE N|K\n");
    return 2;
}
