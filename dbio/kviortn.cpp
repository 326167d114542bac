// KVIORTN: serves one request on the maintenance database and reports the outcome in
// IO_STATUS. The routine's state (FILE_STATE, ENTRY_STATE, RECORD_AREA) lives for the whole
// process; see kviortn.h for the call contract.
//
// The state is made at the first request and never destroyed, so that exit handlers and static
// destructors of callers may still send requests as the process ends, whenever they were
// registered. Right after making it, the routine registers its own end-of-run close with
// atexit: it runs before every exit handler registered before the first request (they then find
// the file closed) and after those registered later (they still find it open).
//
// Every request runs the same building blocks: automatic open, key in, data in, the handler
// operation, the status check, data out, automatic close and the no-record test. A failure
// that cannot be reported as "NF  " takes the fatal end: IO_STATUS "CRER", IO_ERROR_CODE the
// four digits of the file status's second byte, the file closed, and the request over.
//
// The unchanged test of IOAR and IOCR compares the caller's record with RECORD_AREA, as long as
// RECORD_AREA holds the record this run transferred last (read, wrote or rewrote; a request
// that ends without a valid transfer, a delete of it, or a key in that names another record
// ends that). A write is skipped only when, besides, the record in the file is still that
// record: this routine holds its lock, or a look at the file as now committed finds the same
// data length and the same bytes from IO_COMPARE_START on. So a skipped write never hides a
// change that another program made.
#include "dbio/kviortn.h"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "dbio/db_record.h"
#include "dbio/io_request.h"
#include "dbio/kviortn_state.h"
#include "platform/never_destroyed.h"
#include "storage/file_status.h"
#include "storage/indexed_file.h"

namespace kv::dbio {
namespace {

using storage::FileStatus;
using storage::IndexedFile;
using storage::RecordArea;
namespace file_status = storage::file_status;

// The status of a request refused in a process that did not open the file the routine holds
// open (a child made by fork): 9/21, the number SQLite gives a misuse of a connection.
constexpr FileStatus FILE_OF_ANOTHER_PROCESS = storage::file_status::system_failure(21);

// How often IOAR / IOCR switch between write and rewrite when another opener keeps adding and
// removing the same key in between; past this the request fails.
constexpr int MAX_WRITE_TRIES = 4;

enum class FileWord { OPEN, CLOSE };

// Whether a request goes on after a building block, or has ended (fatal end, or a missing
// file found by the automatic open).
enum class Flow { GO_ON, ENDED };

enum class Operation { IOOF, IOCF, IOGR, IOGN, IOGP, IOSR, IODR, IOAR, IOCR, IODK, UNKNOWN };

Operation operation_of(const char (&code)[4]) {
    static constexpr struct {
        std::string_view code;
        Operation operation;
    } table[] = {
        {"IOOF", Operation::IOOF}, {"IOCF", Operation::IOCF}, {"IOGR", Operation::IOGR},
        {"IOGN", Operation::IOGN}, {"IOGP", Operation::IOGP}, {"IOSR", Operation::IOSR},
        {"IODR", Operation::IODR}, {"IOAR", Operation::IOAR}, {"IOCR", Operation::IOCR},
        {"IODK", Operation::IODK},
    };
    const std::string_view given(code, 4);
    for (const auto& entry : table) {
        if (entry.code == given) return entry.operation;
    }
    return Operation::UNKNOWN;
}

bool moves_data(Operation operation) {
    switch (operation) {
        case Operation::IOGR:
        case Operation::IOGN:
        case Operation::IOGP:
        case Operation::IODK:
        case Operation::IOAR:
        case Operation::IOCR:
            return true;
        default:
            return false;
    }
}

bool is_no_record_key(const void* key) {
    return std::memcmp(key, NO_RECORD_KEY.data(), DB_KEY_LENGTH) == 0;
}

// The routine's state for the whole run.
struct Routine {
    IndexedFileFactory factory = storage::make_indexed_file;
    std::unique_ptr<IndexedFile> file;  // made on the first call of the run
    // Set in a child made by fork while this routine held the file open (a fork handler, so
    // that no request pays for asking which process it runs in): the file, its connection and
    // its record lock are then the parent's.
    bool file_is_parents = false;
    FileWord FILE_STATE = FileWord::CLOSE;
    FileWord ENTRY_STATE = FileWord::CLOSE;
    RecordArea RECORD_AREA = blank_record_area();
    // The data length of the record that this run read, wrote or rewrote last, while
    // RECORD_AREA still holds that record's key and data; empty otherwise. Only such a record
    // counts for the unchanged test of IOAR / IOCR.
    std::optional<std::size_t> transferred_length;
    // Whether reads lock the records they return (kvdb's looking commands turn it off).
    bool locking_reads = true;

