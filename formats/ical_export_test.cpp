/*
 * Checks ical_calendar by reading its output back with libical's own parser. It checks events by
 * UID with their summary, all-day start and rule. It also checks that UIDs stay the same across
 * stamps and differ across domains, and that CR LF ends every line, folded ones included. Finally
 * it checks the calendar's name and each event's single DISPLAY alarm with its trigger offset.
 */
#include "formats/ical_export.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <map>
#include <memory>
#include <string>

namespace kv::formats {
namespace {

using Calendar = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

// A VCALENDAR text read by libical's own parser; null when it is none.
Calendar parse_calendar(const std::string& text) {
    // The caller owns the parsed component, which is freed with icalcomponent_free.
    return Calendar(icalparser_parse_string(text.c_str()), &icalcomponent_free);
}

CalendarSettings settings(const std::string& uid_domain) {
    CalendarSettings settings;
    settings.name = "house/KV.DAT";
    settings.uid_domain = uid_domain;
    // A fixed stamp, so that only the arguments under test differ between exports.
    settings.stamp_utc = 1772323200;
    return settings;
}

struct ParsedEvent {
    std::string summary;
    std::string uid;
    icaltimetype start{};
    std::optional<icalrecurrencetype> rule;
};

// The VEVENTs of an iCalendar text, read back by libical's own parser, by UID.
std::map<std::string, ParsedEvent> events_of(const std::string& text) {
    std::map<std::string, ParsedEvent> events;
    const Calendar calendar = parse_calendar(text);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions returning
    // void. A failed parse gives an empty map instead.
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
        // libical's parser records the problems it meets inside a component, and none is expected
        // here.
        EXPECT_EQ(icalcomponent_count_errors(event), 0) << icalcomponent_as_ical_string(event);
        // Keyed by UID, so two events with one UID would leave a single entry and fail the size
        // checks.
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
    const std::string text = ical_calendar(tasks, settings("KV.DAT.kvdb"));
    const auto events = events_of(text);
    // Three tasks must give three distinct UIDs.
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

    // The task with every == 0 must come back without any RRULE.
    EXPECT_FALSE(events.at("slot-9.KV.DAT.kvdb").rule.has_value());
}

TEST(IcalCalendar, SameScheduleSameUids) {
    const std::vector<CalendarTask> tasks = {{4, "Flush", 365, {2026, 6, 1}, {2031, 6, 1}}};
    // later differs only in its stamp, so the UIDs must not change.
    CalendarSettings later = settings("a");
    later.stamp_utc += 1000;
    EXPECT_EQ(events_of(ical_calendar(tasks, settings("a"))).begin()->first,
              events_of(ical_calendar(tasks, later)).begin()->first);
    // The same slot under another uid_domain must get another UID.
    EXPECT_NE(events_of(ical_calendar(tasks, settings("a"))).begin()->first,
              events_of(ical_calendar(tasks, settings("b"))).begin()->first);
    // No tasks gives a calendar with no events.
    EXPECT_TRUE(events_of(ical_calendar({}, settings("a"))).empty());
}

// RFC 5545 ends every line, folded ones included, with CR LF.
TEST(IcalCalendar, EveryLineEndsInCarriageReturnLineFeed) {
    const std::vector<CalendarTask> tasks = {
        {1, std::string(25, 'x'), 90, {2026, 1, 5}, {2031, 1, 5}},
    };
    CalendarSettings named = settings("KV.DAT.kvdb");
    // The long name makes libical fold its line, so continuation lines are checked as well.
    named.name = "A calendar name long enough that its line is folded at 75 octets, twice over";
    const std::string text = ical_calendar(tasks, named);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::size_t lines = 0;
    // Each '\n' found must have a '\r' right before it.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ++lines;
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r') << "line " << lines << " of:\n" << text;
    }
    // More than ten line ends shows that the whole calendar was checked, not just a few lines.
    EXPECT_GT(lines, 10u);
    // A folded line continues after CR LF with a space.
    EXPECT_NE(text.find("\r\n "), std::string::npos) << "the long name is folded";
}

// The calendar's name and each event's alarm, read back by libical: DISPLAY with the task's
// text, at 9:00 on the day or the given number of days before.
TEST(IcalCalendar, TheCalendarIsNamedAndEveryEventHasAnAlarm) {
    const std::vector<CalendarTask> tasks = {
        {2, "Test smoke detectors", 180, {2026, 3, 15}, {2031, 3, 15}},
        {9, "Paint fence, once", 0, {2026, 5, 1}, {2031, 5, 1}},
    };
    // Offsets in seconds from the start of the day. 9 * 3600 is 09:00 on the day, -15 * 3600 is
    // 09:00 the day before, and -(6 * 24 + 15) * 3600 is 09:00 seven days before.
    const struct {
        int days_before;
        int trigger_seconds;  // from the start of the event's day
    } cases[] = {
        {0, 9 * 3600},
        {1, -15 * 3600},
        {7, -(6 * 24 + 15) * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days_before);
        CalendarSettings alarmed = settings("KV.DAT.kvdb");
        // A comma and quotes in the name must survive libical's escaping unchanged.
        alarmed.name = "house/KV.DAT, \"the house\"";
        alarmed.alarm_days_before = c.days_before;
        const Calendar calendar = parse_calendar(ical_calendar(tasks, alarmed));
        ASSERT_NE(calendar, nullptr);
        // The name is the only X property that ical_calendar adds, so it is the first one found.
        icalproperty* name = icalcomponent_get_first_property(calendar.get(), ICAL_X_PROPERTY);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(icalproperty_get_x_name(name), "X-WR-CALNAME");
        EXPECT_EQ(std::string(icalproperty_get_x(name)), alarmed.name);
        std::size_t events = 0;
        for (icalcomponent* event =
                 icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
             event != nullptr;
             event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            ++events;
            // Exactly one alarm per event, whatever alarm_days_before is.
            ASSERT_EQ(icalcomponent_count_components(event, ICAL_VALARM_COMPONENT), 1);
            icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
            EXPECT_EQ(icalcomponent_count_errors(alarm), 0) << icalcomponent_as_ical_string(alarm);
            EXPECT_EQ(icalproperty_get_action(
                          icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY)),
                      ICAL_ACTION_DISPLAY);
            // The alarm's description must be the same text as the event's summary.
            EXPECT_STREQ(icalcomponent_get_description(alarm), icalcomponent_get_summary(event));
            const icaltriggertype trigger = icalproperty_get_trigger(
                icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
            // icaldurationtype_as_int gives the duration in seconds, negative when is_neg is set.
            EXPECT_EQ(icaldurationtype_as_int(trigger.duration), c.trigger_seconds);
        }
        EXPECT_EQ(events, tasks.size());
    }
}

}  // namespace
}  // namespace kv::formats
