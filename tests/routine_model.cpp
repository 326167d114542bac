/*
 * Works out the change model without state of its own: group_delete_keys walks the records in key
 * order, from the first key not below the request's key, while the first 16 bytes match.
 * expected_status, apply_change and interrupted_outcomes all build on that walk, so they agree on
 * which records IODK removes.
 */
#include "tests/routine_model.h"

namespace kv::tests {
namespace {

constexpr std::size_t GROUP_LENGTH = 16;
constexpr std::uint16_t TAG_MODULUS = 10000;

bool same_group(const std::string& a, const std::string& b) {
    return a.compare(0, GROUP_LENGTH, b, 0, GROUP_LENGTH) == 0;
}

}  // namespace

std::string_view ChangeRequest::operation_code() const {
    switch (kind) {
        case ChangeKind::ADD: return "IOAR";
        case ChangeKind::CHANGE: return "IOCR";
        case ChangeKind::DELETE: return "IODR";
        case ChangeKind::DELETE_GROUP: return "IODK";
    }
    return "????";
}

std::vector<std::string> group_delete_keys(const DatabaseContent& content,
                                           const std::string& key) {
    std::vector<std::string> keys;
    // On G1 A, G1 B, G2 A, the key "G1" plus spaces starts the walk at G1 A (a space sorts before
    // "A") and stops it at G2 A.
    for (auto it = content.lower_bound(key); it != content.end() && same_group(it->first, key);
         ++it) {
        keys.push_back(it->first);
    }
    return keys;
}

std::string_view expected_status(const DatabaseContent& content, const ChangeRequest& request) {
    switch (request.kind) {
        case ChangeKind::ADD:
        case ChangeKind::CHANGE:
            return STATUS_SUCCESS;
        case ChangeKind::DELETE:
            return content.contains(request.key) ? STATUS_SUCCESS : STATUS_NOT_FOUND;
        case ChangeKind::DELETE_GROUP: {
            const std::size_t deleted = group_delete_keys(content, request.key).size();
            auto next = content.lower_bound(request.key);
            // The removed records lie together from the lower bound on, so stepping over them
            // lands on the first record of another group or on the end; with nothing removed, next
            // is the lower bound itself.
            std::advance(next, static_cast<std::ptrdiff_t>(deleted));
            return next != content.end() ? STATUS_SUCCESS : STATUS_NOT_FOUND;
        }
    }
    return STATUS_FAILURE;
}

void apply_change(DatabaseContent& content, const ChangeRequest& request) {
    switch (request.kind) {
        case ChangeKind::ADD:
        case ChangeKind::CHANGE:
            // A tag of up to 65535 leaves a remainder below 10000, which fits the cast; 10001
            // stores 1.
            content[request.key] =
                StoredRecord{static_cast<std::uint16_t>(request.tag % TAG_MODULUS), request.data};
            break;
        case ChangeKind::DELETE:
            content.erase(request.key);
            break;
        case ChangeKind::DELETE_GROUP:
            // The keys are gathered into a vector before any erase, so erasing never disturbs the
            // walk.
            for (const std::string& key : group_delete_keys(content, request.key)) {
                content.erase(key);
            }
            break;
    }
}

std::vector<DatabaseContent> interrupted_outcomes(const DatabaseContent& content,
                                                  const ChangeRequest& request) {
    std::vector<DatabaseContent> outcomes{content};
    if (request.kind == ChangeKind::DELETE_GROUP) {
        DatabaseContent partly = content;
        // Entry i is the content with the first i keys gone; when nothing is removed, only the
        // unchanged content is returned.
        for (const std::string& key : group_delete_keys(content, request.key)) {
            partly.erase(key);
            outcomes.push_back(partly);
        }
        return outcomes;
    }
    // Other kinds change at most one record, so the only outcomes are before and after; for IODR
    // of an absent key the two are equal.
    DatabaseContent finished = content;
    apply_change(finished, request);
    outcomes.push_back(std::move(finished));
    return outcomes;
}

}  // namespace kv::tests
