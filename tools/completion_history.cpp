/*
 * Builds on the record helpers to read, add to and amend a session's completion history.
 * read_history scans from the first completion key until a non-completion key. add_completion and
 * end_tracking each start from a fresh read_history and then call store. Every failure comes back
 * as a Status naming the database.
 */
#include "tools/completion_history.h"

#include <algorithm>

#include "tools/reading_without_locks.h"

namespace kv::tools {
namespace {

platform::Status request_failure(DatabaseSession& session, const std::string& what,
                                 const RequestOutcome& outcome) {
    return platform::Status::failed(what + " " + session.location().shown + " (" +
                                    describe_failure(outcome) + ")" + failure_advice(outcome));
}

platform::Status store(DatabaseSession& session, const Completion& completion) {
    const RequestOutcome outcome =
        session.write(completion_key(completion), 0, completion_data(completion));
    if (outcome.succeeded()) return platform::Status::ok();
    return request_failure(session, "cannot store a completion in the history of", outcome);
}

}  // namespace

platform::Result<History> read_history(DatabaseSession& session) {
    const ReadingWithoutLocks keeping_the_held_lock;
    History history;
    RequestOutcome outcome = session.position(first_completion_key());
    // A database without history records is not an error: the result is an empty History with
    // highest_sequence 0.
    if (outcome.not_found()) return platform::Result<History>::success(std::move(history));
    if (!outcome.succeeded()) {
        return request_failure(session, "cannot read the completion history of", outcome);
    }
    for (;;) {
        outcome = session.read_next();
        if (outcome.not_found()) break;
        if (!outcome.succeeded()) {
            return request_failure(session, "cannot read the completion history of", outcome);
        }
        const std::string key = session.key();
        // Records arrive in key order, so the first key that is not a completion key means every
        // history record has been passed.
        if (!is_completion_key(key)) break;
        // This is taken before the data is checked, so an unreadable record still keeps its number
        // from being given out again.
        history.highest_sequence = std::max(history.highest_sequence, completion_key_sequence(key));
        if (auto completion = read_completion(key, session.data())) {
            history.completions.push_back(std::move(*completion));
        } else {
            history.unreadable.push_back(key);
        }
    }
    return platform::Result<History>::success(std::move(history));
}

const Completion* latest_completion(const History& history, std::size_t slot) {
    const Completion* latest = nullptr;
    for (const Completion& completion : history.completions) {
        // The strict comparison keeps the first of two equal sequence numbers. The pointer points
        // into history and is valid only while that History lives.
        if (completion.slot == slot && (!latest || completion.sequence > latest->sequence)) {
            latest = &completion;
        }
    }
    return latest;
}

platform::Result<Completion> add_completion(DatabaseSession& session, Completion completion) {
    const auto history = read_history(session);
    if (!history) return history.status();
    // For example, a history whose highest key sequence is 41 gives the new completion 42; an
    // empty history gives 1.
    completion.sequence = history.value().highest_sequence + 1;
    completion.tracking = true;
    if (const platform::Status stored = store(session, completion); !stored) return stored;
    return platform::Result<Completion>::success(std::move(completion));
}

platform::Status end_tracking(DatabaseSession& session, const std::vector<std::size_t>& slots) {
    const auto history = read_history(session);
    if (!history) return history.status();
    for (const std::size_t slot : slots) {
        const Completion* latest = latest_completion(history.value(), slot);
        // A slot with no completion, or whose latest completion has already ended, is skipped. The
        // copy keeps its done date and sequence, so it is written under the same key.
        if (!latest || !latest->tracking) continue;
        Completion ended = *latest;
        ended.tracking = false;
        if (const platform::Status stored = store(session, ended); !stored) return stored;
    }
    return platform::Status::ok();
}

}  // namespace kv::tools
