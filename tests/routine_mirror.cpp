/*
 * Works out in memory what the database routine should answer to each request, and what the stored
 * records should then be. expect takes the request block and buffer as the caller sent them and
 * returns them as the routine should leave them. Along the way it updates the stored records
 * (content_), the open flag, the read position, the locked key and the record transferred last, so
 * requests must reach it in the order they reach the routine. It checks limits first, then handles
 * opens and closes, then opens a closed file for this one request and closes it again afterwards.
 */
#include "tests/routine_mirror.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kv::tests {
namespace {

// IO_KEY is always read and compared as all 50 bytes, padding included.
constexpr std::size_t KEY_LENGTH = 50;
// Two keys are in the same group when their first 16 bytes match.
constexpr std::size_t GROUP_LENGTH = 16;
constexpr std::uint32_t MAX_DATA = 1000;
// Fifty 0xFF bytes. A write to this key breaks the limits, a read that lands on it transfers the
// record but reports not found, and a group delete stops before it.
const std::string NO_RECORD_KEY(KEY_LENGTH, '\xFF');

enum class Operation { IOOF, IOCF, IOGR, IOGN, IOGP, IOSR, IODR, IOAR, IOCR, IODK, NONE };

// Only the first four bytes of IO_FUNCTION count; anything not in the table maps to NONE, and
// expect then returns the block unchanged.
Operation operation_of(const dbio::IO_REQUEST& block) {
    const std::string_view code(block.IO_FUNCTION, 4);
    static constexpr std::pair<std::string_view, Operation> codes[] = {
        {"IOOF", Operation::IOOF}, {"IOCF", Operation::IOCF}, {"IOGR", Operation::IOGR},
        {"IOGN", Operation::IOGN}, {"IOGP", Operation::IOGP}, {"IOSR", Operation::IOSR},
        {"IODR", Operation::IODR}, {"IOAR", Operation::IOAR}, {"IOCR", Operation::IOCR},
        {"IODK", Operation::IODK}};
    for (const auto& [text, operation] : codes) {
        if (text == code) return operation;
    }
    return Operation::NONE;
}

// These are the operations that fail the limits check when the caller passes a null buffer.
bool moves_data(Operation operation) {
    return operation == Operation::IOGR || operation == Operation::IOGN ||
           operation == Operation::IOGP || operation == Operation::IODK ||
           operation == Operation::IOAR || operation == Operation::IOCR;
}

bool is_write(Operation operation) {
    return operation == Operation::IOAR || operation == Operation::IOCR;
}

// Copies exactly four bytes, so the status passed in must have at least four characters.
void set_status(CallerState& state, std::string_view status) {
    std::memcpy(state.block.IO_STATUS, status.data(), 4);
}

void set_error(CallerState& state, std::string_view digits) {
    std::memcpy(state.block.IO_ERROR_CODE, digits.data(), 4);
}

std::string key_of(const dbio::IO_REQUEST& block) { return std::string(block.IO_KEY, KEY_LENGTH); }

bool same_group(const std::string& a, const std::string& b) {
    return a.compare(0, GROUP_LENGTH, b, 0, GROUP_LENGTH) == 0;
}

bool is_group_delete(std::string_view operation) { return operation == "IODK"; }

std::string status_of(const CallerState& state) { return std::string(state.block.IO_STATUS, 4); }

}  // namespace

// The status starts as success, so a request that changes no status (an unknown operation, or a
// repeated open) reads back as success. IO_RECORD_LENGTH keeps the full data size even when the
// copy into the buffer is cut short, so an over-long write still meets the length limit in expect.
CallerState caller_state(const RecordRequest& request) {
    CallerState state;
    state.block = dbio::blank_request();
    dbio::set_text(state.block.IO_FUNCTION, request.operation);
    dbio::set_text(state.block.IO_STATUS, STATUS_SUCCESS);
    dbio::set_text(state.block.IO_FILE_NAME, "KV.DAT");
    dbio::set_text(state.block.IO_KEY, request.key);
    dbio::set_record_length(state.block, static_cast<std::uint32_t>(request.data.size()));
    dbio::set_compare_start(state.block, 1);
    dbio::set_record_tag(state.block, request.tag);
    state.buffer.fill(' ');
    std::memcpy(state.buffer.data(), request.data.data(),
                std::min(request.data.size(), state.buffer.size()));
    return state;
}

