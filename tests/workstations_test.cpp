// Several workstations on one server table: processes with connections of their own, each with
// a link file of its own in a directory of its own, reading, writing and locking the same
// records; the reminder beside a writer; and a server restarted in the middle of it all, after
// which every operation has ended with a status (none hangs) and every record reported stored is
// there.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "storage/indexed_file.h"
#include "storage/indexed_file_test_support.h"
#include "storage/lock_wait.h"
#include "storage/pg_connection.h"
#include "storage/server_link.h"
#include "storage/server_table.h"
#include "storage/test_server_support.h"
#include "tests/faked_clock.h"
#include "tests/program_runner.h"

namespace kv::tests {
namespace {

using namespace storage;
using storage::testing::ChildProcess;
using storage::testing::key_area;
using storage::testing::make_record;
using storage::testing::Pipe;
using storage::testing::ScratchDirectory;
using storage::testing::TestServer;

// A record whose body starts with a counter, as text.
RecordArea counter_record(const std::string& key, long value) {
    RecordArea area = make_record(key, 70);
    const std::string text = std::to_string(value);
    std::memset(area.bytes.data() + KEY_LENGTH, ' ', 20);
    std::memcpy(area.bytes.data() + KEY_LENGTH, text.data(), text.size());
    return area;
}

long counter_of(const RecordArea& area) {
    return std::atol(
        std::string(reinterpret_cast<const char*>(area.bytes.data()) + KEY_LENGTH, 20).c_str());
}

// A workstation: a directory of its own with a link to the table.
struct Workstation {
    ScratchDirectory directory;
    std::string link;

    Workstation(const std::string& service, const std::string& table)
        : link(directory.file("KV.DAT")) {
        EXPECT_TRUE(write_server_link(link, {service, table}));
    }
};

// Opens the workstation's database, trying again while the server is away; nullptr when it
// never opens within the tries.
std::unique_ptr<IndexedFile> open_trying(const std::string& link, int tries = 200) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        auto file = make_indexed_file();
        if (file->open(link).is_success()) return file;
        ::usleep(20000);
    }
    return nullptr;
}

TEST(Workstations, LockedIncrementsFromSeveralProcessesLoseNothing) {
    KV_REQUIRE_TEST_SERVER(server);
    ScratchDirectory first;
    const std::string table = storage::testing::make_linked_table(first.file("KV.DAT"));
    ASSERT_NE(table, "");
    {
        auto file = make_indexed_file();
        ASSERT_EQ(file->open(first.file("KV.DAT")), file_status::SUCCESS);
        ASSERT_EQ(file->write(counter_record("COUNTER", 0)), file_status::SUCCESS);
    }
    constexpr int PROCESSES = 4;
    constexpr int ROUNDS = 25;
    std::vector<std::unique_ptr<Workstation>> stations;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < PROCESSES; ++i) {
        stations.push_back(std::make_unique<Workstation>(storage::testing::TEST_SERVICE, table));
        const std::string link = stations.back()->link;
        children.push_back(std::make_unique<ChildProcess>([link] {
            auto file = make_indexed_file();
            if (!file->open(link).is_success()) return 10;
            for (int round = 0; round < ROUNDS; ++round) {
                // Read with lock, add one, rewrite: the lock keeps others out in between.
                RecordArea area = key_area("COUNTER");
                FileStatus status;
                while ((status = file->read_by_key(area)) == file_status::RECORD_LOCKED) {
                    area = key_area("COUNTER");
                }
                if (!status.is_success()) return 11;
                if (!file->rewrite(counter_record("COUNTER", counter_of(area) + 1)).is_success()) {
                    return 12;
                }
                // Reading another record gives the counter's lock up.
                area = key_area("ELSEWHERE");
                if (file->read_by_key(area) != file_status::RECORD_NOT_FOUND) return 13;
            }
            return 0;
        }));
    }
    for (auto& child : children) {
        const int status = child->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto file = make_indexed_file();
    ASSERT_EQ(file->open(first.file("KV.DAT")), file_status::SUCCESS);
    RecordArea area = key_area("COUNTER");
    ASSERT_EQ(file->read_by_key(area), file_status::SUCCESS);
    EXPECT_EQ(counter_of(area), PROCESSES * ROUNDS);
}

