// Tells whether any connection, in this process or another, has committed to a database in
// write-ahead-log mode since a given moment, without starting a transaction.
//
// Every commit in WAL mode rewrites the header of SQLite's shared WAL index (the first bytes
// of the "-shm" file, which each connection maps): the log's frame count and checksums change,
// and a log that restarts gets new salts. mark() copies that header; unchanged() compares the
// current header with the copy. A commit whose header write finished before unchanged() is
// called always shows; a copy taken while a commit is half-way through its header write only
// makes unchanged() say false, never true.
//
// Use: mark() before a read transaction starts, so that any commit the transaction does not see
// finished after the mark; then unchanged() true at a later moment means that the transaction
// still sees the database as it is at that moment.
//
// The connection must have the database open in WAL mode (the caller checks): the header is
// reached through the main database file's VFS object (xShmMap of region 0, never extending it).
// When it cannot be reached, mark() returns false and unchanged() says false. mark() keeps the
// address of the mapped header, which stays valid while the connection keeps the database open
// in WAL mode: clear() the mark before the connection closes or leaves WAL mode.
//
// Not thread-safe; one object per connection.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>

namespace kv::storage {

class CommitWatch {
  public:
    // Copies the current header of db's WAL index. False when it cannot be reached; the watch
    // then holds no mark.
    bool mark(sqlite3* db);
    // Forgets the mark.
    void clear() { marked_ = false; }
    // True when a mark is held and the WAL index header of the marked connection is byte for
    // byte the marked one.
    bool unchanged() const;

  private:
    static constexpr std::size_t HEADER_BYTES = 48;
    using Header = std::array<unsigned char, HEADER_BYTES>;
    void copy_header(Header& header) const;

    const volatile void* shared_header_ = nullptr;
    Header header_{};
    bool marked_ = false;
};

}  // namespace kv::storage
