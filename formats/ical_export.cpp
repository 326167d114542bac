#include "formats/ical_export.h"

#include <libical/ical.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace kv::formats {
namespace {

constexpr const char* PRODUCT_ID = "-//kvdb//maintenance schedule//EN";

icaltimetype ical_date(const platform::CalendarDate& date) {
    icaltimetype day = icaltime_null_date();
    day.year = date.year;
    day.month = static_cast<int>(date.month);
    day.day = static_cast<int>(date.day);
    day.is_date = 1;
    return day;
}

icalcomponent* task_event(const CalendarTask& task, std::string_view uid_domain,
                          const icaltimetype& stamp) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    const std::string uid = "slot-" + std::to_string(task.slot) + "." + std::string(uid_domain);
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, icalproperty_new_summary(task.text.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstart(ical_date(task.due)));
    if (task.every > 0) {
        icalrecurrencetype rule;
        icalrecurrencetype_clear(&rule);
        rule.freq = ICAL_DAILY_RECURRENCE;
        rule.interval = static_cast<short>(task.every);
        rule.until = ical_date(task.until);
        icalcomponent_add_property(event, icalproperty_new_rrule(rule));
    }
    return event;
}

}  // namespace

std::string ical_calendar(const std::vector<CalendarTask>& tasks, std::string_view uid_domain,
                          long long stamp_utc) {
    const std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> calendar(
        icalcomponent_new(ICAL_VCALENDAR_COMPONENT), &icalcomponent_free);
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(PRODUCT_ID));
    const icaltimetype stamp = icaltime_from_timet_with_zone(static_cast<time_t>(stamp_utc), 0,
                                                             icaltimezone_get_utc_timezone());
    for (const CalendarTask& task : tasks) {
        icalcomponent_add_component(calendar.get(), task_event(task, uid_domain, stamp));
    }
    const std::unique_ptr<char, decltype(&std::free)> text(
        icalcomponent_as_ical_string_r(calendar.get()), &std::free);
    return text ? std::string(text.get()) : std::string();
}

}  // namespace kv::formats
