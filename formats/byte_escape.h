// Byte escaping: how kvdb writes any run of bytes (keys, data, task texts) as a readable,
// double-quoted string inside a line of text, and how it reads such a string back. Request
// scripts, dumps and schedule files all use these rules, so a value copied from one into another
// means the same bytes.
//
// Inside the quotes:
//   \\      a backslash          \"      a double quote
//   \xHH    the byte HH (two hex digits; written upper-case, read in either case)
//   any other backslash sequence is an error.
// The two forms differ only in how the remaining bytes are written and read:
//   BYTES   writing: 0x20..0x7E stand for themselves, every other byte is \xHH, so the text is
//           plain ASCII. Reading: every byte other than an escape stands for itself.
//   CP437   for texts a person edits. Writing: 0x20..0x7E stand for themselves, 0x80..0xFE are
//           their code page 437 characters in UTF-8 (é, ╔, ▒, ...); the invisible or control
//           bytes 0x00..0x1F, 0x7F and 0xFF (a no-break space) are \xHH. Reading: the text is
//           UTF-8, composed to NFC, holds no control character (write those as \xHH), and
//           every character must have a code page 437 byte (code_page_437.h; the
//           screen graphics ☺ ♪ ⌂ ... and the no-break space are accepted too).
// Writing then reading gives back the same bytes, in either form, for any bytes.
//
// Messages use a third, unquoted form for what came from outside the program (a file name, an
// argument, a symbolic link's target, a word of an input file): escape_for_message.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "formats/parse_result.h"

namespace kv::formats {

enum class EscapeForm { BYTES, CP437 };

// The bytes as the body of a quoted string (without the quotes). Never fails.
std::string escape_bytes(std::string_view bytes, EscapeForm form = EscapeForm::BYTES);
std::string escape_bytes(std::span<const unsigned char> bytes, EscapeForm form = EscapeForm::BYTES);

// The bytes in the BYTES form, quoted, appended to out: what quote_bytes(bytes) gives, without
// building a string of its own for each byte (for dumps of a million records).
void append_quoted_bytes(std::string& out, std::string_view bytes);

// The bytes as a complete quoted string: '"', escape_bytes(bytes, form), '"'.
std::string quote_bytes(std::string_view bytes, EscapeForm form = EscapeForm::BYTES);
std::string quote_bytes(std::span<const unsigned char> bytes, EscapeForm form = EscapeForm::BYTES);

// Text from outside the program as a message shows it on a terminal: valid UTF-8 of printable
// characters stays as it is (an accented file name reads as typed); every byte that a terminal
// could act on is written \xHH: the control bytes 0x00..0x1F and 0x7F, the C1 controls
// U+0080..U+009F (each byte of their UTF-8), and every byte that is not part of valid UTF-8
// (so a lone 0x9B, a C1 control to some terminals, is \x9B). A backslash is written \\ only
// where it could be taken for the start of an escape: before 'x', before a backslash and
// before an escaped byte. Never fails.
std::string escape_for_message(std::string_view text);

// The body of a quoted string as a user typed it (a --text value), for a message: as
// escape_for_message, but every backslash stays as typed, since in that text it already begins
// an escape (and the \xHH written for a byte stands for that byte there too). Never fails.
std::string escape_typed_body_for_message(std::string_view body);

// The bytes that the body of a quoted string (without the quotes) stands for.
// Fails, with a message saying what is wrong and how to write it, on a backslash at the end of
// the body, \x not followed by two hex digits, an unknown escape such as \n, and, in the CP437
// form, on text that is not UTF-8 or a character that has no code page 437 byte.
Parsed<std::string> unescape_bytes(std::string_view body, EscapeForm form = EscapeForm::BYTES);

// A quoted string read from the front of a text.
struct QuotedString {
    std::string bytes;   // what the string stands for
    std::size_t length;  // characters of the text it took, both quotes included
};

// Reads the quoted string that text begins with: from its opening '"' to the first '"' not
// preceded by an escaping backslash. The text may go on after the closing quote.
// Fails when the text does not begin with '"', when no closing quote follows, or when the body
// is refused by unescape_bytes.
Parsed<QuotedString> read_quoted_string(std::string_view text, EscapeForm form = EscapeForm::BYTES);

}  // namespace kv::formats
