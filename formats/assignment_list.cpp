/*
 * Cuts a line into NAME=VALUE assignments in a single left-to-right walk with one position. Each
 * pass reads a name up to '=', then reads either a quoted value through read_quoted_string or a
 * bare word up to the next space, and then steps over exactly one separating space. The first
 * malformed piece ends the walk with a failure. shown and escape_for_message keep the quoted input
 * in those messages readable and bounded.
 */
#include "formats/assignment_list.h"

#include "formats/byte_escape.h"

namespace kv::formats {
namespace {

using AssignmentList = Parsed<std::vector<Assignment>>;

constexpr std::size_t SHOWN_WORD_LIMIT = 40;

// A piece of the line as the message quotes it: escaped, cut when long.
std::string shown(std::string_view text) {
    // Only the first 40 bytes are quoted, and "..." after the closing quote marks that the rest
    // was dropped; a 50-byte word shows its first 40.
    const bool cut = text.size() > SHOWN_WORD_LIMIT;
    return quote_bytes(text.substr(0, SHOWN_WORD_LIMIT)) + (cut ? "..." : "");
}

std::string_view word_at(std::string_view text, std::size_t at) {
    const auto end = text.find(' ', at);
    // With no later space the word runs to the end of text, because npos as the length takes the
    // whole rest: word_at("a=1 b", 4) gives "b".
    return text.substr(at, end == std::string_view::npos ? end : end - at);
}

bool is_name_character(char c) { return c != ' ' && c != '=' && c != '"'; }

}  // namespace

Parsed<std::vector<Assignment>> parse_assignments(std::string_view text) {
    std::vector<Assignment> list;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            return AssignmentList::failure(
                "an extra space; separate NAME=VALUE assignments by single spaces");
        }
        std::size_t name_end = at;
        while (name_end < text.size() && is_name_character(text[name_end])) ++name_end;
        // Fails on an empty name (the piece starts with '=' or '"'), on text that ends inside the
        // name, and on a name that stops at a space or '"' rather than at '='.
        if (name_end == at || name_end == text.size() || text[name_end] != '=') {
            return AssignmentList::failure("expected NAME=VALUE, found " +
                                           shown(word_at(text, at)));
        }
        Assignment assignment;
        assignment.name = std::string(text.substr(at, name_end - at));
        at = name_end + 1;
        if (at < text.size() && text[at] == '"') {
            auto quoted = read_quoted_string(text.substr(at));
            if (!quoted) {
                return AssignmentList::failure(escape_for_message(assignment.name) +
                                               "=: " + quoted.error());
            }
            assignment.quoted = true;
            assignment.value = std::move(quoted.value().bytes);
            // length counts both quotes, so at lands on the byte after the closing quote, which
            // must be a space or the end of the text.
            at += quoted.value().length;
            if (at < text.size() && text[at] != ' ') {
                return AssignmentList::failure(escape_for_message(assignment.name) +
                                               "=: unexpected " + shown(word_at(text, at)) +
                                               " after the closing quote");
            }
        } else {
            const std::string_view word = word_at(text, at);
            // Empty when '=' is followed by a space or ends the text, as in "len= tag=1" or
            // "len=".
            if (word.empty()) {
                return AssignmentList::failure(escape_for_message(assignment.name) +
                                               "= has no value");
            }
            assignment.value = std::string(word);
            at += word.size();
        }
        list.push_back(std::move(assignment));
        // After one space, at rests on the next name. A space with nothing after it would
        // otherwise end the loop with success, so it is refused here. Two spaces in a row are
        // caught at the top of the next pass.
        if (at < text.size()) {
            ++at;  // the separating space
            if (at == text.size()) {
                return AssignmentList::failure("a space ends the line; remove it");
            }
        }
    }
    return AssignmentList::success(std::move(list));
}

}  // namespace kv::formats
