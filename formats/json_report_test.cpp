/*
 * Checks each JSON report by parsing the emitted text back and comparing fields. Parsing into
 * plain nlohmann::json sorts object keys, so whole-object comparisons ignore key order and test
 * only names and values. The reports are built from small literal structs around a fixed day.
 */
#include "formats/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kv::formats {
namespace {

using nlohmann::json;

// The report day, echoed as "date" or "from" and expected as "2026-03-01".
constexpr platform::CalendarDate DAY{2026, 3, 1};

TEST(ScheduleJson, EverySlotWithDatesOrNull) {
    // The braces follow SlotReport's field order: slot, text, every, due, next, days, reminder,
    // tracking. Slot 1's text includes a double quote and non-ASCII bytes to exercise escaping.
    // Slot 2 has no next occurrence, and slot 3 has no due date at all.
    const std::vector<SlotReport> slots = {
        {1,
         "Caf\xC3\xA9 \"filter\"",
         90,
         platform::CalendarDate{2026, 1, 5},
         platform::CalendarDate{2026, 4, 5},
         35,
         true,
         {}},
        {2,
         "Old task",
         0,
         platform::CalendarDate{2020, 1, 1},
         std::nullopt,
         std::nullopt,
         false,
         {}},
        {3, "", 0, std::nullopt, std::nullopt, std::nullopt, false, {}},
    };
    const std::string text = schedule_json("KV.DAT", DAY, slots);
    // written always appends a final line end.
    ASSERT_EQ(text.back(), '\n');
    // parse throws if the quoting or escaping produced invalid JSON.
    const json report = json::parse(text);
    EXPECT_EQ(report["file"], "KV.DAT");
    EXPECT_EQ(report["date"], "2026-03-01");
    ASSERT_EQ(report["slots"].size(), 3u);
    const json& first = report["slots"][0];
    EXPECT_EQ(first["slot"], 1);
    // The parsed text must equal the original bytes, so escaping round-trips.
    EXPECT_EQ(first["text"], "Caf\xC3\xA9 \"filter\"");
    EXPECT_EQ(first["every"], 90);
    EXPECT_EQ(first["due"], "2026-01-05");
    EXPECT_EQ(first["next"], "2026-04-05");
    EXPECT_EQ(first["days"], 35);
    EXPECT_EQ(first["shown"], true);
    EXPECT_EQ(first["reminder"], true);
    const json& second = report["slots"][1];
    EXPECT_TRUE(second["next"].is_null());
    EXPECT_TRUE(second["days"].is_null());
    // With next empty, "shown" is false even though a due date exists.
    EXPECT_EQ(second["shown"], false);
    EXPECT_TRUE(report["slots"][2]["due"].is_null());
}

TEST(ScheduleJson, TrackingFieldsAreDatesOrNull) {
    SlotReport overdue;
    // Braced in TrackingReport order: overdue_days, overdue_since, then last_done.
    overdue.tracking = {27, platform::CalendarDate{2026, 2, 1}, platform::CalendarDate{2026, 1, 2}};
    SlotReport tracked;
    tracked.tracking.last_done = platform::CalendarDate{2026, 2, 25};
    // SlotReport{} leaves all tracking fields empty and serves as the untracked case.
    const json slots =
        json::parse(schedule_json("KV.DAT", DAY, {overdue, tracked, SlotReport{}}))["slots"];
    EXPECT_EQ(slots[0]["overdue_days"], 27);
    EXPECT_EQ(slots[0]["overdue_since"], "2026-02-01");
    EXPECT_EQ(slots[0]["last_done"], "2026-01-02");
    EXPECT_TRUE(slots[1]["overdue_days"].is_null());
    EXPECT_TRUE(slots[1]["overdue_since"].is_null());
    EXPECT_EQ(slots[1]["last_done"], "2026-02-25");
    // The keys must be present with null values, not left out.
    for (const char* field : {"overdue_days", "overdue_since", "last_done"}) {
        EXPECT_TRUE(slots[2].contains(field)) << field;
        EXPECT_TRUE(slots[2][field].is_null()) << field;
    }
}

TEST(UpcomingJson, OverdueTasksFirstThenOccurrencesInTheGivenOrder) {
    // The same tracking is used for the overdue entry and for the third occurrence of its slot.
    const TrackingReport late{3, platform::CalendarDate{2026, 2, 26},
                              platform::CalendarDate{2026, 1, 27}};
    std::vector<OccurrenceReport> occurrences = {
        {{2026, 3, 2}, 7, "Descale", 1, true, {}},
        {{2026, 3, 9}, 7, "Descale", 8, false, {}},
        {{2026, 3, 28}, 2, "Filter", 27, false, late},
    };
    // The 30 passed as days is echoed unchanged as "days".
    const json report =
        json::parse(upcoming_json("KV.DAT", DAY, 30, {{2, "Filter", late}}, occurrences));
    EXPECT_EQ(report["from"], "2026-03-01");
    EXPECT_EQ(report["days"], 30);
    EXPECT_EQ(report["overdue"], json::parse(R"([{"slot": 2, "text": "Filter", "overdue_days": 3,
        "overdue_since": "2026-02-26", "last_done": "2026-01-27"}])"));
    ASSERT_EQ(report["occurrences"].size(), 3u);
    // Even an untracked occurrence carries the three tracking keys as nulls.
    EXPECT_EQ(report["occurrences"][0], json({{"date", "2026-03-02"},
                                              {"slot", 7},
                                              {"text", "Descale"},
                                              {"days", 1},
                                              {"reminder", true},
                                              {"overdue_days", nullptr},
                                              {"overdue_since", nullptr},
                                              {"last_done", nullptr}}));
    EXPECT_EQ(report["occurrences"][1]["reminder"], false);
    EXPECT_EQ(report["occurrences"][2]["overdue_days"], 3);
    // Empty inputs must give empty arrays, not nulls or missing keys.
    const json empty = json::parse(upcoming_json("KV.DAT", DAY, 30, {}, {}));
    EXPECT_TRUE(empty["occurrences"].empty());
    EXPECT_TRUE(empty["overdue"].empty());
}