// Collects keys from the first key at or after the given one, so group members that sort before it
// are left out. For example, with records P+"A" and P+"Z" and key P+"M" (P being a 16-byte
// prefix), only P+"Z" is listed.
std::vector<std::string> group_delete_keys(const DatabaseContent& content, const std::string& key) {
    std::vector<std::string> keys;
    for (auto it = content.lower_bound(key);
         it != content.end() && it->first != NO_RECORD_KEY && same_group(it->first, key); ++it) {
        keys.push_back(it->first);
    }
    return keys;
}

// Uses the request's data, a non-null buffer and the database file, and updates this mirror as the
// routine would.
std::string RoutineMirror::expect_status(const RecordRequest& request) {
    return status_of(expect(caller_state(request), request.data, false, NamedFile::DATABASE));
}

// The first outcome is the content unchanged and the last is the content after the full request.
// For a group delete of keys k0, k1, k2, the outcomes in between are the content without k0 and
// without k0 and k1.
std::vector<DatabaseContent> RoutineMirror::interrupted_outcomes(
    const RecordRequest& request) const {
    std::vector<DatabaseContent> outcomes{content_};
    if (is_group_delete(request.operation)) {
        const std::vector<std::string> keys = group_delete_keys(content_, request.key);
        DatabaseContent partly = content_;
        for (std::size_t n = 0; n + 1 < keys.size(); ++n) {
            partly.erase(keys[n]);
            outcomes.push_back(partly);
        }
    }
    // The full request runs on a copy, so this mirror stays unchanged.
    RoutineMirror finished = *this;
    finished.expect_status(request);
    outcomes.push_back(finished.content_);
    return outcomes;
}

CallerState RoutineMirror::expect(const CallerState& before, const std::string& sent,
                                  bool null_buffer, NamedFile named) {
    CallerState after = before;
    const Operation operation = operation_of(before.block);
    const std::uint32_t length = dbio::record_length(before.block);
    const std::uint32_t start_at = dbio::compare_start(before.block);
    // Compare start may run from 1 to length + 1. With length 10, 11 is allowed and compares no
    // bytes, while 12 breaks the limits.
    const bool limits_broken =
        (moves_data(operation) && null_buffer) ||
        (is_write(operation) && (length > MAX_DATA || start_at < 1 || start_at > length + 1 ||
                                 key_of(before.block) == NO_RECORD_KEY));
    if (limits_broken) {
        set_status(after, STATUS_FAILURE);
        set_error(after, "0052");
        current_.reset();
        return after;
    }
    switch (operation) {
        case Operation::NONE:
            return after;
        case Operation::IOOF:
            // An open of an already open file changes nothing, and a failed open leaves the file
            // closed.
            if (!open_ && open_for_request(after, named)) {
                open_ = true;
                position_ = {Position::BEFORE_FIRST, ""};
            }
            return after;
        case Operation::IOCF:
            if (open_) {
                set_status(after, STATUS_SUCCESS);
                open_ = false;
                position_ = {};
                locked_key_.reset();
            }
            return after;
        case Operation::IOAR:
        case Operation::IOCR:
            // A write that passes the unchanged test touches neither the file nor the status,
            // which keeps whatever the block held.
            if (unchanged_test(before, sent, named)) return after;
            break;
        default:
            break;
    }

    // The file opened here is never marked open. After the request the position and lock are
    // dropped, as a close would drop them.
    const bool opened_here = !open_;
    if (opened_here) {
        if (!open_for_request(after, named)) return after;
        position_ = {Position::BEFORE_FIRST, ""};
    }
    switch (operation) {
        case Operation::IOGR:
            read_by_key(after);
            break;
        case Operation::IOGN:
            read_adjacent(after, true);
            break;
        case Operation::IOGP:
            read_adjacent(after, false);
            break;
        case Operation::IOSR:
            start(after);
            break;
        case Operation::IODR:
            delete_record(after);
            break;
        case Operation::IOAR:
        case Operation::IOCR:
            write(after, sent);
            break;
        case Operation::IODK:
            delete_group(after);
            break;
        default:
            break;
    }
    if (opened_here) {
        position_ = {};
        locked_key_.reset();
    }
    return after;
}

