// The indexed-file handler's operations as SQL statements on the kv_record table.
#include "storage/sqlite_indexed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/database_header.h"
#include "storage/side_files.h"
#include "storage/sqlite_file_format.h"

namespace kv::storage {
namespace {

using Key = std::array<unsigned char, KEY_LENGTH>;

constexpr std::size_t BODY_OFFSET = KEY_LENGTH;

// Text of each statement, in the order of SqliteIndexedFile::Query.
constexpr const char* QUERY_SQL[] = {
    "SELECT length, body FROM kv_record WHERE key = ?1",
    "SELECT key FROM kv_record WHERE key >= ?1 ORDER BY key LIMIT 1",
    "SELECT key FROM kv_record WHERE key > ?1 ORDER BY key LIMIT 1",
    "SELECT key FROM kv_record WHERE key < ?1 ORDER BY key DESC LIMIT 1",
    "SELECT key, length, body FROM kv_record WHERE key >= ?1 ORDER BY key",
    "SELECT key, length, body FROM kv_record WHERE key > ?1 ORDER BY key",
    "SELECT key, length, body FROM kv_record WHERE key < ?1 ORDER BY key DESC",
    "INSERT INTO kv_record(key, length, body) VALUES(?1, ?2, ?3)",
    "UPDATE kv_record SET length = ?2, body = ?3 WHERE key = ?1",
    "DELETE FROM kv_record WHERE key = ?1",
    "BEGIN",
    "COMMIT",
};

// How often a read is done again in a new snapshot when commits keep overtaking it, before it
// is done in a transaction of its own.
constexpr int SNAPSHOT_TRIES = 2;

constexpr FileStatus DAMAGED_ROW = engine_failure(SQLITE_CORRUPT);
constexpr FileStatus CANNOT_OPEN = engine_failure(SQLITE_CANTOPEN);
constexpr FileStatus LOCK_REFUSED = engine_failure(SQLITE_IOERR);

Key key_of(const RecordArea& area) {
    Key key;
    std::memcpy(key.data(), area.bytes.data(), KEY_LENGTH);
    return key;
}

bool is_valid_length(std::size_t length) {
    return length >= MIN_RECORD_LENGTH && length <= MAX_RECORD_LENGTH;
}

// The open status for a failed stat or access check of the file name.
FileStatus status_for_name_error(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
            return file_status::FILE_MISSING;
        case EACCES:
        case EPERM:
        case EROFS:
            return file_status::PERMISSION_DENIED;
        default:
            return CANNOT_OPEN;
    }
}

// The open status when the lock file cannot be opened or its opener lock taken.
FileStatus status_for_lock_file_error(const platform::Status& failure) {
    // A restore is replacing the database.
    if (failure.code() == platform::Status::Code::IN_USE) return engine_failure(SQLITE_BUSY);
    switch (failure.system_error()) {
        case ELOOP:   // a symbolic link in place of the lock file
        case EINVAL:  // not a regular file
            return file_status::SIDE_FILE_REFUSED;
        case EACCES:  // the directory, or the lock file, may not be written
        case EPERM:
        case EROFS:
            return engine_failure(SQLITE_READONLY);
        default:
            return CANNOT_OPEN;
    }
}

// "00" when path names a regular file that this process may read and write; its permission
// bits into mode.
FileStatus check_name(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return status_for_name_error(errno);
    if (!S_ISREG(info.st_mode)) return file_status::PERMISSION_DENIED;
    mode = info.st_mode & 07777;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        return status_for_name_error(errno);
    }
    return file_status::SUCCESS;
}

// A key column as the file definition wants it: a BLOB of exactly 50 bytes.
bool read_key_column(sqlite3_stmt* row, int column, Key& key) {
    if (sqlite3_column_type(row, column) != SQLITE_BLOB) return false;
    if (sqlite3_column_bytes(row, column) != static_cast<int>(KEY_LENGTH)) return false;
    std::memcpy(key.data(), sqlite3_column_blob(row, column), KEY_LENGTH);
    return true;
}

