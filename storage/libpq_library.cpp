/*
 * Loads the PostgreSQL client library by its soname with dlopen the first time it is asked for,
 * and fills a table of function pointers with dlsym. Both steps happen inside one function-local
 * static, so the load runs once per process and its outcome, success or a message, is kept.
 * load_libpq reports that outcome, and libpq hands out the table, whose pointers stay null from
 * the first name that could not be resolved.
 */
#include "storage/libpq_library.h"

#include <dlfcn.h>

namespace kv::storage {
namespace {

constexpr const char* LIBPQ_SONAME = "libpq.so.5";

// The outcome of the single load: ok only when dlopen and every lookup succeeded, otherwise
// problem holds the reason.
struct Loaded {
    LibpqFunctions functions{};
    bool ok = false;
    std::string problem;
};

// Looks name up in library and stores it as the table's pointer type. When it is absent, problem
// names the missing function.
template <class Function>
bool resolve(void* library, const char* name, Function& function, std::string& problem) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) problem = std::string(LIBPQ_SONAME) + " has no " + name;
    return function != nullptr;
}

Loaded load() {
    Loaded loaded;
    // Never closed: the functions stay valid for the rest of the process.
    void* library = ::dlopen(LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror can return null, and then the message names the soname instead.
        const char* error = ::dlerror();
        loaded.problem = std::string("the PostgreSQL client library cannot be loaded: ") +
                         (error != nullptr ? error : LIBPQ_SONAME);
        return loaded;
    }
    LibpqFunctions& f = loaded.functions;
    std::string& p = loaded.problem;
    // The && chain stops at the first missing function, so problem names that one and every later
    // field keeps its null from the value-initialized table.
    loaded.ok = resolve(library, "PQconnectStartParams", f.PQconnectStartParams, p) &&
                resolve(library, "PQconnectPoll", f.PQconnectPoll, p) &&
                resolve(library, "PQstatus", f.PQstatus, p) &&
                resolve(library, "PQerrorMessage", f.PQerrorMessage, p) &&
                resolve(library, "PQfinish", f.PQfinish, p) &&
                resolve(library, "PQconninfo", f.PQconninfo, p) &&
                resolve(library, "PQconninfoFree", f.PQconninfoFree, p) &&
                resolve(library, "PQsocket", f.PQsocket, p) &&
                resolve(library, "PQsetNoticeProcessor", f.PQsetNoticeProcessor, p) &&
                resolve(library, "PQsetnonblocking", f.PQsetnonblocking, p) &&
                resolve(library, "PQsendQueryParams", f.PQsendQueryParams, p) &&
                resolve(library, "PQflush", f.PQflush, p) &&
                resolve(library, "PQconsumeInput", f.PQconsumeInput, p) &&
                resolve(library, "PQisBusy", f.PQisBusy, p) &&
                resolve(library, "PQgetResult", f.PQgetResult, p) &&
                resolve(library, "PQclear", f.PQclear, p) &&
                resolve(library, "PQresultStatus", f.PQresultStatus, p) &&
                resolve(library, "PQresultErrorField", f.PQresultErrorField, p) &&
                resolve(library, "PQresultErrorMessage", f.PQresultErrorMessage, p) &&
                resolve(library, "PQescapeIdentifier", f.PQescapeIdentifier, p) &&
                resolve(library, "PQfreemem", f.PQfreemem, p) &&
                resolve(library, "PQntuples", f.PQntuples, p) &&
                resolve(library, "PQgetvalue", f.PQgetvalue, p) &&
                resolve(library, "PQgetlength", f.PQgetlength, p) &&
                resolve(library, "PQgetisnull", f.PQgetisnull, p) &&
                resolve(library, "PQcmdTuples", f.PQcmdTuples, p);
    return loaded;
}

const Loaded& loaded_once() {
    // A function-local static is initialized exactly once even when first calls race, so dlopen
    // runs once. A failed load is never retried in this process.
    static const Loaded loaded = load();
    return loaded;
}

}  // namespace

bool load_libpq(std::string& problem) {
    const Loaded& loaded = loaded_once();
    // On success problem is left untouched.
    if (!loaded.ok) problem = loaded.problem;
    return loaded.ok;
}

const LibpqFunctions& libpq() { return loaded_once().functions; }

}  // namespace kv::storage
