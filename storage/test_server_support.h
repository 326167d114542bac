// A throwaway PostgreSQL cluster for the tests: made with initdb and run with pg_ctl from the
// PostgreSQL binaries of this machine, listening on a Unix socket only, in a scratch directory
// under TMPDIR (platform/scratch_directory_test_support.h), with a service file that names it
// as the service TEST_SERVICE. When the tests run as root, the cluster runs as the postgres
// user (initdb refuses root), and its directory is one that user can enter.
//
// The tests of one ctest run share one cluster: a setup test starts it (kv-test-server start)
// and writes where it is into the file KV_TEST_SERVER_FILE (in the build directory); a cleanup
// test stops it and removes the file. A test binary run by hand, while no ctest run has a
// cluster, starts a cluster of its own on first use and stops it when the process ends. Each test
// works in tables of its own (new_table_name), so tests in parallel never meet. Tests that stop or
// restart a server start a private cluster (TestServer::start_private), never the shared one.
//
// A cluster that a process started is stopped when that process ends, however it ends: a
// watcher process waits for its parent to go, then stops the cluster and removes its directory.
//
// Test code only.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace kv::storage::testing {

inline constexpr const char* TEST_SERVICE = "kvtest";

class TestServer {
  public:
    // The cluster the tests of this process share, started on first use; nothing when it
    // cannot be had, and unavailable_reason() says why ("no PostgreSQL server binaries under
    // /usr/lib/postgresql", or why the cluster did not start).
    static TestServer* shared();
    static const std::string& unavailable_reason();
    // Whether this machine has the PostgreSQL server binaries at all: tests skip only when it
    // has not, and fail when a server that could run did not start.
    static bool binaries_present();
    // A cluster of the caller's own, stopped with the object; nothing when it cannot be had
    // (unavailable_reason says why).
    static std::unique_ptr<TestServer> start_private();

    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // The directory of the cluster (its socket, its data, its service file).
    const std::string& directory() const { return directory_; }
    // The service file naming TEST_SERVICE; PGSERVICEFILE is set to it for this process (and
    // so for the programs it starts) when the cluster is taken into use.
    std::string service_file() const { return directory_ + "/pg_service.conf"; }
    // A table name no other test of any process uses.
    static std::string new_table_name();

    // Stops the server at once (as a crash would), or starts it again. true on success.
    bool stop_now();
    bool start_again();

    // Starts a cluster in a new scratch directory (for kv-test-server): its directory, or
    // nothing (why in reason).
    static std::optional<std::string> start_in_scratch(std::string& reason);
    // Stops the cluster in directory and removes the directory.
    static void stop_and_remove(const std::string& directory);
    // Points this process at the cluster in directory: PGSERVICEFILE, and no PG* variable of
    // the environment that would lead elsewhere.
    static void use_service_file(const std::string& directory);

  private:
    TestServer(std::string directory, bool owned);

    std::string directory_;
    bool owned_;
    pid_t watcher_ = -1;
    int watcher_pipe_ = -1;
};

// Runs sql (no parameters) on the shared test server through a connection of its own: "" on
// success, otherwise the server's message.
std::string run_server_sql(const std::string& sql);

// The first column of the first row of query on the shared test server ("" when none); the
// column must be of type text (results come in binary, so cast numbers with ::text).
std::string server_query_text(const std::string& query);

// Makes the table name (a new name when empty) on the shared test server as kvdb create does,
// and a link to it at link_path; the table's name, or "" when either failed.
std::string make_linked_table(const std::string& link_path, std::string name = "");

}  // namespace kv::storage::testing

// Makes server point to the shared test server; skips the test, saying why, when this machine
// has no PostgreSQL server binaries, and fails it when a server that could run did not start.
#define KV_REQUIRE_TEST_SERVER(server)                                                         \
    ::kv::storage::testing::TestServer* server = ::kv::storage::testing::TestServer::shared(); \
    if (server == nullptr) {                                                                   \
        if (!::kv::storage::testing::TestServer::binaries_present()) {                         \
            GTEST_SKIP() << ::kv::storage::testing::TestServer::unavailable_reason();          \
        }                                                                                      \
        FAIL() << ::kv::storage::testing::TestServer::unavailable_reason();                    \
    }
