// The fault VFS: a shim over the default VFS whose files wrap the default VFS's files.
#include "storage/fault_vfs_test_support.h"

#include <sqlite3.h>

namespace kv::storage::testing {
namespace {

// A file of the fault VFS: its own header, then the default VFS's file in the same allocation.
struct FaultFile {
    // This is the first member, so the sqlite3_file pointer that SQLite passes in can be cast to
    // FaultFile.
    sqlite3_file base;
    // Points just past this struct, into the space that szOsFile adds for the default VFS's file.
    sqlite3_file* real;
};

// The default VFS of Linux builds, under every file of the fault VFS.
sqlite3_vfs* real_vfs() {
    // Looked up once, on the first call; every file and VFS method below goes through it.
    static sqlite3_vfs* const unix_vfs = sqlite3_vfs_find("unix");
    return unix_vfs;
}

// Holds only for files opened by vfs_open, which sets real.
sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

const sqlite3_io_methods* real_methods(sqlite3_file* file) { return real_of(file)->pMethods; }

// Counts a call of kind; SQLITE_OK when it may go on to the real file, else the planned fault.
int fault_for(VfsCall kind) { return FaultVfs::instance().next_call(kind); }

// ---- the file's methods: every one passed on, four of them counted first ----------------

int file_close(sqlite3_file* file) { return real_methods(file)->xClose(real_of(file)); }

// Reads are not counted, so a test cannot make them fail; only the kinds in VfsCall can fail.
int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return real_methods(file)->xRead(real_of(file), buffer, amount, offset);
}

int file_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // A fault returns before the real write, so the file keeps its old bytes at that offset and
    // SQLite sees only the result code.
    if (const int fault = fault_for(VfsCall::WRITE)) return fault;
    return real_methods(file)->xWrite(real_of(file), buffer, amount, offset);
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
    return real_methods(file)->xTruncate(real_of(file), size);
}

int file_sync(sqlite3_file* file, int flags) {
    // A failed sync never reaches the real file, so earlier writes stay unsynced there.
    if (const int fault = fault_for(VfsCall::SYNC)) return fault;
    return real_methods(file)->xSync(real_of(file), flags);
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
    return real_methods(file)->xFileSize(real_of(file), size);
}

int file_lock(sqlite3_file* file, int level) {
    // Only taking a lock is counted; file_unlock always passes through, so a connection can still
    // give its locks up after a fault.
    if (const int fault = fault_for(VfsCall::LOCK)) return fault;
    return real_methods(file)->xLock(real_of(file), level);
}

int file_unlock(sqlite3_file* file, int level) {
    return real_methods(file)->xUnlock(real_of(file), level);
}

int file_check_reserved_lock(sqlite3_file* file, int* reserved) {
    return real_methods(file)->xCheckReservedLock(real_of(file), reserved);
}

int file_control(sqlite3_file* file, int operation, void* argument) {
    return real_methods(file)->xFileControl(real_of(file), operation, argument);
}

int file_sector_size(sqlite3_file* file) { return real_methods(file)->xSectorSize(real_of(file)); }

int file_device_characteristics(sqlite3_file* file) {
    return real_methods(file)->xDeviceCharacteristics(real_of(file));
}

int file_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** address) {
    return real_methods(file)->xShmMap(real_of(file), region, size, extend, address);
}

int file_shm_lock(sqlite3_file* file, int offset, int count, int flags) {
    // Only calls that take a lock are counted, while an unlock passes straight through. The
    // exclusive flag decides which of the two counters the call goes to.
    if ((flags & SQLITE_SHM_LOCK) != 0) {
        const bool exclusive = (flags & SQLITE_SHM_EXCLUSIVE) != 0;
        if (const int fault =
                fault_for(exclusive ? VfsCall::SHM_EXCLUSIVE_LOCK : VfsCall::SHM_SHARED_LOCK)) {
            return fault;
        }
    }
    return real_methods(file)->xShmLock(real_of(file), offset, count, flags);
}

void file_shm_barrier(sqlite3_file* file) { real_methods(file)->xShmBarrier(real_of(file)); }

int file_shm_unmap(sqlite3_file* file, int delete_flag) {
    return real_methods(file)->xShmUnmap(real_of(file), delete_flag);
}

int file_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    return real_methods(file)->xFetch(real_of(file), offset, amount, pages);
}

int file_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    return real_methods(file)->xUnfetch(real_of(file), offset, pages);
}

// Version 3, so SQLite uses the shared-memory methods that WAL needs and the fetch methods; each
// one is forwarded.
const sqlite3_io_methods FILE_METHODS = {
    3,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    file_shm_map,
    file_shm_lock,
    file_shm_barrier,
    file_shm_unmap,
    file_fetch,
    file_unfetch,
};

// ---- the VFS's methods: files opened as the default VFS opens them, the rest passed on ------

