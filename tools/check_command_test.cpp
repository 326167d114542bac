// kvdb check run in-process on a good file (its schedule and the identity record that create
// made) and on one holding a record that the database routine rejects: the report line by line
// on standard output, every problem on standard error, and the same findings as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "storage/indexed_file_test_support.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using testing::CommandRun;

// Key of the short row; the error message quotes it verbatim, so the expected standard error is
// built from this same string.
const std::string SHORT_KEY = "NOTES           BOILER                            ";

// Each test starts from a file made by create and given one schedule entry, so a good file holds
// two records: the identity and the task.
class CheckCommandTest : public testing::InProcessCommandTest {
  protected:
    void SetUp() override {
        InProcessCommandTest::SetUp();
        ASSERT_EQ(run(run_create, CreateOptions{}).exit_status, EXIT_OK);
        ScheduleSetOptions task;
        task.slot = "1";
        task.text = "Replace furnace filter";
        task.every = "90";
        task.due = "01/05/26";
        ASSERT_EQ(run(run_schedule_set, task).exit_status, EXIT_OK);
    }

    // A row of 51 bytes, one short of key and tag, written past the file's constraints as a
    // program that writes the file directly could.
    void store_short_record() {
        const std::string problem = storage::testing::run_sql(
            path("KV.DAT"),
            "PRAGMA ignore_check_constraints = ON; INSERT INTO kv_record VALUES (CAST('" +
                SHORT_KEY + "' AS BLOB), 51, x'01')");
        ASSERT_EQ(problem, "");
    }

    // Runs kvdb check on the fixture's file with default options except --json.
    CommandRun check(bool json = false) {
        CheckOptions options;
        options.json = json;
        return run(run_check, options);
    }
};

TEST_F(CheckCommandTest, AGoodFileIsReportedLineByLine) {
    const CommandRun checked = check();
    EXPECT_EQ(checked.exit_status, EXIT_OK) << checked.errors;
    EXPECT_EQ(checked.output,
              "Checked KV.DAT:\n"
              "  file definition: ok (a maintenance database)\n"
              "  records read through the database routine: 2\n"
              "  SQLite integrity check: ok\n"
              "  stored records: 2; rejected by the database routine: 0\n"
              "KV.DAT is in good order.\n");
    EXPECT_EQ(checked.errors, "");
}

TEST_F(CheckCommandTest, EveryProblemOfADamagedFileIsNamedWithWhatToDo) {
    store_short_record();
    const CommandRun checked = check();
    // Two good rows plus the short one make 3 stored rows, but the routine hands back only 1
    // before stopping. The stop and the rejected row are each a problem, the summary line counts
    // both, and the good-order line is absent.
    EXPECT_EQ(checked.exit_status, EXIT_FAILED);
    EXPECT_EQ(checked.output,
              "Checked KV.DAT:\n"
              "  file definition: ok (a maintenance database)\n"
              "  records read through the database routine: 1\n"
              "  SQLite integrity check: ok\n"
              "  stored records: 3; rejected by the database routine: 1\n");
    EXPECT_EQ(checked.errors,
              "kvdb check: KV.DAT: the database routine stops reading after 1 record (error code "
              "0052: a stored record is too short or too long for the file definition)\n"
              "kvdb check: KV.DAT: the record key=\"" +
                  SHORT_KEY +
                  "\": it is 51 bytes long, shorter than key and tag (52 bytes); the database "
                  "routine cannot read it (error code 0052)\n"
                  "kvdb check: KV.DAT has 2 problem(s). Remove or mend the records named with "
                  "sqlite3 (the database format is in docs/file-format.md), or restore the file "
                  "from an earlier dump with: kvdb restore DUMP KV.DAT\n");
}

TEST_F(CheckCommandTest, JsonListsTheFindingsOfADamagedFile) {
    store_short_record();
    const CommandRun checked = check(true);
    EXPECT_EQ(checked.exit_status, EXIT_FAILED);
    EXPECT_EQ(checked.errors, "") << "with --json the report says it all";
    // With --json the whole report, problems included, goes to standard output as one JSON
    // document.
    const auto report = nlohmann::json::parse(checked.output);
    EXPECT_EQ(report["file"], "KV.DAT");
    EXPECT_EQ(report["ok"], false);
    // The four checked lines are file definition, records read, integrity check and stored
    // records, so index 3 is the stored-records line.
    EXPECT_EQ(report["checked"].size(), 4u);
    EXPECT_EQ(report["checked"][3], "stored records: 3; rejected by the database routine: 1");
    // ASSERT so that problems[0] below is read only when the list has its two entries; the entry
    // lacks the "kvdb check: KV.DAT: " prefix of the text form.
    ASSERT_EQ(report["problems"].size(), 2u);
    EXPECT_EQ(report["problems"][0],
              "the database routine stops reading after 1 record (error code 0052: a stored "
              "record is too short or too long for the file definition)");
}

}  // namespace
}  // namespace kv::tools
