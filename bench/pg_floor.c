/* pg-floor SERVICE N: the floor of the server engine. The indexed-file workload of kvio-bench on
 * a PostgreSQL table, sending for each request exactly the statements the server engine sends
 * (storage/pg_indexed_file.cpp) through plain blocking libpq calls, with nothing of ours on top:
 * what is left of a request's time is the server's work and the round trips.
 *
 *   write    N x INSERT ... ON CONFLICT DO NOTHING
 *   read     N x (try lock, fetch releasing the record held before)
 *   scan     N x (find the next key and try its lock, fetch releasing the one before)
 *   rewrite  N x (try lock, UPDATE, unlock)
 *   delete   N x (try lock, DELETE, unlock)
 *
 * One line per phase, as kvio-bench prints them: phase=<name> n=<N> seconds=<s> ops_per_s=<r>.
 * The table (pg_floor_<pid>) is made at the start and dropped at the end. Exit 1 when a
 * statement fails or a request finds what it should not. */
#include <libpq-fe.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { KEY_LENGTH = 50, BODY_LENGTH = 1002, STATEMENT_LENGTH = 600 };

static PGconn* connection;
static char table[64];
static char oid[32];

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void fail(const char* what) {
    fprintf(stderr, "pg-floor: %s: %s\n", what, PQerrorMessage(connection));
    exit(1);
}

/* Runs sql with up to three parameters (keys and bodies binary, numbers as text); the result. */
static PGresult* run(const char* sql, int count, const char* const* values, const int* lengths,
                     const int* formats) {
    PGresult* result = PQexecParams(connection, sql, count, NULL, values, lengths, formats, 1);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(sql);
    return result;
}

static void run_and_clear(const char* sql, int count, const char* const* values, const int* lengths,
                          const int* formats) {
    PQclear(run(sql, count, values, lengths, formats));
}

static void make_key(long number, char* key) {
    char text[KEY_LENGTH + 1];
    snprintf(text, sizeof text, "KEY%08ld", number);
    memset(key, ' ', KEY_LENGTH);
    memcpy(key, text, strlen(text));
}

/* The order in which the records are visited: 1..n shuffled by a fixed generator. */
static long* shuffled(long n, uint64_t seed) {
    long* order = malloc(sizeof(long) * (size_t)n);
    for (long i = 0; i < n; ++i) order[i] = i + 1;
    for (long i = n - 1; i > 0; --i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const long j = (long)((seed >> 33) % (uint64_t)(i + 1));
        const long swap = order[i];
        order[i] = order[j];
        order[j] = swap;
    }
    return order;
}

static void report(const char* phase, long n, double seconds) {
    printf("phase=%s n=%ld seconds=%.6f ops_per_s=%.1f\n", phase, n, seconds,
           seconds > 0 ? (double)n / seconds : 0.0);
    fflush(stdout);
}

static char sql_insert[STATEMENT_LENGTH], sql_try_lock[STATEMENT_LENGTH],
    sql_unlock[STATEMENT_LENGTH], sql_fetch[STATEMENT_LENGTH],
    sql_fetch_releasing[STATEMENT_LENGTH], sql_find_after_locking[STATEMENT_LENGTH],
    sql_update[STATEMENT_LENGTH], sql_delete[STATEMENT_LENGTH];

#define LOCK_NUMBER(key) "hashtextextended(encode(" key ", 'hex'), $2::int8)"

static void prepare_texts(void) {
    snprintf(sql_insert, sizeof sql_insert,
             "INSERT INTO %s (key, length, body) VALUES ($1, $2::int4, $3) ON CONFLICT (key) DO "
             "NOTHING",
             table);
    snprintf(sql_try_lock, sizeof sql_try_lock,
             "SELECT pg_try_advisory_lock(" LOCK_NUMBER("$1") ")");
    snprintf(sql_unlock, sizeof sql_unlock, "SELECT pg_advisory_unlock(" LOCK_NUMBER("$1") ")");
    snprintf(sql_fetch, sizeof sql_fetch, "SELECT length, body FROM %s WHERE key = $1", table);
    snprintf(
        sql_fetch_releasing, sizeof sql_fetch_releasing,
        "SELECT length, body, pg_advisory_unlock(" LOCK_NUMBER("$3") ") FROM %s WHERE key = $1",
        table);
    snprintf(sql_find_after_locking, sizeof sql_find_after_locking,
             "SELECT key, pg_try_advisory_lock(" LOCK_NUMBER("key") ") FROM (SELECT key FROM %s "
             "WHERE key > $1 ORDER BY key LIMIT 1) AS found",
             table);
    snprintf(sql_update, sizeof sql_update,
             "UPDATE %s SET length = $2::int4, body = $3 WHERE key = $1", table);
    snprintf(sql_delete, sizeof sql_delete, "DELETE FROM %s WHERE key = $1", table);
}

