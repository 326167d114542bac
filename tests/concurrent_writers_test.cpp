// Two processes change the same records at the same time through the routine: adds, changes,
// deletes, group deletes and reads of overlapping keys. Afterwards the file is sound, and
// neither writer lost an update it was told succeeded.
//
// Each writer logs every request with the moments (one monotonic clock for both processes) just
// before the call and just after it returned. Every record written carries data no other write
// has, so a value read or found names the request that wrote it. A request takes effect at one
// moment between its two times; a request that reports "CRER" (a record locked by the other
// writer, mostly) takes no effect, except IODK, which may have removed a first part of its
// records before it met the lock.
//
// For each key, a value (a record's data, or "no record") may be seen over a period [from, to]
// when some request X that leaves that value started before to, and no request Y that surely
// took effect on that key started after X ended and ended before from: Y would have replaced
// X's value in between. The final content must be such a value for every key (the period is
// the end of the run), and so must every value a successful IOGR returned.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dbio/kviortn_state.h"
#include "platform/scratch_directory_test_support.h"
#include "storage/indexed_file_test_support.h"
#include "tests/database_content.h"
#include "tests/program_runner.h"
#include "tests/routine_caller.h"
#include "tests/routine_mirror.h"
#include "tests/stress_settings.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;
using platform::testing::ScratchPlace;
using storage::testing::ChildProcess;

constexpr std::size_t KEY_LENGTH = 50;
constexpr std::size_t GROUP_LENGTH = 16;
const char* const GROUPS[] = {"ONE", "TWO"};
constexpr int NAMES = 5;

std::int64_t now_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::string record_key(const std::string& group, const std::string& name) {
    std::string key = group;
    key.resize(GROUP_LENGTH, ' ');
    key += name;
    key.resize(KEY_LENGTH, ' ');
    return key;
}

// One request as a writer logs it. Plain bytes, so that a child can hand the log over as a file.
struct LoggedRequest {
    char operation[4];
    char key[KEY_LENGTH];
    char status[4];
    int writer;
    long serial;       // for IOAR / IOCR: the serial written into the data
    long read_writer;  // for a successful IOGR: whose write the returned data came from (0: none)
    long read_serial;
    std::int64_t started;
    std::int64_t ended;

    std::string operation_code() const { return std::string(operation, 4); }
    std::string key_bytes() const { return std::string(key, KEY_LENGTH); }
    std::string status_text() const { return std::string(status, 4); }
};

// The data of write number serial of writer: unique, of a random length.
std::string written_data(int writer, long serial, std::size_t length) {
    std::string data = "W" + std::to_string(writer) + "#" + std::to_string(serial) + "|";
    while (data.size() < length) data += static_cast<char>('a' + data.size() % 26);
    return data;
}

// Whose write data came from: (writer, serial), or nothing for data no writer made.
std::optional<std::pair<long, long>> writer_of(const std::string& data) {
    long writer = 0, serial = 0;
    int consumed = 0;
    if (std::sscanf(data.c_str(), "W%ld#%ld|%n", &writer, &serial, &consumed) != 2 ||
        consumed == 0) {
        return std::nullopt;
    }
    return std::make_pair(writer, serial);
}

// One writer process: its requests, logged. It works in rounds of 25 requests: the first 20
// with the file open (IOOF first, so that each read keeps its record locked until the next
// read), the last 5 with the file closed (each request opens and closes it).
class Writer {
  public:
    static constexpr long ROUND = 25;
    static constexpr long OPEN_PART = 20;

    Writer(int number, std::uint64_t seed) : number_(number), random_(seed) {}

