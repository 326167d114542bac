/*
 * Builds an iCalendar text with libical. A VCALENDAR gets a version, a product id and the
 * X-WR-CALNAME name, then one all-day VEVENT per task with an optional daily RRULE and one display
 * VALARM. The calendar is held by a unique_ptr that frees it with icalcomponent_free; the events
 * are added to it and are not freed separately. The serialized text comes back in a buffer that is
 * released with std::free after it has been copied into a std::string.
 */
#include "formats/ical_export.h"

#include <libical/ical.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace kv::formats {
namespace {

constexpr const char* PRODUCT_ID = "-//kvdb//maintenance schedule//EN";
// The calendar's name as calendar applications read it (a property of their own that most
// of them read).
constexpr const char* CALENDAR_NAME_PROPERTY = "X-WR-CALNAME";

icaltimetype ical_date(const platform::CalendarDate& date) {
    // Setting is_date makes this a DATE value with no time of day, which is what makes the events
    // all-day.
    icaltimetype day = icaltime_null_date();
    day.year = date.year;
    day.month = static_cast<int>(date.month);
    day.day = static_cast<int>(date.day);
    day.is_date = 1;
    return day;
}

// When the alarm goes off, from the start of the event's day: ALARM_HOUR on the day, or on the
// day that lies days_before days earlier.
icaldurationtype alarm_offset(int days_before) {
    icaldurationtype offset = icaldurationtype_null_duration();
    // A positive offset is measured from the start of the day. For 0 days it is +9 h, which is
    // 09:00 on the day. For 1 day it is -(0 days, 15 h), 09:00 the day before. For 7 days it is
    // -(6 days, 15 h), 09:00 seven days before.
    if (days_before == 0) {
        offset.hours = ALARM_HOUR;
        return offset;
    }
    offset.is_neg = 1;
    offset.days = static_cast<unsigned>(days_before - 1);
    offset.hours = static_cast<unsigned>(24 - ALARM_HOUR);
    return offset;
}

icalcomponent* task_alarm(const CalendarTask& task, int days_before) {
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger{};
    trigger.time = icaltime_null_time();
    trigger.duration = alarm_offset(days_before);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(task.text.c_str()));
    return alarm;
}

icalcomponent* task_event(const CalendarTask& task, const CalendarSettings& settings,
                          const icaltimetype& stamp) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    // Built only from the slot and uid_domain, so exporting the same slot again gives the same
    // UID, for example "slot-7.KV.DAT.kvdb".
    const std::string uid = "slot-" + std::to_string(task.slot) + "." + settings.uid_domain;
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, icalproperty_new_summary(task.text.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstart(ical_date(task.due)));
    // A task with every == 0 happens once and gets no RRULE.
    if (task.every > 0) {
        icalrecurrencetype rule;
        // Cleared first so that every rule field not set below stays unset.
        icalrecurrencetype_clear(&rule);
        rule.freq = ICAL_DAILY_RECURRENCE;
        rule.interval = static_cast<short>(task.every);
        rule.until = ical_date(task.until);
        icalcomponent_add_property(event, icalproperty_new_rrule(rule));
    }
    icalcomponent_add_component(event, task_alarm(task, settings.alarm_days_before));
    return event;
}

}  // namespace

std::string ical_calendar(const std::vector<CalendarTask>& tasks,
                          const CalendarSettings& settings) {
    const std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> calendar(
        icalcomponent_new(ICAL_VCALENDAR_COMPONENT), &icalcomponent_free);
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(PRODUCT_ID));
    icalproperty* name = icalproperty_new_x(settings.name.c_str());
    // The X property is created with its value first, and then it gets its name.
    icalproperty_set_x_name(name, CALENDAR_NAME_PROPERTY);
    icalcomponent_add_property(calendar.get(), name);
    // DTSTAMP is taken from the UTC seconds in settings, so the output depends only on the
    // arguments.
    const icaltimetype stamp = icaltime_from_timet_with_zone(
        static_cast<time_t>(settings.stamp_utc), 0, icaltimezone_get_utc_timezone());
    for (const CalendarTask& task : tasks) {
        icalcomponent_add_component(calendar.get(), task_event(task, settings, stamp));
    }
    const std::unique_ptr<char, decltype(&std::free)> text(
        icalcomponent_as_ical_string_r(calendar.get()), &std::free);
    // A null result from libical yields an empty string.
    return text ? std::string(text.get()) : std::string();
}

}  // namespace kv::formats
