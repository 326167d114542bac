// A model of what the routine's changing requests do to the file's records, for checking the
// routine from outside: given the records before a request, the records after it and the
// status it reports.
//
// It covers one caller with the file to itself and requests the routine carries out (valid
// lengths, a buffer, an existing database), whose record never passes the unchanged test (the
// caller's data differ from the record it last transferred):
//   IOAR / IOCR  the record key := (tag modulo 10000, the data); status four spaces
//   IODR         the record is gone; "NF  " when there was none
//   IODK         every record of the key's group (key bytes 1-16) from the key on is gone;
//                four spaces when a record of another group follows them, "NF  " when none
//                does (the file ends)
// The reserved key of fifty 0xFF bytes is never used here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/database_content.h"

namespace kv::tests {

enum class ChangeKind { ADD, CHANGE, DELETE, DELETE_GROUP };

struct ChangeRequest {
    ChangeKind kind = ChangeKind::ADD;
    std::string key;  // 50 bytes
    std::uint16_t tag = 0;
    std::string data;  // IOAR / IOCR only

    // "IOAR", "IOCR", "IODR" or "IODK".
    std::string_view operation_code() const;
};

inline constexpr std::string_view STATUS_SUCCESS = "    ";
inline constexpr std::string_view STATUS_NOT_FOUND = "NF  ";
inline constexpr std::string_view STATUS_FAILURE = "CRER";

// The keys IODK with this key removes from content, in the order it removes them.
std::vector<std::string> group_delete_keys(const DatabaseContent& content, const std::string& key);

// The status the routine reports for request carried out on content.
std::string_view expected_status(const DatabaseContent& content, const ChangeRequest& request);

// content after request has been carried out completely.
void apply_change(DatabaseContent& content, const ChangeRequest& request);

// Every content that a request interrupted at any moment may leave: content unchanged, then
// each state in between (IODK removes its records one at a time), then the finished request.
std::vector<DatabaseContent> interrupted_outcomes(const DatabaseContent& content,
                                                  const ChangeRequest& request);

}  // namespace kv::tests
