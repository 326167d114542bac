// The schedule as a text file a person can edit: `kvdb` exports the 1000-byte schedule record
// as UTF-8 text, one line per slot in use, and imports such a text back into the record. Export
// then import gives back the same 1000 bytes for any record whatever its bytes. The format is
// described for users in the README (the schedule file); in short:
//
//     # slot  task text                    every  due       next
//        1  "Replace furnace filter   "     90  01/05/26  00/00/00
//        7  "Change engine oil        "  "  7"  "0315 6"  00/00/00
//
//   SLOT   1..25
//   TASK   double-quoted, at most 25 characters, filled with spaces to 25 on import; characters
//          of code page 437 as themselves, other bytes as \xHH (byte_escape.h, CP437 form)
//   EVERY  the interval in days, 0..999 (stored as three digits), or exactly 3 characters in
//          double quotes, stored as they are
//   DUE    MM/DD/YY (two digits each, any digits), YYYY-MM-DD on import (a real calendar date
//          whose year the two stored digits stand for when the file is imported; a month or
//          day may have one digit; stored as MMDDYY), or exactly 6 characters in double quotes
//   NEXT   like DUE; may be left out on import, meaning 00/00/00
// Fields are separated by spaces or tabs. Blank lines and lines whose first non-blank character
// is '#' are ignored; one '\r' before each '\n' and a UTF-8 byte order mark at the start are
// dropped, and any other '\r' in a slot line (CR CR LF line ends) is refused as such. A slot that
// is not listed is the empty slot (dbio/schedule_record.h: 25 spaces, "000", "000000", "000000");
// export leaves out exactly the slots that hold that, and lists every other one.
#pragma once

#include <string>
#include <string_view>

#include "dbio/schedule_record.h"
#include "formats/parse_result.h"

namespace kv::formats {

// How the file writes a TASK_INTERVAL (3 characters) and a date (6 characters): "90" for the
// digits 090 and "03/15/26" for the digits 031526; anything but digits as its exact characters
// in double quotes, as "  7" or "0315 6" with the quotes. Never fails.
std::string schedule_interval_text(std::string_view interval);
std::string schedule_date_text(std::string_view date);

// The record as schedule text: a few comment lines explaining the format, then one line per slot
// that is not the empty slot, in slot order, each ending in '\n'. Never fails.
std::string export_schedule_text(dbio::ScheduleRecord record);

// The record that a schedule text stands for; slots it does not list are empty. today_year is
// the year in which the two-digit year of a YYYY-MM-DD date is read back (dbio::window_year).
// Fails with "line N: ..." on a malformed line, a slot number that is not a number or not
// 1..25, a slot listed twice (naming the line of the first), a task text longer than 25
// characters, a bad escape, text that is not UTF-8 or a character without a code page 437 byte
// (named in the message), a bad interval or date (a YYYY-MM-DD date that is not a real calendar
// date or whose year two digits cannot keep), a quoted interval or date of the wrong length, or a
// carriage return left in a slot line ("a stray carriage return").
Parsed<dbio::ScheduleBytes> import_schedule_text(std::string_view text, int today_year);

}  // namespace kv::formats