TEST(Workstations, TheReminderBesideAWriterShowsTheTaskEveryTime) {
    KV_REQUIRE_TEST_SERVER(server);
    ScratchDirectory setup;
    const std::string table = storage::testing::make_linked_table(setup.file("KV.DAT"));
    ASSERT_NE(table, "");
    const ProgramResult set =
        run_program({project_program("kvdb"), "schedule", "set", "1", "--text", "Clean gutters",
                     "--every", "7", "--due", "2026-03-03"},
                    setup.path());
    ASSERT_EQ(set.exit_status, 0) << set.errors;
    Workstation reminder_station(storage::testing::TEST_SERVICE, table);

    // The writer reads the schedule record with its lock and writes it back unchanged, and adds
    // and reads records of its own, until the test closes its end of the pipe; then it reports
    // its rounds.
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    Pipe rounds;
    const std::string link = setup.file("KV.DAT");
    ChildProcess writer([&stop, &rounds, link] {
        ::close(stop[1]);
        rounds.close_read();
        auto file = make_indexed_file();
        if (!file->open(link).is_success()) return 10;
        const std::string setup_key = std::string(16, ' ') + "SETUP";
        long round = 0;
        for (;; ++round) {
            pollfd ended{stop[0], POLLIN, 0};
            if (::poll(&ended, 1, 0) > 0) break;
            RecordArea area = key_area(setup_key);
            if (!file->read_by_key(area).is_success()) return 11;
            if (!file->rewrite(area).is_success()) return 12;
            const std::string own = "W" + std::to_string(round);
            if (!file->write(make_record(own)).is_success()) return 13;
            // Reading its own record gives the schedule record's lock up, as a program that
            // goes on to other work does.
            area = key_area(own);
            if (!file->read_by_key(area).is_success()) return 14;
        }
        rounds.send(&round, sizeof round);
        return 0;
    });
    ::close(stop[0]);
    rounds.close_write();
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const ProgramResult shown =
            run_program(with_clock_at("2026-03-01", project_program("kvautorm")),
                        reminder_station.directory.path());
        EXPECT_EQ(shown.exit_status, 0);
        EXPECT_NE(shown.output.find("Clean gutters"), std::string::npos) << shown.output;
    }
    ::close(stop[1]);
    long writer_rounds = 0;
    EXPECT_TRUE(rounds.receive(&writer_rounds, sizeof writer_rounds));
    EXPECT_GT(writer_rounds, 0) << "the writer never ran beside the reminder";
    const int status = writer.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Workstations, AServerRestartedMidwayLosesNothingReportedStoredAndHangsNoOne) {
    KV_REQUIRE_TEST_SERVER(shared);
    auto server = TestServer::start_private();
    ASSERT_NE(server, nullptr) << TestServer::unavailable_reason();
    // The private server under a service of its own, for this process and its children.
    ScratchDirectory services;
    const std::string service_file = services.file("pg_service.conf");
    {
        std::ofstream out(service_file);
        out << "[kvtest_restarted]\nhost=" << server->directory()
            << "\nport=5432\ndbname=postgres\nuser=kvtest\n";
    }
    const std::string previous = ::getenv("PGSERVICEFILE");
    ::setenv("PGSERVICEFILE", service_file.c_str(), 1);
    const std::string table = TestServer::new_table_name();
    {
        PgConnection connection;
        ASSERT_EQ(connection.connect("kvtest_restarted"), file_status::SUCCESS);
        ASSERT_EQ(begin_server_table_creation(connection, table), file_status::SUCCESS);
        ASSERT_EQ(connection.run("COMMIT", {}), file_status::SUCCESS);
    }
    constexpr int WRITERS = 3;
    constexpr int RECORDS = 60;
    std::vector<std::unique_ptr<Workstation>> stations;
    std::vector<std::unique_ptr<Pipe>> reports;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < WRITERS; ++w) {
        stations.push_back(std::make_unique<Workstation>("kvtest_restarted", table));
        reports.push_back(std::make_unique<Pipe>());
        const std::string link = stations.back()->link;
        Pipe& report = *reports.back();
        writers.push_back(std::make_unique<ChildProcess>([w, link, &report] {
            report.close_read();
            auto file = open_trying(link);
            if (!file) return 10;
            int failures = 0;
            for (int i = 0; i < RECORDS; ++i) {
                const std::string key = "W" + std::to_string(w) + "-" + std::to_string(i);
                const FileStatus status = file->write(make_record(key, 80, i));
                if (status.is_success()) {
                    const int stored = i;
                    report.send(&stored, sizeof stored);
                } else if (status.status_class() == '9') {
                    // The server went away: close, and open again once it is back.
                    ++failures;
                    file->close();
                    file = open_trying(link);
                    if (!file) return 11;
                } else {
                    return 12;
                }
                ::usleep(2000);
            }
            return 0;
        }));
        report.close_write();
    }
    ::usleep(50000);
    ASSERT_TRUE(server->stop_now());
    ::usleep(200000);
    ASSERT_TRUE(server->start_again());

    std::vector<std::set<int>> stored(WRITERS);
    for (int w = 0; w < WRITERS; ++w) {
        int index = 0;
        while (reports[w]->receive(&index, sizeof index)) stored[w].insert(index);
        const int status = writers[w]->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "writer " << w << ": " << status;
    }
    auto file = open_trying(stations[0]->link);
    ASSERT_NE(file, nullptr);
    for (int w = 0; w < WRITERS; ++w) {
        EXPECT_FALSE(stored[w].empty()) << "writer " << w << " stored nothing";
        for (int i : stored[w]) {
            RecordArea area = key_area("W" + std::to_string(w) + "-" + std::to_string(i));
            EXPECT_EQ(file->read_by_key(area), file_status::SUCCESS)
                << "reported stored, but missing: writer " << w << " record " << i;
        }
    }
    file.reset();
    ::setenv("PGSERVICEFILE", previous.c_str(), 1);
}

}  // namespace
}  // namespace kv::tests
