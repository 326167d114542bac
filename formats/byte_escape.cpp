#include "formats/byte_escape.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "formats/code_page_437.h"
#include "formats/unicode_text.h"

namespace kv::formats {
namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void append_hex_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0F];
}

bool is_printable_ascii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

// Bytes that the CP437 form writes as their character rather than as \xHH.
bool is_visible_upper_half(unsigned char byte) { return byte >= 0x80 && byte <= 0xFE; }

void append_escaped_byte(std::string& out, unsigned char byte, EscapeForm form) {
    if (byte == '"' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
    } else if (is_printable_ascii(byte)) {
        out += static_cast<char>(byte);
    } else if (form == EscapeForm::CP437 && is_visible_upper_half(byte)) {
        append_utf8(out, cp437_character(byte));
    } else {
        append_hex_escape(out, byte);
    }
}

// How many bytes of text from at make one character that a message shows as it is: printable
// ASCII, or the valid UTF-8 of a character that is not a C1 control. 0 when the byte at at is
// to be written \xHH.
std::size_t plain_character_length(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return is_printable_ascii(byte) ? 1 : 0;
    const Utf8Character decoded = decode_utf8(text, at);
    const bool c1_control = decoded.character >= 0x80 && decoded.character <= 0x9F;
    return c1_control ? 0 : decoded.length;
}

// Whether a backslash written alone before the text from next would read as the start of an
// escape: before 'x', a backslash, or a byte written \xHH.
bool backslash_needs_doubling(std::string_view text, std::size_t next) {
    if (next == text.size()) return false;
    return text[next] == 'x' || text[next] == '\\' || plain_character_length(text, next) == 0;
}

enum class Backslashes { DOUBLED_WHERE_NEEDED, AS_TYPED };

std::string escaped_for_message(std::string_view text, Backslashes backslashes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = plain_character_length(text, at);
        if (length == 0) {
            append_hex_escape(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        if (text[at] == '\\' && backslashes == Backslashes::DOUBLED_WHERE_NEEDED &&
            backslash_needs_doubling(text, at + 1)) {
            out += '\\';
        }
        at += length;
    }
    return out;
}

std::optional<unsigned char> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    return std::nullopt;
}

// The bytes of a run of text between escapes. In the CP437 form the run is composed (NFC) first,
// so that a letter typed as a base letter and a combining accent finds its code page 437 byte,
// and control characters are refused: typed into a text they are mistakes or terminal
// sequences, and the byte they stand for can still be written as \xHH.
Parsed<std::string> literal_bytes(std::string_view run, EscapeForm form) {
    if (form == EscapeForm::BYTES) return Parsed<std::string>::success(std::string(run));
    const std::string composed = to_nfc(run);
    if (const auto control = first_control_character(composed)) {
        return Parsed<std::string>::failure("the control character " + unicode_name(*control) +
                                            " cannot be typed into a text; write the byte as "
                                            "\\xHH if it is meant");
    }
    return utf8_to_cp437(composed);
}

// An unknown escape as the message shows it: \n, or the backslash and the byte's value.
std::string describe_escape(char kind) {
    const auto byte = static_cast<unsigned char>(kind);
    if (is_printable_ascii(byte)) return std::string("\\") + kind;
    std::string shown = "\\ followed by the byte ";
    append_hex_escape(shown, byte);
    return shown;
}

// The position of the first byte at or after from in text that equals wanted, or text.size().
std::size_t find_byte(std::string_view text, char wanted, std::size_t from) {
    if (from >= text.size()) return text.size();
    const void* found = std::memchr(text.data() + from, wanted, text.size() - from);
    return found == nullptr
               ? text.size()
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

const char* const ESCAPES_HINT = "the escapes are \\\\, \\\" and \\xHH";

}  // namespace

std::string escape_bytes(std::string_view bytes, EscapeForm form) {
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes) append_escaped_byte(out, static_cast<unsigned char>(b), form);
    return out;
}

std::string escape_bytes(std::span<const unsigned char> bytes, EscapeForm form) {
    return escape_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        form);
}

std::string escape_for_message(std::string_view text) {
    return escaped_for_message(text, Backslashes::DOUBLED_WHERE_NEEDED);
}

std::string escape_typed_body_for_message(std::string_view body) {
    return escaped_for_message(body, Backslashes::AS_TYPED);
}

