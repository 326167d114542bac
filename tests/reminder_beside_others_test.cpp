// The reminder tells the truth while other programs use the database beside it: run again and
// again beside programs that only look (kvdb's reading commands), beside other reminders,
// beside a writer and beside restores, every run shows the task that falls due: never the
// error lines, never "nothing has been scheduled", never the database-missing screen. Only a
// lock that another program keeps past the routine's bounded wait gives the error lines.
//
// Each neighbour is a process that runs its commands in a loop until the test is done with it,
// then says how many rounds it ran and how many commands failed, so that a neighbour that
// never ran cannot make the test pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "storage/lock_wait.h"
#include "tests/faked_clock.h"
#include "tests/program_runner.h"
#include "tests/reminder_outputs.h"
#include "tests/routine_caller.h"
#include "tests/stress_settings.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
using platform::testing::ScratchPlace;
using storage::testing::ChildProcess;
using storage::testing::Pipe;
using Command = std::vector<std::string>;

const std::string TODAY = "2026-03-01";
const platform::CalendarDate TODAY_DATE{2026, 3, 1};

// Three tasks; "Clean gutters" falls due in two days.
const std::string SCHEDULE_TEXT =
    "1 \"Clean gutters\" 7 03/03/26 00/00/00\n"
    "2 \"Service boiler\" 30 02/25/26 00/00/00\n"
    "3 \"Oil hinges\" 90 04/01/26 00/00/00\n";

Command kvdb(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), project_program("kvdb"));
    return arguments;
}

// What a neighbour reports when it stops.
struct NeighbourSummary {
    long rounds = 0;  // times it ran all its commands
    long failed = 0;  // commands that ended with a status other than 0
};

