// The reminder run again and again while another process keeps rewriting the schedule record:
// every run prints one complete screen and ends with exit status 0, and the file stays sound
// and ends up holding the last schedule the other process was told it stored.
//
// The other process changes the record in the ways a maintenance program would: a plain
// change, a read (which locks the record) followed by a change, and a delete followed by an
// add. So a run may find either schedule, no schedule record, or the record locked. Each of
// those has exactly one right output, worked out here with the reminder's own evaluation and
// screens as a single run would print it; anything else (a screen cut short, two screens, the
// database-missing screen while the file is there) fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "tests/database_content.h"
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

const std::string OTHER_KEY = std::string(16, ' ') + "OTHER" + std::string(29, ' ');
const std::string TODAY = "2026-03-01";
const platform::CalendarDate TODAY_DATE{2026, 3, 1};

// The two schedules the writer alternates between, by name.
const std::map<char, std::string>& schedules() {
    static const std::map<char, std::string> all = {
        {'A', schedule_record({{"Clean gutters", "007", "030326"}})},
        {'B',
         schedule_record({{"Service boiler", "030", "022526"}, {"Oil hinges", "000", "030126"}})},
    };
    return all;
}

// Every output a run may rightly print, with a name for the tally.
std::map<std::string, std::string> right_outputs() {
    return {{reminder_output(schedules().at('A'), TODAY_DATE), "schedule A"},
            {reminder_output(schedules().at('B'), TODAY_DATE), "schedule B"},
            {no_schedule_output(), "no schedule record"},
            {schedule_read_failed_output(), "record locked"}};
}

// What the writer reports when it stops.
struct WriterSummary {
    char last_stored = '?';  // 'A', 'B', or 'D' when its last acknowledged change was a delete
    long acknowledged = 0;   // changes that reported four spaces
    long refused = 0;        // changes that reported "CRER" (the record was locked)
    long wrong = 0;          // any other status: never right
};

bool stop_requested(int stop_signal) {
    pollfd ready{stop_signal, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

// The writer process: changes the schedule record until the test closes its end of stop.
class ScheduleWriter {
  public:
    explicit ScheduleWriter(std::uint64_t seed) : random_(seed) {}

    WriterSummary run(Pipe& ready, int stop_signal) {
        dbio::reset_kviortn();
        if (caller_.write("IOAR", OTHER_KEY, 0, "another record") != "    ") return summary_;
        if (!change("IOAR", 'A')) return summary_;
        const char started = 's';
        ready.send(&started, 1);
        while (!stop_requested(stop_signal)) {
            switch (random_() % 3) {
                case 0:
                    change("IOCR", pick());
                    break;
                case 1:
                    change_while_holding_the_lock();
                    break;
                default:
                    delete_then_add();
                    break;
            }
        }
        return summary_;
    }

  private:
    char pick() { return random_() % 2 == 0 ? 'A' : 'B'; }

    // Sends IOAR or IOCR of schedule which; true when it was acknowledged.
    bool change(std::string_view operation, char which) {
        return tally(caller_.write(operation, SETUP_KEY, 0, schedules().at(which)), which);
    }

    bool tally(const std::string& status, char stored) {
        if (status == "    ") {
            summary_.last_stored = stored;
            ++summary_.acknowledged;
            return true;
        }
        ++(status == "CRER" ? summary_.refused : summary_.wrong);
        return false;
    }

    // With the file open, read the record (locking it), change it, then read another record
    // (which releases the lock) and close.
    void change_while_holding_the_lock() {
        caller_.call("IOOF");
        caller_.call("IOGR", SETUP_KEY);
        change("IOCR", pick());
        caller_.call("IOGR", OTHER_KEY);
        caller_.call("IOCF");
    }

    void delete_then_add() {
        const std::string status = caller_.call("IODR", SETUP_KEY);
        if (status == "NF  ") {
            summary_.last_stored = 'D';
        } else if (!tally(status, 'D')) {
            return;
        }
        change("IOAR", pick());
    }

    std::mt19937_64 random_;
    RoutineCaller caller_;
    WriterSummary summary_;
};

class ReminderUnderLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto created =
            run_program({project_program("kvdb"), "create", "KV.DAT"}, directory_.path());
        ASSERT_EQ(created.exit_status, 0) << created.errors;
    }

    ScratchDirectory directory_{ScratchPlace::PREFER_MEMORY};
};

TEST_F(ReminderUnderLoadTest, EveryRunPrintsOneCompleteScreenWhileTheScheduleIsRewritten) {
    const long runs = stress_count("KV_STRESS_REMINDER_RUNS", 60);
    const std::uint64_t seed = stress_seed();
    SCOPED_TRACE("KV_STRESS_SEED=" + std::to_string(seed));
    const auto outputs = right_outputs();
    ASSERT_EQ(outputs.size(), 4u) << "the four outcomes must look different";

    Pipe ready, report;
    int stop[2];  // the writer stops when the test closes stop[1]
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    const std::filesystem::path directory = directory_.path();
    ChildProcess writer([&] {
        if (chdir(directory.c_str()) != 0) return 1;
        ready.close_read();
        report.close_read();
        close(stop[1]);
        ScheduleWriter schedule_writer(seed);
        const WriterSummary summary = schedule_writer.run(ready, stop[0]);
        return report.send(&summary, sizeof summary) ? 0 : 1;
    });
    close(stop[0]);
    ASSERT_TRUE(writer.started());
    ready.close_write();
    report.close_write();
    char started = 0;
    ASSERT_TRUE(ready.receive(&started, 1)) << "the writer did not start";

    std::map<std::string, long> tally;
    for (long run = 1; run <= runs; ++run) {
        const ProgramResult result =
            run_program(with_clock_at(TODAY, project_program("kvautorm")), directory_.path());
        ASSERT_EQ(result.exit_status, 0) << "run " << run;
        const auto known = outputs.find(result.output);
        ASSERT_NE(known, outputs.end()) << "run " << run << " printed:\n" << result.output;
        ++tally[known->second];
    }

    close(stop[1]);
    WriterSummary summary;
    ASSERT_TRUE(report.receive(&summary, sizeof summary)) << "the writer did not report";
    ASSERT_EQ(writer.wait(), 0);
    EXPECT_EQ(summary.wrong, 0) << "a change reported neither success nor CRER";
    EXPECT_GT(summary.acknowledged, 0);

    const std::string database = (directory_.path() / "KV.DAT").string();
    EXPECT_EQ(integrity_check(database), "ok");
    const DatabaseReading reading = read_database(database);
    ASSERT_TRUE(reading.complete()) << reading.status.to_string();
    const auto setup = reading.content.find(SETUP_KEY);
    if (summary.last_stored == 'D') {
        EXPECT_EQ(setup, reading.content.end()) << "the last acknowledged change was a delete";
    } else {
        ASSERT_NE(setup, reading.content.end()) << "the last acknowledged change was lost";
        EXPECT_EQ(setup->second.data, schedules().at(summary.last_stored));
    }

    report_figure("reminder_runs_under_load", runs);
    for (const auto& [outcome, count] : tally) {
        std::string name = outcome;
        std::replace(name.begin(), name.end(), ' ', '_');
        report_figure("reminder_runs_" + name, count);
    }
    report_figure("schedule_changes_acknowledged", summary.acknowledged);
    report_figure("schedule_changes_refused_by_lock", summary.refused);
}

}  // namespace
}  // namespace kv::tests