    // The request being served.
    IO_REQUEST* request = nullptr;
    unsigned char* buffer = nullptr;
    Operation operation = Operation::UNKNOWN;
    FileStatus last_status = file_status::SUCCESS;

    static RecordArea blank_record_area() {
        RecordArea area;
        area.bytes.fill(' ');
        area.length = 0;
        return area;
    }

    // True in a process that did not open the file the handler holds open: a child made by
    // fork while the file was open. Its connection and record lock belong to the parent.
    bool file_of_another_process() const { return file_is_parents && file && file->is_open(); }

    // The end of the run: closes a file still open, as IOCF does. In a forked child the file
    // is the parent's and is left exactly as it is.
    void end_run();

    void serve(IO_REQUEST& block);

    // Building blocks.
    Flow automatic_open();
    Flow automatic_close();
    void key_in();
    void data_in();
    Flow data_out();
    void no_record_test();
    Flow status_check(FileStatus status);
    void report_failure(FileStatus status);
    Flow fatal_end(FileStatus status);
    Flow refuse_request(FileStatus reason);
    Flow write_step(bool rewrite_first);
    bool unchanged_test();
    bool record_in_file_unchanged(std::size_t length, std::size_t first);
    bool request_limits_broken() const;

    // Operation cores, without automatic open and close.
    Flow read_by_key_core();
    Flow read_sequential_core(bool forwards);
    Flow start_core();
    Flow delete_core();
    Flow delete_group_loop();

    // The operations.
    void open_file();
    void close_file();
    void read_by_key();
    void read_sequential(bool forwards);
    void start();
    void delete_record();
    void add_or_change(bool rewrite_first);
    void delete_group();