// The length and body columns (at length_column and the one after it) of a fetched row into
// area, when they agree with the file definition; area is left alone otherwise.
bool read_record_columns(sqlite3_stmt* row, int length_column, RecordKey key, RecordArea& area) {
    const int body_column = length_column + 1;
    if (sqlite3_column_type(row, length_column) != SQLITE_INTEGER) return false;
    sqlite3_int64 length = sqlite3_column_int64(row, length_column);
    if (length < 0 || !is_valid_length(static_cast<std::size_t>(length))) return false;
    if (sqlite3_column_type(row, body_column) != SQLITE_BLOB) return false;
    std::size_t body_length = static_cast<std::size_t>(length) - BODY_OFFSET;
    if (static_cast<std::size_t>(sqlite3_column_bytes(row, body_column)) != body_length) {
        return false;
    }
    std::memcpy(area.bytes.data(), key.data(), KEY_LENGTH);
    if (body_length > 0) {
        std::memcpy(area.bytes.data() + BODY_OFFSET, sqlite3_column_blob(row, body_column),
                    body_length);
    }
    area.length = static_cast<std::size_t>(length);
    return true;
}

}  // namespace

SqliteIndexedFile::SqliteIndexedFile(std::chrono::milliseconds wait_limit, HandlerSeams seams)
    : wait_limit_(wait_limit),
      connection_(HANDLER_STATEMENT_LIMIT, std::move(seams.vfs)),
      record_lock_(seams.lock_call),
      on_lock_wait_(std::move(seams.on_lock_wait)) {}

SqliteIndexedFile::~SqliteIndexedFile() {
    if (is_open()) close();
}

FileStatus SqliteIndexedFile::open(const std::string& name) {
    if (is_open()) return file_status::ALREADY_OPEN;
    std::string path = sqlite_path(name);
    mode_t mode = 0;
    FileStatus name_status = check_name(path, mode);
    if (!name_status.is_success()) return name_status;
    // A file that does not even start as a maintenance database gets nothing made beside it.
    if (!has_maintenance_database_header(path)) return file_status::NOT_THIS_FILE;
    // Side files are looked at, and the opener lock taken, before SQLite sees the file: so
    // that it never opens a log, index or journal that is not a plain file of ours, and a
    // restore never replaces the file under an opener.
    const std::string resolved = resolved_path(path);
    if (find_side_file_problem(resolved)) return file_status::SIDE_FILE_REFUSED;
    if (const platform::Status locked = take_opener_lock(lock_file_name(resolved), mode); !locked) {
        return status_for_lock_file_error(locked);
    }
    const FileStatus status = open_database(path);
    if (status == file_status::NOT_THIS_FILE) {
        // Refused for good: a lock file this open made is not left beside it.
        record_lock_.close_removing_lock_file_made();
    } else if (!status.is_success()) {
        record_lock_.close();
    }
    return status;
}

// A restore holds the opener lock while it puts a new file in place, which takes moments:
// wait for it as for a record lock.
platform::Status SqliteIndexedFile::take_opener_lock(const std::string& lock_file, mode_t mode) {
    BoundedWait wait(wait_limit_);
    for (;;) {
        platform::Status opened = record_lock_.open(lock_file, mode);
        if (opened.code() != platform::Status::Code::IN_USE || !wait.pause()) return opened;
    }
}

