/*
 * Runs throwaway PostgreSQL clusters for the tests by forking the initdb and pg_ctl of the newest
 * installed server, dropping to the postgres user when the process is root. start_in_scratch makes
 * the directory, initialises the data, starts the server and writes a service file naming it
 * TEST_SERVICE. TestServer wraps one such directory: shared() adopts the ctest run's running
 * cluster or starts an owned private one, and use_service_file must run before the SQL helpers
 * connect, since they reach the server only through TEST_SERVICE. An owned cluster is stopped by a
 * forked watcher that wakes when the owner's pipe end closes.
 */
#include "storage/test_server_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/scratch_directory_test_support.h"
#include "storage/pg_connection.h"
#include "storage/server_link.h"
#include "storage/server_table.h"

namespace kv::storage::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* SERVER_ROOT = "/usr/lib/postgresql";
constexpr const char* SERVER_USER = "postgres";
// A Unix socket's path must fit in sun_path (108 bytes, with its NUL).
constexpr std::size_t MAX_SOCKET_DIRECTORY = 90;

// The bin directory of the newest PostgreSQL installed, or "".
std::string server_binaries() {
    std::error_code ignored;
    std::string best;
    int best_version = -1;
    // Errors are ignored, so a missing root yields no entries and "". With subdirectories 14 and
    // 16 that both hold initdb and pg_ctl, atoi gives 14 and 16, and 16/bin wins; a name atoi
    // cannot read counts as 0.
    for (const auto& entry : fs::directory_iterator(SERVER_ROOT, ignored)) {
        const std::string version = entry.path().filename().string();
        const fs::path bin = entry.path() / "bin";
        if (!fs::exists(bin / "initdb", ignored) || !fs::exists(bin / "pg_ctl", ignored)) continue;
        const int number = std::atoi(version.c_str());
        if (number > best_version) {
            best_version = number;
            best = bin.string();
        }
    }
    return best;
}

bool running_as_root() { return ::geteuid() == 0; }

// Runs program with arguments, as the server's user when this process is root, its output
// appended to log. Its exit status, or -1 when it could not be run.
int run_program(const std::vector<std::string>& arguments, const std::string& log) {
    // The user is looked up before fork, so the child only uses the pointer; root without that
    // user gives -1 without forking.
    const passwd* user = running_as_root() ? ::getpwnam(SERVER_USER) : nullptr;
    if (running_as_root() && user == nullptr) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // When the log cannot be opened, the child keeps this process's stdout and stderr.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (user != nullptr) {
            // Groups and gid must change before setuid, since after dropping root they can no
            // longer be changed; exit 126 marks a failed switch, 127 a failed exec.
            if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                ::setuid(user->pw_uid) != 0) {
                ::_exit(126);
            }
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv wants a null-terminated array and does not search PATH, so arguments[0] must be a
        // full path.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A child ended by a signal, rather than exiting, gives -1.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether every directory above path may be entered by anyone (so the server's user can reach
// a directory of its own below it).
bool enterable_by_all(const fs::path& path) {
    // Checks path itself and each parent, stopping before the root: for /tmp/a/b it checks b, a
    // and /tmp.
    for (fs::path at = path; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    }
    return true;
}

// A new directory for a cluster: under the scratch base when the server's user can enter it and
// its socket's path fits, under /tmp otherwise.
std::optional<std::string> make_cluster_directory(std::string& reason) {
    fs::path base = platform::testing::scratch_base();
    // Example: a 76-character base plus 16 is 92, over 90, so the default base is used instead.
    if ((running_as_root() && !enterable_by_all(base)) ||
        base.string().size() + 16 > MAX_SOCKET_DIRECTORY) {
        base = platform::testing::DEFAULT_SCRATCH_BASE;
    }
    std::string pattern = (base / "kv-pg-XXXXXX").string();
    // mkdtemp fills in the Xs in place, which is why the string's own buffer is passed.
    if (::mkdtemp(pattern.data()) == nullptr) {
        reason = "cannot make a directory for the test server under " + base.string();
        return std::nullopt;
    }
    if (running_as_root()) {
        const passwd* user = ::getpwnam(SERVER_USER);
        // As root, initdb runs as postgres, so that user must own the directory it writes into.
        if (user == nullptr || ::chown(pattern.c_str(), user->pw_uid, user->pw_gid) != 0) {
            reason = "running as root, and there is no user postgres to run the test server";
            fs::remove_all(pattern);
            return std::nullopt;
        }
    }
    ::chmod(pattern.c_str(), 0755);
    return pattern;
}

