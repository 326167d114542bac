// Helpers for the indexed-file handler's tests: scratch directories (the one kind of
// platform/scratch_directory_test_support.h), records built from readable keys, raw SQLite
// access for preparing and inspecting files, and child processes. Test code only.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file.h"

namespace kv::storage::testing {

// Scratch directories come from the one kind every test uses.
using platform::testing::ScratchDirectory;

// The 50-byte key: text followed by spaces.
inline std::array<unsigned char, KEY_LENGTH> key_from(std::string_view text) {
    std::array<unsigned char, KEY_LENGTH> key;
    key.fill(' ');
    std::memcpy(key.data(), text.data(), std::min(text.size(), KEY_LENGTH));
    return key;
}

inline std::string key_text(const RecordArea& area) {
    std::string text(reinterpret_cast<const char*>(area.bytes.data()), KEY_LENGTH);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A record of length bytes under key, its body a pattern that depends on seed and position.
inline RecordArea make_record(const std::array<unsigned char, KEY_LENGTH>& key, std::size_t length,
                              unsigned seed = 0) {
    RecordArea area;
    std::memcpy(area.bytes.data(), key.data(), KEY_LENGTH);
    for (std::size_t i = KEY_LENGTH; i < length && i < MAX_RECORD_LENGTH; ++i) {
        area.bytes[i] = static_cast<unsigned char>(i * 7 + seed * 13 + 1);
    }
    area.length = length;
    return area;
}

inline RecordArea make_record(std::string_view key, std::size_t length = 100, unsigned seed = 0) {
    return make_record(key_from(key), length, seed);
}

// A record area holding only key (for reads, starts and deletes).
inline RecordArea key_area(std::string_view key) { return make_record(key, 0); }

inline bool same_record(const RecordArea& a, const RecordArea& b) {
    return a.length == b.length && std::memcmp(a.bytes.data(), b.bytes.data(), a.length) == 0;
}

// The whole content of a file, or nothing when there is none of that name.
inline std::optional<std::string> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of a directory: name -> content for regular files, nothing for other kinds.
inline std::map<std::string, std::optional<std::string>> directory_snapshot(
    const std::string& path) {
    std::map<std::string, std::optional<std::string>> entries;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
        std::string name = entry.path().filename().string();
        entries[name] = entry.is_regular_file(ignored) && !entry.is_symlink(ignored)
                            ? file_bytes(entry.path().string())
                            : std::nullopt;
    }
    return entries;
}

// Runs sql on the SQLite file at path through a connection of its own (creating the file if
// need be). Returns SQLite's message, empty on success.
inline std::string run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    int result =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (result == SQLITE_OK) result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    std::string problem;
    if (result != SQLITE_OK) problem = message ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    sqlite3_close(db);
    return problem;
}

// The first column of the first row of query on the file at path, as text ("" when none).
inline std::string query_text(const std::string& path, const std::string& query) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            text = value ? reinterpret_cast<const char*>(value) : "";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

// A child process running body, which returns the child's exit status.
class ChildProcess {
  public:
    explicit ChildProcess(const std::function<int()>& body) {
        pid_ = ::fork();
        if (pid_ == 0) ::_exit(body());
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void kill_now() { ::kill(pid_, SIGKILL); }
    // Waits for the child to end; its wait status.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A pipe between a test and its child process.
class Pipe {
  public:
    Pipe() {
        if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void close_read() { close_end(0); }
    void close_write() { close_end(1); }
    bool send(const void* bytes, std::size_t length) {
        return ::write(ends_[1], bytes, length) == static_cast<ssize_t>(length);
    }
    // Reads exactly length bytes; false at end of input.
    bool receive(void* bytes, std::size_t length) {
        auto* out = static_cast<unsigned char*>(bytes);
        std::size_t got = 0;
        while (got < length) {
            ssize_t n = ::read(ends_[0], out + got, length - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    void close_end(int end) {
        if (ends_[end] >= 0) ::close(ends_[end]);
        ends_[end] = -1;
    }
    int ends_[2];
};

// A directory with a freshly created, empty maintenance database in it.
// How long the handlers of these tests wait for a lock another opener holds.
inline constexpr std::chrono::milliseconds TEST_WAIT_LIMIT{100};

class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        database_ = directory_.file("KV.DAT");
        const auto created = create_indexed_file(database_);
        ASSERT_TRUE(created) << created.error();
    }

    // Opens a new handler on the database; fails the test when the open does not give "00".
    // Its waits for another opener's record lock or a busy file are short (TEST_WAIT_LIMIT).
    std::unique_ptr<IndexedFile> open_database() {
        auto file = make_indexed_file_with_wait(TEST_WAIT_LIMIT);
        FileStatus status = file->open(database_);
        EXPECT_EQ(status, file_status::SUCCESS) << status.to_string();
        return file;
    }

    // Writes records with these keys (length 100 each) through a handler of its own.
    void store(std::initializer_list<std::string_view> keys) {
        auto file = open_database();
        for (std::string_view key : keys) {
            ASSERT_EQ(file->write(make_record(key)), file_status::SUCCESS) << key;
        }
    }

    ScratchDirectory directory_;
    std::string database_;
};

}  // namespace kv::storage::testing

// Readable statuses in assertion messages.
namespace kv::storage {
inline void PrintTo(const FileStatus& status, std::ostream* out) { *out << status.to_string(); }
}  // namespace kv::storage
