// One connection to a PostgreSQL server through libpq, for the indexed-file handler on a server
// table (pg_indexed_file.h) and for kvdb's work on server tables: connect to a service with a
// bound on the time it takes, run one statement at a time with its values as parameters and a
// bound on the time its answer takes, and tell every failure as a class-9 file status.
//
// A connection is made only to a PostgreSQL service (pg_service.conf: host, port, database, user
// and TLS settings live there; libpq also reads its PG* environment variables and .pgpass). Before
// anything is sent to the server (libpq has then at most begun a TCP handshake), the settings the
// service resolved to are looked at (server_transport.h): a server reached over TCP other than
// loopback without sslmode=verify-full is refused with "37", and nothing more is sent.
//
// Statements run in autocommit: each is its own transaction, committed before its answer comes
// back. Every value goes as a parameter (bytes in binary); results come back in binary. Waiting
// is never endless: the connection is made within SERVER_CONNECT_LIMIT, and each answer must
// come within SERVER_ANSWER_LIMIT (the server is also told to stop a statement that runs that
// long). A connection that breaks, or whose answer does not come in time, is dropped at once: its
// session, and every lock the session held, is then gone, so every later statement gives
// CONNECTION_LOST until the owner closes and connects again. A statement whose answer was lost
// is never reported as done, whether or not the server committed it.
//
// Class-9 numbers (the second byte of the file status), chosen to mean what the same numbers
// mean for the local engine:
//   9/1   any other failure the server reports
//   9/5   the server gave up waiting for a lock of its own, or found a deadlock
//   9/8   the server takes no writes (a standby, or a read-only transaction)
//   9/9   no answer within SERVER_ANSWER_LIMIT, or the server stopped the statement for taking
//         that long
//   9/10  the connection broke (the server went away, restarted or was shut down)
//   9/11  the table breaks the file definition (a constraint or a column the server refuses)
//   9/13  the server is out of disk space or memory
//   9/14  no connection: the service is unknown, the server cannot be reached, gives no answer
//         within SERVER_CONNECT_LIMIT, or refuses the login
//   9/23  the server refuses this user the table (no privilege)
//
// Not thread-safe; one object per connection.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "storage/file_status.h"
#include "storage/libpq_library.h"

namespace kv::storage {

inline constexpr std::chrono::milliseconds SERVER_CONNECT_LIMIT{5000};
inline constexpr std::chrono::milliseconds SERVER_ANSWER_LIMIT{10000};

namespace server_failure {
inline constexpr FileStatus OTHER = file_status::system_failure(1);
inline constexpr FileStatus BUSY = file_status::system_failure(5);
inline constexpr FileStatus READ_ONLY = file_status::system_failure(8);
inline constexpr FileStatus TIMED_OUT = file_status::system_failure(9);
inline constexpr FileStatus CONNECTION_LOST = file_status::system_failure(10);
inline constexpr FileStatus TABLE_BROKEN = file_status::system_failure(11);
inline constexpr FileStatus NO_SPACE = file_status::system_failure(13);
inline constexpr FileStatus CANNOT_CONNECT = file_status::system_failure(14);
inline constexpr FileStatus NOT_PERMITTED = file_status::system_failure(23);
}  // namespace server_failure

// The class-9 status for a SQLSTATE the server reported (five characters; anything else gives
// server_failure::OTHER).
FileStatus status_for_sqlstate(std::string_view sqlstate);

struct PgResultClear {
    void operator()(PGresult* result) const { libpq().PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

// One parameter of a statement: bytes sent as they are (binary), or text (numbers).
struct PgParam {
    const void* data;
    int length;
    bool binary;

    static PgParam bytes(const unsigned char* data, std::size_t length) {
        return {data, static_cast<int>(length), true};
    }
    static PgParam text(const std::string& text) {
        return {text.data(), static_cast<int>(text.size()), false};
    }
};

// How long a connection waits for the server: to connect, and for each answer.
struct ServerLimits {
    std::chrono::milliseconds connect = SERVER_CONNECT_LIMIT;
    std::chrono::milliseconds answer = SERVER_ANSWER_LIMIT;
};

class PgConnection {
  public:
    explicit PgConnection(ServerLimits limits = ServerLimits()) : limits_(limits) {}
    ~PgConnection() { close(); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects to the server the service names and tells it to stop statements that run longer
    // than the answer limit. "00"; "37" when the service reaches the server over TCP other than
    // loopback without sslmode=verify-full (nothing was sent then); 9/14 when no connection
    // comes about. problem() says why in words. Must not be connected.
    FileStatus connect(const std::string& service);
    // Ends the session (the server then drops its locks). Nothing when not connected.
    void close();
    bool is_connected() const { return connection_ != nullptr; }

    // Runs sql with params; the result in result when "00" (rows, or a command's outcome). A
    // failure is 9/N as above; problem() says why.
    FileStatus run(const char* sql, std::span<const PgParam> params, PgResult& result);
    // run, for a statement whose rows do not matter.
    FileStatus run(const char* sql, std::span<const PgParam> params);

    // sql text for a name quoted as an identifier; empty when not connected or refused.
    std::string quoted_identifier(std::string_view name) const;

    // What the last failure was, in words (libpq's or the server's message, one line).
    const std::string& problem() const { return problem_; }
    // The SQLSTATE of the last failure the server reported ("" when the last failure was not
    // the server's answer).
    const std::string& last_sqlstate() const { return sqlstate_; }

    PGconn* get() const { return connection_; }

  private:
    FileStatus fail(FileStatus status, std::string problem);
    FileStatus drop(FileStatus status, std::string problem);
    FileStatus wait_for_connection(std::chrono::steady_clock::time_point deadline);
    FileStatus send_and_collect(const char* sql, std::span<const PgParam> params, PgResult& result);

    ServerLimits limits_;
    PGconn* connection_ = nullptr;
    bool lost_ = false;  // connected once, then dropped: runs give CONNECTION_LOST
    std::string problem_;
    std::string sqlstate_;
};

// libpq's message as one line: each run of spaces, tabs and line ends one space, none at the
// ends.
std::string one_line(std::string_view message);

}  // namespace kv::storage