FileStatus SqliteIndexedFile::open_database(const std::string& path) {
    auto give_up = [this](FileStatus status) {
        connection_.close();
        return status;
    };
    const platform::Status opened =
        connection_.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, wait_limit_);
    if (!opened) return give_up(engine_failure(opened.system_error()));
    // The application id and format version were read from the header before the open.
    FileStatus identity = check_schema_identity(connection_.get());
    if (!identity.is_success()) return give_up(identity);
    const int result =
        sqlite3_exec(connection_.get(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return give_up(engine_failure(result));

    db_ = connection_.get();
    position_ = Position{};
    position_.valid = true;  // before the first record
    return file_status::SUCCESS;
}

FileStatus SqliteIndexedFile::close() {
    if (!is_open()) return file_status::NOT_OPEN_FOR_CLOSE;
    end_snapshot();
    last_was_read_ = false;
    log_mode_ = LogMode::UNKNOWN;
    for (Statement& statement : statements_) statement.finalize();
    const platform::Status closed = connection_.close();
    db_ = nullptr;
    // Last, once the database is closed: the record lock and the opener lock.
    const bool unlocked = static_cast<bool>(record_lock_.close());
    position_ = Position{};
    if (!closed) return engine_failure(closed.system_error());
    return unlocked ? file_status::SUCCESS : LOCK_REFUSED;
}

FileStatus SqliteIndexedFile::read_by_key(RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    stop_walk();
    Key key = key_of(area);
    FileStatus status = file_status::SUCCESS;
    Freshness freshness = Freshness::STALE;
    const int tries = follows_read() ? SNAPSHOT_TRIES : 0;
    for (int attempt = 0; attempt < tries && freshness == Freshness::STALE; ++attempt) {
        if (!begin_snapshot()) break;
        status = read_locked_in_snapshot(key, area, freshness);
    }
    if (freshness == Freshness::STALE) {
        end_snapshot();
        status = read_locked(key, area);
    }
    if (status.is_success()) {
        set_position(false, key);
    } else {
        position_.valid = false;
    }
    return status;
}

FileStatus SqliteIndexedFile::start_not_less_than(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    end_snapshot();
    last_was_read_ = false;
    Position from;
    from.valid = true;
    from.before = true;
    from.key_length = KEY_LENGTH;
    from.key = key_of(area);
    Key found_key;
    bool found = false;
    FileStatus status = find_adjacent(Direction::FORWARD, from, found_key, found);
    position_.valid = false;
    if (!status.is_success()) return status;
    if (!found) return file_status::RECORD_NOT_FOUND;
    set_position(true, found_key);
    return file_status::SUCCESS;
}

FileStatus SqliteIndexedFile::read_next(RecordArea& area) {
    return read_adjacent(Direction::FORWARD, area);
}

FileStatus SqliteIndexedFile::read_previous(RecordArea& area) {
    return read_adjacent(Direction::BACKWARD, area);
}

FileStatus SqliteIndexedFile::write(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_WRITE;
    if (!is_valid_length(area.length)) return file_status::BAD_RECORD_LENGTH;
    return run_change(INSERT, area);
}

FileStatus SqliteIndexedFile::rewrite(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_REWRITE;
    if (!is_valid_length(area.length)) return file_status::BAD_RECORD_LENGTH;
    return change_locked(UPDATE, area);
}

FileStatus SqliteIndexedFile::erase(const RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_REWRITE;
    return change_locked(DELETE, area);
}

sqlite3_stmt* SqliteIndexedFile::statement(Query query, int& result) {
    connection_.arm_statement_deadline();
    Statement& kept = statements_[query];
    result = kept.is_prepared() ? SQLITE_OK : kept.prepare(db_, QUERY_SQL[query], true);
    return kept.get();
}

FileStatus SqliteIndexedFile::read_adjacent(Direction direction, RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    if (!position_.valid) return file_status::NO_POSITION;
    const int tries = follows_read() ? SNAPSHOT_TRIES : 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!begin_snapshot()) break;
        Freshness freshness = Freshness::STALE;
        FileStatus status = walk(direction, area, freshness);
        if (freshness == Freshness::CURRENT) return status;
    }
    end_snapshot();
    return read_adjacent_alone(direction, area);
}

// One step of the walk in the open snapshot: the record after (before) the position, locked,
// then checked against the commits of every opener.
FileStatus SqliteIndexedFile::walk(Direction direction, RecordArea& area, Freshness& freshness) {
    freshness = Freshness::CURRENT;
    int result = SQLITE_OK;
    sqlite3_stmt* rows = nullptr;
    if (cursor_.active && cursor_.direction == direction) {
        connection_.arm_statement_deadline();
        rows = statements_[cursor_.query].get();
    } else {
        rows = start_walk(direction, result);
    }
    if (result != SQLITE_OK) return engine_failure(result);
    result = sqlite3_step(rows);
    if (result != SQLITE_ROW) {
        stop_walk();
        if (result != SQLITE_DONE) {
            end_snapshot();
            return engine_failure(result);
        }
        if (!commit_watch_.unchanged()) {
            freshness = Freshness::STALE;
            return file_status::SUCCESS;
        }
        position_.valid = false;
        return file_status::END_OF_FILE;
    }
    Key key;
    const bool key_is_valid = read_key_column(rows, 0, key);
    const FileStatus locked = key_is_valid ? take_read_lock(key) : DAMAGED_ROW;
    if (!commit_watch_.unchanged()) {
        stop_walk();
        if (locked.is_success() && !release_read_lock(key).is_success()) return LOCK_REFUSED;
        freshness = Freshness::STALE;
        return file_status::SUCCESS;
    }
    if (!locked.is_success()) {
        stop_walk();
        return locked;
    }
    if (!read_record_columns(rows, 1, key, area)) {
        stop_walk();
        return released_after(DAMAGED_ROW, key);
    }
    const FileStatus held = hold_read_lock(key);
    if (!held.is_success()) {
        stop_walk();
        return held;
    }
    set_position(false, key);
    return file_status::SUCCESS;
}

