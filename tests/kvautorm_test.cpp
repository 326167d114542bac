// The reminder program as a whole process, with the date fixed by faketime, in a directory
// holding a database made with kvdb: its whole output compared byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/scratch_directory_test_support.h"
#include "reminder/screens.h"
#include "storage/indexed_file.h"
#include "tests/faked_clock.h"
#include "tests/program_runner.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;

// The key is 50 bytes: 16 spaces, SETUP, then 29 spaces. It is the key under which store_schedule
// writes the schedule and under which the lock holder below reads it.
const std::string SETUP_KEY = std::string(16, ' ') + "SETUP" + std::string(29, ' ');

// One schedule entry as the text fields of the record. interval and due are copied in unchecked,
// so each must already have its stated width.
struct Task {
    std::string text;
    std::string interval;  // three digits
    std::string due;       // MMDDYY
};

// Builds the 1000-byte schedule record from 40-byte entries: 25 bytes of text, a 3-byte interval,
// a 6-byte due date and six zeros. Empty slots are 25 spaces and fifteen zeros, so zero tasks give
// 25 empty slots.
std::string schedule_record(const std::vector<Task>& tasks) {
    std::string record;
    for (const Task& task : tasks) {
        std::string text = task.text;
        // Pads short texts with spaces and cuts longer ones, so every entry stays 40 bytes wide.
        text.resize(25, ' ');
        record += text + task.interval + task.due + "000000";
    }
    while (record.size() < 1000) record += std::string(25, ' ') + "000000000000000";
    return record;
}

// Builds the expected output by running the program's own screen writer into a capturing console,
// so tests compare the whole byte stream rather than pieces of it.
std::string screen_bytes(const reminder::MessageLines& lines) {
    platform::CapturingConsole console;
    reminder::write_reminder_screen(console, lines);
    return console.bytes();
}

reminder::MessageLines lines_of(const std::string& a, const std::string& b, const std::string& c) {
    reminder::MessageLines lines;
    lines.line1 = a;
    lines.line2 = b;
    lines.line3 = c;
    return lines;
}

std::string missing_screen_bytes() {
    platform::CapturingConsole console;
    reminder::write_database_missing_screen(console);
    return console.bytes();
}

class ReminderProgramTest : public ::testing::Test {
  protected:
    // Creates an empty KV.DAT in the scratch directory with the kvdb tool. The ASSERT only ends
    // this helper, not the calling test.
    void make_database() {
        const auto result =
            run_program({project_program("kvdb"), "create", "KV.DAT"}, directory_.path());
        ASSERT_EQ(result.exit_status, 0) << result.errors;
    }

    // Writes the record through kvdb's script mode. A status of four spaces in its output is taken
    // as success.
    void store_schedule(const std::string& record) {
        const std::string script =
            "IOAR key=\"" + SETUP_KEY + "\" len=1000 data=\"" + record + "\"\n";
        const auto result =
            run_program({project_program("kvdb"), "run"}, directory_.path(), script);
        ASSERT_EQ(result.exit_status, 0) << result.errors;
        ASSERT_NE(result.output.find("status=\"    \""), std::string::npos) << result.output;
    }

    // The reminder with its clock set to noon of date.
    ProgramResult remind_on(const std::string& date,
                            StandardOutput standard_output = StandardOutput::CAPTURED) {
        return run_program(with_clock_at(date, project_program("kvautorm")), directory_.path(), "",
                           standard_output);
    }

    ScratchDirectory directory_;
};

// Gutters is due 03/15 with a zero interval, 14 days away. Oil from 01/30 every 7 days falls on
// 02/06, 02/13, 02/20, 02/27 and then 03/06, 5 days after 03/01, so oil is chosen.
TEST_F(ReminderProgramTest, ShowsTheNearestTask) {
    make_database();
    store_schedule(schedule_record(
        {{"Clean gutters", "000", "031526"}, {"Change engine oil", "007", "013026"}}));
    // A byte copy of the database taken before the run, compared afterwards.
    const std::string before = read_file(directory_.path() / "KV.DAT");

    const ProgramResult result = remind_on("2026-03-01");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(
        result.output,
        screen_bytes(lines_of("Next scheduled maintenance:   ", "Change engine oil              ",
                              "is due in   5 days on 03/06/26")));
    EXPECT_EQ(read_file(directory_.path() / "KV.DAT"), before) << "the reminder never writes";
}

