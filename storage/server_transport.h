// Whether the way a PostgreSQL service reaches its server may carry the maintenance database:
// a Unix socket or loopback (the machine itself) always; any other TCP connection only with
// sslmode=verify-full, so that nobody between the workstation and the server can read or
// change records, or stand in for the server, unnoticed.
//
// The settings are the ones libpq resolved for the service (its service file, PG* environment
// variables and defaults): host and hostaddr may each be comma-separated lists, one entry per
// server to try; every entry must pass. An empty host means libpq's default Unix socket. A host
// starting with '/' or '@' is a Unix socket; "localhost", 127.0.0.0/8 and ::1 are loopback. When
// hostaddr gives an address for an entry, that address is what libpq connects to, so it is the
// one looked at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::storage {

struct ServerTransport {
    std::string host;      // libpq's host setting, as resolved
    std::string hostaddr;  // libpq's hostaddr setting, as resolved
    std::string sslmode;   // libpq's sslmode setting, as resolved
};

// Nothing when the transport is acceptable; otherwise why not, in words: "the service reaches
// db.example.com over TCP without sslmode=verify-full".
std::optional<std::string> transport_refusal(const ServerTransport& transport);

}  // namespace kv::storage
