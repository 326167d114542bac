// A writer killed at random moments loses nothing it acknowledged and never damages the file.
//
// The writer is `kvdb run`, fed random IOAR, IOCR, IODR and IODK requests on overlapping keys;
// it prints one line per request after the request has returned, so every line the test
// receives is an acknowledgement. The test kills it with SIGKILL after a random number of
// acknowledgements (and a random pause), then checks that the file opens, passes SQLite's
// integrity check, and holds exactly the records that a replay of the acknowledged requests
// gives (the routine's mirror, tests/routine_mirror.h, replays them); the one request in flight
// at the kill may be missing or present (IODK, which removes its records one at a time, may have
// removed any first part of them). The file carries over from one kill to the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file.h"
#include "tests/database_content.h"
#include "tests/program_runner.h"
#include "tests/routine_mirror.h"
#include "tests/stress_settings.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
using platform::testing::ScratchPlace;

constexpr auto LINE_WAIT = std::chrono::seconds(30);  // only a guard against a hung writer
constexpr std::size_t REQUESTS_IN_FLIGHT = 6;
constexpr int MOST_ACKNOWLEDGEMENTS_BEFORE_KILL = 40;
constexpr int LONGEST_PAUSE_MICROSECONDS = 400;

const char* const GROUPS[] = {"ALPHA", "BRAVO", "CHARLIE"};
constexpr int NAMES = 8;

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string record_key(const std::string& group, const std::string& name) {
    return padded(padded(group, 16) + name, 50);
}

// One line of a request script and the request it sends.
struct ScriptedRequest {
    std::string line;
    RecordRequest request;
};

class RequestMaker {
  public:
    explicit RequestMaker(std::uint64_t seed) : random_(seed) {}

    ScriptedRequest next() {
        RecordRequest change;
        const int roll = pick(0, 99);
        change.operation = roll < 35 ? "IOAR" : roll < 70 ? "IOCR" : roll < 90 ? "IODR" : "IODK";
        const std::string group = GROUPS[pick(0, 2)];
        const bool whole_group = change.operation == "IODK" && pick(0, 1) == 0;
        change.key = record_key(group, whole_group ? "" : "N" + std::to_string(pick(0, NAMES - 1)));
        std::string line = change.operation + " key=\"" + change.key + "\"";
        if (change.operation == "IOAR" || change.operation == "IOCR") {
            change.tag = static_cast<std::uint16_t>(pick(0, 65535));
            change.data = unique_data(static_cast<std::size_t>(pick(12, 1000)));
            line += " len=" + std::to_string(change.data.size()) +
                    " start=1 tag=" + std::to_string(change.tag) + " data=\"" + change.data + "\"";
        }
        return {line + "\n", change};
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Data that no earlier request had, so the routine's unchanged test never skips a write.
    std::string unique_data(std::size_t length) {
        std::string data = "#" + std::to_string(++serial_) + "|";
        while (data.size() < length) data += static_cast<char>('a' + pick(0, 25));
        return data;
    }

    std::mt19937_64 random_;
    long serial_ = 0;
};

// The status field of an output line of `kvdb run`.
std::string status_of(const std::string& line) {
    const std::string field = " status=\"";
    const std::size_t at = line.find(field);
    return at == std::string::npos ? "" : line.substr(at + field.size(), 4);
}

class CrashSafetyTest : public ::testing::Test {
  protected:
    // An empty file, as the mirror starts (kvdb create would add kvdb's identity record).
    void SetUp() override {
        database_ = (directory_.path() / "KV.DAT").string();
        const auto created = storage::create_indexed_file(database_);
        ASSERT_TRUE(created) << created.error();
    }

    // Takes one acknowledgement: the oldest request in flight has returned with this line.
    void acknowledge(const std::string& line) {
        ASSERT_FALSE(in_flight_.empty()) << "an output line for no request: " << line;
        const ScriptedRequest request = in_flight_.front();
        in_flight_.pop_front();
        ASSERT_EQ(status_of(line), mirror_.expect_status(request.request))
            << request.line << " -> " << line;
    }