    void set_status(std::string_view four) { set_text(request->IO_STATUS, four); }
    // RECORD_AREA holds no current record.
    void mark_no_record() {
        std::copy(NO_RECORD_KEY.begin(), NO_RECORD_KEY.end(), RECORD_AREA.bytes.begin());
        transferred_length.reset();
    }
    bool holds_no_record_key() const { return is_no_record_key(RECORD_AREA.bytes.data()); }
    std::string requested_file_name() const;
};

void close_at_end_of_run();
void mark_file_as_parents_in_child();

// The state of the run: made at the first request, never destroyed; its closing at the end of
// the run is registered right after it is made.
Routine& routine() {
    static Routine& state = *[] {
        static platform::NeverDestroyed<Routine> made;
        // Should the registration fail (no memory), the end of the process gives the file up
        // without the closing, which loses no acknowledged change (kviortn.h).
        std::atexit(close_at_end_of_run);
        // A child made by fork inherits the state; the handler marks an open file as the
        // parent's before the child can send a request.
        ::pthread_atfork(nullptr, nullptr, mark_file_as_parents_in_child);
        return &made.get();
    }();
    return state;
}

void close_at_end_of_run() { routine().end_run(); }

void mark_file_as_parents_in_child() {
    Routine& state = routine();
    if (state.file && state.file->is_open()) state.file_is_parents = true;
}

void Routine::end_run() {
    if (file_of_another_process() || !file || !file->is_open()) return;
    // No caller is left to hear how the close went; the file is closed either way.
    file->close();
    FILE_STATE = FileWord::CLOSE;
    ENTRY_STATE = FileWord::CLOSE;
}

// ---- building blocks ----------------------------------------------------------------------

// IO_FILE_NAME without its trailing spaces.
std::string Routine::requested_file_name() const {
    const std::string_view padded = text_of(request->IO_FILE_NAME);
    const std::size_t end = padded.find_last_not_of(' ');
    return std::string(padded.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

Flow Routine::automatic_open() {
    if (FILE_STATE == FileWord::OPEN) {
        ENTRY_STATE = FileWord::OPEN;
        return Flow::GO_ON;
    }
    const std::string name = requested_file_name();
    // No file can have a name with a NUL byte in it, as none has a blank name: both are
    // missing files ("35").
    last_status =
        name.find('\0') == std::string::npos ? file->open(name) : file_status::FILE_MISSING;
    if (last_status.is_success()) {
        FILE_STATE = FileWord::OPEN;
        ENTRY_STATE = FileWord::CLOSE;
        return status_check(last_status);
    }
    if (last_status == file_status::FILE_MISSING) {
        // The file is not there: report "NF  " and run nothing against an unopened file.
        set_status(IO_STATUS_NOT_FOUND);
        mark_no_record();
        return Flow::ENDED;
    }
    return fatal_end(last_status);
}

Flow Routine::automatic_close() {
    if (FILE_STATE != FileWord::OPEN || ENTRY_STATE != FileWord::CLOSE) return Flow::GO_ON;
    last_status = file->close();
    FILE_STATE = FileWord::CLOSE;
    ENTRY_STATE = FileWord::CLOSE;
    return status_check(last_status);
}

// A key in of the key RECORD_AREA holds keeps the record transferred last (IOSR of that key
// leaves it, and its lock, as they were); another key ends it.
void Routine::key_in() {
    if (std::memcmp(RECORD_AREA.bytes.data(), request->IO_KEY, DB_KEY_LENGTH) != 0) {
        transferred_length.reset();
    }
    std::memcpy(RECORD_AREA.bytes.data(), request->IO_KEY, DB_KEY_LENGTH);
    RECORD_AREA.length = record_length(*request) + DB_DATA_OFFSET;
}

void Routine::data_in() {
    transferred_length.reset();
    const std::uint16_t tag = record_tag(*request) % 10000;
    RECORD_AREA.bytes[DB_TAG_OFFSET] = static_cast<unsigned char>(tag >> 8);
    RECORD_AREA.bytes[DB_TAG_OFFSET + 1] = static_cast<unsigned char>(tag);
    std::memcpy(RECORD_AREA.bytes.data() + DB_DATA_OFFSET, buffer, record_length(*request));
}

Flow Routine::data_out() {
    if (RECORD_AREA.length < DB_DATA_OFFSET) {
        // A stored record without a complete tag cannot be handed to a caller.
        return fatal_end(file_status::BAD_RECORD_LENGTH);
    }
    const std::size_t data_length = RECORD_AREA.length - DB_DATA_OFFSET;
    set_record_length(*request, static_cast<std::uint32_t>(data_length));
    if (operation != Operation::IODK) {
        std::memcpy(request->IO_KEY, RECORD_AREA.bytes.data(), DB_KEY_LENGTH);
    }
    const std::uint16_t stored_tag = static_cast<std::uint16_t>(
        (RECORD_AREA.bytes[DB_TAG_OFFSET] << 8) | RECORD_AREA.bytes[DB_TAG_OFFSET + 1]);
    set_record_tag(*request, stored_tag % 10000);
    std::memcpy(buffer, RECORD_AREA.bytes.data() + DB_DATA_OFFSET, data_length);
    if (holds_no_record_key()) {
        transferred_length.reset();
    } else {
        transferred_length = data_length;
    }
    return Flow::GO_ON;
}

void Routine::no_record_test() {
    if (holds_no_record_key()) set_status(IO_STATUS_NOT_FOUND);
}

Flow Routine::status_check(FileStatus status) {
    const bool writing = operation == Operation::IOAR || operation == Operation::IOCR;
    switch (status.status_class()) {
        case '0':
            set_status(IO_STATUS_SUCCESS);
            return Flow::GO_ON;
        case '1':
            if (status == file_status::END_OF_FILE) {
                set_status(IO_STATUS_NOT_FOUND);
                return Flow::GO_ON;
            }
            return fatal_end(status);
        case '2':
            if (writing) {
                // "22"/"23" switch IOAR and IOCR to the other operation in write_step; any
                // other key condition means the record was not stored.
                return fatal_end(status);
            }
            mark_no_record();
            return Flow::GO_ON;
        case '3':
            if (status == file_status::FILE_MISSING) {
                set_status(IO_STATUS_NOT_FOUND);
                return Flow::GO_ON;
            }
            return fatal_end(status);
        case '4':
            if (status == file_status::NO_POSITION) return Flow::GO_ON;
            return fatal_end(status);
        case '9':
            return fatal_end(status);
        default:
            return Flow::GO_ON;
    }
}

// IO_ERROR_CODE := the status's second byte as four decimal digits ("47" gives 0055, the
// character code of '7'; class 9 gives its number), and IO_STATUS := "CRER".
void Routine::report_failure(FileStatus status) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(status.detail()));
    std::memcpy(request->IO_ERROR_CODE, digits, 4);
    set_status(IO_STATUS_FAILURE);
}

Flow Routine::fatal_end(FileStatus status) {
    report_failure(status);
    // The request has failed already; the close ends the file whatever it reports.
    if (file->is_open()) file->close();
    FILE_STATE = FileWord::CLOSE;
    ENTRY_STATE = FileWord::CLOSE;
    mark_no_record();
    return Flow::ENDED;
}

// A request refused before any file access: "CRER" with the reason's error code; the file
// state stays as it was, and no record is current any more.
Flow Routine::refuse_request(FileStatus reason) {
    report_failure(reason);
    mark_no_record();
    return Flow::ENDED;
}

// Limits the caller keeps, refused as the file would refuse a record of a length it cannot
// hold ("44"): a buffer for every request that moves data; for IOAR and IOCR at most 1000 data
// bytes, a compare start from 1 to length + 1, and a key other than NO_RECORD_KEY.
bool Routine::request_limits_broken() const {
    if (moves_data(operation) && buffer == nullptr) return true;
    if (operation != Operation::IOAR && operation != Operation::IOCR) return false;
    const std::uint32_t length = record_length(*request);
    const std::uint32_t start = compare_start(*request);
    return length > DB_DATA_MAX || start < 1 || start > length + 1 ||
           is_no_record_key(request->IO_KEY);
}

// True when the caller's record is the one this run transferred last and RECORD_AREA still
// holds, unchanged from IO_COMPARE_START on (same key, same data length, same data bytes; the
// tag and the bytes before the compare start are not compared), and the file still holds that
// record: this opener holds its lock, so no other program can have changed it, or a look at
// the record as now committed finds it so.
bool Routine::unchanged_test() {
    if (!transferred_length) return false;
    if (std::memcmp(request->IO_KEY, RECORD_AREA.bytes.data(), DB_KEY_LENGTH) != 0) return false;
    const std::uint32_t length = record_length(*request);
    if (length != *transferred_length) return false;
    const std::uint32_t first = compare_start(*request) - 1;
    if (std::memcmp(buffer + first, RECORD_AREA.bytes.data() + DB_DATA_OFFSET + first,
                    length - first) != 0) {
        return false;
    }
    if (file->holds_record_lock(RECORD_AREA)) return true;
    return record_in_file_unchanged(length, first);
}

// Looks at the record with the caller's key as the file now holds it, without a lock and
// without changing anything the caller or RECORD_AREA can see: true when it has length data
// bytes and the caller's bytes from first on. With the file closed, it is opened for the look
// and closed again. A look that cannot be made (the file missing, refused, busy) says false,
// and the request then runs as any other.
bool Routine::record_in_file_unchanged(std::size_t length, std::size_t first) {
    RecordArea now;
    std::memcpy(now.bytes.data(), request->IO_KEY, DB_KEY_LENGTH);
    const bool opened_here = !file->is_open();
    if (opened_here) {
        const std::string name = requested_file_name();
        if (name.find('\0') != std::string::npos || !file->open(name).is_success()) return false;
    }
    const FileStatus looked = file->look(now);
    // The look is all this opening was for; the close ends it whatever it reports.
    if (opened_here) file->close();
    return looked.is_success() && now.length == length + DB_DATA_OFFSET &&
           std::memcmp(buffer + first, now.bytes.data() + DB_DATA_OFFSET + first, length - first) ==
               0;
}

// Write (or rewrite) the caller's record; a key that exists turns a write into a rewrite, a
// missing key a rewrite into a write.
Flow Routine::write_step(bool rewrite_first) {
    bool rewrite = rewrite_first;
    for (int attempt = 0; attempt < MAX_WRITE_TRIES; ++attempt) {
        key_in();
        data_in();
        last_status = rewrite ? file->rewrite(RECORD_AREA) : file->write(RECORD_AREA);
        if (!rewrite && last_status == file_status::DUPLICATE_KEY) {
            rewrite = true;
            continue;
        }
        if (rewrite && last_status == file_status::RECORD_NOT_FOUND) {
            rewrite = false;
            continue;
        }
        const Flow flow = status_check(last_status);
        if (flow == Flow::GO_ON && last_status.is_success()) {
            transferred_length = record_length(*request);
        }
        return flow;
    }
    return fatal_end(last_status);
}

// ---- operation cores ----------------------------------------------------------------------

Flow Routine::read_by_key_core() {
    key_in();
    last_status = file->read_by_key(RECORD_AREA);
    if (last_status.status_class() == '2') set_status(IO_STATUS_NOT_FOUND);
    if (status_check(last_status) == Flow::ENDED) return Flow::ENDED;
    if (last_status.is_success()) return data_out();
    return Flow::GO_ON;
}

Flow Routine::read_sequential_core(bool forwards) {
    last_status = forwards ? file->read_next(RECORD_AREA) : file->read_previous(RECORD_AREA);
    if (last_status.status_class() == '1' || last_status == file_status::NO_POSITION) {
        // No record came back: say so, and remember that RECORD_AREA holds none, so that the
        // automatic close cannot turn this into success.
        set_status(IO_STATUS_NOT_FOUND);
        mark_no_record();
    }
    if (status_check(last_status) == Flow::ENDED) return Flow::ENDED;
    if (last_status.is_success()) return data_out();
    return Flow::GO_ON;
}

Flow Routine::start_core() {
    key_in();
    last_status = file->start_not_less_than(RECORD_AREA);
    if (last_status.status_class() == '2') set_status(IO_STATUS_NOT_FOUND);
    return status_check(last_status);
}

// A delete ends the record transferred last when it was the one deleted, whatever the outcome:
// RECORD_AREA then holds a record that the file may no longer have.
Flow Routine::delete_core() {
    key_in();
    transferred_length.reset();
    last_status = file->erase(RECORD_AREA);
    if (last_status.status_class() == '2') set_status(IO_STATUS_NOT_FOUND);
    return status_check(last_status);
}

// Reads on from the start position and deletes each record while it belongs to the group of
// IO_KEY (key bytes 1-16).
Flow Routine::delete_group_loop() {
    for (;;) {
        if (read_sequential_core(true) == Flow::ENDED) return Flow::ENDED;
        no_record_test();
        if (std::memcmp(request->IO_KEY, RECORD_AREA.bytes.data(), DB_KEY_GROUP_LENGTH) != 0) {
            return Flow::GO_ON;
        }
        if (text_of(request->IO_STATUS) == IO_STATUS_NOT_FOUND) return Flow::GO_ON;
        std::memcpy(request->IO_KEY, RECORD_AREA.bytes.data(), DB_KEY_LENGTH);
        if (delete_core() == Flow::ENDED) return Flow::ENDED;
    }
}

// ---- operations ---------------------------------------------------------------------------

void Routine::open_file() { automatic_open(); }

void Routine::close_file() {
    ENTRY_STATE = FileWord::CLOSE;
    automatic_close();
}

void Routine::read_by_key() {
    if (automatic_open() == Flow::ENDED) return;
    if (read_by_key_core() == Flow::ENDED) return;
    if (automatic_close() == Flow::ENDED) return;
    no_record_test();
}

void Routine::read_sequential(bool forwards) {
    if (automatic_open() == Flow::ENDED) return;
    if (read_sequential_core(forwards) == Flow::ENDED) return;
    if (automatic_close() == Flow::ENDED) return;
    no_record_test();
}

void Routine::start() {
    if (automatic_open() == Flow::ENDED) return;
    if (start_core() == Flow::ENDED) return;
    if (automatic_close() == Flow::ENDED) return;
    no_record_test();
}

void Routine::delete_record() {
    if (automatic_open() == Flow::ENDED) return;
    if (delete_core() == Flow::ENDED) return;
    if (automatic_close() == Flow::ENDED) return;
    no_record_test();
}

void Routine::add_or_change(bool rewrite_first) {
    if (unchanged_test()) return;
    if (automatic_open() == Flow::ENDED) return;
    if (write_step(rewrite_first) == Flow::ENDED) return;
    automatic_close();
}

// The whole group goes in one opening of the file, whoever opened it.
void Routine::delete_group() {
    if (automatic_open() == Flow::ENDED) return;
    if (start_core() == Flow::ENDED) return;
    no_record_test();
    if (delete_group_loop() == Flow::ENDED) return;
    if (automatic_close() == Flow::ENDED) return;
    no_record_test();
}

void Routine::serve(IO_REQUEST& block) {
    if (!file) {
        file = factory();
        file->set_locking_reads(locking_reads);
    }
    request = &block;
    buffer = record_ptr(block);
    operation = operation_of(block.IO_FUNCTION);
    last_status = file_status::SUCCESS;
    if (operation == Operation::UNKNOWN) return;
    if (file_of_another_process()) {
        refuse_request(FILE_OF_ANOTHER_PROCESS);
        return;
    }
    if (request_limits_broken()) {
        refuse_request(file_status::BAD_RECORD_LENGTH);
        return;
    }
    switch (operation) {
        case Operation::IOOF:
            open_file();
            break;
        case Operation::IOCF:
            close_file();
            break;
        case Operation::IOGR:
            read_by_key();
            break;
        case Operation::IOGN:
            read_sequential(true);
            break;
        case Operation::IOGP:
            read_sequential(false);
            break;
        case Operation::IOSR:
            start();
            break;
        case Operation::IODR:
            delete_record();
            break;
        case Operation::IOAR:
            add_or_change(false);
            break;
        case Operation::IOCR:
            add_or_change(true);
            break;
        case Operation::IODK:
            delete_group();
            break;
        case Operation::UNKNOWN:
            break;
    }
}

}  // namespace

void reset_kviortn(IndexedFileFactory factory) {
    Routine& state = routine();
    state.factory = std::move(factory);
    if (state.file_of_another_process()) {
        // The parent's file stays as it is, and requests here stay refused.
        state.mark_no_record();
        return;
    }
    if (state.file && state.file->is_open()) state.file->close();
    state.file.reset();
    state.FILE_STATE = FileWord::CLOSE;
    state.ENTRY_STATE = FileWord::CLOSE;
    state.RECORD_AREA = Routine::blank_record_area();
    state.transferred_length.reset();
    state.locking_reads = true;
}

void set_locking_reads(bool locking) {
    Routine& state = routine();
    state.locking_reads = locking;
    if (state.file) state.file->set_locking_reads(locking);
}

}  // namespace kv::dbio

extern "C" __attribute__((visibility("default"))) int16_t KVIORTN(IO_REQUEST* request) {
    kv::dbio::routine().serve(*request);
    return 0;
}