// Binds the position to the walk statement of direction and makes it the cursor; the caller
// steps it.
sqlite3_stmt* SqliteIndexedFile::start_walk(Direction direction, int& result) {
    stop_walk();
    const Query query = direction == Direction::BACKWARD ? WALK_BACK
                        : position_.before               ? WALK_FROM
                                                         : WALK_AFTER;
    sqlite3_stmt* rows = statement(query, result);
    if (result != SQLITE_OK) return nullptr;
    cursor_.from = position_.key;
    cursor_.from_length = position_.key_length;
    if (cursor_.from_length == 0) {
        result = sqlite3_bind_zeroblob(rows, 1, 0);
    } else {
        result = sqlite3_bind_blob(rows, 1, cursor_.from.data(),
                                   static_cast<int>(cursor_.from_length), SQLITE_STATIC);
    }
    if (result != SQLITE_OK) return nullptr;
    cursor_.active = true;
    cursor_.direction = direction;
    cursor_.query = query;
    return rows;
}

void SqliteIndexedFile::stop_walk() {
    if (!cursor_.active) return;
    sqlite3_stmt* rows = statements_[cursor_.query].get();
    sqlite3_reset(rows);
    sqlite3_clear_bindings(rows);
    cursor_.active = false;
}

bool SqliteIndexedFile::follows_read() {
    const bool follows = last_was_read_;
    last_was_read_ = true;
    return follows;
}

bool SqliteIndexedFile::begin_snapshot() {
    if (snapshot_open_) {
        if (commit_watch_.unchanged()) return true;
        end_snapshot();
    }
    if (!uses_write_ahead_log()) return false;
    // The mark comes first: the read transaction starts with the first statement stepped after
    // BEGIN, so every commit it does not see changes the header after the mark.
    if (!commit_watch_.mark(db_)) return false;
    int result = SQLITE_OK;
    sqlite3_stmt* begin = statement(BEGIN_READING, result);
    if (result == SQLITE_OK) {
        StatementRun run(begin);
        result = run.step();
    }
    if (result != SQLITE_DONE) {
        commit_watch_.clear();
        return false;
    }
    snapshot_open_ = true;
    return true;
}

