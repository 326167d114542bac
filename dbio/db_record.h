// DB_RECORD, the layout of every record of the maintenance database:
//   bytes 0-49   DB_KEY   the unique key (1-16 the group, 17-24 the record name)
//   bytes 50-51  DB_TAG   unsigned 0..9999, most significant byte first
//   bytes 52-    DB_DATA  0..1000 data bytes
#pragma once

#include <array>
#include <cstddef>

#include "storage/indexed_file.h"

namespace kv::dbio {

inline constexpr std::size_t DB_KEY_LENGTH = 50;
inline constexpr std::size_t DB_KEY_GROUP_LENGTH = 16;
inline constexpr std::size_t DB_KEY_NAME_OFFSET = 16;
inline constexpr std::size_t DB_KEY_NAME_LENGTH = 8;
inline constexpr std::size_t DB_TAG_OFFSET = 50;
inline constexpr std::size_t DB_DATA_OFFSET = 52;
inline constexpr std::size_t DB_DATA_MAX = 1000;
inline constexpr std::size_t DB_RECORD_MAX = DB_DATA_OFFSET + DB_DATA_MAX;

// The routine moves whole records between this layout and the indexed file's record area, so
// both must agree on the key and on the longest record.
static_assert(DB_KEY_LENGTH == storage::KEY_LENGTH);
static_assert(DB_RECORD_MAX == storage::MAX_RECORD_LENGTH);
static_assert(DB_TAG_OFFSET == DB_KEY_LENGTH && DB_DATA_OFFSET == DB_TAG_OFFSET + 2);
static_assert(DB_KEY_NAME_OFFSET == DB_KEY_GROUP_LENGTH &&
              DB_KEY_NAME_OFFSET + DB_KEY_NAME_LENGTH <= DB_KEY_LENGTH);

// The reserved key of fifty 0xFF bytes: "no current record". No record is stored under it,
// and one that carries it is reported as not found.
inline constexpr std::array<unsigned char, DB_KEY_LENGTH> NO_RECORD_KEY = [] {
    std::array<unsigned char, DB_KEY_LENGTH> key{};
    key.fill(0xFF);
    return key;
}();

}  // namespace kv::dbio