    // One writer's life: requests until the kill. Leaves the request in flight at the kill (if
    // any) first in in_flight_.
    void run_writer_until_killed(RequestMaker& maker, std::mt19937_64& random) {
        in_flight_.clear();
        mirror_ = RoutineMirror(mirror_.content());  // a new process: nothing open yet
        ProgramSession writer({project_program("kvdb"), "run"}, directory_.path());
        ASSERT_TRUE(writer.started());
        auto send = [&](ScriptedRequest request) {
            in_flight_.push_back(std::move(request));
            return writer.send(in_flight_.back().line);
        };
        if (random() % 2 == 0) {
            // The file stays open from here on.
            ASSERT_TRUE(send({"IOOF\n", RecordRequest{"IOOF", "", 0, ""}}));
        }
        const long kill_after =
            static_cast<long>(random() % (MOST_ACKNOWLEDGEMENTS_BEFORE_KILL + 1));
        for (long acknowledged = 0;; ++acknowledged) {
            while (in_flight_.size() < REQUESTS_IN_FLIGHT) {
                ASSERT_TRUE(send(maker.next())) << "the writer stopped reading";
            }
            if (acknowledged == kill_after) break;
            const auto line = writer.next_line(LINE_WAIT);
            ASSERT_TRUE(line.has_value())
                << "the writer ended or hung; wait status " << writer.wait();
            acknowledge(*line);
            if (HasFatalFailure()) return;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % (LONGEST_PAUSE_MICROSECONDS + 1)));
        writer.kill_now();
        const int status = writer.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself: " << status;
        // Lines written before the kill are acknowledgements too.
        while (const auto line = writer.next_line(std::chrono::milliseconds(0))) {
            acknowledge(*line);
            if (HasFatalFailure()) return;
        }
    }

    // After a kill: the file opens, is sound and holds what the acknowledged requests made,
    // give or take the request in flight.
    void check_file_after_kill() {
        const DatabaseReading reading = read_database(database_);
        ASSERT_TRUE(reading.complete())
            << "the file does not read back: " << reading.status.to_string();
        ASSERT_EQ(integrity_check(database_), "ok");
        std::vector<DatabaseContent> allowed{mirror_.content()};
        if (!in_flight_.empty()) allowed = mirror_.interrupted_outcomes(in_flight_.front().request);
        for (std::size_t n = 0; n < allowed.size(); ++n) {
            if (reading.content == allowed[n]) {
                if (n > 0) ++in_flight_found_done_;
                mirror_ = RoutineMirror(reading.content);
                return;
            }
        }
        FAIL() << "the records are not those of the acknowledged requests; in flight: "
               << (in_flight_.empty() ? std::string("nothing") : in_flight_.front().line) << "\n"
               << content_difference(mirror_.content(), reading.content);
    }

    ScratchDirectory directory_{ScratchPlace::PREFER_MEMORY};
    std::string database_;
    RoutineMirror mirror_;  // the records and the routine's state after the acknowledged requests
    std::deque<ScriptedRequest> in_flight_;  // sent to the writer, not yet acknowledged
    long in_flight_found_done_ = 0;  // kills after which the request in flight had (partly) run
};

TEST_F(CrashSafetyTest, KilledWriterKeepsEveryAcknowledgedRequestAndTheFileStaysSound) {
    const long kills = stress_count("KV_STRESS_KILLS", 30);
    const std::uint64_t seed = stress_seed();
    SCOPED_TRACE("KV_STRESS_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    RequestMaker maker(seed + 1);
    long survived = 0;
    for (long kill = 1; kill <= kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        run_writer_until_killed(maker, random);
        if (HasFatalFailure()) return;
        check_file_after_kill();
        if (HasFatalFailure()) return;
        ++survived;
    }
    report_figure("kills_survived", survived);
    report_figure("kills_with_the_request_in_flight_done", in_flight_found_done_);
}

}  // namespace
}  // namespace kv::tests
