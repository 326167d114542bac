// The NAME=VALUE lists that make up the lines of request scripts and dumps:
//     NAME=VALUE NAME=VALUE ...
// Assignments are separated by single spaces; nothing comes before the first or after the last.
// A NAME is one or more characters other than space, '=' and '"'. A VALUE is either a
// double-quoted string (byte_escape.h, BYTES form), followed by a space or the end of the text,
// or a bare word: one or more characters up to the next space. Which names exist and what their
// values must look like is up to each format; this module only cuts the list apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/parse_result.h"

namespace kv::formats {

struct Assignment {
    std::string name;
    bool quoted = false;  // true: a quoted string
    std::string value;    // the string's bytes, or the bare word as written
};

// The assignments of a text, in order; an empty text has none.
// Fails on an extra space (two in a row, one at the start or at the end), a piece without '=' or
// without a name, an empty bare value, a quoted string refused by read_quoted_string (the
// message starts with "NAME=: "), and text straight after a closing quote.
Parsed<std::vector<Assignment>> parse_assignments(std::string_view text);

}  // namespace kv::formats