int vfs_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    // SQLite gives file szOsFile bytes, so wrapper + 1 is the start of the real file's space.
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    sqlite3_vfs* real = real_vfs();
    const int result = real->xOpen(real, name, wrapper->real, flags, out_flags);
    // SQLite closes a file whose methods are set, even after a failed open: ours are set
    // exactly when the real file's are.
    wrapper->base.pMethods = wrapper->real->pMethods != nullptr ? &FILE_METHODS : nullptr;
    return result;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_directory) {
    return real_vfs()->xDelete(real_vfs(), name, sync_directory);
}

int vfs_access(sqlite3_vfs*, const char* name, int flags, int* result) {
    return real_vfs()->xAccess(real_vfs(), name, flags, result);
}

int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return real_vfs()->xFullPathname(real_vfs(), name, size, out);
}

void* vfs_dl_open(sqlite3_vfs*, const char* name) { return real_vfs()->xDlOpen(real_vfs(), name); }

void vfs_dl_error(sqlite3_vfs*, int size, char* message) {
    real_vfs()->xDlError(real_vfs(), size, message);
}

void (*vfs_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return real_vfs()->xDlSym(real_vfs(), handle, symbol);
}

void vfs_dl_close(sqlite3_vfs*, void* handle) { real_vfs()->xDlClose(real_vfs(), handle); }

int vfs_randomness(sqlite3_vfs*, int size, char* out) {
    return real_vfs()->xRandomness(real_vfs(), size, out);
}

int vfs_sleep(sqlite3_vfs*, int microseconds) {
    return real_vfs()->xSleep(real_vfs(), microseconds);
}

int vfs_current_time(sqlite3_vfs*, double* now) {
    return real_vfs()->xCurrentTime(real_vfs(), now);
}

int vfs_get_last_error(sqlite3_vfs*, int size, char* message) {
    return real_vfs()->xGetLastError(real_vfs(), size, message);
}

int vfs_current_time_int64(sqlite3_vfs*, sqlite3_int64* now) {
    return real_vfs()->xCurrentTimeInt64(real_vfs(), now);
}

sqlite3_vfs make_vfs() {
    sqlite3_vfs vfs{};
    // Version 2 includes xCurrentTimeInt64; the version 3 system-call entries stay null from the
    // value-initialisation above.
    vfs.iVersion = 2;
    // If the default VFS's file takes N bytes, SQLite allocates sizeof(FaultFile) + N for each
    // file: the header, then the real file.
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs()->szOsFile;
    vfs.mxPathname = real_vfs()->mxPathname;
    vfs.zName = FaultVfs::NAME;
    vfs.xOpen = vfs_open;
    vfs.xDelete = vfs_delete;
    vfs.xAccess = vfs_access;
    vfs.xFullPathname = vfs_full_pathname;
    vfs.xDlOpen = vfs_dl_open;
    vfs.xDlError = vfs_dl_error;
    vfs.xDlSym = vfs_dl_sym;
    vfs.xDlClose = vfs_dl_close;
    vfs.xRandomness = vfs_randomness;
    vfs.xSleep = vfs_sleep;
    vfs.xCurrentTime = vfs_current_time;
    vfs.xGetLastError = vfs_get_last_error;
    vfs.xCurrentTimeInt64 = vfs_current_time_int64;
    return vfs;
}

}  // namespace

FaultVfs::FaultVfs() {
    // The struct is static, so the registered pointer stays valid for the life of the process; 0
    // leaves the default VFS unchanged.
    static sqlite3_vfs vfs = make_vfs();
    sqlite3_vfs_register(&vfs, 0);
}

FaultVfs& FaultVfs::instance() {
    // Built once, on the first call, so the VFS is registered only once per process.
    static FaultVfs registered;
    return registered;
}

void FaultVfs::reset() {
    // Clears every counter, drops the plan and zeroes the failure tally.
    counts_.fill(0);
    stop_failing();
    failures_ = 0;
}

void FaultVfs::fail(VfsCall kind, int nth, int result, bool lasting) {
    planned_ = true;
    kind_ = kind;
    // With 3 writes counted so far and nth 2, fail_from_ is 5, so the second write from now fails.
    fail_from_ = calls(kind) + nth;
    lasting_ = lasting;
    result_ = result;
}

void FaultVfs::stop_failing() { planned_ = false; }

int FaultVfs::next_call(VfsCall kind) {
    // The count rises before the plan is checked, so failed calls count too, and fail_from_ is
    // measured on the same running count.
    const int count = ++counts_[static_cast<std::size_t>(kind)];
    if (!planned_ || kind != kind_) return SQLITE_OK;
    // A fault strikes on the call numbered fail_from_ and, when lasting, on every later one;
    // earlier calls and calls of other kinds pass.
    if (count != fail_from_ && !(lasting_ && count > fail_from_)) return SQLITE_OK;
    ++failures_;
    return result_;
}

}  // namespace kv::storage::testing
