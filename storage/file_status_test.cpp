/*
 * Checks FileStatus::to_string case by case. A digit class prints its two bytes unchanged, and
 * class 9 prints "9/" followed by its second byte as a decimal number.
 */
#include "storage/file_status.h"

#include <gtest/gtest.h>

namespace kv::storage {
namespace {

TEST(FileStatusToString, DigitClassesAsTwoCharactersClassNineWithItsNumber) {
    const struct {
        FileStatus status;
        const char* text;
    } cases[] = {
        {file_status::SUCCESS, "00"},
        {file_status::END_OF_FILE, "10"},
        {file_status::RECORD_NOT_FOUND, "23"},
        {file_status::NOT_THIS_FILE, "39"},
        {file_status::NOT_OPEN_FOR_REWRITE, "49"},
        {file_status::RECORD_LOCKED, "9/68"},
        {file_status::system_failure(0), "9/0"},
        {file_status::system_failure(5), "9/5"},
        {file_status::system_failure(255), "9/255"},
        {FileStatus{{'2', 'x'}}, "2x"},
        {FileStatus{{'3', ' '}}, "3 "},
    };
    // The 255 case shows that detail() reads the byte as unsigned, not as -1. The last two cases
    // show that a class other than 9 prints its second byte raw, even when it is not a digit.
    for (const auto& c : cases) EXPECT_EQ(c.status.to_string(), c.text);
}

}  // namespace
}  // namespace kv::storage
