// Fuzz target: the database routine under random request sequences with random field values,
// on a real database, beside a mirror of what it promises (tests/routine_mirror.h).
//
// Each input is one run: a fresh routine state and an empty KV.DAT, then up to 64 requests.
// Each request may first change any of the caller's fields (the operation code, any of the ten
// or none; the key, from a few groups and names that overlap, the reserved key, or any bytes;
// the length and compare start, within the caller's limits or anywhere in 24 bits; the tag; the
// data; the file name, naming the database, a missing file, a text file or a directory; a
// null buffer), and IO_STATUS is set to a value the routine never writes, so that a request
// that leaves it alone shows. Invariants checked after every request:
//   - KVIORTN returns 0;
//   - IO_STATUS is four spaces, "NF  " or "CRER", except after exactly the requests that
//     change nothing (no operation, IOOF on an open file, IOCF on a closed one, IOAR / IOCR of
//     the record last transferred, unchanged, while its lock is held), which leave the
//     caller's value;
//   - every byte of the block and of the buffer is what the mirror says: data moved only by a
//     read that found a record, IO_ERROR_CODE written only with "CRER", and so on; a failure
//     (missing file, file that is no database, broken limits) never shows four spaces;
//   - nothing outside the caller's block and buffer is touched: they are allocated to their
//     exact size where AddressSanitizer watches the heap, and between guard bytes otherwise; a
//     write's data lies in a separate allocation of exactly the length sent;
// and after the run, the records in KV.DAT are the mirror's.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbio/io_request.h"
#include "dbio/kviortn.h"
#include "dbio/kviortn_state.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file.h"
#include "tests/database_content.h"
#include "tests/routine_mirror.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV_HEAP_WATCHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HEAP_WATCHED 1
#endif
#endif

namespace {

using namespace kv;
using tests::CallerBuffer;
using tests::CallerState;
using tests::NamedFile;

constexpr std::size_t MAX_REQUESTS = 64;
constexpr std::size_t KEY_LENGTH = 50;

struct FileName {
    const char* name;
    NamedFile named;
};
constexpr FileName FILE_NAMES[] = {{"KV.DAT", NamedFile::DATABASE},
                                   {"NONE.DAT", NamedFile::MISSING},
                                   {"TEXT.DAT", NamedFile::NOT_A_DATABASE},
                                   {"DIR.DAT", NamedFile::DIRECTORY},
                                   {"", NamedFile::MISSING}};

// A directory of its own holding the database and the other files the names point at, where the
// tests make their scratch directories (platform/scratch_directory_test_support.h); the process
// works in it. Made once per process and removed at its end; the fuzzer sometimes ends a process
// without running its exit handlers, so each process first removes the directories
// of processes that are gone (the directory's name carries the process id).
class Workplace {
  public:
    Workplace() {
        const std::string base =
            platform::testing::scratch_base(platform::testing::ScratchPlace::PREFER_MEMORY);
        remove_abandoned(base);
        std::string pattern = base + "/" + PREFIX + std::to_string(getpid()) + "-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "cannot make a directory");
        directory_ = pattern;
        FUZZ_CHECK(chdir(directory_.c_str()) == 0, "cannot enter " + directory_);
        const auto created = storage::create_indexed_file("KV.DAT");
        FUZZ_CHECK(created.ok(), created.error());
        std::ofstream("TEXT.DAT") << "not a database\n";
        std::filesystem::create_directory("DIR.DAT");
    }
    ~Workplace() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    // Empties the database through the handler (the routine must not hold it open).
    void empty_database() {
        auto file = storage::make_indexed_file();
        FUZZ_CHECK(file->open("KV.DAT").is_success(), "cannot open KV.DAT");
        storage::RecordArea area;
        while (file->read_next(area).is_success()) {
            FUZZ_CHECK(file->erase(area).is_success(), "cannot empty KV.DAT");
        }
        file->close();
    }

  private:
    static constexpr const char* PREFIX = "kv-fuzz-";

    // Removes base/kv-fuzz-<pid>-* of every process that no longer runs.
    static void remove_abandoned(const std::string& base) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(PREFIX, 0) != 0) continue;
            const long owner = std::strtol(name.c_str() + std::strlen(PREFIX), nullptr, 10);
            if (owner > 0 && kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }

    std::string directory_;
};

Workplace& workplace() {
    static Workplace place;
    return place;
}

// Bytes the caller owns: exactly the size asked for where AddressSanitizer watches the heap,
// otherwise between guard bytes checked after every request.
class CallerMemory {
  public:
#ifdef KV_HEAP_WATCHED
    static constexpr std::size_t GUARD = 0;
#else
    static constexpr std::size_t GUARD = 64;
#endif
    static constexpr unsigned char GUARD_BYTE = 0xA5;

