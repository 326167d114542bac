// The handler every program gets (make_indexed_file): a maintenance database file is opened with
// the local engine (sqlite_indexed_file.h), a link file (server_link.h) with the server engine
// (pg_indexed_file.h), and each later operation goes to the engine that opened the file.
//
// A local file is opened exactly as before: the local engine looks at the name first, and only
// when it refuses the file as not a maintenance database ("39") or as one it may not read and
// write ("37") is the file read as a link, since a link is a text file (and one that only its
// owner may write, which a user may then only read). What the file turns out to be decides the
// status:
//   - not a link at all: the local engine's status, unchanged;
//   - a link this program cannot follow (another version, a line that does not belong): "39";
//   - a link whose owner or permissions forbid following it, or whose service reaches its
//     server over TCP other than loopback without sslmode=verify-full: "37";
//   - a link that is followed: the server engine's open status ("35" when the server has no
//     table of that name, "39" when the table is not a maintenance database, 9/14 when the
//     server cannot be reached, and the rest of pg_indexed_file.h).
// Built without the server engine (KV_SERVER_ENGINE off), a link is a file that is not a
// maintenance database: "39".
//
// Not thread-safe; one object is one opener.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "storage/indexed_file.h"

namespace kv::storage {

class DispatchingIndexedFile final : public IndexedFile {
  public:
    explicit DispatchingIndexedFile(std::chrono::milliseconds wait_limit);
    ~DispatchingIndexedFile() override;

    FileStatus open(const std::string& name) override;
    FileStatus close() override;
    bool is_open() const override { return engine_->is_open(); }
    FileStatus read_by_key(RecordArea& area) override { return engine_->read_by_key(area); }
    FileStatus start_not_less_than(const RecordArea& area) override {
        return engine_->start_not_less_than(area);
    }
    FileStatus read_next(RecordArea& area) override { return engine_->read_next(area); }
    FileStatus read_previous(RecordArea& area) override { return engine_->read_previous(area); }
    FileStatus write(const RecordArea& area) override { return engine_->write(area); }
    FileStatus rewrite(const RecordArea& area) override { return engine_->rewrite(area); }
    FileStatus erase(const RecordArea& area) override { return engine_->erase(area); }
    bool holds_record_lock(const RecordArea& area) const override {
        return engine_->holds_record_lock(area);
    }
    FileStatus look(RecordArea& area) override { return engine_->look(area); }
    void set_locking_reads(bool locking) override;

  private:
    FileStatus open_link(const std::string& name, FileStatus local_status);

    std::chrono::milliseconds wait_limit_;
    std::unique_ptr<IndexedFile> local_;
    std::unique_ptr<IndexedFile> server_;  // made when a link is first followed
    IndexedFile* engine_;                  // the engine of the open file; local_ while closed
    bool locking_reads_ = true;
};

// Whether name is a link to a server table that this program follows (its owner and permissions
// allow it), so that the records are on the server and not in the file.
bool is_server_link(const std::string& name);

// Why the link file name cannot be followed or its table not opened, in words, for messages;
// nothing when name is not a link, or when its table opens. Opens and closes the table itself.
std::optional<std::string> describe_server_link_problem(const std::string& name);

}  // namespace kv::storage
