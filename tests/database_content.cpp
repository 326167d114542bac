/*
 * Reads a maintenance database back for tests. read_database opens it through the indexed-file
 * handler and calls read_next until end of file, splitting each record into key, two-byte tag and
 * data. integrity_check asks SQLite itself for its verdict on the same file. describe and
 * content_difference turn contents into readable test messages.
 */
#include "tests/database_content.h"

#include <sqlite3.h>

#include <memory>
#include <sstream>

#include "storage/indexed_file.h"

namespace kv::tests {
namespace {

constexpr std::size_t KEY_LENGTH = storage::KEY_LENGTH;
constexpr std::size_t TAG_LENGTH = 2;

std::string without_trailing_spaces(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace

DatabaseReading read_database(const std::string& path) {
    DatabaseReading reading;
    auto file = storage::make_indexed_file();
    reading.status = file->open(path);
    if (!reading.status.is_success()) return reading;
    for (;;) {
        storage::RecordArea area;
        const storage::FileStatus status = file->read_next(area);
        if (status == storage::file_status::END_OF_FILE) break;
        if (!status.is_success()) {
            reading.status = status;
            break;
        }
        // A record too short to hold a key and tag stops the reading with BAD_RECORD_LENGTH, and
        // content keeps only the records read before it.
        if (area.length < KEY_LENGTH + TAG_LENGTH) {
            reading.status = storage::file_status::BAD_RECORD_LENGTH;
            break;
        }
        const auto* bytes = reinterpret_cast<const char*>(area.bytes.data());
        StoredRecord record;
        // The tag is stored high byte first: bytes 0x01 and 0x02 right after the key give tag 258.
        record.tag =
            static_cast<std::uint16_t>((area.bytes[KEY_LENGTH] << 8) | area.bytes[KEY_LENGTH + 1]);
        record.data.assign(bytes + KEY_LENGTH + TAG_LENGTH, area.length - KEY_LENGTH - TAG_LENGTH);
        // std::map::emplace keeps an existing entry, so a key read twice keeps its first record.
        reading.content.emplace(std::string(bytes, KEY_LENGTH), std::move(record));
    }
    file->close();
    return reading;
}

std::string integrity_check(const std::string& path) {
    sqlite3* db = nullptr;
    // After reset, owner closes the handle on every return. Before that, the failed-open branch
    // closes it by hand, because sqlite3_open_v2 can hand back a handle even when it fails.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(nullptr, &sqlite3_close);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return message;
    }
    owner.reset(db);
    // Waits up to ten seconds for locks held by another connection instead of failing at once as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    std::string rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (!rows.empty()) rows += "\n";
        rows += text ? reinterpret_cast<const char*>(text) : "";
    }
    // If a step fails, the engine's message is added after any rows, so the result can never read
    // as a bare "ok".
    if (result != SQLITE_DONE) rows += (rows.empty() ? "" : "\n") + std::string(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return rows;
}

std::string describe(const std::string& key, const StoredRecord& record) {
    std::ostringstream text;
    text << "\"" << without_trailing_spaces(key) << "\" tag " << record.tag << " "
         << record.data.size() << " bytes \"" << without_trailing_spaces(record.data).substr(0, 40)
         << "\"";
    return text.str();
}

std::string content_difference(const DatabaseContent& expected, const DatabaseContent& found) {
    std::ostringstream text;
    for (const auto& [key, record] : expected) {
        const auto other = found.find(key);
        if (other == found.end()) {
            text << "missing " << describe(key, record) << "\n";
        } else if (!(other->second == record)) {
            text << "expected " << describe(key, record) << " found "
                 << describe(key, other->second) << "\n";
        }
    }
    // Keys present in both contents were already handled by the first loop, so each key gets at
    // most one line.
    for (const auto& [key, record] : found) {
        if (!expected.contains(key)) text << "unexpected " << describe(key, record) << "\n";
    }
    return text.str();
}

}  // namespace kv::tests
