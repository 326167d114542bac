// C++ view of the request block: compile-time checks of its byte layout, the values IO_STATUS
// reports, and small typed accessors for its binary and text fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dbio/db_record.h"
#include "dbio/kviortn.h"

namespace kv::dbio {

using IO_REQUEST = ::IO_REQUEST;

static_assert(offsetof(IO_REQUEST, IO_FUNCTION) == 0);
static_assert(offsetof(IO_REQUEST, IO_STATUS) == 4);
static_assert(offsetof(IO_REQUEST, IO_FILE_NAME) == 8);
static_assert(offsetof(IO_REQUEST, IO_RECORD_PTR) == 38);
static_assert(offsetof(IO_REQUEST, IO_RECORD_LENGTH) == 38 + sizeof(void*));
static_assert(offsetof(IO_REQUEST, IO_COMPARE_START) == 41 + sizeof(void*));
static_assert(offsetof(IO_REQUEST, IO_KEY) == 44 + sizeof(void*));
static_assert(offsetof(IO_REQUEST, IO_RECORD_TAG) == 94 + sizeof(void*));
static_assert(offsetof(IO_REQUEST, IO_ERROR_CODE) == 96 + sizeof(void*));
static_assert(sizeof(IO_REQUEST) == 100 + sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(IO_REQUEST) == 108);
static_assert(sizeof(IO_REQUEST::IO_KEY) == DB_KEY_LENGTH);

// The outcomes a request reports in IO_STATUS (kviortn.h): success, not found (no such record,
// no further record, no such file), and failure (IO_ERROR_CODE then says which).
inline constexpr std::string_view IO_STATUS_SUCCESS = "    ";
inline constexpr std::string_view IO_STATUS_NOT_FOUND = "NF  ";
inline constexpr std::string_view IO_STATUS_FAILURE = "CRER";
static_assert(IO_STATUS_SUCCESS.size() == sizeof(IO_REQUEST::IO_STATUS) &&
              IO_STATUS_NOT_FOUND.size() == sizeof(IO_REQUEST::IO_STATUS) &&
              IO_STATUS_FAILURE.size() == sizeof(IO_REQUEST::IO_STATUS));

// The operation codes the routine carries out (kviortn.h); a request with any other code does
// nothing at all.
inline constexpr std::array<std::string_view, 10> OPERATION_CODES = {
    "IOOF", "IOCF", "IOGR", "IOGN", "IOGP", "IOSR", "IODR", "IOAR", "IOCR", "IODK"};

inline constexpr std::uint32_t MAX_RECORD_LENGTH_FIELD = 0xFFFFFF;

// Big-endian unsigned fields.
inline std::uint32_t read_u24(const unsigned char (&field)[3]) {
    return (std::uint32_t{field[0]} << 16) | (std::uint32_t{field[1]} << 8) | field[2];
}
inline void write_u24(unsigned char (&field)[3], std::uint32_t value) {
    field[0] = static_cast<unsigned char>(value >> 16);
    field[1] = static_cast<unsigned char>(value >> 8);
    field[2] = static_cast<unsigned char>(value);
}
inline std::uint16_t read_u16(const unsigned char (&field)[2]) {
    return static_cast<std::uint16_t>((field[0] << 8) | field[1]);
}
inline void write_u16(unsigned char (&field)[2], std::uint16_t value) {
    field[0] = static_cast<unsigned char>(value >> 8);
    field[1] = static_cast<unsigned char>(value);
}

inline std::uint32_t record_length(const IO_REQUEST& r) { return read_u24(r.IO_RECORD_LENGTH); }
inline void set_record_length(IO_REQUEST& r, std::uint32_t n) { write_u24(r.IO_RECORD_LENGTH, n); }
inline std::uint32_t compare_start(const IO_REQUEST& r) { return read_u24(r.IO_COMPARE_START); }
inline void set_compare_start(IO_REQUEST& r, std::uint32_t n) { write_u24(r.IO_COMPARE_START, n); }
inline std::uint16_t record_tag(const IO_REQUEST& r) { return read_u16(r.IO_RECORD_TAG); }
inline void set_record_tag(IO_REQUEST& r, std::uint16_t n) { write_u16(r.IO_RECORD_TAG, n); }

inline unsigned char* record_ptr(const IO_REQUEST& r) {
    unsigned char* p;
    std::memcpy(&p, r.IO_RECORD_PTR, sizeof p);
    return p;
}
inline void set_record_ptr(IO_REQUEST& r, void* p) { std::memcpy(r.IO_RECORD_PTR, &p, sizeof p); }

// A fixed-width text field: the text left-aligned, filled with spaces (cut at the width).
template <std::size_t N>
inline void set_text(char (&field)[N], std::string_view text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}
template <std::size_t N>
inline std::string_view text_of(const char (&field)[N]) {
    return std::string_view(field, N);
}

// A block as a caller starts it: every byte a space.
inline IO_REQUEST blank_request() {
    IO_REQUEST r;
    std::memset(&r, ' ', sizeof r);
    return r;
}

}  // namespace kv::dbio
