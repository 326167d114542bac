// Making a maintenance database file that appears under its name complete and verified, or
// not at all: create, load and restore all build the new file here.
//
// The new file is built under a temporary name in the directory of its final name
// (".kvdb-new-PID-N", short enough for the routine's 30-character file name), filled by the
// caller through the routine, then sealed: its log folded into the file and emptied, SQLite's
// integrity check passed, its records counted back, the file flushed to disk. Only then is it
// given its name, either where no file has it (place_new, never replacing; a log, index or
// journal left beside the name by a file that is gone is moved aside first, or the placing
// refused while a program may still own it, see stale_side_files.h) or in place of the old
// file (replace, for a restore that holds the opener lock, see database_replacement.h).
// Every step's result is checked; when any fails, or the object ends unplaced, the temporary
// file and every side file made beside it are removed. The run making a temporary file keeps a
// lock on it (an open-file-description lock, which the system drops when the process ends,
// however it ends). A process killed midway leaves its temporary files behind; the next
// NewDatabase made in that directory removes those whose lock nobody holds any more. The lock,
// not the PID in the name, tells a live run: a run in another PID namespace (a container
// sharing the directory) may have any PID.
//
// Not thread-safe; one object per new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kv::storage {

// The byte of a new file that the run making it keeps locked (an open-file-description lock,
// far above the bytes SQLite locks) until the file has its name or is removed.
inline constexpr std::int64_t RUN_LOCK_OFFSET = std::int64_t{1} << 62;

class NewDatabase {
  public:
    // final_name: the name the file is to have (relative to the current directory or full).
    explicit NewDatabase(std::string final_name);
    ~NewDatabase();
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;

    // Removes what killed runs left in the final name's directory, then makes an empty
    // maintenance database under a new temporary name. A failure says what went wrong (nothing
    // is left then).
    platform::Status build();

    // The temporary name: the file to fill (through the routine) before sealing it.
    const std::string& name() const { return name_; }

    // Folds the log into the file, checks the file's integrity and that it holds exactly
    // expected_records records, closes it (every result checked), makes sure no log is left
    // beside it and flushes it to disk. A failure says what went wrong.
    platform::Status seal(std::size_t expected_records);

    // Gives the sealed file its final name unless a file has that name, after dealing with
    // stale side files of that name. On success the notes name the side files moved aside and
    // any durability warning. ALREADY_EXISTS when a file has the name, IN_USE when a log beside
    // it may still be in use, FAILED otherwise: nothing changed then.
    platform::Result<platform::Notes> place_new();
    // Gives the sealed file its final name in place of the file there (errno in the failure).
    platform::Status replace();

    // After place_new or replace: why the new name may not yet be safe from a power loss (the
    // directory could not be flushed), or empty. place_new also puts it among its notes.
    const std::string& durability_warning() const { return durability_warning_; }

  private:
    void remove_temporary_files();
    void release_run_lock();
    void flush_directory();

    std::string final_name_;
    std::string name_;
    bool made_ = false;
    int run_lock_ = -1;  // the descriptor holding the temporary file's run lock
    std::string durability_warning_;
};

// Removes, from the directory of final_name, the temporary files (and their side files) that
// runs killed while making a new database left behind: ".kvdb-new-PID-N" whose run lock nobody
// holds (and side files of such a file, or of one that is gone), and the names of earlier
// versions, ".kvdb-load-PID" and "<final name>.new-PID-N", whose process PID no longer exists.
// Files of running runs, and files it cannot open to look at, are left alone. Returns how many
// files it removed.
std::size_t remove_abandoned_new_files(const std::string& final_name);

}  // namespace kv::storage