    explicit CallerMemory(std::size_t size)
        : size_(size), bytes_(new unsigned char[size + 2 * GUARD]) {
        std::memset(bytes_.get(), GUARD_BYTE, size + 2 * GUARD);
    }
    unsigned char* data() { return bytes_.get() + GUARD; }
    bool guards_intact() const {
        for (std::size_t i = 0; i < GUARD; ++i) {
            if (bytes_[i] != GUARD_BYTE || bytes_[GUARD + size_ + i] != GUARD_BYTE) return false;
        }
        return true;
    }

  private:
    std::size_t size_;
    std::unique_ptr<unsigned char[]> bytes_;
};

std::string key_choice(fuzz::FuzzInput& input) {
    static const std::string groups[] = {"G1", "G2", std::string(16, '\xFF')};
    static const char* const names[] = {"", "A", "B", "C"};
    const std::size_t choice = input.take_index(16);
    if (choice == 14) return std::string(KEY_LENGTH, '\xFF');
    if (choice == 15) {
        std::string key = input.take_bytes(KEY_LENGTH);
        key.resize(KEY_LENGTH, '\0');
        return key;
    }
    std::string key = groups[choice % 3];
    key.resize(16, ' ');
    key += names[choice / 3 % 4];
    key.resize(KEY_LENGTH, ' ');
    return key;
}

std::uint32_t number_choice(fuzz::FuzzInput& input, std::uint32_t usual) {
    switch (input.take_index(4)) {
        case 0:
            return input.take_u16() % (tests::CALLER_BUFFER_LENGTH + 1);
        case 1:
            return input.take_u24();
        case 2:
            return usual;
        default:
            return input.take_byte();
    }
}

constexpr const char* OPERATIONS[] = {"IOOF", "IOCF", "IOGR", "IOGN", "IOGP", "IOSR",
                                      "IODR", "IOAR", "IOCR", "IODK", "IOXX"};

// The caller's side of a run.
struct Caller {
    CallerMemory block_memory{sizeof(dbio::IO_REQUEST)};
    CallerMemory buffer_memory{tests::CALLER_BUFFER_LENGTH};
    dbio::IO_REQUEST& block() { return *reinterpret_cast<dbio::IO_REQUEST*>(block_memory.data()); }
    unsigned char* buffer() { return buffer_memory.data(); }
    NamedFile named = NamedFile::DATABASE;

    Caller() {
        block() = dbio::blank_request();
        std::memset(buffer(), ' ', tests::CALLER_BUFFER_LENGTH);
        dbio::set_text(block().IO_FILE_NAME, "KV.DAT");
        dbio::set_record_length(block(), 1000);
        dbio::set_compare_start(block(), 1);
        dbio::set_record_tag(block(), 0);
    }

    CallerState state() {
        CallerState state;
        state.block = block();
        std::memcpy(state.buffer.data(), buffer(), state.buffer.size());
        return state;
    }

    // Changes the fields the input asks for.
    void change_fields(fuzz::FuzzInput& input) {
        dbio::IO_REQUEST& b = block();
        const std::size_t operation = input.take_index(std::size(OPERATIONS));
        std::memcpy(b.IO_FUNCTION, OPERATIONS[operation], 4);
        const std::uint8_t changes = input.take_byte();
        if (changes & 0x01) dbio::set_text(b.IO_KEY, key_choice(input));
        if (changes & 0x02) dbio::set_record_length(b, number_choice(input, 1000));
        if (changes & 0x04) dbio::set_compare_start(b, number_choice(input, 1));
        if (changes & 0x08) dbio::set_record_tag(b, input.take_u16());
        if (changes & 0x10) {
            const std::string bytes = input.take_bytes(input.take_u16() % 1001);
            std::memcpy(buffer(), bytes.data(), bytes.size());
        }
        if ((changes & 0xE0) == 0xE0) {
            const FileName& file = FILE_NAMES[input.take_index(std::size(FILE_NAMES))];
            dbio::set_text(b.IO_FILE_NAME, file.name);
            named = file.named;
        }
        // IO_STATUS: a value the routine never writes.
        b.IO_STATUS[0] = '#';
        for (int i = 1; i < 4; ++i) b.IO_STATUS[i] = static_cast<char>(input.take_byte());
    }
};

