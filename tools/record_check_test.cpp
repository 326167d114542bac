#include "tools/record_check.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::tools {
namespace {

const std::string KEY = std::string(16, ' ') + "SETUP" + std::string(29, ' ');

StoredRow row(std::string key, std::string body) {
    StoredRow stored;
    stored.key = std::move(key);
    stored.key_type = storage::StoredType::BLOB;
    stored.length = 50 + static_cast<std::int64_t>(body.size());
    stored.length_type = storage::StoredType::INTEGER;
    stored.body = std::move(body);
    stored.body_type = storage::StoredType::BLOB;
    return stored;
}

TEST(RecordCheck, RowsTheRoutineReadsPass) {
    for (const StoredRow& good :
         {row(KEY, std::string("\x00\x00", 2)),
          row(KEY, "\x27\x0F" + std::string(1000, 'x')),  // tag 9999
          row(std::string(49, '\xFF') + "\xFE", std::string("\x00\x01", 2))}) {
        const auto problem = record_problem(good);
        EXPECT_FALSE(problem) << *problem;
    }
}

TEST(RecordCheck, RowsTheRoutineRejectsAreNamed) {
    StoredRow text_key = row(KEY, std::string(2, '\0'));
    text_key.key_type = storage::StoredType::TEXT;
    StoredRow wrong_length = row(KEY, std::string(10, '\0'));
    wrong_length.length = 70;
    StoredRow null_body = row(KEY, "");
    null_body.body_type = storage::StoredType::NULL_VALUE;
    StoredRow too_long = row(KEY, std::string(1003, '\0'));

    const struct {
        StoredRow stored;
        std::string expected_part;
    } cases[] = {
        {text_key, "its key is a text of 50 bytes"},
        {row(std::string(49, ' '), std::string(2, '\0')), "its key is a blob of 49 bytes"},
        {wrong_length, "its length is 70 with a body of 10 bytes"},
        {too_long, "its length is 1053"},
        {null_body, "its body a null"},
        {row(KEY, "\x01"), "it is 51 bytes long, shorter than key and tag"},
        {row(KEY, ""), "it is 50 bytes long"},
        {row(std::string(50, '\xFF'), std::string(2, '\0')), "reserved key"},
        {row(KEY, "\x27\x10"), "its tag is 10000"},
        {row(KEY, "\xFF\xFF"),
         "its tag is 65535; tags are 0 to 9999, and the database routine "
         "would hand back 5535"},
    };
    for (const auto& c : cases) {
        const auto problem = record_problem(c.stored);
        ASSERT_TRUE(problem) << c.expected_part;
        EXPECT_NE(problem->find(c.expected_part), std::string::npos) << *problem;
    }
}

}  // namespace
}  // namespace kv::tools