TEST(HistoryJson, OnlyTheHistoryWithIsoDates) {
    // The second entry was done before its due date, and the entries are not sorted. The output
    // must keep slot 7 first, as given.
    const std::string text = history_json({{7, "D\xC3\xA9tartrer", {2026, 3, 3}, {2026, 3, 2}},
                                           {1, "Filter", {2025, 12, 31}, {2026, 1, 5}}});
    ASSERT_EQ(text.back(), '\n');
    // The expected text writes the non-ASCII letter as a JSON escape. Parsing both sides compares
    // decoded strings, not spellings.
    EXPECT_EQ(json::parse(text), json::parse(R"({"history": [
        {"slot": 7, "text": "D\u00e9tartrer", "done": "2026-03-03", "due": "2026-03-02"},
        {"slot": 1, "text": "Filter", "done": "2025-12-31", "due": "2026-01-05"}]})"));
    EXPECT_EQ(json::parse(history_json({})), json::parse(R"({"history": []})"));
}

TEST(RemindJson, TheScreenItsLinesAndTheTask) {
    ScreenReport screen;
    screen.screen = "reminder";
    screen.message = {"Next scheduled maintenance:", "Descale", "is due Tomorrow-03/02/26"};
    // The task's reminder flag and tracking must not appear; the equality below allows only four
    // keys.
    screen.task = OccurrenceReport{{2026, 3, 2}, 7, "Descale", 1, true, {}};
    json report = json::parse(remind_json("KV.DAT", DAY, screen));
    EXPECT_EQ(report["screen"], "reminder");
    EXPECT_TRUE(report["read_error"].is_null());
    EXPECT_EQ(report["message"][2], "is due Tomorrow-03/02/26");
    EXPECT_EQ(report["task"],
              json({{"slot", 7}, {"text", "Descale"}, {"due", "2026-03-02"}, {"days", 1}}));

    // A default ScreenReport has no task, no read error and no message lines.
    ScreenReport missing;
    missing.screen = "database missing";
    report = json::parse(remind_json("KV.DAT", DAY, missing));
    EXPECT_TRUE(report["task"].is_null());
    EXPECT_TRUE(report["message"].empty());
}

TEST(CheckJson, OkOnlyWithoutProblems) {
    // No problems means ok, whatever was checked.
    EXPECT_EQ(json::parse(check_json("KV.DAT", {"a"}, {}))["ok"], true);
    const json bad = json::parse(check_json("KV.DAT", {"a"}, {"the record key=\"x\": short"}));
    EXPECT_EQ(bad["ok"], false);
    // Quotes inside a problem message survive the round trip.
    EXPECT_EQ(bad["problems"][0], "the record key=\"x\": short");
    EXPECT_EQ(bad["checked"][0], "a");
}

}  // namespace
}  // namespace kv::formats