// The automatic open: true when the file is open; otherwise the request has ended with the
// failure reported.
bool RoutineMirror::open_for_request(CallerState& after, NamedFile named) {
    switch (named) {
        case NamedFile::DATABASE:
            set_status(after, STATUS_SUCCESS);
            return true;
        case NamedFile::MISSING:
            set_status(after, STATUS_NOT_FOUND);
            // Each failed open drops the record transferred last, so a later write cannot pass the
            // unchanged test with it.
            current_.reset();
            return false;
        case NamedFile::NOT_A_DATABASE:
            set_status(after, STATUS_FAILURE);
            set_error(after, "0057");  // file status 39
            current_.reset();
            return false;
        case NamedFile::DIRECTORY:
            set_status(after, STATUS_FAILURE);
            set_error(after, "0055");  // file status 37
            current_.reset();
            return false;
    }
    return false;
}

// The record transferred last, unchanged from the compare start on, and still so in the file:
// locked by the routine, or found so by a look at the file (which needs the file to open).
bool RoutineMirror::unchanged_test(const CallerState& before, const std::string& sent,
                                   NamedFile named) const {
    if (!current_ || key_of(before.block) != current_->key) return false;
    const std::uint32_t length = dbio::record_length(before.block);
    if (length != current_->data.size()) return false;
    // The compare start is counted from 1. With start 3 and length 10, bytes 2 to 9 are compared;
    // with start 11, none are, so any data matches.
    const std::size_t first = dbio::compare_start(before.block) - 1;
    if (sent.compare(first, length - first, current_->data, first, length - first) != 0) {
        return false;
    }
    if (locked_key_ == current_->key) return true;
    // With the file closed and not the database, the look cannot be made, so the test fails and
    // the write goes on to meet the failed open.
    if (!open_ && named != NamedFile::DATABASE) return false;
    const auto stored = content_.find(current_->key);
    return stored != content_.end() && stored->second.data.size() == length &&
           sent.compare(first, length - first, stored->second.data, first, length - first) == 0;
}

// content_.at requires the key to be stored; every caller finds it in content_ first. The lock is
// taken even on NO_RECORD_KEY, though nothing counts as transferred.
void RoutineMirror::data_out(CallerState& after, const std::string& key, bool copy_key) {
    const StoredRecord& record = content_.at(key);
    dbio::set_record_length(after.block, static_cast<std::uint32_t>(record.data.size()));
    if (copy_key) std::memcpy(after.block.IO_KEY, key.data(), KEY_LENGTH);
    // Only the last four decimal digits of the tag are returned: 12345 comes back as 2345.
    dbio::set_record_tag(after.block, static_cast<std::uint16_t>(record.tag % 10000));
    std::memcpy(after.buffer.data(), record.data.data(), record.data.size());
    locked_key_ = key;
    if (key == NO_RECORD_KEY) {
        current_.reset();
    } else {
        current_ = Transferred{key, record.data};
    }
}

void RoutineMirror::read_by_key(CallerState& after) {
    const std::string key = key_of(after.block);
    // Dropped first, so a miss leaves no record to pass the unchanged test.
    current_.reset();
    if (!content_.contains(key)) {
        set_status(after, STATUS_NOT_FOUND);
        position_ = {};
        return;
    }
    data_out(after, key, true);
    position_ = {Position::AT, key};
    set_status(after, key == NO_RECORD_KEY ? STATUS_NOT_FOUND : STATUS_SUCCESS);
}