    std::vector<LoggedRequest> run(long requests) {
        dbio::reset_kviortn();
        std::vector<LoggedRequest> log;
        for (long n = 0; n < requests; ++n) {
            const bool open_part = n % ROUND < OPEN_PART;
            if (n % ROUND == 0) caller_.call("IOOF");
            if (n % ROUND == OPEN_PART) caller_.call("IOCF");
            log.push_back(one_request());
            // A failed request closes the file; a caller that works with it open opens again.
            if (open_part && log.back().status_text() == STATUS_FAILURE) caller_.call("IOOF");
        }
        caller_.call("IOCF");
        return log;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    LoggedRequest one_request() {
        LoggedRequest entry{};
        entry.writer = number_;
        const int roll = pick(0, 99);
        const std::string operation = roll < 30   ? "IOAR"
                                      : roll < 55 ? "IOCR"
                                      : roll < 70 ? "IODR"
                                      : roll < 75 ? "IODK"
                                                  : "IOGR";
        const std::string group = GROUPS[pick(0, 1)];
        const bool whole_group = operation == "IODK" && pick(0, 1) == 0;
        const std::string key =
            record_key(group, whole_group ? "" : "K" + std::to_string(pick(0, NAMES - 1)));
        std::memcpy(entry.operation, operation.data(), 4);
        std::memcpy(entry.key, key.data(), KEY_LENGTH);

        std::string status;
        if (operation == "IOAR" || operation == "IOCR") {
            entry.serial = ++serial_;
            const std::string data =
                written_data(number_, entry.serial, static_cast<std::size_t>(pick(16, 1000)));
            entry.started = now_nanoseconds();
            status = caller_.write(operation, key, static_cast<std::uint16_t>(entry.serial), data);
            entry.ended = now_nanoseconds();
        } else {
            entry.started = now_nanoseconds();
            status = caller_.call(operation, key);
            entry.ended = now_nanoseconds();
        }
        std::memcpy(entry.status, status.data(), 4);
        if (operation == "IOGR" && status == STATUS_SUCCESS) {
            const auto source = writer_of(caller_.data());
            entry.read_writer = source ? source->first : -1;
            entry.read_serial = source ? source->second : -1;
        }
        return entry;
    }

    int number_;
    std::mt19937_64 random_;
    RoutineCaller caller_;
    long serial_ = 0;
};

// A value a key can hold: the write (writer, serial) that made it, or (0, 0) for no record.
using KeyValue = std::pair<long, long>;
constexpr KeyValue NO_RECORD{0, 0};

// What one request did to one key.
struct Effect {
    KeyValue value;
    std::int64_t started, ended;
    bool sure;  // it surely took effect (otherwise it may have)
};

bool covers(const LoggedRequest& group_delete, const std::string& key) {
    const std::string start = group_delete.key_bytes();
    return key >= start && key.compare(0, GROUP_LENGTH, start, 0, GROUP_LENGTH) == 0;
}

// The effects of every logged request on key, and the problems found on the way.
std::vector<Effect> effects_on(const std::string& key, const std::vector<LoggedRequest>& log) {
    std::vector<Effect> effects;
    for (const LoggedRequest& entry : log) {
        const std::string operation = entry.operation_code();
        const bool failed = entry.status_text() == STATUS_FAILURE;
        if (operation == "IODK" && covers(entry, key)) {
            effects.push_back({NO_RECORD, entry.started, entry.ended, !failed});
        }
        if (failed || entry.key_bytes() != key) continue;
        if (operation == "IOAR" || operation == "IOCR") {
            effects.push_back({{entry.writer, entry.serial}, entry.started, entry.ended, true});
        } else if (operation == "IODR") {
            effects.push_back({NO_RECORD, entry.started, entry.ended, true});
        }
    }
    return effects;
}

// Whether key may hold value over [from, to] (see the top of the file). The file starts empty.
bool may_hold(const std::vector<Effect>& effects, KeyValue value, std::int64_t from,
              std::int64_t to) {
    auto replaced_after = [&](std::int64_t ended) {
        for (const Effect& other : effects) {
            if (other.sure && other.started > ended && other.ended < from) return true;
        }
        return false;
    };
    if (value == NO_RECORD && !replaced_after(INT64_MIN)) return true;  // as at the start
    for (const Effect& effect : effects) {
        if (effect.value == value && effect.started < to && !replaced_after(effect.ended)) {
            return true;
        }
    }
    return false;
}

std::string describe_value(KeyValue value) {
    if (value == NO_RECORD) return "no record";
    return "write " + std::to_string(value.second) + " of writer " + std::to_string(value.first);
}

std::string readable_key(const std::string& key) {
    return key.substr(0, GROUP_LENGTH) + "|" + key.substr(GROUP_LENGTH, 8);
}

class ConcurrentWritersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto created =
            run_program({project_program("kvdb"), "create", "KV.DAT"}, directory_.path());
        ASSERT_EQ(created.exit_status, 0) << created.errors;
    }

    // Runs writer number (1 or 2) in a child process that leaves its log in a file.
    std::unique_ptr<ChildProcess> start_writer(int number, std::uint64_t seed, long requests) {
        const std::filesystem::path directory = directory_.path();
        const std::string log_name = log_file(number);
        return std::make_unique<ChildProcess>([=] {
            if (chdir(directory.c_str()) != 0) return 1;
            Writer writer(number, seed);
            const std::vector<LoggedRequest> log = writer.run(requests);
            std::FILE* out = std::fopen(log_name.c_str(), "wb");
            if (out == nullptr) return 2;
            const bool written =
                std::fwrite(log.data(), sizeof(LoggedRequest), log.size(), out) == log.size();
            return std::fclose(out) == 0 && written ? 0 : 3;
        });
    }

    std::vector<LoggedRequest> read_log(int number) const {
        std::vector<LoggedRequest> log;
        std::FILE* in = std::fopen(log_file(number).c_str(), "rb");
        if (in == nullptr) return log;
        LoggedRequest entry;
        while (std::fread(&entry, sizeof entry, 1, in) == 1) log.push_back(entry);
        std::fclose(in);
        return log;
    }

    std::string log_file(int number) const {
        return (directory_.path() / ("writer-" + std::to_string(number) + ".log")).string();
    }

    ScratchDirectory directory_{ScratchPlace::PREFER_MEMORY};
};

