#include "formats/ical_export.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <map>
#include <memory>
#include <string>

namespace kv::formats {
namespace {

struct ParsedEvent {
    std::string summary;
    std::string uid;
    icaltimetype start{};
    std::optional<icalrecurrencetype> rule;
};

// The VEVENTs of an iCalendar text, read back by libical's own parser, by UID.
std::map<std::string, ParsedEvent> events_of(const std::string& text) {
    std::map<std::string, ParsedEvent> events;
    const std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> calendar(
        icalparser_parse_string(text.c_str()), &icalcomponent_free);
    EXPECT_NE(calendar, nullptr);
    if (!calendar) return events;
    EXPECT_EQ(icalcomponent_isa(calendar.get()), ICAL_VCALENDAR_COMPONENT);
    for (icalcomponent* event =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         event != nullptr;
         event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        ParsedEvent parsed;
        parsed.summary = icalcomponent_get_summary(event);
        parsed.uid = icalcomponent_get_uid(event);
        parsed.start = icalcomponent_get_dtstart(event);
        if (icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
            parsed.rule = icalproperty_get_rrule(rule);
        }
        EXPECT_EQ(icalcomponent_count_errors(event), 0) << icalcomponent_as_ical_string(event);
        events[parsed.uid] = parsed;
    }
    return events;
}

TEST(IcalCalendar, EachTaskReadsBackWithItsRule) {
    const std::vector<CalendarTask> tasks = {
        {1, "Replace furnace filter", 90, {2026, 1, 5}, {2031, 1, 5}},
        {7,
         "D\xC3\xA9tartrer, la caf\xC3\xA9ti\xC3\xA8re; \"vite\"",
         30,
         {2026, 3, 2},
         {2031, 3, 2}},
        {9, "Paint fence once", 0, {2026, 5, 1}, {2031, 5, 1}},
    };
    const std::string text = ical_calendar(tasks, "KV.DAT.kvdb", 1772323200);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    const auto events = events_of(text);
    ASSERT_EQ(events.size(), 3u);

    const ParsedEvent& filter = events.at("slot-1.KV.DAT.kvdb");
    EXPECT_EQ(filter.summary, "Replace furnace filter");
    EXPECT_TRUE(filter.start.is_date);
    EXPECT_EQ(filter.start.year, 2026);
    EXPECT_EQ(filter.start.month, 1);
    EXPECT_EQ(filter.start.day, 5);
    ASSERT_TRUE(filter.rule.has_value());
    EXPECT_EQ(filter.rule->freq, ICAL_DAILY_RECURRENCE);
    EXPECT_EQ(filter.rule->interval, 90);
    EXPECT_EQ(filter.rule->until.year, 2031);
    EXPECT_EQ(filter.rule->until.month, 1);
    EXPECT_EQ(filter.rule->until.day, 5);

    const ParsedEvent& descale = events.at("slot-7.KV.DAT.kvdb");
    EXPECT_EQ(descale.summary, tasks[1].text);  // commas, semicolons and quotes survive
    ASSERT_TRUE(descale.rule.has_value());
    EXPECT_EQ(descale.rule->interval, 30);

    EXPECT_FALSE(events.at("slot-9.KV.DAT.kvdb").rule.has_value());
}

TEST(IcalCalendar, SameScheduleSameUids) {
    const std::vector<CalendarTask> tasks = {{4, "Flush", 365, {2026, 6, 1}, {2031, 6, 1}}};
    EXPECT_EQ(events_of(ical_calendar(tasks, "a", 0)).begin()->first,
              events_of(ical_calendar(tasks, "a", 1000)).begin()->first);
    EXPECT_TRUE(events_of(ical_calendar({}, "a", 0)).empty());
}

}  // namespace
}  // namespace kv::formats