// A start positions before the record it found, so moving forwards reads that record itself. With
// keys A, B and C, after a start at B the next read gives B and the previous gives A; at B, they
// give C and A. With no position, nothing is found.
std::optional<std::string> RoutineMirror::adjacent_key(bool forwards) const {
    auto found = content_.end();
    switch (position_.kind) {
        case Position::NONE:
            return std::nullopt;
        case Position::BEFORE_FIRST:
            if (forwards) found = content_.begin();
            break;
        case Position::BEFORE:
            found = forwards ? content_.lower_bound(position_.key) : content_.end();
            if (!forwards) {
                auto at = content_.lower_bound(position_.key);
                if (at != content_.begin()) found = std::prev(at);
            }
            break;
        case Position::AT:
            if (forwards) {
                found = content_.upper_bound(position_.key);
            } else {
                auto at = content_.lower_bound(position_.key);
                if (at != content_.begin()) found = std::prev(at);
            }
            break;
    }
    if (found == content_.end()) return std::nullopt;
    return found->first;
}

void RoutineMirror::read_adjacent(CallerState& after, bool forwards) {
    const std::optional<std::string> key = adjacent_key(forwards);
    if (!key) {
        set_status(after, STATUS_NOT_FOUND);
        position_ = {};
        current_.reset();
        return;
    }
    data_out(after, *key, true);
    position_ = {Position::AT, *key};
    set_status(after, *key == NO_RECORD_KEY ? STATUS_NOT_FOUND : STATUS_SUCCESS);
}

// A start at the key of the record transferred last keeps that record for the unchanged
// test; a start at another key, or one that finds nothing, ends it.
void RoutineMirror::start(CallerState& after) {
    const std::string key = key_of(after.block);
    if (current_ && current_->key != key) current_.reset();
    // The position is at the key actually found. A start at "B2" with keys B and C positions
    // before C.
    const auto found = content_.lower_bound(key);
    if (found == content_.end()) {
        position_ = {};
        current_.reset();
        set_status(after, STATUS_NOT_FOUND);
        return;
    }
    position_ = {Position::BEFORE, found->first};
    set_status(after, key == NO_RECORD_KEY ? STATUS_NOT_FOUND : STATUS_SUCCESS);
}

void RoutineMirror::delete_record(CallerState& after) {
    const std::string key = key_of(after.block);
    current_.reset();
    // The position is left as it was; adjacent_key searches by bounds, so a position at the erased
    // key still finds its neighbours.
    const bool stored = content_.erase(key) > 0;
    set_status(after, stored && key != NO_RECORD_KEY ? STATUS_SUCCESS : STATUS_NOT_FOUND);
}

void RoutineMirror::write(CallerState& after, const std::string& sent) {
    const std::string key = key_of(after.block);
    // Only the first IO_RECORD_LENGTH bytes of the sent data are stored. IOAR and IOCR both insert
    // or replace the record here.
    const std::string data = sent.substr(0, dbio::record_length(after.block));
    const auto tag = static_cast<std::uint16_t>(dbio::record_tag(after.block) % 10000);
    content_[key] = StoredRecord{tag, data};
    current_ = Transferred{key, data};
    set_status(after, STATUS_SUCCESS);
}

// Start at the key, then read on, deleting the records of the key's group (group_delete_keys);
// the first record after them is read and stays, and ends the request.
void RoutineMirror::delete_group(CallerState& after) {
    const std::string group_key = key_of(after.block);
    current_.reset();
    // With no key at or after the group key, nothing is deleted.
    if (content_.lower_bound(group_key) == content_.end()) {
        position_ = {};
        set_status(after, STATUS_NOT_FOUND);
        return;
    }
    for (const std::string& key : group_delete_keys(content_, group_key)) {
        // Each record is read before it is erased, so the lock, tag and buffer end up holding the
        // last deleted record until the final read replaces them.
        data_out(after, key, false);
        std::memcpy(after.block.IO_KEY, key.data(), KEY_LENGTH);
        content_.erase(key);
        current_.reset();
    }
    // This finds the first record left after the group: a record outside it, or NO_RECORD_KEY,
    // which is read but reported as not found. Its key is not copied, so IO_KEY keeps the last
    // deleted key, or the group key when the group was empty.
    const auto next = content_.lower_bound(group_key);
    if (next == content_.end()) {
        position_ = {};
        set_status(after, STATUS_NOT_FOUND);
        return;
    }
    data_out(after, next->first, false);
    position_ = {Position::AT, next->first};
    set_status(after, next->first == NO_RECORD_KEY ? STATUS_NOT_FOUND : STATUS_SUCCESS);
}

}  // namespace kv::tests
