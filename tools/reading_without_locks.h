// For kvdb's commands that only look at the database (show, upcoming, remind, export, dump,
// check): while one of these objects lives, the routine's reads take no record locks and wait
// for none, so looking never makes another program's request fail or wait, and a record that
// another program holds locked is still shown as it is stored. Commands that change the
// schedule keep the locking reads: their read and their write must see the same record.
#pragma once

#include "dbio/kviortn_state.h"

namespace kv::tools {

class ReadingWithoutLocks {
  public:
    ReadingWithoutLocks() { dbio::set_locking_reads(false); }
    ~ReadingWithoutLocks() { dbio::set_locking_reads(true); }
    ReadingWithoutLocks(const ReadingWithoutLocks&) = delete;
    ReadingWithoutLocks& operator=(const ReadingWithoutLocks&) = delete;
};

}  // namespace kv::tools
