// The WAL index header, read through the VFS object of the main database file.
#include "storage/commit_watch.h"

#include <atomic>
#include <cstring>

namespace kv::storage {
namespace {

constexpr int WAL_INDEX_REGION_BYTES = 32768;

}  // namespace

bool CommitWatch::mark(sqlite3* db) {
    marked_ = false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr) {
        return false;
    }
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, WAL_INDEX_REGION_BYTES, 0, &region) != SQLITE_OK ||
        region == nullptr) {
        return false;
    }
    shared_header_ = region;
    copy_header(header_);
    marked_ = true;
    return true;
}

bool CommitWatch::unchanged() const {
    if (!marked_) return false;
    Header now;
    copy_header(now);
    return now == header_;
}

void CommitWatch::copy_header(Header& header) const {
    // Another process may be writing the header. The fence keeps the copy after the lock calls
    // that came before it, so that a commit ordered before them by a record lock shows here.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(header.data(), const_cast<const void*>(shared_header_), HEADER_BYTES);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace kv::storage