TEST_F(ReminderProgramTest, TwoDigitYearsAreReadInTodaysCentury) {
    make_database();
    // 12/15/98 is 1998, long past with its five-year horizon; read against a year of the 1900s
    // it would look 72 years ahead.
    store_schedule(schedule_record({{"Inspect roof", "365", "121598"}}));
    EXPECT_EQ(remind_on("2026-12-12").output, screen_bytes(reminder::no_maintenance_texts()));

    // The boiler, from 11/15/25 every 30 days, reaches 12/10/26, two days before the clock. The
    // next date is 01/09/27, and 19 December days plus 9 give 28.
    store_schedule(
        schedule_record({{"Inspect roof", "365", "121598"}, {"Service boiler", "030", "111525"}}));
    EXPECT_EQ(
        remind_on("2026-12-12").output,
        screen_bytes(lines_of("Next scheduled maintenance:   ", "Service boiler                 ",
                              "is due in  28 days on 01/09/27")));
}

TEST_F(ReminderProgramTest, NoMaintenanceTexts) {
    make_database();
    const std::string no_maintenance = screen_bytes(reminder::no_maintenance_texts());

    // No schedule record has been stored yet, only the created database.
    EXPECT_EQ(remind_on("2026-03-01").output, no_maintenance) << "no schedule record";

    store_schedule(schedule_record({}));
    const ProgramResult result = remind_on("2026-03-01");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, no_maintenance) << "a schedule of empty entries";
}

// No make_database here, so KV.DAT does not exist for the first run.
TEST_F(ReminderProgramTest, DatabaseMissingScreen) {
    const ProgramResult missing = remind_on("2026-03-01");
    EXPECT_EQ(missing.exit_status, 0);
    EXPECT_EQ(missing.output, missing_screen_bytes());
    EXPECT_EQ(missing.output.size(), 793u);

    // A plain text file stands where the database should be. The program must give the same screen
    // and leave the file's bytes as they were.
    run_program({"sh", "-c", "echo 'not a database' > KV.DAT"}, directory_.path());
    const ProgramResult text_file = remind_on("2026-03-01");
    EXPECT_EQ(text_file.exit_status, 0);
    EXPECT_EQ(text_file.output, missing_screen_bytes());
    EXPECT_EQ(read_file(directory_.path() / "KV.DAT"), "not a database\n");
}

TEST_F(ReminderProgramTest, LockedScheduleRecordGivesTheErrorLines) {
    make_database();
    store_schedule(schedule_record({{"Clean gutters", "000", "031526"}}));

    // Another process holds the schedule record locked while the reminder runs.
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto file = storage::make_indexed_file();
        storage::RecordArea area;
        std::copy(SETUP_KEY.begin(), SETUP_KEY.end(), area.bytes.begin());
        // The child opens the file itself and reads the SETUP record. Only a 'y' lets the parent
        // go on, so a failed read fails the test instead of passing unnoticed.
        const bool held = file->open((directory_.path() / "KV.DAT").string()).is_success() &&
                          file->read_by_key(area).is_success();
        const char report = held ? 'y' : 'n';
        (void)!write(locked[1], &report, 1);
        char ignored;
        (void)!read(release[0], &ignored, 1);
        _exit(0);
    }
    char report = 0;
    ASSERT_EQ(read(locked[0], &report, 1), 1);
    ASSERT_EQ(report, 'y');

    // Runs while the child still holds the record.
    const ProgramResult result = remind_on("2026-03-01");

    (void)!write(release[1], "x", 1);
    waitpid(holder, nullptr, 0);
    for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);

    EXPECT_EQ(result.exit_status, 0);
    // The error lines come before the normal no-maintenance screen, and the exit status stays 0.
    EXPECT_EQ(result.output, " BAD RETURN AFTER SETUP GET\r\n STATUS-CD-INFC = CRER\r\n" +
                                 screen_bytes(reminder::no_maintenance_texts()));
}

