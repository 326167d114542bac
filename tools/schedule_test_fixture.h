// For in-process tests of the schedule commands: a new database in the scratch directory, and
// each command run as a new kvdb process would run it (command_test_support.h), on the day the
// settings give (TEST_TODAY, 03/01/2026, unless they say otherwise). Test code only.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools::testing {

class ScheduleFixture : public InProcessCommandTest {
  protected:
    void SetUp() override {
        InProcessCommandTest::SetUp();
        make_database();
    }

    // A new, empty KV.DAT in place of the one there.
    void make_database() {
        for (const char* side : {"", "-wal", "-shm", "-lock"}) {
            std::filesystem::remove(path(std::string("KV.DAT") + side));
        }
        const CommandRun created = run(run_create, CreateOptions{});
        ASSERT_EQ(created.exit_status, EXIT_OK) << created.errors;
    }

    CommandRun set(const std::string& slot, const std::string& text, const std::string& every,
                   const std::string& due, bool replace = false, const RunSettings& settings = {}) {
        ScheduleSetOptions options;
        options.slot = slot;
        options.text = text;
        options.every = every;
        options.due = due;
        options.replace = replace;
        return run(run_schedule_set, options, settings);
    }

    CommandRun add(const std::string& text, const std::string& every, const std::string& due) {
        ScheduleAddOptions options;
        options.text = text;
        options.every = every;
        options.due = due;
        return run(run_schedule_add, options);
    }

    CommandRun edit(ScheduleEditOptions options) { return run(run_schedule_edit, options); }

    CommandRun done(const std::string& slot, const std::string& date, bool force = false,
                    const RunSettings& settings = {}) {
        ScheduleDoneOptions options;
        options.slot = slot;
        options.date = date;
        options.force = force;
        return run(run_schedule_done, options, settings);
    }

    CommandRun clear(const std::string& slot) {
        ScheduleClearOptions options;
        options.slot = slot;
        return run(run_schedule_clear, options);
    }

    // Imports the schedule text, written to a file first.
    CommandRun import_text(const std::string& text) {
        std::ofstream(path("schedule.txt"), std::ios::binary) << text;
        ScheduleImportOptions options;
        options.schedule_file = "schedule.txt";
        options.allow_empty = true;
        return run(run_schedule_import, options);
    }

    CommandRun history(const std::string& slot = "", bool json = false) {
        ScheduleHistoryOptions options;
        options.slot = slot;
        options.json = json;
        return run(run_schedule_history, options);
    }

    // The slots of `schedule show --json --all` on the day the settings give.
    nlohmann::json slots(const RunSettings& settings = {}) {
        ScheduleShowOptions options;
        options.json = true;
        options.all = true;
        const CommandRun shown = run(run_schedule_show, options, settings);
        EXPECT_EQ(shown.exit_status, EXIT_OK) << shown.errors;
        return nlohmann::json::parse(shown.output)["slots"];
    }

    // Slot n of `slots`.
    nlohmann::json slot(std::size_t n, const RunSettings& settings = {}) {
        return slots(settings)[n - 1];
    }
};

}  // namespace kv::tools::testing