std::string field_difference(const CallerState& expected, const CallerState& found) {
    std::string text;
    auto compare = [&](const char* name, const void* a, const void* b, std::size_t size) {
        if (std::memcmp(a, b, size) == 0) return;
        text += std::string(" ") + name + " expected \"" +
                std::string(static_cast<const char*>(a), size).substr(0, 60) + "\" found \"" +
                std::string(static_cast<const char*>(b), size).substr(0, 60) + "\"";
    };
    const auto& e = expected.block;
    const auto& f = found.block;
    compare("IO_FUNCTION", e.IO_FUNCTION, f.IO_FUNCTION, 4);
    compare("IO_STATUS", e.IO_STATUS, f.IO_STATUS, 4);
    compare("IO_FILE_NAME", e.IO_FILE_NAME, f.IO_FILE_NAME, 30);
    compare("IO_KEY", e.IO_KEY, f.IO_KEY, KEY_LENGTH);
    compare("IO_ERROR_CODE", e.IO_ERROR_CODE, f.IO_ERROR_CODE, 4);
    if (std::memcmp(e.IO_RECORD_PTR, f.IO_RECORD_PTR, sizeof e.IO_RECORD_PTR) != 0) {
        text += " IO_RECORD_PTR";
    }
    if (dbio::record_length(e) != dbio::record_length(f)) {
        text += " IO_RECORD_LENGTH expected " + std::to_string(dbio::record_length(e)) + " found " +
                std::to_string(dbio::record_length(f));
    }
    if (dbio::compare_start(e) != dbio::compare_start(f)) text += " IO_COMPARE_START";
    if (dbio::record_tag(e) != dbio::record_tag(f)) {
        text += " IO_RECORD_TAG expected " + std::to_string(dbio::record_tag(e)) + " found " +
                std::to_string(dbio::record_tag(f));
    }
    if (expected.buffer != found.buffer) text += " buffer";
    return text;
}

bool is_routine_status(const char (&status)[4]) {
    const std::string_view text(status, 4);
    return text == "    " || text == "NF  " || text == "CRER";
}

// Sends one request; checks it against the mirror.
void one_request(Caller& caller, tests::RoutineMirror& mirror, fuzz::FuzzInput& input) {
    caller.change_fields(input);
    dbio::IO_REQUEST& block = caller.block();
    const bool null_buffer = input.take_index(16) == 0;

    // A write takes its data from an allocation of exactly the length it sends.
    const std::uint32_t length = dbio::record_length(block);
    const bool write = std::memcmp(block.IO_FUNCTION, "IOAR", 4) == 0 ||
                       std::memcmp(block.IO_FUNCTION, "IOCR", 4) == 0;
    std::string sent;
    std::unique_ptr<CallerMemory> write_memory;
    if (null_buffer) {
        dbio::set_record_ptr(block, nullptr);
    } else if (write && length <= tests::CALLER_BUFFER_LENGTH) {
        sent.assign(reinterpret_cast<const char*>(caller.buffer()), length);
        write_memory = std::make_unique<CallerMemory>(length);
        std::memcpy(write_memory->data(), sent.data(), length);
        dbio::set_record_ptr(block, write_memory->data());
    } else {
        dbio::set_record_ptr(block, caller.buffer());
    }

    const CallerState before = caller.state();
    const CallerState expected = mirror.expect(before, sent, null_buffer, caller.named);
    const std::int16_t returned = KVIORTN(&block);
    const CallerState found = caller.state();

    const std::string request = std::string(before.block.IO_FUNCTION, 4) + " (len " +
                                std::to_string(length) + ", start " +
                                std::to_string(dbio::compare_start(before.block)) + ")";
    FUZZ_CHECK(returned == 0, request + " returned " + std::to_string(returned));
    FUZZ_CHECK(caller.block_memory.guards_intact() && caller.buffer_memory.guards_intact() &&
                   (!write_memory || write_memory->guards_intact()),
               request + " wrote outside the caller's block or buffer");
    const bool left_alone = std::memcmp(found.block.IO_STATUS, before.block.IO_STATUS, 4) == 0;
    FUZZ_CHECK(left_alone || is_routine_status(found.block.IO_STATUS),
               request + " wrote a status the routine never gives");
    const std::string difference = field_difference(expected, found);
    FUZZ_CHECK(difference.empty(), request + ":" + difference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Workplace& place = workplace();
    dbio::reset_kviortn();
    place.empty_database();

    fuzz::FuzzInput input(data, size);
    Caller caller;
    tests::RoutineMirror mirror;
    for (std::size_t n = 0; n < MAX_REQUESTS && !input.empty(); ++n) {
        one_request(caller, mirror, input);
    }

    dbio::reset_kviortn();
    const tests::DatabaseReading reading = tests::read_database("KV.DAT");
    FUZZ_CHECK(reading.complete(), "KV.DAT reads back with " + reading.status.to_string());
    const std::string difference = tests::content_difference(mirror.content(), reading.content);
    FUZZ_CHECK(difference.empty(),
               "KV.DAT holds other records than the requests made:\n" + difference);
    return 0;
}