// Whether the output holds a byte that a terminal acts on other than the "\n" ending a row.
bool holds_control_byte(const std::string& output) {
    // Tab, CR, ESC, BEL and DEL all count. Only the newline is allowed.
    return std::any_of(output.begin(), output.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
}

TEST_F(ReminderProgramTest, OnATerminalTheScreenIsUtf8RowsThatNoStoredByteActsIn) {
    make_database();
    // A task text that would retitle and clear the terminal, and break its line.
    const std::string hostile = "\x1B]0;PWNED\x07\x1B[2J\r\nX";
    const ProgramResult imported =
        run_program({project_program("kvdb"), "schedule", "import", "-"}, directory_.path(),
                    "1 \"\\x1B]0;PWNED\\x07\\x1B[2J\\x0D\\x0AX\" 7 03/02/26\n");
    ASSERT_EQ(imported.exit_status, 0) << imported.errors;

    const ProgramResult terminal = remind_on("2026-03-01", StandardOutput::TERMINAL);
    EXPECT_EQ(terminal.exit_status, 0);
    EXPECT_FALSE(holds_control_byte(terminal.output)) << terminal.output;
    // The newline count holds only if the embedded CR LF is shown as symbols rather than passed
    // through.
    EXPECT_EQ(std::count(terminal.output.begin(), terminal.output.end(), '\n'), 15)
        << "one row per screen row: the CR LF of the text is no line end";
    // Each control byte appears as a printable UTF-8 symbol in place, with the rest of the text
    // kept as is.
    EXPECT_NE(terminal.output.find("\u2190]0;PWNED\u2022\u2190[2J\u266A\u25D9X"), std::string::npos)
        << terminal.output;

    // kvdb's preview gives the same rows, asked for or as its default, on a terminal or not.
    const ProgramResult preview = run_program(
        {project_program("kvdb"), "remind", "--utf8", "--date", "2026-03-01"}, directory_.path());
    EXPECT_EQ(preview.output, terminal.output);
    const ProgramResult preview_on_terminal =
        run_program({"/usr/bin/env", "LC_ALL=C.UTF-8", project_program("kvdb"), "remind", "--date",
                     "2026-03-01"},
                    directory_.path(), "", StandardOutput::TERMINAL);
    EXPECT_EQ(preview_on_terminal.output, terminal.output);
    const ProgramResult preview_piped =
        run_program({project_program("kvdb"), "remind", "--date", "2026-03-01"}, directory_.path());
    EXPECT_EQ(preview_piped.output, terminal.output);

    // Into a pipe the screen is still the exact code page 437 bytes.
    std::string line2 = hostile;
    // On a pipe no translation is done: the raw hostile bytes, padded to the 30-byte line, appear
    // as stored.
    line2.resize(30, ' ');
    EXPECT_EQ(remind_on("2026-03-01").output,
              screen_bytes(lines_of("Next scheduled maintenance:   ", line2,
                                    "is due Tomorrow-03/02/26      ")));
}

// A closed stdout and a reader that has gone away must still leave an exit status of 0.
TEST_F(ReminderProgramTest, ExitStatusIsZeroWhateverHappensToStandardOutput) {
    make_database();
    store_schedule(schedule_record({{"Clean gutters", "000", "031526"}}));
    EXPECT_EQ(remind_on("2026-03-01", StandardOutput::CLOSED).exit_status, 0);
    EXPECT_EQ(remind_on("2026-03-01", StandardOutput::BROKEN_PIPE).exit_status, 0);
}

}  // namespace
}  // namespace kv::tests
