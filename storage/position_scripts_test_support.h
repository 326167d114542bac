// The position scripts of the indexed-file handler's contract (indexed_file.h): each a series of
// operations on a file holding the records A, C and E, with the status each must give and the
// key each successful read returns. Every engine's tests run them. Test code only.
#pragma once

#include <string_view>
#include <vector>

#include "storage/indexed_file_test_support.h"

namespace kv::storage::testing {

enum class Operation { NEXT, PREVIOUS, READ, START, WRITE, REWRITE, DELETE };

struct Step {
    Operation operation;
    std::string_view key;  // for read by key, start, write, rewrite and delete
    FileStatus expected;
    std::string_view record_read = "";  // the key a successful read returns
};

struct Script {
    const char* description;
    std::vector<Step> steps;
};

inline FileStatus run_step(IndexedFile& file, const Step& step, RecordArea& area) {
    switch (step.operation) {
        case Operation::NEXT:
            return file.read_next(area);
        case Operation::PREVIOUS:
            return file.read_previous(area);
        case Operation::READ:
            area = key_area(step.key);
            return file.read_by_key(area);
        case Operation::START:
            return file.start_not_less_than(key_area(step.key));
        case Operation::WRITE:
            return file.write(make_record(step.key));
        case Operation::REWRITE:
            return file.rewrite(make_record(step.key, 70));
        case Operation::DELETE:
            return file.erase(key_area(step.key));
    }
    return file_status::system_failure(0);
}

// The scripts; each starts on a file just opened that holds A, C and E (written by this opener).
inline std::vector<Script> position_scripts() {
    using enum Operation;
    const FileStatus OK = file_status::SUCCESS;
    const FileStatus END = file_status::END_OF_FILE;
    const FileStatus NONE = file_status::NO_POSITION;
    const FileStatus MISSING = file_status::RECORD_NOT_FOUND;
    return {
        {"read next from the open walks up, read previous back",
         {{NEXT, "", OK, "A"},
          {NEXT, "", OK, "C"},
          {PREVIOUS, "", OK, "A"},
          {PREVIOUS, "", END},
          {NEXT, "", NONE}}},
        {"read previous straight after the open finds nothing",
         {{PREVIOUS, "", END}, {PREVIOUS, "", NONE}, {NEXT, "", NONE}}},
        {"start on a stored key",
         {{START, "C", OK},
          {NEXT, "", OK, "C"},
          {NEXT, "", OK, "E"},
          {NEXT, "", END},
          {PREVIOUS, "", NONE}}},
        {"read previous after a start gives the key below",
         {{START, "C", OK}, {PREVIOUS, "", OK, "A"}}},
        {"start between keys", {{START, "B", OK}, {NEXT, "", OK, "C"}}},
        {"start below every key", {{START, "0", OK}, {NEXT, "", OK, "A"}}},
        {"start past the last key",
         {{NEXT, "", OK, "A"}, {START, "F", MISSING}, {NEXT, "", NONE}, {PREVIOUS, "", NONE}}},
        {"read by key sets the position",
         {{READ, "C", OK, "C"}, {NEXT, "", OK, "E"}, {PREVIOUS, "", OK, "C"}}},
        {"failed read by key leaves no position",
         {{NEXT, "", OK, "A"},
          {READ, "B", MISSING},
          {NEXT, "", NONE},
          {PREVIOUS, "", NONE},
          {READ, "E", OK, "E"},
          {PREVIOUS, "", OK, "C"}}},
        {"a new start after the end",
         {{START, "E", OK},
          {NEXT, "", OK, "E"},
          {NEXT, "", END},
          {NEXT, "", NONE},
          {START, "A", OK},
          {NEXT, "", OK, "A"}}},
        {"deleting the current record keeps the position",
         {{READ, "C", OK, "C"}, {DELETE, "C", OK}, {NEXT, "", OK, "E"}, {PREVIOUS, "", OK, "A"}}},
        {"deleting the started record keeps the position",
         {{START, "C", OK}, {DELETE, "C", OK}, {NEXT, "", OK, "E"}}},
        {"writes and rewrites leave the position; new keys are seen",
         {{READ, "A", OK, "A"},
          {WRITE, "B", OK},
          {REWRITE, "E", OK},
          {NEXT, "", OK, "B"},
          {NEXT, "", OK, "C"}}},
        {"failed changes leave the position",
         {{READ, "C", OK, "C"},
          {WRITE, "A", file_status::DUPLICATE_KEY},
          {REWRITE, "D", MISSING},
          {DELETE, "D", MISSING},
          {NEXT, "", OK, "E"}}},
    };
}

// Runs every script on the file that open_file gives, after writing A, C and E through it.
template <class OpenFile>
void run_position_scripts(OpenFile open_file) {
    for (const Script& script : position_scripts()) {
        SCOPED_TRACE(script.description);
        auto opened = open_file();
        IndexedFile& file = *opened;
        for (std::string_view key : {"A", "C", "E"}) {
            ASSERT_EQ(file.write(make_record(key)), file_status::SUCCESS);
        }
        int number = 0;
        for (const Step& step : script.steps) {
            SCOPED_TRACE("step " + std::to_string(++number));
            RecordArea area;
            FileStatus status = run_step(file, step, area);
            EXPECT_EQ(status, step.expected) << status.to_string();
            if (!step.record_read.empty() && status.is_success()) {
                EXPECT_EQ(key_text(area), step.record_read);
            }
        }
    }
}

}  // namespace kv::storage::testing
