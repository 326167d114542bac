// Making a maintenance database file that appears under its name complete and verified, or
// not at all: create, load and restore all build the new file here.
//
// The new file is built under a temporary name in the directory of its final name
// (".kvdb-new-PID-N", short enough for the routine's 30-character file name), filled by the
// caller through the routine, then sealed: its log folded into the file and emptied, SQLite's
// integrity check passed, its records counted back, the file flushed to disk. Only then is it
// given its name, either beside whatever is there (place_new, never replacing) or in place of
// the old file (replace, for a restore that holds the opener lock, see database_replacement.h).
// Every step's result is checked; when any fails, or the object ends unplaced, the temporary
// file and every side file made beside it are removed. A process killed midway leaves its
// temporary files behind; the next NewDatabase made in that directory removes those of runs
// whose process no longer exists.
//
// Not thread-safe; one object per new file.
#pragma once

#include <cstddef>
#include <string>

namespace kv::runtime {

class NewDatabase {
  public:
    // final_name: the name the file is to have (relative to the current directory or full).
    explicit NewDatabase(std::string final_name);
    ~NewDatabase();
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;

    // Removes what killed runs left in the final name's directory, then makes an empty
    // maintenance database under a new temporary name. Empty on success, otherwise what went
    // wrong (nothing is left then).
    std::string build();

    // The temporary name: the file to fill (through the routine) before sealing it.
    const std::string& name() const { return name_; }

    // Folds the log into the file, checks the file's integrity and that it holds exactly
    // expected_records records, closes it (every result checked), makes sure no log is left
    // beside it and flushes it to disk. Empty on success, otherwise what went wrong.
    std::string seal(std::size_t expected_records);

    // Gives the sealed file its final name unless a file has that name. 0 on success; EEXIST
    // when the name is taken (nothing changed); another errno value on failure.
    int place_new();
    // Gives the sealed file its final name in place of the file there. 0 or the errno value.
    int replace();

  private:
    void remove_temporary_files();
    void flush_directory() const;

    std::string final_name_;
    std::string name_;
    bool made_ = false;
};

// Removes, from the directory of final_name, the temporary files (and their side files) that
// runs killed while making a new database left behind: ".kvdb-new-PID-N", and the older names
// ".kvdb-load-PID" and "<final name>.new-PID-N", whose process PID no longer exists. Files of
// running processes are left alone. Returns how many files it removed.
std::size_t remove_abandoned_new_files(const std::string& final_name);

}  // namespace kv::runtime