void SqliteIndexedFile::end_snapshot() {
    stop_walk();
    commit_watch_.clear();
    if (!snapshot_open_) return;
    snapshot_open_ = false;
    int result = SQLITE_OK;
    sqlite3_stmt* end = statement(END_READING, result);
    if (result == SQLITE_OK) {
        StatementRun run(end);
        result = run.step();
    }
    // A read transaction has nothing to lose: whatever kept it open (END_READING not prepared,
    // or its step failed: result), it must not outlive this.
    if (!sqlite3_get_autocommit(db_)) {
        connection_.arm_statement_deadline();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool SqliteIndexedFile::uses_write_ahead_log() {
    if (log_mode_ == LogMode::UNKNOWN) {
        connection_.arm_statement_deadline();
        Statement mode;
        log_mode_ = LogMode::OTHER;
        if (mode.prepare(db_, "PRAGMA journal_mode", false) == SQLITE_OK) {
            StatementRun run(mode.get());
            if (run.step() == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(mode.get(), 0);
                if (text != nullptr &&
                    std::strcmp(reinterpret_cast<const char*>(text), "wal") == 0) {
                    log_mode_ = LogMode::WAL;
                }
            }
        }
    }
    return log_mode_ == LogMode::WAL;
}

// A read next / previous in a transaction of its own: finds the adjacent key, locks it, then
// fetches the record.
FileStatus SqliteIndexedFile::read_adjacent_alone(Direction direction, RecordArea& area) {
    Position from = position_;
    while (true) {
        Key key;
        bool found = false;
        FileStatus status = find_adjacent(direction, from, key, found);
        if (!status.is_success()) return status;
        if (!found) {
            position_.valid = false;
            return file_status::END_OF_FILE;
        }
        status = read_locked(key, area);
        if (status.is_success()) set_position(false, key);
        if (status != file_status::RECORD_NOT_FOUND) return status;
        // Another opener deleted the record between finding and fetching it: go on past it.
        from.before = false;
        from.key_length = KEY_LENGTH;
        from.key = key;
    }
}

FileStatus SqliteIndexedFile::find_adjacent(Direction direction, const Position& from, Key& key,
                                            bool& found) {
    Query query = direction == Direction::BACKWARD ? FIND_BEFORE
                  : from.before                    ? FIND_FROM
                                                   : FIND_AFTER;
    int result = SQLITE_OK;
    sqlite3_stmt* find = statement(query, result);
    if (result != SQLITE_OK) return engine_failure(result);
    StatementRun run(find);
    result = run.bind_blob(1, from.key.data(), from.key_length);
    if (result != SQLITE_OK) return engine_failure(result);
    result = run.step();
    found = result == SQLITE_ROW;
    if (result == SQLITE_DONE) return file_status::SUCCESS;
    if (result != SQLITE_ROW) return engine_failure(result);
    return read_key_column(find, 0, key) ? file_status::SUCCESS : DAMAGED_ROW;
}

FileStatus SqliteIndexedFile::take_record_lock(RecordKey key) {
    BoundedWait wait(wait_limit_);
    for (;;) {
        switch (record_lock_.take(key)) {
            case RecordLock::TakeResult::HELD_ELSEWHERE:
                if (on_lock_wait_) on_lock_wait_();
                if (!wait.pause()) return file_status::RECORD_LOCKED;
                break;
            case RecordLock::TakeResult::FAILED:
                return LOCK_REFUSED;
            case RecordLock::TakeResult::TAKEN:
                return file_status::SUCCESS;
        }
    }
}

FileStatus SqliteIndexedFile::take_read_lock(RecordKey key) {
    return locking_reads_ ? take_record_lock(key) : file_status::SUCCESS;
}

// A hold that the system refuses changes nothing: the record held before stays held, and the
// lock just taken is given up again.
FileStatus SqliteIndexedFile::hold_read_lock(RecordKey key) {
    if (!locking_reads_ || record_lock_.hold(key)) return file_status::SUCCESS;
    record_lock_.release_unless_held(key);
    return LOCK_REFUSED;
}

FileStatus SqliteIndexedFile::release_read_lock(RecordKey key) {
    if (!locking_reads_ || record_lock_.release_unless_held(key)) {
        return file_status::SUCCESS;
    }
    return LOCK_REFUSED;
}

FileStatus SqliteIndexedFile::released_after(FileStatus status, RecordKey key) {
    const FileStatus released = release_read_lock(key);
    return released.is_success() || status.status_class() == '9' ? status : released;
}

FileStatus SqliteIndexedFile::read_locked(RecordKey key, RecordArea& area) {
    const FileStatus locked = take_read_lock(key);
    if (!locked.is_success()) return locked;
    const FileStatus status = fetch(key, area);
    if (status.is_success()) return hold_read_lock(key);
    return released_after(status, key);
}

// The read by key in the open snapshot: lock, fetch, then the check that no commit overtook the
// snapshot. A lock held elsewhere is current whatever the snapshot holds.
FileStatus SqliteIndexedFile::read_locked_in_snapshot(RecordKey key, RecordArea& area,
                                                      Freshness& freshness) {
    freshness = Freshness::CURRENT;
    const FileStatus locked = take_read_lock(key);
    if (!locked.is_success()) return locked;
    const FileStatus status = fetch(key, area);
    if (status.status_class() == '9' && status != DAMAGED_ROW) {
        release_read_lock(key);
        end_snapshot();
        return status;
    }
    if (!commit_watch_.unchanged()) {
        if (!release_read_lock(key).is_success()) return LOCK_REFUSED;
        freshness = Freshness::STALE;
        return file_status::SUCCESS;
    }
    if (status.is_success()) return hold_read_lock(key);
    return released_after(status, key);
}

FileStatus SqliteIndexedFile::fetch(RecordKey key, RecordArea& area) {
    int result = SQLITE_OK;
    sqlite3_stmt* fetch = statement(FETCH, result);
    if (result != SQLITE_OK) return engine_failure(result);
    StatementRun run(fetch);
    result = run.bind_blob(1, key.data(), KEY_LENGTH);
    if (result != SQLITE_OK) return engine_failure(result);
    result = run.step();
    if (result == SQLITE_DONE) return file_status::RECORD_NOT_FOUND;
    if (result != SQLITE_ROW) return engine_failure(result);
    return read_record_columns(fetch, 0, key, area) ? file_status::SUCCESS : DAMAGED_ROW;
}

FileStatus SqliteIndexedFile::change_locked(Query query, const RecordArea& area) {
    Key key = key_of(area);
    // The record this opener read last and holds locked needs no lock calls: no one else can
    // hold it, and the lock stays held after the change.
    if (record_lock_.holds(key)) return run_change(query, area);
    const FileStatus locked = take_record_lock(key);
    if (!locked.is_success()) return locked;
    const FileStatus status = run_change(query, area);
    // A change that committed is stored, whatever happens to its lock: a lock the system
    // refuses to give up is kept in mind and given up at the next chance (record_lock.h).
    const bool released = static_cast<bool>(record_lock_.release_unless_held(key));
    if (released || status.is_success() || status.status_class() == '9') return status;
    return LOCK_REFUSED;
}

FileStatus SqliteIndexedFile::run_change(Query query, const RecordArea& area) {
    end_snapshot();
    last_was_read_ = false;
    int result = SQLITE_OK;
    sqlite3_stmt* change = statement(query, result);
    if (result != SQLITE_OK) return engine_failure(result);
    StatementRun run(change);
    result = run.bind_blob(1, area.bytes.data(), KEY_LENGTH);
    if (result == SQLITE_OK && query != DELETE) {
        result = run.bind_int(2, static_cast<int>(area.length));
        if (result == SQLITE_OK) {
            result = run.bind_blob(3, area.bytes.data() + BODY_OFFSET, area.length - BODY_OFFSET);
        }
    }
    if (result != SQLITE_OK) return engine_failure(result);
    const sqlite3_int64 committed_before = sqlite3_total_changes64(db_);
    result = run.step();
    if (result == SQLITE_CONSTRAINT_PRIMARYKEY) return file_status::DUPLICATE_KEY;
    // The time bound is checked once more as a statement ends, after its commit: a change that
    // counts among the connection's completed changes is stored, whatever the step said.
    const bool committed = sqlite3_total_changes64(db_) != committed_before;
    if (result != SQLITE_DONE && !committed) return engine_failure(result);
    return committed ? file_status::SUCCESS : file_status::RECORD_NOT_FOUND;
}

void SqliteIndexedFile::set_position(bool before, RecordKey key) {
    position_.valid = true;
    position_.before = before;
    position_.key_length = KEY_LENGTH;
    std::memcpy(position_.key.data(), key.data(), KEY_LENGTH);
}

FileStatus SqliteIndexedFile::look(RecordArea& area) {
    if (!is_open()) return file_status::NOT_OPEN_FOR_READ;
    // The snapshot may be read only while no commit has overtaken it; a walk in progress keeps
    // its own statement, so it goes on where it was.
    if (snapshot_open_ && !commit_watch_.unchanged()) end_snapshot();
    return fetch(key_of(area), area);
}

bool SqliteIndexedFile::holds_record_lock(const RecordArea& area) const {
    return is_open() && record_lock_.holds(key_of(area));
}

}  // namespace kv::storage
