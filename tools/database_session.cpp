/*
 * Carries out a DatabaseSession's requests by filling one KVIORTN request block and calling the
 * routine, and turns failed outcomes into messages for the user. Every request goes through call,
 * which resets function, status and error code and points the block at the session's buffer before
 * the routine runs. call_waiting repeats call while the record stays locked, up to the wait set by
 * wait_for_locks. open_failure_message tries causes in a fixed order: server link, another user's
 * side file, read-only directory, missing file, then the error code alone.
 */
#include "tools/database_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "dbio/db_record.h"
#include "dbio/kviortn.h"
#include "formats/byte_escape.h"
#include "storage/foreign_side_files.h"
#include "storage/indexed_file_dispatch.h"
#include "storage/open_refusal.h"

namespace kv::tools {
namespace {

// IO_STATUS starts as this before most requests, so a routine that returns without writing a
// status leaves "----", which succeeded() never takes for four spaces.
constexpr std::string_view UNANSWERED_STATUS = "----";
constexpr std::string_view SUCCESS_STATUS = "    ";

// Error codes: the second byte of the file status that ended the request, as a number.
struct CodeMeaning {
    std::string_view code;
    std::string_view meaning;
};
// error_code_meaning looks codes up here by exact four-character match; a code not listed gives
// "", and describe_failure then shows the bare code.
constexpr CodeMeaning MEANINGS[] = {
    {"0001", "the database server reported a failure"},
    {"0005", "the file is busy: another program is writing to it, or restoring it"},
    {"0008",
     "its directory is not writable or its file system is read-only; the database "
     "writes its -wal, -shm and -lock files beside it"},
    {"0009",
     "an operation on the file ran too long and was stopped: the file is damaged or "
     "made to keep programs busy"},
    {"0010", "the operating system reported an input/output error"},
    {"0011", "the file is damaged, or a stored record breaks the file definition"},
    {"0013", "the disk is full"},
    {"0014", "the file or its lock file (the name followed by -lock) cannot be opened"},
    {"0021",
     "the file was opened by the parent of this process (fork); only that process "
     "may use it"},
    {"0023", "the database server refuses this user the table (no privilege)"},
    {"0052", "a stored record is too short or too long for the file definition"},
    {"0055", "no permission to read and write it, or it is not a regular file"},
    {"0056",
     "a file beside it (its log, shared index, lock file or a rollback journal) is "
     "not one of its own plain files"},
    {"0057", "it is not a maintenance database"},
    {"0068", "a record is locked by another program"},
};

}  // namespace

// The lambda casts key's char to unsigned char, so a 0xFF byte compares equal whether char is
// signed or not; a key of any other length is never reserved.
bool is_reserved_key(std::string_view key) {
    return key.size() == dbio::NO_RECORD_KEY.size() &&
           std::equal(key.begin(), key.end(), dbio::NO_RECORD_KEY.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

std::string error_code_meaning(std::string_view error_code) {
    // Searches the fifteen entries in order and returns a copy of the matching meaning.
    for (const CodeMeaning& entry : MEANINGS) {
        if (entry.code == error_code) return std::string(entry.meaning);
    }
    return "";
}

std::string describe_failure(const RequestOutcome& outcome) {
    // With no error code written, the raw status is all there is to show: {"----", "    "} gives
    // status "----".
    if (!outcome.has_error_code()) {
        return "status \"" + outcome.status + "\"";
    }
    const std::string meaning = error_code_meaning(outcome.error_code);
    // For example "0013" gives "error code 0013: the disk is full", while an unlisted "0099" gives
    // just "error code 0099".
    return "error code " + outcome.error_code + (meaning.empty() ? "" : ": " + meaning);
}

std::string failure_advice(const RequestOutcome& outcome) {
    // Only a locked record gets advice; every other outcome gives "", so callers can append the
    // result without checking.
    if (outcome.error_code != RECORD_LOCKED_CODE) return "";
    return "; another program has the record locked: try again when it is done, or wait longer "
           "with --wait SECONDS";
}

namespace {

// The message for a file that cannot be written where it lies, or "" when the cause is not
// the directory. The current directory is the file's.
std::string read_only_directory_message(const std::string& file, const RequestOutcome& outcome) {
    // Only codes 0008 and 0014 are taken as a possible directory cause, and if the current
    // directory (the file's) is writable, "" lets open_failure_message go on to other causes.
    if (outcome.error_code != "0008" && outcome.error_code != "0014") return "";
    if (::access(".", W_OK) == 0) return "";
    // A name without '/' lies in the current directory, so the message names that directory
    // instead of the file's.
    const std::string directory = file.find('/') == std::string::npos
                                      ? std::string("the current directory")
                                      : "the directory of " + file;
    return file + " cannot be opened for writing (error code " + outcome.error_code +
           "): " + directory +
           " is read-only, and the database needs to create its side files there (the name "
           "followed by -wal, -shm and -lock); make the directory writable, or copy the "
           "file into a directory you may write to";
}

// The message for an open that a side file of another user's stops (a journal, or a lock file
// this user may not open), or "" when no such file is there. The current directory is the
// file's.
std::string foreign_side_file_message(const DatabaseLocation& location,
                                      const RequestOutcome& outcome) {
    const std::string& code = outcome.error_code;
    // Only these four codes lead to a look for another user's side file; any other code returns ""
    // at once.
    if (code != "0056" && code != "0008" && code != "0014" && code != "0055") return "";
    const auto foreign = storage::find_foreign_side_file(location.name);
    if (!foreign) return "";
    // The side file's name and owner are escaped, as every quoted name is, before they join the
    // message.
    const std::string side = formats::escape_for_message(foreign->name);
    const std::string owner = formats::escape_for_message(foreign->owner);
    return location.shown + " cannot be opened (error code " + code + "): " + side +
           " beside it belongs to " + owner + ", who is neither the owner of " + location.shown +
           " nor root; only " + owner +
           ", root or the owner of the directory can remove it. Keep " + location.shown +
           " in a directory that only its users can write (docs/reliability.md says why)";
}

}  // namespace

std::string open_failure_message(const DatabaseLocation& location, const RequestOutcome& outcome,
                                 const std::string& detail) {
    // Each helper below returns "" or nothing when its cause is absent, so the first cause that
    // fits gives the whole message.
    const std::string& file = location.shown;
    // A link to a server table says what stands in the way on the server's side.
    if (const auto server = storage::describe_server_link_problem(location.name)) {
        const std::string code =
            outcome.has_error_code() ? " (" + describe_failure(outcome) + ")" : "";
        return file + " cannot be opened" + code + ": " + formats::escape_for_message(*server);
    }
    if (const std::string foreign = foreign_side_file_message(location, outcome);
        !foreign.empty()) {
        return foreign;
    }
    if (const std::string directory = read_only_directory_message(file, outcome);
        !directory.empty()) {
        return directory;
    }
    // not_found() demands no error code, so an "NF  " status that carries one falls through to the
    // code checks below.
    if (outcome.not_found()) {
        // A dangling symbolic link is checked before the create advice, so the user learns where
        // the link points.
        if (auto dangling = dangling_link_message(location)) {
            return *dangling;
        }
        return file + " does not exist; create it with: kvdb create " + file;
    }
    const std::string& code = outcome.error_code;
    const std::string because = detail.empty() ? "" : ": " + detail;
    // Without detail the advice is to name the right file or create a new one; with detail (the
    // escaped reason open obtained) it turns to repairing the file or restoring a dump in its
    // place.
    if (code == "0057") {
        if (detail.empty()) {
            return file +
                   " is not a maintenance database (error code 0057); name the right "
                   "file, or make a new database with: kvdb create NEW-FILE";
        }
        return file + " is not a maintenance database (error code 0057; " + detail +
               "); if it is yours, remove what does not belong with sqlite3 (the database "
               "format is in docs/file-format.md) or put a dump in its place with: "
               "kvdb restore DUMP " +
               file;
    }
    if (code == "0056") {
        return file + " is not opened (error code 0056" + because +
               "): move that file away if no program has the database open, then try again";
    }
    if (code == "0055") {
        return file +
               " cannot be opened for reading and writing (error code 0055): check that "
               "it is a file and that you may read and write it";
    }
    if (code == "0008") {
        return file + " cannot be opened for writing (" + describe_failure(outcome) +
               "): let this user write in the file's directory";
    }
    // Busy file and locked record share one wording; describe_failure adds the table's meaning,
    // e.g. "error code 0068: a record is locked by another program".
    if (code == "0005" || code == "0068") {
        return file + " is locked by another program (" + describe_failure(outcome) +
               "); try again when that program is done";
    }
    if (code == "0010" || code == "0013") {
        return file + " cannot be opened (" + describe_failure(outcome) + "): " +
               (code == "0013"
                    ? std::string("free some space, then try again")
                    : "look at the disk and the system log, then run: kvdb check " + file);
    }
    // Every other case ends here: a listed code such as 0011, an unlisted one such as 0099, or a
    // status with no code at all.
    return file + " cannot be opened (" + describe_failure(outcome) +
           "): it is damaged, locked by another program or not a maintenance database; "
           "look at it with: kvdb check " +
           file;
}

// The file name, full buffer length, compare start 1 and tag 0 are set once here; later requests
// change only the fields they need.
DatabaseSession::DatabaseSession(DatabaseLocation location)
    : location_(std::move(location)), request_(dbio::blank_request()) {
    buffer_.fill(' ');
    dbio::set_text(request_.IO_FILE_NAME, location_.name);
    dbio::set_record_length(request_, RECORD_BUFFER_LENGTH);
    dbio::set_compare_start(request_, 1);
    dbio::set_record_tag(request_, 0);
}

DatabaseSession::~DatabaseSession() { close(); }

// Every call blanks IO_ERROR_CODE and sets IO_STATUS to status_before, so the outcome shows only
// what this request wrote, never what the previous one left.
RequestOutcome DatabaseSession::call(std::string_view function, std::string_view status_before) {
    dbio::set_text(request_.IO_FUNCTION, function);
    dbio::set_text(request_.IO_STATUS, status_before);
    dbio::set_text(request_.IO_ERROR_CODE, "");
    dbio::set_record_ptr(request_, buffer_.data());
    KVIORTN(&request_);
    // Both fields are copied into strings, so the outcome keeps its values after later calls reuse
    // the block.
    return {std::string(dbio::text_of(request_.IO_STATUS)),
            std::string(dbio::text_of(request_.IO_ERROR_CODE))};
}

void DatabaseSession::wait_for_locks(std::chrono::milliseconds wait,
                                     std::function<void()> announce) {
    lock_wait_ = wait;
    announce_wait_ = std::move(announce);
}

RequestOutcome DatabaseSession::call_waiting(std::string_view function,
                                             std::string_view status_before) {
    constexpr std::chrono::milliseconds RETRY_EVERY{50};
    // The deadline is fixed before the first send, so the wait counts from the first request; with
    // lock_wait_ at its default of 0, the first locked outcome is returned at once.
    const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
    for (;;) {
        const RequestOutcome outcome = call(function, status_before);
        if (outcome.error_code != RECORD_LOCKED_CODE ||
            std::chrono::steady_clock::now() >= deadline) {
            return outcome;
        }
        // announced_ belongs to the session, so announce runs at most once across all of its
        // requests, however many of them wait.
        if (!announced_ && announce_wait_) announce_wait_();
        announced_ = true;
        // The total wait can exceed lock_wait_ by up to one sleep and one request, since the
        // deadline is checked only after each call.
        std::this_thread::sleep_for(RETRY_EVERY);
    }
}

std::optional<std::string> DatabaseSession::open() {
    // Open also waits for locks, and starts from "----" so that an open the routine leaves
    // unanswered counts as a failure.
    const RequestOutcome outcome = call_waiting("IOOF", UNANSWERED_STATUS);
    if (outcome.succeeded()) {
        open_ = true;
        return std::nullopt;
    }
    // The routine's file is asked why it was refused only for 0056 and 0057; that text is escaped
    // before it joins the message.
    const bool refused = outcome.error_code == "0056" || outcome.error_code == "0057";
    return open_failure_message(
        location_, outcome,
        refused ? formats::escape_for_message(storage::describe_refused_open(location_.name)) : "");
}

void DatabaseSession::close() {
    // Skips a file that never opened or is already closed; the destructor calls close, so this
    // guard keeps IOCF from being sent twice.
    if (!open_) return;
    call("IOCF", SUCCESS_STATUS);
    open_ = false;
}

RequestOutcome DatabaseSession::read(std::string_view key) {
    buffer_.fill(' ');
    dbio::set_text(request_.IO_KEY, key);
    // The length is reset to the full buffer before each read, because the previous read or write
    // left that record's own length in the block.
    dbio::set_record_length(request_, RECORD_BUFFER_LENGTH);
    return call_waiting("IOGR", UNANSWERED_STATUS);
}

RequestOutcome DatabaseSession::read_next() {
    buffer_.fill(' ');
    dbio::set_record_length(request_, RECORD_BUFFER_LENGTH);
    return call_waiting("IOGN", UNANSWERED_STATUS);
}

RequestOutcome DatabaseSession::position(std::string_view key) {
    // Only the key is set; the buffer is left alone, since positioning reads no record.
    dbio::set_text(request_.IO_KEY, key);
    return call_waiting("IOSR", UNANSWERED_STATUS);
}

RequestOutcome DatabaseSession::write(std::string_view key, std::uint16_t tag,
                                      std::string_view data) {
    // Data longer than the buffer is cut: 1200 bytes store only the first 1000 with length 1000,
    // and shorter data leaves the rest of the buffer as spaces.
    const std::size_t length = std::min(data.size(), RECORD_BUFFER_LENGTH);
    buffer_.fill(' ');
    std::memcpy(buffer_.data(), data.data(), length);
    dbio::set_text(request_.IO_KEY, key);
    dbio::set_record_tag(request_, tag);
    dbio::set_record_length(request_, static_cast<std::uint32_t>(length));
    dbio::set_compare_start(request_, 1);
    // The add starts from four spaces, so an add that writes nothing to IO_STATUS still reads as a
    // success.
    return call_waiting("IOAR", SUCCESS_STATUS);
}

std::string DatabaseSession::key() const { return std::string(dbio::text_of(request_.IO_KEY)); }

std::uint16_t DatabaseSession::tag() const { return dbio::record_tag(request_); }

std::string DatabaseSession::data() const {
    // The length the routine reported is capped at 1000, so a larger value never makes data() read
    // past buffer_.
    const std::size_t length =
        std::min<std::size_t>(dbio::record_length(request_), RECORD_BUFFER_LENGTH);
    return std::string(reinterpret_cast<const char*>(buffer_.data()), length);
}

}  // namespace kv::tools
