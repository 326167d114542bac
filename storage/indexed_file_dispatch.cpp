/*
 * Holds a local SQLite handler and, in builds with KV_SERVER_ENGINE, a PostgreSQL-table handler
 * chosen at open. open tries the local file first; only a "39" or "37" from it leads to reading
 * the name as a server link. engine_ points at whichever handler holds the file, and returns to
 * the local handler on every open and close. The server handler is made on first need and kept.
 * locking_reads_ remembers the read-locking setting, so a server handler made later still gets it.
 */
#include "storage/indexed_file_dispatch.h"

#include "storage/sqlite_indexed_file.h"

#ifdef KV_SERVER_ENGINE
#include "storage/pg_indexed_file.h"
#include "storage/server_link.h"
#endif

namespace kv::storage {

DispatchingIndexedFile::DispatchingIndexedFile(std::chrono::milliseconds wait_limit)
    : wait_limit_(wait_limit),
      local_(std::make_unique<SqliteIndexedFile>(wait_limit)),
      engine_(local_.get()) {}

DispatchingIndexedFile::~DispatchingIndexedFile() = default;

FileStatus DispatchingIndexedFile::open(const std::string& name) {
    // Checked on engine_ rather than local_, so a file open through a server link also gives "41".
    if (engine_->is_open()) return file_status::ALREADY_OPEN;
    engine_ = local_.get();
    const FileStatus status = local_->open(name);
    // Only refusals that a link file would also cause go on to the link check; "00" or "35", for
    // example, return as they are.
    if (status != file_status::NOT_THIS_FILE && status != file_status::PERMISSION_DENIED) {
        return status;
    }
    return open_link(name, status);
}

FileStatus DispatchingIndexedFile::open_link(const std::string& name, FileStatus local_status) {
#ifdef KV_SERVER_ENGINE
    const LinkReading reading = read_server_link(name);
    switch (reading.kind) {
        case LinkReading::Kind::NOT_A_LINK:
            // Not a link, so the local refusal stands.
            return local_status;
        case LinkReading::Kind::BROKEN:
            return file_status::NOT_THIS_FILE;
        case LinkReading::Kind::REFUSED:
            return file_status::PERMISSION_DENIED;
        case LinkReading::Kind::LINK:
            break;
    }
    if (!server_) server_ = std::make_unique<PgIndexedFile>(wait_limit_);
    server_->set_locking_reads(locking_reads_);
    const FileStatus status = static_cast<PgIndexedFile&>(*server_).open_link(reading.link);
    // Only a successful open moves engine_, so after a failed link open a close goes to local_.
    if (status.is_success()) engine_ = server_.get();
    return status;
#else
    (void)name;
    return local_status;
#endif
}

FileStatus DispatchingIndexedFile::close() {
    const FileStatus status = engine_->close();
    // Reset even when close fails, so the next open starts from the local handler.
    engine_ = local_.get();
    return status;
}

void DispatchingIndexedFile::set_locking_reads(bool locking) {
    locking_reads_ = locking;
    local_->set_locking_reads(locking);
    if (server_) server_->set_locking_reads(locking);
}

bool is_server_link(const std::string& name) {
#ifdef KV_SERVER_ENGINE
    return read_server_link(name).kind == LinkReading::Kind::LINK;
#else
    (void)name;
    return false;
#endif
}

std::optional<std::string> describe_server_link_problem(const std::string& name) {
#ifdef KV_SERVER_ENGINE
    const LinkReading reading = read_server_link(name);
    switch (reading.kind) {
        case LinkReading::Kind::NOT_A_LINK:
            return std::nullopt;
        case LinkReading::Kind::BROKEN:
        case LinkReading::Kind::REFUSED:
            return "it is a link to a server table, but " + reading.problem;
        case LinkReading::Kind::LINK:
            break;
    }
    // A separate probe opener tries the link only to learn why it fails. Success means there is
    // nothing to report.
    PgIndexedFile probe;
    if (probe.open_link(reading.link).is_success()) return std::nullopt;
    return "it links to table " + reading.link.table + " of service " + reading.link.service +
           ", and " + probe.open_problem();
#else
    (void)name;
    return std::nullopt;
#endif
}

std::unique_ptr<IndexedFile> make_indexed_file() {
    return std::make_unique<DispatchingIndexedFile>(LOCK_WAIT_LIMIT);
}

std::unique_ptr<IndexedFile> make_indexed_file_with_wait(std::chrono::milliseconds wait_limit) {
    return std::make_unique<DispatchingIndexedFile>(wait_limit);
}

}  // namespace kv::storage
