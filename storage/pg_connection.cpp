// A libpq connection run without blocking, so that every wait has a deadline.
#include "storage/pg_connection.h"

#include <poll.h>

#include <cerrno>
#include <string>
#include <vector>

#include "storage/server_transport.h"

namespace kv::storage {
namespace {

using Clock = std::chrono::steady_clock;

// The three ways a wait ends; callers turn TIMED_OUT and FAILED into different statuses and
// messages.
enum class Readiness { READY, TIMED_OUT, FAILED };

// Waits until the socket is ready for events, or the deadline passes.
Readiness wait_for_socket(int socket, short events, Clock::time_point deadline) {
    // PQsocket gives -1 when libpq has no open socket, so that case fails at once instead of
    // reaching poll.
    if (socket < 0) return Readiness::FAILED;
    while (true) {
        // The time left is worked out again on every pass, so a wait cut short by a signal does
        // not restart the full limit: with 5000 ms left and an EINTR after 3000 ms, the next poll
        // gets 2000 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast to milliseconds rounds down, so less than one millisecond left counts as timed
        // out rather than becoming a poll with no wait.
        if (left.count() <= 0) return Readiness::TIMED_OUT;
        pollfd watched{socket, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0) return Readiness::READY;
        if (ready == 0) return Readiness::TIMED_OUT;
        // Only an interrupted poll is tried again; any other error ends the wait as FAILED.
        if (errno != EINTR) return Readiness::FAILED;
    }
}

// The value of one of the connection's resolved settings ("" when unset).
std::string setting(PQconninfoOption* options, std::string_view keyword) {
    // The array libpq returns ends with an entry whose keyword is null, which stops the walk.
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (keyword == option->keyword) return option->val != nullptr ? option->val : "";
    }
    return "";
}

// Reads host, hostaddr and sslmode as libpq resolved them from the service, before anything is
// sent.
ServerTransport transport_of(PGconn* connection) {
    PQconninfoOption* options = libpq().PQconninfo(connection);
    // Without settings the host is "?" and the other two are empty.
    if (options == nullptr) return {"?", "", ""};
    ServerTransport transport{setting(options, "host"), setting(options, "hostaddr"),
                              setting(options, "sslmode")};
    // The settings are already copied into strings, so freeing the array here leaves the transport
    // intact.
    libpq().PQconninfoFree(options);
    return transport;
}

}  // namespace

// Collapses every run of spaces, tabs and line breaks into one space and drops them at both ends:
// "ERROR:  x\n  DETAIL" becomes "ERROR: x DETAIL".
std::string one_line(std::string_view message) {
    std::string line;
    for (char c : message) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!space) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Exact codes are tested before whole categories, so "57014" is TIMED_OUT although its category
// "57" would otherwise give CONNECTION_LOST; a code that is not five characters long is OTHER.
FileStatus status_for_sqlstate(std::string_view sqlstate) {
    if (sqlstate.size() != 5) return server_failure::OTHER;
    const std::string_view category = sqlstate.substr(0, 2);
    if (sqlstate == "57014") return server_failure::TIMED_OUT;  // query_canceled
    if (sqlstate == "55P03" || sqlstate == "40P01" || sqlstate == "40001") {
        return server_failure::BUSY;  // lock_not_available, deadlock, serialization
    }
    if (sqlstate == "25006") return server_failure::READ_ONLY;
    if (sqlstate == "42501") return server_failure::NOT_PERMITTED;
    if (category == "08" || category == "57") return server_failure::CONNECTION_LOST;
    if (category == "53") return server_failure::NO_SPACE;
    if (category == "23" || category == "42" || category == "22") {
        return server_failure::TABLE_BROKEN;
    }
    return server_failure::OTHER;
}

// Clears sqlstate_ on every failure; run sets it again afterwards only for an error the server
// reported.
FileStatus PgConnection::fail(FileStatus status, std::string problem) {
    problem_ = one_line(problem);
    sqlstate_.clear();
    return status;
}

// Frees the connection and sets lost_, so a later run reports that the connection was lost earlier
// instead of "not connected".
FileStatus PgConnection::drop(FileStatus status, std::string problem) {
    if (connection_ != nullptr) libpq().PQfinish(connection_);
    connection_ = nullptr;
    lost_ = true;
    return fail(status, std::move(problem));
}

