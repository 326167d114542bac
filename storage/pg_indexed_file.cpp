// The indexed-file handler's operations as statements on the server table.
#include "storage/pg_indexed_file.h"

#include <cstring>
#include <string>

#include "storage/server_table.h"

namespace kv::storage {
namespace {

// The record area holds the key first and the body after it; the table keeps them in separate
// columns, so a record of length 80 with a 50-byte key carries 30 body bytes.
constexpr std::size_t BODY_OFFSET = KEY_LENGTH;

// The lock number of a key ($1 a key, $2 the table's object id), computed by the server so that
// every opener comes to the same number.
#define KV_LOCK_NUMBER(key) "hashtextextended(encode(" key ", 'hex'), $2::int8)"

// Text of each statement, in the order of PgIndexedFile::Query; TABLE stands for the table's
// quoted name. $1 is always a key.
constexpr const char* QUERY_SQL[] = {
    "SELECT length, body FROM TABLE WHERE key = $1",
    // $3: the record held before, released when the record is found.
    "SELECT length, body, pg_advisory_unlock(" KV_LOCK_NUMBER("$3") ") FROM TABLE WHERE key = $1",
    "SELECT key FROM TABLE WHERE key >= $1 ORDER BY key LIMIT 1",
    "SELECT key FROM TABLE WHERE key > $1 ORDER BY key LIMIT 1",
    "SELECT key FROM TABLE WHERE key < $1 ORDER BY key DESC LIMIT 1",
    "SELECT key, pg_try_advisory_lock(" KV_LOCK_NUMBER("key") ") FROM (SELECT key FROM TABLE "
    "WHERE key >= $1 ORDER BY key LIMIT 1) AS found",
    "SELECT key, pg_try_advisory_lock(" KV_LOCK_NUMBER("key") ") FROM (SELECT key FROM TABLE "
    "WHERE key > $1 ORDER BY key LIMIT 1) AS found",
    "SELECT key, pg_try_advisory_lock(" KV_LOCK_NUMBER("key") ") FROM (SELECT key FROM TABLE "
    "WHERE key < $1 ORDER BY key DESC LIMIT 1) AS found",
    "SELECT key, length, body FROM TABLE WHERE key >= $1 ORDER BY key LIMIT 1",
    "SELECT key, length, body FROM TABLE WHERE key > $1 ORDER BY key LIMIT 1",
    "SELECT key, length, body FROM TABLE WHERE key < $1 ORDER BY key DESC LIMIT 1",
    "SELECT pg_try_advisory_lock(" KV_LOCK_NUMBER("$1") ")",
    "SELECT pg_advisory_unlock(" KV_LOCK_NUMBER("$1") ")",
    "INSERT INTO TABLE (key, length, body) VALUES ($1, $2::int4, $3) ON CONFLICT (key) DO "
    "NOTHING",
    "UPDATE TABLE SET length = $2::int4, body = $3 WHERE key = $1",
    "DELETE FROM TABLE WHERE key = $1",
};

#undef KV_LOCK_NUMBER

// $1 is the table's object id as text, cast to int8 to seed the hash. The lock is shared, so any
// number of openers hold it together, while an exclusive taker gets it only when none holds it.
// The try form answers false at once instead of waiting; take_opener_lock repeats it.
constexpr const char* OPENER_LOCK_SQL =
    "SELECT pg_try_advisory_lock_shared(hashtextextended('opener', $1::int8))";

// The statement text with the table's quoted name in place of TABLE.
std::string with_table(const char* sql, const std::string& table) {
    // Statements are built once per open, so a maintainer adding a statement must keep TABLE as
    // the only place the table name goes.
    std::string text = sql;
    // The search resumes after the inserted name, so a table name that itself contains TABLE is
    // not replaced again.
    for (std::size_t at = text.find("TABLE"); at != std::string::npos;
         at = text.find("TABLE", at + table.size())) {
        // 5 is the length of "TABLE".
        text.replace(at, 5, table);
    }
    return text;
}

bool is_valid_length(std::size_t length) {
    // Both bounds are inclusive; write and rewrite check this before sending, and read_record
    // checks rows coming back.
    return length >= MIN_RECORD_LENGTH && length <= MAX_RECORD_LENGTH;
}

// Takes the first KEY_LENGTH bytes whatever area.length says, so the area must always hold a full
// key.
std::array<unsigned char, KEY_LENGTH> key_of(const RecordArea& area) {
    std::array<unsigned char, KEY_LENGTH> key;
    std::memcpy(key.data(), area.bytes.data(), KEY_LENGTH);
    return key;
}

// A binary int4 column as a number.
bool read_int4(const PGresult* result, int column, long& value) {
    // Only row 0 is read; every caller asks for at most one row. A null or a value of any other
    // width gives false.
    if (libpq().PQgetisnull(result, 0, column) || libpq().PQgetlength(result, 0, column) != 4)
        return false;
    const auto* bytes =
        reinterpret_cast<const unsigned char*>(libpq().PQgetvalue(result, 0, column));
    // Binary int4 comes in network order, most significant byte first: bytes 00 00 01 2C give 300.
    const std::uint32_t raw = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                              (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    // Read back as signed, so a negative stored length stays negative and read_record can refuse
    // it.
    value = static_cast<std::int32_t>(raw);
    return true;
}

// A binary bool column.
bool read_bool(const PGresult* result, int column) {
    // A binary bool is one byte; a null or a value of another width counts as false, so a null
    // lock answer is treated as not taken.
    return !libpq().PQgetisnull(result, 0, column) && libpq().PQgetlength(result, 0, column) == 1 &&
           libpq().PQgetvalue(result, 0, column)[0] != 0;
}

bool read_key(const PGresult* result, int column, std::array<unsigned char, KEY_LENGTH>& key) {
    // A key of any other length than KEY_LENGTH counts as a broken row, never as a shorter key.
    if (libpq().PQgetisnull(result, 0, column) ||
        libpq().PQgetlength(result, 0, column) != KEY_LENGTH) {
        return false;
    }
    std::memcpy(key.data(), libpq().PQgetvalue(result, 0, column), KEY_LENGTH);
    return true;
}

// The length and body columns (at length_column and the one after it) into area with key, when
// they agree with the file definition; area is left alone otherwise.
bool read_record(const PGresult* result, int length_column,
                 const std::array<unsigned char, KEY_LENGTH>& key, RecordArea& area) {
    // Every check runs before the first byte is copied, so area is left as it was whenever this
    // gives false.
    long length = 0;
    if (!read_int4(result, length_column, length)) return false;
    if (length < 0 || !is_valid_length(static_cast<std::size_t>(length))) return false;
    const int body_column = length_column + 1;
    // With a length of 80 and a 50-byte key, the body column must hold exactly 30 bytes, or the
    // row is refused.
    const std::size_t body_length = static_cast<std::size_t>(length) - BODY_OFFSET;
    if (libpq().PQgetisnull(result, 0, body_column) ||
        static_cast<std::size_t>(libpq().PQgetlength(result, 0, body_column)) != body_length) {
        return false;
    }
    std::memcpy(area.bytes.data(), key.data(), KEY_LENGTH);
    std::memcpy(area.bytes.data() + BODY_OFFSET, libpq().PQgetvalue(result, 0, body_column),
                body_length);
    area.length = static_cast<std::size_t>(length);
    return true;
}

}  // namespace

// limits goes to the connection; wait_limit is kept for the lock loops.
PgIndexedFile::PgIndexedFile(std::chrono::milliseconds wait_limit, ServerLimits limits)
    : wait_limit_(wait_limit), connection_(limits) {}

PgIndexedFile::~PgIndexedFile() {
    // close is called only when open, so a destructor after a failed open does nothing here.
    if (is_open()) close();
}

FileStatus PgIndexedFile::fail_open(FileStatus status, std::string problem) {
    // Dropping the connection ends the session, so a failed open keeps no session and no lock on
    // the server.
    connection_.close();
    open_problem_ = std::move(problem);
    return status;
}

FileStatus PgIndexedFile::open(const std::string& name) {
    if (is_open()) return file_status::ALREADY_OPEN;
    const LinkReading reading = read_server_link(name);
    // Each kind of link reading maps to a status before any connection is tried; only a followable
    // link goes on.
    switch (reading.kind) {
        case LinkReading::Kind::NOT_A_LINK:
            return fail_open(file_status::NOT_THIS_FILE, "it is not a link to a server table");
        case LinkReading::Kind::BROKEN:
            return fail_open(file_status::NOT_THIS_FILE, reading.problem);
        case LinkReading::Kind::REFUSED:
            return fail_open(file_status::PERMISSION_DENIED, reading.problem);
        case LinkReading::Kind::LINK:
            break;
    }
    return open_link(reading.link);
}

FileStatus PgIndexedFile::open_link(const ServerLink& link) {
    if (is_open()) return file_status::ALREADY_OPEN;
    // Cleared first, so a successful open leaves open_problem empty.
    open_problem_.clear();
    const FileStatus connected = connection_.connect(link.service);
    if (!connected.is_success()) return fail_open(connected, connection_.problem());
    ServerTable table;
    std::string problem;
    const FileStatus found = find_server_table(connection_, link.table, table, problem);
    if (found == file_status::FILE_MISSING) {
        // The message names the table here, because find_server_table's own problem text is not
        // used for a missing table.
        return fail_open(found, "the server has no table " + link.table);
    }
    if (!found.is_success()) return fail_open(found, problem);
    // The object id is kept as text and sent as a text parameter, cast to int8 by each lock
    // statement.
    table_oid_ = table.oid;
    // Every statement text is built here, once per open, with the qualified name; run indexes them
    // by Query.
    for (int query = 0; query < QUERY_COUNT; ++query) {
        statements_[query] = with_table(QUERY_SQL[query], table.qualified);
    }
    // Taken last, after the table is known, because its number is seeded with the table's object
    // id.
    const FileStatus locked = take_opener_lock();
    if (!locked.is_success()) return fail_open(locked, connection_.problem());
    open_ = true;
    // No record is held after open, and the position is before the first record: key_length 0
    // sends an empty key, which every key is not less than.
    held_.reset();
    position_ = Position{};
    position_.valid = true;  // before the first record
    return file_status::SUCCESS;
}

// A restore holds the opener lock while it replaces the records, which takes moments: wait for
// it as for a record lock.
FileStatus PgIndexedFile::take_opener_lock() {
    // Each try is one statement; while the shared lock is refused, pause waits a small step and
    // reports false once the bounded wait is used up, giving BUSY.
    const PgParam params[] = {PgParam::text(table_oid_)};
    BoundedWait wait(wait_limit_);
    while (true) {
        PgResult result;
        const FileStatus status = connection_.run(OPENER_LOCK_SQL, params, result);
        if (!status.is_success()) return status;
        if (read_bool(result.get(), 0)) return file_status::SUCCESS;
        if (!wait.pause()) return server_failure::BUSY;
    }
}

FileStatus PgIndexedFile::close() {
    if (!is_open()) return file_status::NOT_OPEN_FOR_CLOSE;
    // Ending the session ends its locks on the server.
    connection_.close();
    // Clearing the position leaves it invalid, so a read next after close and reopen starts from
    // the open position rather than an old key.
    open_ = false;
    held_.reset();
    position_ = Position{};
    return file_status::SUCCESS;
}

FileStatus PgIndexedFile::run(Query query, std::span<const PgParam> params, PgResult& result) {
    // statements_ is filled only by open_link, so this must run only on an open file.
    return connection_.run(statements_[query].c_str(), params, result);
}

FileStatus PgIndexedFile::try_lock(const Key& key, bool& taken) {
    // $1 the key, $2 the object id that seeds the hash.
    const PgParam params[] = {PgParam::bytes(key.data(), KEY_LENGTH), PgParam::text(table_oid_)};
    PgResult result;
    const FileStatus status = run(TRY_LOCK, params, result);
    // taken is false whenever the statement fails, so callers may test taken without the status
    // first.
    taken = status.is_success() && read_bool(result.get(), 0);
    return status;
}

FileStatus PgIndexedFile::take_lock(const Key& key) {
    // A refused try waits a step and tries again; the wait used up gives RECORD_LOCKED.
    BoundedWait wait(wait_limit_);
    while (true) {
        bool taken = false;
        const FileStatus status = try_lock(key, taken);
        if (!status.is_success()) return status;
        if (taken) return file_status::SUCCESS;
        if (!wait.pause()) return file_status::RECORD_LOCKED;
    }
}

FileStatus PgIndexedFile::release(const Key& key) {
    const PgParam params[] = {PgParam::bytes(key.data(), KEY_LENGTH), PgParam::text(table_oid_)};
    PgResult result;
    // Only the statement's status is returned; the server's true or false answer to the unlock is
    // not read.
    return run(UNLOCK, params, result);
}

// Fetches the record of key, whose lock this opener has just taken (or, without locking reads,
// needs none): on success it becomes the held record, and the one held before is released by
// the same statement. On failure the lock just taken is released; the held record stays.
FileStatus PgIndexedFile::fetch_locked(const Key& key, RecordArea& area) {
    // The held record is released in the same statement as the fetch only under locking reads;
    // without them held_ is never set.
    const bool releasing = locking_reads_ && held_.has_value();
    // When nothing is released, $3 is filled with the key only so the array has three entries;
    // FETCH receives just $1.
    const Key released = releasing ? *held_ : key;
    const PgParam params[] = {PgParam::bytes(key.data(), KEY_LENGTH), PgParam::text(table_oid_),
                              PgParam::bytes(released.data(), KEY_LENGTH)};
    PgResult result;
    const FileStatus status =
        releasing ? run(FETCH_RELEASING, params, result) : run(FETCH, {params, 1}, result);
    FileStatus outcome = status;
    if (status.is_success()) {
        // No row: the select list is never evaluated, so FETCH_RELEASING did not release the held
        // record and held_ stays right.
        if (libpq().PQntuples(result.get()) == 0) {
            outcome = file_status::RECORD_NOT_FOUND;
        } else if (!read_record(result.get(), 0, key, area)) {
            // The table's checks keep such rows out; a row that slipped past them is damage.
            outcome = server_failure::TABLE_BROKEN;
            // A row came back, so the unlock in its select list ran; held_ must forget the record
            // it no longer holds.
            if (releasing) held_.reset();  // the statement released it all the same
        }
    }
    if (!locking_reads_) return outcome;
    if (outcome.is_success()) {
        held_ = key;
        return outcome;
    }
    // A dropped connection has already lost this lock with its session, so the release is sent
    // only while connected.
    if (connection_.is_connected()) release(key);
    return outcome;
}

FileStatus PgIndexedFile::read_by_key(RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    // Invalidated first, so any failure below leaves no position.
    position_.valid = false;
    const Key key = key_of(area);
    FileStatus status = file_status::SUCCESS;
    // held_ is compared to key here so a reread of the held record neither takes its number again
    // nor releases it.
    if (locking_reads_ && held_ == key) {
        // The record this opener holds: no lock calls, the lock stays.
        const PgParam params[] = {PgParam::bytes(key.data(), KEY_LENGTH)};
        PgResult result;
        status = run(FETCH, params, result);
        if (status.is_success()) {
            if (libpq().PQntuples(result.get()) == 0) {
                status = file_status::RECORD_NOT_FOUND;
            } else if (!read_record(result.get(), 0, key, area)) {
                status = server_failure::TABLE_BROKEN;
            }
        }
    } else {
        // Without locking reads the fetch goes straight to FETCH with no lock taken.
        if (locking_reads_) status = take_lock(key);
        if (status.is_success()) status = fetch_locked(key, area);
    }
    if (status.is_success()) set_position(false, key);
    return status;
}

FileStatus PgIndexedFile::start_not_less_than(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    // Like read_by_key, a failed start leaves no position.
    position_.valid = false;
    const Key from = key_of(area);
    const PgParam params[] = {PgParam::bytes(from.data(), KEY_LENGTH)};
    PgResult result;
    const FileStatus status = run(FIND_FROM, params, result);
    if (!status.is_success()) return status;
    // Only the key is found; no record is read and no lock taken, so the start costs one
    // statement.
    if (libpq().PQntuples(result.get()) == 0) return file_status::RECORD_NOT_FOUND;
    Key found;
    if (!read_key(result.get(), 0, found)) return server_failure::TABLE_BROKEN;
    // before is true, so the next read next asks for a key not less than found and returns that
    // record itself.
    set_position(true, found);
    return file_status::SUCCESS;
}

FileStatus PgIndexedFile::read_next(RecordArea& area) {
    return read_adjacent(Direction::FORWARD, area);
}

FileStatus PgIndexedFile::read_previous(RecordArea& area) {
    return read_adjacent(Direction::BACKWARD, area);
}

FileStatus PgIndexedFile::read_adjacent(Direction direction, RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    if (!position_.valid) return file_status::NO_POSITION;
    // A copy, so a failure below leaves position_ as it was.
    Position from = position_;
    if (!locking_reads_) return read_adjacent_unlocked(direction, from, area);
    while (true) {
        // Backward always asks for the last key less than the position; forward asks for not less
        // than it after open or a start, and for greater than it after a read.
        const Query find = direction == Direction::BACKWARD ? FIND_BEFORE_LOCKING
                           : from.before                    ? FIND_FROM_LOCKING
                                                            : FIND_AFTER_LOCKING;
        const PgParam params[] = {PgParam::bytes(from.key.data(), from.key_length),
                                  PgParam::text(table_oid_)};
        PgResult result;
        // One statement both finds the next key and tries its lock, so a free record costs two
        // statements in all.
        FileStatus status = run(find, params, result);
        if (!status.is_success()) return status;
        if (libpq().PQntuples(result.get()) == 0) {
            // Running off either end leaves no position; a later read next or previous gives
            // NO_POSITION.
            position_.valid = false;
            return file_status::END_OF_FILE;
        }
        Key key;
        if (!read_key(result.get(), 0, key)) return server_failure::TABLE_BROKEN;
        // false means another session holds that number; the loop then waits on the same key as
        // take_lock does.
        if (!read_bool(result.get(), 1)) {
            // Held by another opener: wait for it, as a read by key does.
            status = take_lock(key);
            if (!status.is_success()) return status;
        }
        // The lock is held here in either case, whether taken by the find or by take_lock.
        status = fetch_locked(key, area);
        if (status.is_success()) {
            set_position(false, key);
            return status;
        }
        if (status != file_status::RECORD_NOT_FOUND) return status;
        // Another opener deleted the record between finding and fetching it: go on past it.
        from.before = false;
        from.key_length = KEY_LENGTH;
        from.key = key;
    }
}

FileStatus PgIndexedFile::read_adjacent_unlocked(Direction direction, const Position& from,
                                                 RecordArea& area) {
    // Without locking reads the key, length and body come back in one statement, length at column
    // 1.
    const Query walk = direction == Direction::BACKWARD ? WALK_BEFORE
                       : from.before                    ? WALK_FROM
                                                        : WALK_AFTER;
    const PgParam params[] = {PgParam::bytes(from.key.data(), from.key_length)};
    PgResult result;
    const FileStatus status = run(walk, params, result);
    if (!status.is_success()) return status;
    if (libpq().PQntuples(result.get()) == 0) {
        position_.valid = false;
        return file_status::END_OF_FILE;
    }
    Key key;
    if (!read_key(result.get(), 0, key) || !read_record(result.get(), 1, key, area)) {
        return server_failure::TABLE_BROKEN;
    }
    set_position(false, key);
    return file_status::SUCCESS;
}

FileStatus PgIndexedFile::write(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_WRITE;
    if (!is_valid_length(area.length)) return file_status::BAD_RECORD_LENGTH;
    // INSERT with ON CONFLICT DO NOTHING affects no row when the key exists, which gives
    // DUPLICATE_KEY; write takes no record lock.
    bool changed = false;
    const FileStatus status = run_change(INSERT, area, changed);
    if (!status.is_success()) return status;
    return changed ? file_status::SUCCESS : file_status::DUPLICATE_KEY;
}

FileStatus PgIndexedFile::rewrite(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_REWRITE;
    if (!is_valid_length(area.length)) return file_status::BAD_RECORD_LENGTH;
    return change_locked(UPDATE, area);
}

FileStatus PgIndexedFile::erase(const RecordArea& area) {
    // Delete shares the not-open status of rewrite.
    if (!is_open()) return file_status::NOT_OPEN_FOR_REWRITE;
    return change_locked(DELETE, area);
}

FileStatus PgIndexedFile::change_locked(Query query, const RecordArea& area) {
    const Key key = key_of(area);
    bool changed = false;
    // The record this opener holds needs no lock calls: no one else can hold it.
    if (held_ == key) {
        const FileStatus status = run_change(query, area, changed);
        if (!status.is_success()) return status;
        return changed ? file_status::SUCCESS : file_status::RECORD_NOT_FOUND;
    }
    const FileStatus locked = take_lock(key);
    if (!locked.is_success()) return locked;
    // Runs only after the lock is taken, so the change commits while this opener holds the record.
    const FileStatus status = run_change(query, area, changed);
    // A change that committed is stored, whatever happens to its lock; a release that fails
    // means the session is gone, and its locks with it.
    if (connection_.is_connected()) release(key);
    if (!status.is_success()) return status;
    // No row affected means the key was not in the table.
    return changed ? file_status::SUCCESS : file_status::RECORD_NOT_FOUND;
}

FileStatus PgIndexedFile::run_change(Query query, const RecordArea& area, bool& changed) {
    // The length goes as text and is cast to int4 by the statement.
    const std::string length = std::to_string(area.length);
    const PgParam params[] = {
        PgParam::bytes(area.bytes.data(), KEY_LENGTH), PgParam::text(length),
        PgParam::bytes(area.bytes.data() + BODY_OFFSET,
                       area.length > BODY_OFFSET ? area.length - BODY_OFFSET : 0)};
    PgResult result;
    // DELETE uses only $1; INSERT and UPDATE use all three.
    const FileStatus status = run(query, {params, query == DELETE ? 1u : 3u}, result);
    if (!status.is_success()) return status;
    // PQcmdTuples gives the affected row count as text; "1" means changed and "0" means nothing
    // matched or the insert met a duplicate.
    changed = std::strcmp(libpq().PQcmdTuples(result.get()), "0") != 0;
    return status;
}

void PgIndexedFile::set_position(bool before, const Key& key) {
    // Always a full key and just at it: the next read next asks for keys greater than key.
    position_.valid = true;
    position_.before = before;
    position_.key_length = KEY_LENGTH;
    position_.key = key;
}

// Reads a record without taking a lock and without touching the position or the held record.
FileStatus PgIndexedFile::look(RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    const Key key = key_of(area);
    const PgParam params[] = {PgParam::bytes(key.data(), KEY_LENGTH)};
    PgResult result;
    const FileStatus status = run(FETCH, params, result);
    if (!status.is_success()) return status;
    if (libpq().PQntuples(result.get()) == 0) return file_status::RECORD_NOT_FOUND;
    return read_record(result.get(), 0, key, area) ? file_status::SUCCESS
                                                   : server_failure::TABLE_BROKEN;
}

bool PgIndexedFile::holds_record_lock(const RecordArea& area) const {
    // After the connection is dropped the lock is gone with its session, so held_ alone is not
    // enough.
    return is_open() && connection_.is_connected() && held_ == key_of(area);
}

}  // namespace kv::storage
