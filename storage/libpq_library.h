// libpq, the PostgreSQL client library, loaded when the first link to a server table is
// followed, not when a program starts.
//
// Loading libpq brings some twenty libraries with it (TLS, Kerberos, LDAP, ...): linked into
// kvautorm and libkviortn.so, they would make every run on a local file pay for mapping and
// relocating them, several times what the reminder's own work costs. So the server engine calls
// libpq through this table of its functions, filled from libpq.so.5 (the library's soname, the
// interface libpq-dev builds against) by dlopen on first use; a program that never meets a link
// never loads it.
//
// Thread-safe to load (once); the table never changes afterwards.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace kv::storage {

struct LibpqFunctions {
    decltype(&::PQconnectStartParams) PQconnectStartParams;
    decltype(&::PQconnectPoll) PQconnectPoll;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQconninfo) PQconninfo;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQsocket) PQsocket;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
    decltype(&::PQsetnonblocking) PQsetnonblocking;
    decltype(&::PQsendQueryParams) PQsendQueryParams;
    decltype(&::PQflush) PQflush;
    decltype(&::PQconsumeInput) PQconsumeInput;
    decltype(&::PQisBusy) PQisBusy;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQclear) PQclear;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage;
    decltype(&::PQescapeIdentifier) PQescapeIdentifier;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQcmdTuples) PQcmdTuples;
};

// Loads libpq when it is not loaded yet: true when its functions are there; otherwise false,
// and problem says why (dlopen's or dlsym's message).
bool load_libpq(std::string& problem);

// The functions; only after load_libpq returned true (a connection, or a result, exists only
// then).
const LibpqFunctions& libpq();

}  // namespace kv::storage