FileStatus PgConnection::connect(const std::string& service) {
    lost_ = false;
    problem_.clear();
    // The deadline is fixed before libpq is loaded, so loading counts against the connect limit
    // too.
    const auto deadline = Clock::now() + limits_.connect;
    if (std::string problem; !load_libpq(problem)) {
        return fail(server_failure::CANNOT_CONNECT, problem);
    }
    const char* keywords[] = {"service", "fallback_application_name", nullptr};
    const char* values[] = {service.c_str(), "kvdb", nullptr};
    connection_ = libpq().PQconnectStartParams(keywords, values, 0);
    if (connection_ == nullptr) {
        return fail(server_failure::CANNOT_CONNECT, "libpq could not start a connection");
    }
    // The message lives in the connection, so it is copied before PQfinish frees it.
    if (libpq().PQstatus(connection_) == CONNECTION_BAD) {
        const std::string message = libpq().PQerrorMessage(connection_);
        libpq().PQfinish(connection_);
        connection_ = nullptr;
        return fail(server_failure::CANNOT_CONNECT, message);
    }
    // libpq has resolved the service but sent nothing yet: refuse an open road here.
    if (auto refusal = transport_refusal(transport_of(connection_))) {
        libpq().PQfinish(connection_);
        connection_ = nullptr;
        return fail(file_status::PERMISSION_DENIED, *refusal);
    }
    // wait_for_connection has already recorded the problem; only the connection is freed here.
    const FileStatus connected = wait_for_connection(deadline);
    if (!connected.is_success()) {
        if (connection_ != nullptr) libpq().PQfinish(connection_);
        connection_ = nullptr;
        return connected;
    }
    // The server's notices (a release of a lock not held, say) are no business of a user's.
    libpq().PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    // Non-blocking mode is what lets send_and_collect flush and read in steps bounded by its
    // deadline.
    if (libpq().PQsetnonblocking(connection_, 1) != 0) {
        return drop(server_failure::CANNOT_CONNECT, libpq().PQerrorMessage(connection_));
    }
    // The server stops a statement that runs as long as this end waits for its answer.
    const std::string limit = std::to_string(limits_.answer.count());
    const PgParam params[] = {PgParam::text(limit)};
    // false makes the setting last for the whole session, not only the current transaction.
    const FileStatus limited = run("SELECT set_config('statement_timeout', $1, false)", params);
    if (!limited.is_success()) {
        close();
        // A failure whose status class is '9' is reported as CANNOT_CONNECT; any other failure is
        // returned as it came.
        return limited.status_class() == '9' ? server_failure::CANNOT_CONNECT : limited;
    }
    return file_status::SUCCESS;
}

// Polling starts as if the last poll had asked to write, which is how libpq expects PQconnectPoll
// to be driven after PQconnectStartParams.
FileStatus PgConnection::wait_for_connection(Clock::time_point deadline) {
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (true) {
        if (polling == PGRES_POLLING_OK) return file_status::SUCCESS;
        if (polling == PGRES_POLLING_FAILED) {
            return fail(server_failure::CANNOT_CONNECT, libpq().PQerrorMessage(connection_));
        }
        // libpq says after each step whether it next needs to read or to write, and the socket is
        // watched for just that.
        const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        switch (wait_for_socket(libpq().PQsocket(connection_), events, deadline)) {
            case Readiness::READY:
                break;
            case Readiness::TIMED_OUT:
                return fail(server_failure::CANNOT_CONNECT,
                            "the server did not answer within " +
                                std::to_string(limits_.connect.count() / 1000) + " seconds");
            case Readiness::FAILED:
                return fail(server_failure::CANNOT_CONNECT, libpq().PQerrorMessage(connection_));
        }
        polling = libpq().PQconnectPoll(connection_);
    }
}

// Unlike drop, close clears lost_, so a run after it reports "not connected".
void PgConnection::close() {
    if (connection_ != nullptr) libpq().PQfinish(connection_);
    connection_ = nullptr;
    lost_ = false;
}

FileStatus PgConnection::run(const char* sql, std::span<const PgParam> params) {
    PgResult ignored;
    return run(sql, params, ignored);
}