TEST_F(ConcurrentWritersTest, NoAcknowledgedUpdateIsLostAndTheFileStaysSound) {
    const long requests = stress_count("KV_STRESS_WRITER_REQUESTS", 300);
    const std::uint64_t seed = stress_seed();
    SCOPED_TRACE("KV_STRESS_SEED=" + std::to_string(seed));

    auto first = start_writer(1, seed, requests);
    auto second = start_writer(2, seed + 1, requests);
    ASSERT_TRUE(first->started() && second->started());
    ASSERT_EQ(first->wait(), 0);
    ASSERT_EQ(second->wait(), 0);

    std::vector<LoggedRequest> log = read_log(1);
    const std::vector<LoggedRequest> log_two = read_log(2);
    ASSERT_EQ(log.size(), static_cast<std::size_t>(requests));
    ASSERT_EQ(log_two.size(), static_cast<std::size_t>(requests));
    log.insert(log.end(), log_two.begin(), log_two.end());

    long acknowledged[3] = {0, 0, 0}, refused = 0;
    for (const LoggedRequest& entry : log) {
        const std::string status = entry.status_text();
        EXPECT_TRUE(status == STATUS_SUCCESS || status == STATUS_NOT_FOUND ||
                    status == STATUS_FAILURE)
            << entry.operation_code() << " gave \"" << status << "\"";
        if ((entry.operation_code() == "IOAR" || entry.operation_code() == "IOCR") &&
            status == STATUS_NOT_FOUND) {
            ADD_FAILURE() << entry.operation_code() << " reported \"NF  \"";
        }
        if (status == STATUS_FAILURE) {
            ++refused;
        } else {
            ++acknowledged[entry.writer];
        }
    }
    EXPECT_GT(acknowledged[1], 0);
    EXPECT_GT(acknowledged[2], 0);

    const std::string database = (directory_.path() / "KV.DAT").string();
    EXPECT_EQ(integrity_check(database), "ok");
    const DatabaseReading reading = read_database(database);
    ASSERT_TRUE(reading.complete()) << reading.status.to_string();

    // Every value read during the run, and every key's final value, may be there.
    for (const LoggedRequest& entry : log) {
        if (entry.operation_code() != "IOGR" || entry.status_text() == STATUS_FAILURE) continue;
        const KeyValue value = entry.status_text() == STATUS_NOT_FOUND
                                   ? NO_RECORD
                                   : KeyValue{entry.read_writer, entry.read_serial};
        EXPECT_TRUE(may_hold(effects_on(entry.key_bytes(), log), value, entry.started, entry.ended))
            << "writer " << entry.writer << " read " << describe_value(value) << " under "
            << readable_key(entry.key_bytes()) << ", which was not there then";
    }
    for (const char* group : GROUPS) {
        for (int name = 0; name < NAMES; ++name) {
            const std::string key = record_key(group, "K" + std::to_string(name));
            const auto stored = reading.content.find(key);
            KeyValue value = NO_RECORD;
            if (stored != reading.content.end()) {
                const auto source = writer_of(stored->second.data);
                ASSERT_TRUE(source.has_value())
                    << "data no writer wrote under " << readable_key(key);
                value = *source;
            }
            EXPECT_TRUE(may_hold(effects_on(key, log), value, INT64_MAX, INT64_MAX))
                << readable_key(key) << " ends with " << describe_value(value)
                << ", which a later acknowledged request replaced";
        }
    }
    report_figure("concurrent_requests", static_cast<long>(log.size()));
    report_figure("concurrent_requests_acknowledged", acknowledged[1] + acknowledged[2]);
    report_figure("concurrent_requests_refused", refused);
}

}  // namespace
}  // namespace kv::tests