bool stop_requested(int stop_signal) {
    pollfd ready{stop_signal, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

// A process that runs its commands one after another, round after round, in directory until
// the test stops it. Its pipes are not inherited by the programs it runs.
class Neighbour {
  public:
    Neighbour(std::vector<Command> commands, std::filesystem::path directory) {
        if (pipe2(stop_, O_CLOEXEC) != 0 || pipe2(report_, O_CLOEXEC) != 0) return;
        child_ = std::make_unique<ChildProcess>([this, commands, directory] {
            NeighbourSummary summary;
            while (!stop_requested(stop_[0])) {
                for (const Command& command : commands) {
                    if (run_program(command, directory).exit_status != 0) ++summary.failed;
                }
                ++summary.rounds;
            }
            return write(report_[1], &summary, sizeof summary) == sizeof summary ? 0 : 1;
        });
    }
    ~Neighbour() {
        for (int end : {stop_[0], stop_[1], report_[0], report_[1]}) {
            if (end >= 0) close(end);
        }
    }

    bool started() const { return child_ && child_->started(); }

    // Asks it to stop after its round and waits for its summary; rounds -1 when none came
    // within a minute (it is then killed).
    NeighbourSummary stop() {
        NeighbourSummary summary{-1, 0};
        const char stop = 's';
        pollfd reported{report_[0], POLLIN, 0};
        if (write(stop_[1], &stop, 1) == 1 && poll(&reported, 1, 60'000) == 1 &&
            read(report_[0], &summary, sizeof summary) != sizeof summary) {
            summary = {-1, 0};
        }
        child_->kill_now();
        child_->wait();
        return summary;
    }

  private:
    int stop_[2] = {-1, -1};
    int report_[2] = {-1, -1};
    std::unique_ptr<ChildProcess> child_;
};

struct Neighbourhood {
    const char* what;
    std::vector<std::vector<Command>> neighbours;  // the commands each neighbour loops over
    bool commands_may_fail;  // a restore refused while a program has the file open
};

void PrintTo(const Neighbourhood& n, std::ostream* out) { *out << n.what; }

class ReminderBesideOthersTest : public ::testing::TestWithParam<Neighbourhood> {
  protected:
    void SetUp() override {
        std::ofstream(directory_.path() / "schedule.txt") << SCHEDULE_TEXT;
        for (const Command& command :
             {kvdb({"create", "KV.DAT"}), kvdb({"schedule", "import", "schedule.txt"})}) {
            const ProgramResult result = run_program(command, directory_.path());
            ASSERT_EQ(result.exit_status, 0) << result.errors;
        }
        const ProgramResult dump = run_program(kvdb({"dump"}), directory_.path());
        ASSERT_EQ(dump.exit_status, 0) << dump.errors;
        std::ofstream(directory_.path() / "KV.dump") << dump.output;
    }

    ProgramResult run_reminder() {
        return run_program(with_clock_at(TODAY, project_program("kvautorm")), directory_.path());
    }

    ScratchDirectory directory_{ScratchPlace::PREFER_MEMORY};
};

TEST_P(ReminderBesideOthersTest, EveryRunShowsTheTask) {
    const Neighbourhood& hood = GetParam();
    const long runs = stress_count("KV_STRESS_NEIGHBOUR_RUNS", 40);
    const ProgramResult alone = run_reminder();
    ASSERT_NE(alone.output.find("Clean gutters"), std::string::npos) << alone.output;

    std::vector<std::unique_ptr<Neighbour>> neighbours;
    for (const auto& commands : hood.neighbours) {
        neighbours.push_back(std::make_unique<Neighbour>(commands, directory_.path()));
        ASSERT_TRUE(neighbours.back()->started());
    }
    long wrong = 0;
    for (long run = 1; run <= runs; ++run) {
        const ProgramResult result = run_reminder();
        EXPECT_EQ(result.exit_status, 0);
        if (result.output != alone.output && ++wrong <= 3) {
            ADD_FAILURE() << "run " << run << " printed:\n" << result.output;
        }
    }
    for (auto& neighbour : neighbours) {
        const NeighbourSummary summary = neighbour->stop();
        EXPECT_GT(summary.rounds, 0) << "a neighbour never ran";
        if (!hood.commands_may_fail) {
            EXPECT_EQ(summary.failed, 0) << "a neighbour's command failed";
        } else {
            EXPECT_LT(summary.failed, summary.rounds) << "no round of a neighbour succeeded";
        }
        report_figure("neighbour_rounds", summary.rounds);
        report_figure("neighbour_commands_failed", summary.failed);
    }
    EXPECT_EQ(wrong, 0) << "runs that did not show the task, of " << runs;
    report_figure("reminder_runs_beside_others", runs);
    EXPECT_EQ(run_reminder().output, alone.output) << "the database came out changed";
}

INSTANTIATE_TEST_SUITE_P(
    Neighbourhoods, ReminderBesideOthersTest,
    ::testing::Values(Neighbourhood{"kvdb commands that only look",
                                    {{kvdb({"upcoming"}), kvdb({"schedule", "show"})},
                                     {kvdb({"remind", "--raw"}), kvdb({"schedule", "export"})},
                                     {kvdb({"dump"}), kvdb({"check"})}},
                                    false},
                      Neighbourhood{
                          "two other reminders",
                          {{{project_program("kvautorm")}}, {{project_program("kvautorm")}}},
                          false},
                      Neighbourhood{"a writer",
                                    {{kvdb({"schedule", "set", "25", "--text", "Far off A",
                                            "--every", "0", "--due", "2070-01-01", "--replace"}),
                                      kvdb({"schedule", "set", "25", "--text", "Far off B",
                                            "--every", "0", "--due", "2070-01-01", "--replace"})}},
                                    false},
                      Neighbourhood{"restores", {{kvdb({"restore", "KV.dump", "KV.DAT"})}}, true}));

// A program that keeps the schedule record locked for good: each run waits for it, up to the
// routine's bounded wait, then shows the error lines and the no-maintenance screen.
TEST_F(ReminderBesideOthersTest, ALockHeldForGoodGivesTheErrorLinesAfterTheWait) {
    Pipe locked;
    Pipe done;
    const std::filesystem::path directory = directory_.path();
    ChildProcess holder([&] {
        if (chdir(directory.c_str()) != 0) return 1;
        dbio::reset_kviortn();
        RoutineCaller caller;
        caller.call("IOOF");
        if (caller.call("IOGR", SETUP_KEY) != "    ") return 1;
        locked.send("l", 1);
        char byte;
        done.receive(&byte, 1);
        return 0;
    });
    ASSERT_TRUE(holder.started());
    char byte;
    ASSERT_TRUE(locked.receive(&byte, 1)) << "the holder could not lock the schedule record";
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult result = run_reminder();
    EXPECT_GE(std::chrono::steady_clock::now() - started, storage::LOCK_WAIT_LIMIT)
        << "it gave up without waiting";
    EXPECT_EQ(result.output, schedule_read_failed_output());
    EXPECT_EQ(result.exit_status, 0);
    done.send("d", 1);
    holder.wait();
}

}  // namespace
}  // namespace kv::tests