/* A request that locks key, runs change on it, and unlocks it again. */
static void locked_change(const char* change, const char* key, const char* length,
                          const char* body) {
    const char* lock_values[] = {key, oid};
    const int lock_lengths[] = {KEY_LENGTH, 0};
    const int lock_formats[] = {1, 0};
    run_and_clear(sql_try_lock, 2, lock_values, lock_lengths, lock_formats);
    const char* values[] = {key, length, body};
    const int lengths[] = {KEY_LENGTH, 0, BODY_LENGTH};
    const int formats[] = {1, 0, 1};
    PGresult* result = run(change, body ? 3 : 1, values, lengths, formats);
    if (strcmp(PQcmdTuples(result), "1") != 0) fail("a change found no record");
    PQclear(result);
    run_and_clear(sql_unlock, 2, lock_values, lock_lengths, lock_formats);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: pg-floor SERVICE N\n");
        return 2;
    }
    const long n = atol(argv[2]);
    const char* keywords[] = {"service", NULL};
    const char* service[] = {argv[1], NULL};
    connection = PQconnectdbParams(keywords, service, 0);
    if (PQstatus(connection) != CONNECTION_OK) fail("connect");
    snprintf(table, sizeof table, "pg_floor_%ld", (long)getpid());
    char create[STATEMENT_LENGTH];
    snprintf(create, sizeof create,
             "CREATE TABLE %s (key bytea PRIMARY KEY CHECK (octet_length(key) = 50), length "
             "integer NOT NULL CHECK (length BETWEEN 50 AND 1052), body bytea NOT NULL, CHECK "
             "(octet_length(body) = length - 50))",
             table);
    run_and_clear(create, 0, NULL, NULL, NULL);
    char find_oid[STATEMENT_LENGTH];
    snprintf(find_oid, sizeof find_oid, "SELECT '%s'::regclass::oid::text", table);
    PGresult* found = run(find_oid, 0, NULL, NULL, NULL);
    snprintf(oid, sizeof oid, "%s", PQgetvalue(found, 0, 0));
    PQclear(found);
    prepare_texts();

    long* order = shuffled(n, 12345);
    char key[KEY_LENGTH], held[KEY_LENGTH], body[BODY_LENGTH];
    memset(body, 'd', sizeof body);
    const char* length = "1052";

    double start = now();
    for (long i = 0; i < n; ++i) {
        make_key(order[i], key);
        const char* values[] = {key, length, body};
        const int lengths[] = {KEY_LENGTH, 0, BODY_LENGTH};
        const int formats[] = {1, 0, 1};
        PGresult* result = run(sql_insert, 3, values, lengths, formats);
        if (strcmp(PQcmdTuples(result), "1") != 0) fail("a write found the key taken");
        PQclear(result);
    }
    report("write", n, now() - start);

    int holding = 0;
    start = now();
    for (long i = 0; i < n; ++i) {
        make_key(order[(i * 7 + 3) % n], key); /* another order; repeats are fine */
        const char* lock_values[] = {key, oid};
        const int lock_lengths[] = {KEY_LENGTH, 0};
        const int lock_formats[] = {1, 0};
        run_and_clear(sql_try_lock, 2, lock_values, lock_lengths, lock_formats);
        const char* values[] = {key, oid, held};
        const int lengths[] = {KEY_LENGTH, 0, KEY_LENGTH};
        const int formats[] = {1, 0, 1};
        PGresult* result = holding ? run(sql_fetch_releasing, 3, values, lengths, formats)
                                   : run(sql_fetch, 1, values, lengths, formats);
        if (PQntuples(result) != 1) fail("a read found no record");
        PQclear(result);
        memcpy(held, key, KEY_LENGTH);
        holding = 1;
    }
    report("read", n, now() - start);

    char position[KEY_LENGTH];
    memset(position, 0, sizeof position);
    start = now();
    long scanned = 0;
    for (;;) {
        const char* values[] = {position, oid};
        const int lengths[] = {scanned == 0 ? 0 : KEY_LENGTH, 0};
        const int formats[] = {1, 0};
        PGresult* next = run(sql_find_after_locking, 2, values, lengths, formats);
        if (PQntuples(next) == 0) {
            PQclear(next);
            break;
        }
        memcpy(key, PQgetvalue(next, 0, 0), KEY_LENGTH);
        PQclear(next);
        const char* fetch_values[] = {key, oid, held};
        const int fetch_lengths[] = {KEY_LENGTH, 0, KEY_LENGTH};
        const int fetch_formats[] = {1, 0, 1};
        PGresult* result = run(sql_fetch_releasing, 3, fetch_values, fetch_lengths, fetch_formats);
        if (PQntuples(result) != 1) fail("a scan lost a record");
        PQclear(result);
        memcpy(held, key, KEY_LENGTH);
        memcpy(position, key, KEY_LENGTH);
        ++scanned;
    }
    if (scanned != n) fail("the scan did not find every record");
    report("scan", n, now() - start);

    memset(body, 'r', sizeof body);
    start = now();
    for (long i = 0; i < n; ++i) {
        make_key(order[(i * 11 + 5) % n], key);
        locked_change(sql_update, key, length, body);
    }
    report("rewrite", n, now() - start);

    start = now();
    for (long i = 0; i < n; ++i) {
        make_key(order[i], key);
        locked_change(sql_delete, key, NULL, NULL);
    }
    report("delete", n, now() - start);

    char drop[STATEMENT_LENGTH];
    snprintf(drop, sizeof drop, "DROP TABLE %s", table);
    run_and_clear(drop, 0, NULL, NULL, NULL);
    free(order);
    PQfinish(connection);
    return 0;
}
