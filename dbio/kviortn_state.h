// Control over the routine's process-wide state, for tests and for tools that run several
// independent sessions in one process. Ordinary callers never need it.
#pragma once

#include <functional>
#include <memory>

#include "storage/indexed_file.h"

namespace kv::dbio {

using IndexedFileFactory = std::function<std::unique_ptr<storage::IndexedFile>()>;

// Closes the file if the routine holds it open and gives the routine the state of a new run.
// From then on the routine's file is made by factory (the SQLite handler by default), so tests
// can put a handler that fails on demand under it. In a child made by fork while the file was
// open, the parent's file is left as it is and the child's requests stay refused; only the
// factory changes.
void reset_kviortn(IndexedFileFactory factory = storage::make_indexed_file);

// Whether the routine's reads (IOGR, IOGN, IOGP and those of IODK) lock the record they return,
// as every caller of KVIORTN has it (true, also after reset_kviortn), or take no lock and wait
// for none (false). kvdb's commands that only look at the database turn locking off, so that
// looking never holds up another program. Writes, changes and deletes lock as always.
void set_locking_reads(bool locking);

}  // namespace kv::dbio