// The result is reset first so that a failure never leaves an earlier result in the caller's
// hands.
FileStatus PgConnection::run(const char* sql, std::span<const PgParam> params, PgResult& result) {
    result.reset();
    if (connection_ == nullptr) {
        return fail(server_failure::CONNECTION_LOST,
                    lost_ ? "the connection to the server was lost earlier" : "not connected");
    }
    const FileStatus sent = send_and_collect(sql, params, result);
    if (!sent.is_success()) return sent;
    const ExecStatusType outcome = libpq().PQresultStatus(result.get());
    if (outcome == PGRES_TUPLES_OK || outcome == PGRES_COMMAND_OK) return file_status::SUCCESS;
    // Both texts live in the result: copied before it is freed.
    const char* sqlstate = libpq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    const std::string state = sqlstate != nullptr ? sqlstate : "";
    const std::string message = libpq().PQresultErrorMessage(result.get());
    result.reset();
    // A failed result on a connection that has gone bad is treated as a lost connection, not as an
    // error in the statement.
    if (libpq().PQstatus(connection_) == CONNECTION_BAD) {
        return drop(server_failure::CONNECTION_LOST, message);
    }
    // sqlstate_ is set after fail because fail clears it.
    const FileStatus status = fail(status_for_sqlstate(state), message);
    sqlstate_ = state;
    return status;
}

FileStatus PgConnection::send_and_collect(const char* sql, std::span<const PgParam> params,
                                          PgResult& result) {
    // One deadline covers sending the statement and collecting every result.
    const auto deadline = Clock::now() + limits_.answer;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& param : params) {
        values.push_back(static_cast<const char*>(param.data));
        lengths.push_back(param.length);
        formats.push_back(param.binary ? 1 : 0);
    }
    // Parameter types are left null for the server to infer; the final 1 asks for every result
    // column in binary.
    if (!libpq().PQsendQueryParams(connection_, sql, static_cast<int>(params.size()), nullptr,
                                   values.data(), lengths.data(), formats.data(), 1)) {
        return drop(server_failure::CONNECTION_LOST, libpq().PQerrorMessage(connection_));
    }
    const auto timed_out = [this] {
        return drop(server_failure::TIMED_OUT, "the server did not answer within " +
                                                   std::to_string(limits_.answer.count() / 1000) +
                                                   " seconds");
    };
    int flushed = 0;
    // PQflush returns 1 while output is still queued; reading is watched too and input consumed,
    // so replies the server sends meanwhile do not stall the send.
    while ((flushed = libpq().PQflush(connection_)) == 1) {
        switch (wait_for_socket(libpq().PQsocket(connection_), POLLIN | POLLOUT, deadline)) {
            case Readiness::READY:
                if (!libpq().PQconsumeInput(connection_)) {
                    return drop(server_failure::CONNECTION_LOST,
                                libpq().PQerrorMessage(connection_));
                }
                break;
            case Readiness::TIMED_OUT:
                return timed_out();
            case Readiness::FAILED:
                return drop(server_failure::CONNECTION_LOST, libpq().PQerrorMessage(connection_));
        }
    }
    // A negative value means the flush failed.
    if (flushed < 0)
        return drop(server_failure::CONNECTION_LOST, libpq().PQerrorMessage(connection_));
    // Every result up to the end of the statement: the first one is kept.
    while (true) {
        while (libpq().PQisBusy(connection_)) {
            switch (wait_for_socket(libpq().PQsocket(connection_), POLLIN, deadline)) {
                case Readiness::READY:
                    break;
                case Readiness::TIMED_OUT:
                    return timed_out();
                case Readiness::FAILED:
                    return drop(server_failure::CONNECTION_LOST,
                                libpq().PQerrorMessage(connection_));
            }
            if (!libpq().PQconsumeInput(connection_)) {
                return drop(server_failure::CONNECTION_LOST, libpq().PQerrorMessage(connection_));
            }
        }
        PGresult* next = libpq().PQgetResult(connection_);
        if (next == nullptr) break;
        if (result == nullptr) {
            result.reset(next);
        } else {
            libpq().PQclear(next);
        }
    }
    // A statement that yields no result at all is taken as a lost connection.
    if (result == nullptr) {
        return drop(server_failure::CONNECTION_LOST, libpq().PQerrorMessage(connection_));
    }
    return file_status::SUCCESS;
}

// Returns an empty string when there is no connection or escaping fails, so callers must check for
// empty before building SQL with it.
std::string PgConnection::quoted_identifier(std::string_view name) const {
    if (connection_ == nullptr) return "";
    char* quoted = libpq().PQescapeIdentifier(connection_, name.data(), name.size());
    if (quoted == nullptr) return "";
    std::string text = quoted;
    libpq().PQfreemem(quoted);
    return text;
}

}  // namespace kv::storage