namespace {

// The BYTES form of every byte, worked out once: at most four characters each.
struct ByteForms {
    char text[256][4];
    unsigned char length[256];
};

const ByteForms& byte_forms() {
    static const ByteForms forms = [] {
        ByteForms made{};
        for (int byte = 0; byte < 256; ++byte) {
            std::string form;
            append_escaped_byte(form, static_cast<unsigned char>(byte), EscapeForm::BYTES);
            made.length[byte] = static_cast<unsigned char>(form.size());
            std::copy(form.begin(), form.end(), made.text[byte]);
        }
        return made;
    }();
    return forms;
}

}  // namespace

void append_quoted_bytes(std::string& out, std::string_view bytes) {
    const ByteForms& forms = byte_forms();
    out.reserve(out.size() + bytes.size() + 2);
    out += '"';
    std::size_t run = 0;  // printable bytes written as they are, appended in one go
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (forms.length[byte] == 1) continue;
        out.append(bytes.substr(run, at - run));
        out.append(forms.text[byte], forms.length[byte]);
        run = at + 1;
    }
    out.append(bytes.substr(run));
    out += '"';
}

std::string quote_bytes(std::string_view bytes, EscapeForm form) {
    return '"' + escape_bytes(bytes, form) + '"';
}

std::string quote_bytes(std::span<const unsigned char> bytes, EscapeForm form) {
    return '"' + escape_bytes(bytes, form) + '"';
}

Parsed<std::string> unescape_bytes(std::string_view body, EscapeForm form) {
    std::string bytes;
    bytes.reserve(body.size());
    std::size_t run_start = 0;
    const auto flush_run = [&](std::size_t run_end) -> std::optional<std::string> {
        const std::string_view run = body.substr(run_start, run_end - run_start);
        if (form == EscapeForm::BYTES) {
            bytes += run;  // bytes stand for themselves: no copy in between
            return std::nullopt;
        }
        auto literal = literal_bytes(run, form);
        if (!literal) return literal.error();
        bytes += literal.value();
        return std::nullopt;
    };
    std::size_t at = 0;
    while (at < body.size()) {
        at = find_byte(body, '\\', at);
        if (at == body.size()) break;
        if (auto error = flush_run(at)) return Parsed<std::string>::failure(*error);
        if (at + 1 == body.size()) {
            return Parsed<std::string>::failure(
                "a backslash ends the string; write \\\\ for a backslash");
        }
        const char kind = body[at + 1];
        if (kind == '\\' || kind == '"') {
            bytes += kind;
            at += 2;
        } else if (kind == 'x') {
            const auto high = at + 2 < body.size() ? hex_value(body[at + 2]) : std::nullopt;
            const auto low = at + 3 < body.size() ? hex_value(body[at + 3]) : std::nullopt;
            if (!high || !low) {
                return Parsed<std::string>::failure("\\x must be followed by two hex digits");
            }
            bytes += static_cast<char>((*high << 4) | *low);
            at += 4;
        } else {
            return Parsed<std::string>::failure("unknown escape " + describe_escape(kind) + "; " +
                                                ESCAPES_HINT);
        }
        run_start = at;
    }
    if (auto error = flush_run(at)) return Parsed<std::string>::failure(*error);
    return Parsed<std::string>::success(std::move(bytes));
}

Parsed<QuotedString> read_quoted_string(std::string_view text, EscapeForm form) {
    if (text.empty() || text.front() != '"') {
        return Parsed<QuotedString>::failure("a double-quoted string was expected");
    }
    // The closing quote is the first '"' that no backslash escapes; memchr finds each
    // candidate a machine word or more at a time, which matters for a 1000-byte record.
    std::size_t at = 1;
    std::size_t quote = find_byte(text, '"', at);
    for (;;) {
        const std::size_t backslash = find_byte(text, '\\', at);
        if (backslash >= quote) {
            at = quote;
            break;
        }
        at = backslash + 2;
        if (at >= text.size()) break;
        if (at > quote) quote = find_byte(text, '"', at);  // that quote was escaped
    }
    if (at >= text.size()) {
        return Parsed<QuotedString>::failure("the closing double quote is missing");
    }
    auto body = unescape_bytes(text.substr(1, at - 1), form);
    if (!body) return Parsed<QuotedString>::failure(body.error());
    return Parsed<QuotedString>::success(QuotedString{std::move(body).value(), at + 1});
}

}  // namespace kv::formats
