// For kvdb's commands that only look at the database (show, upcoming, remind, export, dump,
// check), and for the reads of the completion history that a changing command makes after it
// stored the schedule: while one of these objects lives, the routine's reads take no record
// locks and wait for none, so looking never makes another program's request fail or wait, a
// record that another program holds locked is still shown as it is stored, and the lock a
// command already holds stays where it is. Commands that change the schedule keep the locking
// reads for the schedule record: their read and their write must see the same record.
//
// The objects nest: reads lock again when the outermost one ends.
#pragma once

#include "dbio/kviortn_state.h"

namespace kv::tools {

class ReadingWithoutLocks {
  public:
    ReadingWithoutLocks() {
        if (depth()++ == 0) dbio::set_locking_reads(false);
    }
    ~ReadingWithoutLocks() {
        if (--depth() == 0) dbio::set_locking_reads(true);
    }
    ReadingWithoutLocks(const ReadingWithoutLocks&) = delete;
    ReadingWithoutLocks& operator=(const ReadingWithoutLocks&) = delete;

  private:
    // How many objects live now; the routine's state is the process's, and so is this count.
    static int& depth() {
        static int living = 0;
        return living;
    }
};

}  // namespace kv::tools
