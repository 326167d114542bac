// Control over the routine's process-wide state, for tests and for tools that run several
// independent sessions in one process. Ordinary callers never need it.
#pragma once

#include <functional>
#include <memory>

#include "runtime/indexed_file.h"

namespace kv::dbio {

using IndexedFileFactory = std::function<std::unique_ptr<runtime::IndexedFile>()>;

// Closes the file if the routine holds it open and gives the routine the state of a new run.
// From then on the routine's file is made by factory (the SQLite handler by default), so tests
// can put a handler that fails on demand under it. In a child made by fork while the file was
// open, the parent's file is left as it is and the child's requests stay refused; only the
// factory changes.
void reset_kviortn(IndexedFileFactory factory = runtime::make_indexed_file);

}  // namespace kv::dbio