std::string server_options(const std::string& directory) {
    // Only the socket; no durability to disk needed for what the tests check (a killed server
    // loses nothing the kernel has been given), which keeps them quick.
    return "-k " + directory + " -c listen_addresses='' -c fsync=off -c full_page_writes=off";
}

bool start_server(const std::string& bin, const std::string& directory) {
    // -w waits for the server to accept connections, up to 60 seconds; -o hands server_options to
    // the server.
    return run_program({bin + "/pg_ctl", "-D", directory + "/data", "-l", directory + "/server.log",
                        "-w", "-t", "60", "-o", server_options(directory), "start"},
                       directory + "/pg_ctl.log") == 0;
}

bool stop_server(const std::string& bin, const std::string& directory) {
    // Immediate mode skips the shutdown checkpoint, so stop_now behaves as a crash would.
    return run_program(
               {bin + "/pg_ctl", "-D", directory + "/data", "-m", "immediate", "-w", "stop"},
               directory + "/pg_ctl.log") == 0;
}

std::string last_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string text;
    // Keeps at most the last five lines: a 3-line log gives all three, a missing file gives "".
    for (std::size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) {
        text += "\n  " + lines[i];
    }
    return text;
}

std::string& reason_store() {
    // One reason shared by shared(), start_private and unavailable_reason; start_private writes it
    // through start_in_scratch.
    static std::string reason;
    return reason;
}

}  // namespace

std::optional<std::string> TestServer::start_in_scratch(std::string& reason) {
    const std::string bin = server_binaries();
    if (bin.empty()) {
        reason = std::string("no PostgreSQL server binaries (initdb, pg_ctl) under ") +
                 SERVER_ROOT + "; install the package postgresql to run the server tests";
        return std::nullopt;
    }
    const auto directory = make_cluster_directory(reason);
    if (!directory) return std::nullopt;
    const std::string log = *directory + "/initdb.log";
    // The superuser kvtest with trust authentication matches the user the service file names, so
    // no password is needed.
    if (run_program({bin + "/initdb", "-D", *directory + "/data", "-A", "trust", "-U", "kvtest",
                     "--no-sync", "-E", "UTF8", "--no-locale"},
                    log) != 0) {
        reason = "initdb failed:" + last_lines(log);
        fs::remove_all(*directory);
        return std::nullopt;
    }
    if (!start_server(bin, *directory)) {
        reason = "the test server did not start:" + last_lines(*directory + "/server.log");
        fs::remove_all(*directory);
        return std::nullopt;
    }
    // Port 5432 matches the socket name .s.PGSQL.5432 that shared() looks for in the directory.
    std::ofstream service(*directory + "/pg_service.conf");
    service << "[" << TEST_SERVICE << "]\nhost=" << *directory
            << "\nport=5432\ndbname=postgres\nuser=kvtest\n";
    service.close();
    ::chmod((*directory + "/pg_service.conf").c_str(), 0644);
    return directory;
}

