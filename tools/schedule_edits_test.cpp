// The edits of the schedule run in-process: `add` takes the lowest free slot, `edit` changes only
// the fields given, `set` never replaces a task unless told to, and `import` counts the slots it
// filled and emptied. Whatever is refused leaves the file as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/indexed_file_test_support.h"
#include "tools/schedule_test_fixture.h"

namespace kv::tools {
namespace {

using testing::CommandRun;

// Runs the schedule commands through the fixture's helpers. The clock's day is 03/01/2026, and the
// expected dates follow from it: "+7" gives 03/08/2026.
class ScheduleEditsTest : public testing::ScheduleFixture {
  protected:
    // A missing file reads as empty, so the before-and-after comparison still holds when no file
    // was written.
    std::string database_bytes() const {
        return storage::testing::file_bytes(path("KV.DAT")).value_or("");
    }

    // A failed export is reported but does not stop the test; the text is returned either way so
    // it can be searched.
    std::string exported() {
        const CommandRun result = run(run_schedule_export, ScheduleExportOptions{});
        EXPECT_EQ(result.exit_status, EXIT_OK) << result.errors;
        return result.output;
    }

    // A schedule text of the slots first to last, each "Task N" every 7 days.
    static std::string tasks_in_slots(int first, int last) {
        std::string text;
        for (int n = first; n <= last; ++n) {
            // Each line gives the slot, the quoted text, the interval and the due date, in the
            // form import reads.
            text += std::to_string(n) + " \"Task " + std::to_string(n) + "\" 7 03/05/26\n";
        }
        return text;
    }
};

TEST_F(ScheduleEditsTest, AddTakesTheLowestSlotWhoseTextIsBlank) {
    // The first add creates the schedule record and its confirmation says so; the later adds do
    // not.
    const CommandRun first = add("Oil the hinges", "7", "+7");
    EXPECT_EQ(first.exit_status, EXIT_OK) << first.errors;
    EXPECT_EQ(first.output,
              "Slot 1 of KV.DAT: \"Oil the hinges\", every 7 days from 03/08/2026 (the schedule "
              "record was created)\n");
    // Slot 3 is filled between the adds, so the two Descale adds land in slot 2 and then slot 4,
    // skipping it.
    ASSERT_EQ(set("3", "Clean gutters", "365", "10/10/26").exit_status, EXIT_OK);
    const std::string expected[] = {
        "Slot 2 of KV.DAT: \"Descale\", every 30 days from 03/02/2026\n",
        "Slot 4 of KV.DAT: \"Descale\", every 30 days from 03/02/2026\n",
    };
    for (const std::string& said : expected) {
        const CommandRun added = add("Descale", "30", "tomorrow");
        EXPECT_EQ(added.exit_status, EXIT_OK) << added.errors;
        EXPECT_EQ(added.output, said);
        EXPECT_EQ(added.errors, "");
    }
}

TEST_F(ScheduleEditsTest, AddRefusesWhenEverySlotHoldsATask) {
    // Importing slots 1 to 25 fills every slot, leaving none free for add.
    ASSERT_EQ(import_text(tasks_in_slots(1, 25)).exit_status, EXIT_OK);
    const std::string before = database_bytes();
    const CommandRun refused = add("One more", "7", "+1");
    EXPECT_EQ(refused.exit_status, EXIT_FAILED);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors,
              "kvdb schedule add: every slot of KV.DAT holds a task (slots 1 to 25); nothing was "
              "changed. Free one with: kvdb schedule clear SLOT, or put the task in place of "
              "another with: kvdb schedule set SLOT --replace ...\n");
    // The refused add leaves the file byte for byte as it was.
    EXPECT_EQ(database_bytes(), before);
}

// Slot 4 holds a task whose next-due field is set; each edit starts from it.
TEST_F(ScheduleEditsTest, EditChangesOnlyTheFieldsGiven) {
    // A field left empty is not passed, so the edit keeps what slot 4 holds. In every case the
    // last column, the next-due field 07/04/26, stays the same.
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> every;
        std::optional<std::string> due;
        std::string stored;
    } cases[] = {
        {"Drain water heater", {}, {}, "\"Drain water heater       \"    365  06/01/26  07/04/26"},
        {{}, "180", {}, "\"Flush water heater       \"    180  06/01/26  07/04/26"},
        {{}, {}, "2026-09-01", "\"Flush water heater       \"    365  09/01/26  07/04/26"},
        {"Drain", {}, "+1", "\"Drain                    \"    365  03/02/26  07/04/26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case re-imports slot 4, so the edits do not build on one another.
        ASSERT_EQ(import_text("4 \"Flush water heater\" 365 06/01/26 07/04/26\n").exit_status,
                  EXIT_OK);
        ScheduleEditOptions options;
        options.slot = "4";
        options.text = c.text;
        options.every = c.every;
        options.due = c.due;
        const CommandRun edited = edit(options);
        EXPECT_EQ(edited.exit_status, EXIT_OK) << edited.errors;
        EXPECT_TRUE(edited.output.starts_with("Slot 4 of KV.DAT: \"")) << edited.output;
        // The export pads the text to its field width. "+1" counts from the clock's day, giving
        // 03/02/26.
        EXPECT_NE(exported().find("    4  " + c.stored + "\n"), std::string::npos) << exported();
    }
}

TEST_F(ScheduleEditsTest, EditRefusesWhatItCannotDoAndChangesNothing) {
    ASSERT_EQ(set("4", "Flush water heater", "365", "06/01/26").exit_status, EXIT_OK);
    const std::string before = database_bytes();
    // Usage errors, such as no field given or an interval over 999, exit with EXIT_USAGE. An empty
    // slot 5 is a state of the file and exits with EXIT_FAILED.
    const struct {
        std::string slot;
        std::optional<std::string> every;
        int exit_status;
        std::string errors;
    } cases[] = {
        {"4",
         {},
         EXIT_USAGE,
         "kvdb schedule edit: give what to change: --text, --every or --due (any of them); see "
         "kvdb schedule edit --help\n"},
        {"4", "1000", EXIT_USAGE,
         "kvdb schedule edit: --every \"1000\": \"1000\" is more than 999; the interval is 0 to "
         "999 days; see kvdb schedule edit --help\n"},
        {"5", "7", EXIT_FAILED,
         "kvdb schedule edit: slot 5 of KV.DAT is empty; there is nothing to edit. Put a task "
         "into it with: kvdb schedule set 5 --text TEXT --every DAYS --due DAY\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        ScheduleEditOptions options;
        options.slot = c.slot;
        options.every = c.every;
        const CommandRun refused = edit(options);
        EXPECT_EQ(refused.exit_status, c.exit_status);
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(refused.errors, c.errors);
        // The same before bytes are checked after every case, so any refused edit that wrote to
        // the file would show.
        EXPECT_EQ(database_bytes(), before);
    }
}

TEST_F(ScheduleEditsTest, SetReplacesATaskOnlyWhenToldTo) {
    ASSERT_EQ(set("4", "Flush water heater", "365", "06/01/26").exit_status, EXIT_OK);
    const std::string before = database_bytes();
    // Without the fifth argument, set does not ask for replacement, so a slot that holds a task
    // refuses the new one.
    const CommandRun refused = set("4", "Paint the fence", "0", "05/01/26");
    EXPECT_EQ(refused.exit_status, EXIT_FAILED);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors,
              "kvdb schedule set: slot 4 of KV.DAT holds \"Flush water heater\"; nothing was "
              "changed. To put the new task in its place, add --replace; to change one field of "
              "it, use: kvdb schedule edit 4\n");
    EXPECT_EQ(database_bytes(), before);

    // The true argument asks for --replace, and the task is stored with its interval of 0.
    const CommandRun replaced = set("4", "Paint the fence", "0", "05/01/26", true);
    EXPECT_EQ(replaced.exit_status, EXIT_OK) << replaced.errors;
    EXPECT_EQ(replaced.output,
              "Slot 4 of KV.DAT: \"Paint the fence\", every 0 days from 05/01/2026\n");
    // A slot whose text is blank takes a task without --replace, whatever else it holds.
    ASSERT_EQ(import_text("5 \"\" 30 03/05/26\n").exit_status, EXIT_OK);
    // Slot 5's text is blank, so set needs no --replace even though the slot's interval and due
    // date are filled.
    EXPECT_EQ(set("5", "Oil the hinges", "30", "03/05/26").exit_status, EXIT_OK);
}

TEST_F(ScheduleEditsTest, ImportSaysHowManySlotsItFilledAndEmptied) {
    // Each import replaces the whole schedule, and the cases run in order on one file. The first
    // fills slots 1 to 12. The second keeps 3 and 4, emptying 1, 2 and 5 to 12, which is 10 slots.
    // The third fills 4 to 6 and empties only 3. The last, a text with only a comment line,
    // empties 4, 5 and 6.
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {tasks_in_slots(1, 12), "12 of 25 slots filled, 0 emptied"},
        {tasks_in_slots(3, 4), "2 of 25 slots filled, 10 emptied"},
        {tasks_in_slots(4, 6), "3 of 25 slots filled, 1 emptied"},
        {"# nothing\n", "0 of 25 slots filled, 3 emptied"},
    };
    for (const auto& c : cases) {
        const CommandRun imported = import_text(c.text);
        EXPECT_EQ(imported.exit_status, EXIT_OK) << imported.errors;
        EXPECT_EQ(imported.output,
                  "Stored the schedule of schedule.txt in KV.DAT: " + c.said + "\n");
    }
}

}  // namespace
}  // namespace kv::tools