void TestServer::stop_and_remove(const std::string& directory) {
    const std::string bin = server_binaries();
    // Without postmaster.pid no server can be running, so only the directory is removed.
    if (!bin.empty() && fs::exists(directory + "/data/postmaster.pid")) {
        stop_server(bin, directory);
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

void TestServer::use_service_file(const std::string& directory) {
    ::setenv("PGSERVICEFILE", (directory + "/pg_service.conf").c_str(), 1);
    // Any of these left set would take precedence over, or add to, what the service entry says.
    for (const char* variable : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER",
                                 "PGSERVICE", "PGSSLMODE", "PGPASSWORD", "PGOPTIONS"}) {
        ::unsetenv(variable);
    }
}

TestServer::TestServer(std::string directory, bool owned)
    : directory_(std::move(directory)), owned_(owned) {
    // A cluster adopted from a ctest run is not stopped here; the run's cleanup test does that.
    if (!owned_) return;
    // The watcher stops the cluster when this process ends, however it ends.
    int ends[2];
    // O_CLOEXEC keeps the write end out of programs this process execs, such as the server started
    // by pg_ctl, which would otherwise hold it open and keep the watcher waiting.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    watcher_ = ::fork();
    if (watcher_ == 0) {
        ::close(ends[1]);
        char byte;
        // read returns only when every write end is closed: at the destructor, or when this
        // process ends in any way.
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        stop_and_remove(directory_);
        ::_exit(0);
    }
    ::close(ends[0]);
    watcher_pipe_ = ends[1];
}

TestServer::~TestServer() {
    if (!owned_) return;
    // Closing the pipe wakes the watcher; waiting for it means the cluster is gone when the
    // destructor returns.
    if (watcher_pipe_ >= 0) ::close(watcher_pipe_);
    if (watcher_ > 0) {
        while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        // With no watcher (pipe2 or fork failed), the cluster is stopped here.
        stop_and_remove(directory_);
    }
}

TestServer* TestServer::shared() {
    static std::unique_ptr<TestServer> server;
    // A failed first attempt is not retried: later calls return null and unavailable_reason keeps
    // the first reason.
    static bool tried = false;
    if (tried) return server.get();
    tried = true;
    // The server of a ctest run, while one runs (a file left by a run that was stopped names a
    // server that is gone).
    std::ifstream in(KV_TEST_SERVER_FILE);
    std::string line;
    if (in && std::getline(in, line)) {
        // A line that is not a path is the reason kv-test-server start wrote when it had no
        // server.
        if (!line.starts_with("/")) {
            reason_store() = line;
            return nullptr;
        }
        // The socket exists only while the server runs; a file left by a stopped run falls through
        // to a private cluster.
        if (fs::exists(line + "/.s.PGSQL.5432")) {
            server.reset(new TestServer(line, false));
            use_service_file(line);
            return server.get();
        }
    }
    server = start_private();
    if (server) use_service_file(server->directory());
    return server.get();
}

const std::string& TestServer::unavailable_reason() { return reason_store(); }

bool TestServer::binaries_present() { return !server_binaries().empty(); }

std::unique_ptr<TestServer> TestServer::start_private() {
    const auto directory = start_in_scratch(reason_store());
    if (!directory) return nullptr;
    return std::unique_ptr<TestServer>(new TestServer(*directory, true));
}

std::string TestServer::new_table_name() {
    static std::atomic<int> counter{0};
    // The pid separates processes and the atomic counter separates calls within one, e.g.
    // kv_test_4242_3.
    return "kv_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

std::string run_server_sql(const std::string& sql) {
    PgConnection connection;
    // Each call opens its own connection, so calls from parallel tests share nothing.
    if (!connection.connect(TEST_SERVICE).is_success()) return connection.problem();
    return connection.run(sql.c_str(), {}).is_success() ? "" : connection.problem();
}

std::string server_query_text(const std::string& query) {
    PgConnection connection;
    if (!connection.connect(TEST_SERVICE).is_success()) return "";
    PgResult result;
    if (!connection.run(query.c_str(), {}, result).is_success() ||
        libpq().PQntuples(result.get()) == 0) {
        return "";
    }
    return std::string(libpq().PQgetvalue(result.get(), 0, 0),
                       static_cast<std::size_t>(libpq().PQgetlength(result.get(), 0, 0)));
}

std::string make_linked_table(const std::string& link_path, std::string name) {
    if (name.empty()) name = TestServer::new_table_name();
    PgConnection connection;
    if (!connection.connect(TEST_SERVICE).is_success()) return "";
    if (!begin_server_table_creation(connection, name).is_success()) return "";
    if (!connection.run("COMMIT", {}).is_success()) return "";
    // The link is written only after COMMIT succeeds, so a failure at an earlier step leaves no
    // link.
    if (!write_server_link(link_path, ServerLink{TEST_SERVICE, name})) return "";
    return name;
}

// Binaries are looked up again; when none are found the path is "/pg_ctl", the run fails and false
// is returned.
bool TestServer::stop_now() { return stop_server(server_binaries(), directory_); }

bool TestServer::start_again() { return start_server(server_binaries(), directory_); }

}  // namespace kv::storage::testing
