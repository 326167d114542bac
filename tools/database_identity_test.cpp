// The identity of a database and the calendar export that shows it, run in-process: which
// commands give a database its identity (create, load, the first schedule change), which keep
// one (restore), which never write (export), and what a calendar application reads back from
// the export with libical: one UID per slot and database, an alarm per event, the calendar's
// name.
#include "tools/database_identity.h"

#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/indexed_file.h"
#include "storage/indexed_file_test_support.h"
#include "tools/command_test_support.h"
#include "tools/commands.h"

namespace kv::tools {
namespace {

using testing::CommandRun;

const std::string IDENTITY_KEY_SQL = "CAST(printf('%-16s%-34s', '~KVDB', 'IDENTITY') AS BLOB)";

// The identity record's data as the file holds it, read with SQLite itself; "" when none.
std::string stored_identity_of(const std::string& path) {
    return storage::testing::query_text(
        path,
        "SELECT CAST(substr(body, 3) AS TEXT) FROM kv_record WHERE key = " + IDENTITY_KEY_SQL);
}

using Calendar = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

// What a calendar application reads from an export: the events' UIDs, in slot order.
std::vector<std::string> uids_of(const std::string& text) {
    const Calendar calendar(icalparser_parse_string(text.c_str()), &icalcomponent_free);
    EXPECT_NE(calendar, nullptr) << text;
    std::vector<std::string> uids;
    if (!calendar) return uids;
    for (icalcomponent* event =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         event != nullptr;
         event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        uids.push_back(icalcomponent_get_uid(event));
    }
    return uids;
}

// The file's bytes and the moment it was last changed: what export must leave alone.
struct FileState {
    std::optional<std::string> bytes;
    long long modified_ns = 0;

    friend bool operator==(const FileState&, const FileState&) = default;
};

FileState state_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {storage::testing::file_bytes(path),
            status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

class DatabaseIdentityTest : public testing::InProcessCommandTest {
  protected:
    CommandRun create(const std::string& file) {
        CreateOptions options;
        options.file = file;
        return run(run_create, options);
    }

    CommandRun set_task(const std::string& file, const std::string& slot) {
        ScheduleSetOptions options;
        options.file = file;
        options.slot = slot;
        options.text = "Replace furnace filter";
        options.every = "90";
        options.due = "2026-01-05";
        return run(run_schedule_set, options);
    }

    CommandRun export_ical(const std::string& file, ScheduleExportOptions options = {}) {
        options.file = file;
        options.ical = true;
        return run(run_schedule_export, options);
    }

    std::vector<std::string> uids(const std::string& file) {
        const CommandRun exported = export_ical(file);
        EXPECT_EQ(exported.exit_status, EXIT_OK) << exported.errors;
        return uids_of(exported.output);
    }

    std::string dump_of(const std::string& file) {
        DumpOptions options;
        options.file = file;
        const CommandRun dumped = run(run_dump, options);
        EXPECT_EQ(dumped.exit_status, EXIT_OK) << dumped.errors;
        return dumped.output;
    }

    CommandRun load(const std::string& dump, const std::string& file) {
        LoadOptions options;
        options.dump = dump;
        options.file = file;
        return run(run_load, options);
    }

    CommandRun restore(const std::string& dump, const std::string& file) {
        RestoreOptions options;
        options.dump = dump;
        options.file = file;
        return run(run_restore, options);
    }

    // A database as made before databases had identities (or by another program).
    void create_without_identity(const std::string& file) {
        ASSERT_TRUE(storage::create_indexed_file(path(file)));
    }
};

TEST(Identity, RandomOnesDifferAndPathOnesFollowThePath) {
    const auto first = random_identity();
    const auto second = random_identity();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(is_identity(first.value())) << first.value();
    EXPECT_NE(first.value(), second.value());

    EXPECT_EQ(path_identity("/home/pat/house/KV.DAT"), path_identity("/home/pat/house/KV.DAT"));
    EXPECT_NE(path_identity("/home/pat/house/KV.DAT"), path_identity("/home/pat/shed/KV.DAT"));
    EXPECT_EQ(path_identity("abc"), "ba7816bf8f01cfea414140de5dae2223");  // FIPS 180-2 example
    EXPECT_TRUE(is_identity(path_identity("")));

    for (const std::string not_one :
         {"", "BA7816BF8F01CFEA414140DE5DAE2223", "ba7816bf8f01cfea414140de5dae222",
          "ba7816bf8f01cfea414140de5dae22233", "ba7816bf8f01cfea414140de5dae222g"}) {
        EXPECT_FALSE(is_identity(not_one)) << not_one;
    }
}

// create gives each new database its own random identity; its UIDs carry it, the same on every
// export, and those of two databases never meet.
TEST_F(DatabaseIdentityTest, CreateGivesEachDatabaseItsOwnIdentity) {
    std::filesystem::create_directory(path("house"));
    std::filesystem::create_directory(path("shed"));
    ASSERT_EQ(create("house/KV.DAT").exit_status, EXIT_OK);
    ASSERT_EQ(create("shed/KV.DAT").exit_status, EXIT_OK);
    const std::string house = stored_identity_of(path("house/KV.DAT"));
    const std::string shed = stored_identity_of(path("shed/KV.DAT"));
    EXPECT_TRUE(is_identity(house)) << house;
    EXPECT_TRUE(is_identity(shed)) << shed;
    EXPECT_NE(house, shed);

    ASSERT_EQ(set_task("house/KV.DAT", "1").exit_status, EXIT_OK);
    ASSERT_EQ(set_task("shed/KV.DAT", "1").exit_status, EXIT_OK);
    EXPECT_EQ(stored_identity_of(path("house/KV.DAT")), house) << "a change keeps the identity";
    const auto house_uids = uids("house/KV.DAT");
    EXPECT_EQ(house_uids, std::vector<std::string>{"slot-1." + house + ".kvdb"});
    EXPECT_EQ(uids("house/KV.DAT"), house_uids);
    EXPECT_EQ(uids(path("house/KV.DAT")), house_uids) << "an absolute path names the same file";
    EXPECT_EQ(uids("shed/KV.DAT"), std::vector<std::string>{"slot-1." + shed + ".kvdb"});
}

// A database without an identity is known by the one its resolved path gives. Export only
// looks: the file keeps its bytes and its time. The first schedule change stores a random
// identity (the same path elsewhere would give another database the derived one).
TEST_F(DatabaseIdentityTest, WithoutOneExportUsesThePathAndTheFirstChangeStoresARandomOne) {
    std::filesystem::create_directory(path("house"));
    create_without_identity("house/OLD.DAT");
    std::filesystem::create_symlink("house/OLD.DAT", path("LINK.DAT"));
    const std::string derived =
        path_identity(std::filesystem::canonical(path("house/OLD.DAT")).string());

    const FileState before = state_of(path("house/OLD.DAT"));
    const CommandRun empty = export_ical("house/OLD.DAT");
    EXPECT_EQ(empty.exit_status, EXIT_OK) << empty.errors;
    EXPECT_TRUE(uids_of(empty.output).empty());
    EXPECT_EQ(state_of(path("house/OLD.DAT")), before) << "export wrote to the file";

    ASSERT_EQ(set_task("house/OLD.DAT", "3").exit_status, EXIT_OK);
    const std::string stored = stored_identity_of(path("house/OLD.DAT"));
    EXPECT_TRUE(is_identity(stored)) << stored;
    EXPECT_NE(stored, derived);
    const std::vector<std::string> expected{"slot-3." + stored + ".kvdb"};
    EXPECT_EQ(uids("house/OLD.DAT"), expected);
    EXPECT_EQ(uids("LINK.DAT"), expected) << "a link names the file it leads to";

    // With the record gone, a task's UID comes from the path again, through a link too.
    ASSERT_EQ(storage::testing::run_sql(path("house/OLD.DAT"),
                                        "DELETE FROM kv_record WHERE key = " + IDENTITY_KEY_SQL),
              "");
    const std::vector<std::string> from_path{"slot-3." + derived + ".kvdb"};
    EXPECT_EQ(uids("house/OLD.DAT"), from_path);
    EXPECT_EQ(uids("LINK.DAT"), from_path);

    // Another such database, elsewhere: its UIDs are its own, before and after its first change.
    create_without_identity("OTHER.DAT");
    ASSERT_EQ(set_task("OTHER.DAT", "3").exit_status, EXIT_OK);
    EXPECT_NE(uids("OTHER.DAT"), expected);
}

// Export never writes, whatever the database holds, and its UIDs stay the same.
TEST_F(DatabaseIdentityTest, ExportLeavesTheFileAsItWas) {
    create_without_identity("OLD.DAT");
    // A schedule stored by another program through the routine: events, and no identity.
    std::string schedule = "Replace furnace filter   090010526000000";
    for (int slot = 2; slot <= 25; ++slot) schedule += std::string(25, ' ') + std::string(15, '0');
    storage::testing::write_file_bytes(
        path("script.txt"),
        "IOOF file=\"OLD.DAT\"\nIOAR key=\"                SETUP\" len=1000 data=\"" + schedule +
            "\"\nIOCF\n");
    RunOptions script;
    script.script = "script.txt";
    ASSERT_EQ(run(run_run, script).exit_status, EXIT_OK);
    ASSERT_EQ(uids("OLD.DAT").size(), 1u);
    ASSERT_EQ(create("KV.DAT").exit_status, EXIT_OK);
    ASSERT_EQ(set_task("KV.DAT", "1").exit_status, EXIT_OK);
    for (const std::string file : {"OLD.DAT", "KV.DAT"}) {
        SCOPED_TRACE(file);
        const FileState before = state_of(path(file));
        const CommandRun first = export_ical(file);
        const CommandRun second = export_ical(file);
        EXPECT_EQ(first.exit_status, EXIT_OK) << first.errors;
        EXPECT_EQ(uids_of(first.output), uids_of(second.output));
        ScheduleExportOptions text;
        text.file = file;
        EXPECT_EQ(run(run_schedule_export, text).exit_status, EXIT_OK);
        EXPECT_EQ(state_of(path(file)), before);
    }
    EXPECT_EQ(stored_identity_of(path("OLD.DAT")), "");
}

// load makes a new database: a random identity of its own, never the dump's. restore keeps the
// identity of the file it replaces; into a missing file (or one without an identity) it puts
// the dump's identity record as it is.
TEST_F(DatabaseIdentityTest, LoadGivesANewIdentityAndRestoreKeepsTheOldOne) {
    ASSERT_EQ(create("KV.DAT").exit_status, EXIT_OK);
    ASSERT_EQ(set_task("KV.DAT", "1").exit_status, EXIT_OK);
    const std::string original = stored_identity_of(path("KV.DAT"));
    storage::testing::write_file_bytes(path("backup.txt"), dump_of("KV.DAT"));

    const CommandRun loaded = load("backup.txt", "COPY.DAT");
    EXPECT_EQ(loaded.exit_status, EXIT_OK) << loaded.errors;
    EXPECT_EQ(loaded.output,
              "Loaded 1 record from backup.txt into COPY.DAT (with an identity of its own, not "
              "the dump's)\n");
    const std::string copy = stored_identity_of(path("COPY.DAT"));
    EXPECT_TRUE(is_identity(copy)) << copy;
    EXPECT_NE(copy, original);
    EXPECT_NE(uids("COPY.DAT"), uids("KV.DAT"));

    // The copy's dump restored over the original: the original keeps its identity.
    storage::testing::write_file_bytes(path("copy.txt"), dump_of("COPY.DAT"));
    const CommandRun over_original = restore("copy.txt", "KV.DAT");
    EXPECT_EQ(over_original.exit_status, EXIT_OK) << over_original.errors;
    EXPECT_EQ(over_original.output,
              "Restored 1 record from copy.txt into KV.DAT (keeping the identity of KV.DAT, not "
              "the dump's)\n");
    EXPECT_EQ(stored_identity_of(path("KV.DAT")), original);

    // Its own dump restored: the same identity, so the dump's record counts as restored.
    const CommandRun own = restore("backup.txt", "KV.DAT");
    EXPECT_EQ(own.output, "Restored 2 records from backup.txt into KV.DAT\n");
    EXPECT_EQ(stored_identity_of(path("KV.DAT")), original);

    // Into a missing file, and over one without an identity: the dump's identity.
    const CommandRun moved = restore("backup.txt", "MOVED.DAT");
    EXPECT_EQ(moved.output, "Restored 2 records from backup.txt into MOVED.DAT\n");
    EXPECT_EQ(stored_identity_of(path("MOVED.DAT")), original);
    EXPECT_EQ(uids("MOVED.DAT"), uids("KV.DAT"));
    create_without_identity("OLD.DAT");
    ASSERT_EQ(restore("backup.txt", "OLD.DAT").exit_status, EXIT_OK);
    EXPECT_EQ(stored_identity_of(path("OLD.DAT")), original);

    // A dump without one: load gives the new file one; restore leaves the file without.
    storage::testing::write_file_bytes(
        path("plain.txt"),
        "# kvdb dump 1\nkey=\"" + std::string(50, 'k') + "\" tag=1 data=\"x\"\n");
    EXPECT_EQ(load("plain.txt", "PLAIN.DAT").output,
              "Loaded 1 record from plain.txt into PLAIN.DAT\n");
    EXPECT_TRUE(is_identity(stored_identity_of(path("PLAIN.DAT"))));
    create_without_identity("BARE.DAT");
    ASSERT_EQ(restore("plain.txt", "BARE.DAT").exit_status, EXIT_OK);
    EXPECT_EQ(stored_identity_of(path("BARE.DAT")), "");
}

// A dump that gives the identity record twice is refused, even when load leaves it out.
TEST_F(DatabaseIdentityTest, ADumpWithTwoIdentityRecordsIsRefused) {
    const std::string key = "~KVDB           IDENTITY" + std::string(26, ' ');
    storage::testing::write_file_bytes(
        path("twice.txt"), "# kvdb dump 1\nkey=\"" + key + "\" tag=0 data=\"" +
                               std::string(32, 'a') + "\"\nkey=\"" + key + "\" tag=0 data=\"" +
                               std::string(32, 'b') + "\"\n");
    const CommandRun loaded = load("twice.txt", "NEW.DAT");
    EXPECT_EQ(loaded.exit_status, EXIT_FAILED);
    EXPECT_EQ(loaded.errors, "kvdb load: twice.txt:line 3: the key \"" + key +
                                 "\" was already given on line 2 (nothing was loaded)\n");
    EXPECT_FALSE(std::filesystem::exists(path("NEW.DAT")));
}

// What a calendar application reads from a real export: the calendar's name (the database's
// folder and file unless --name says otherwise) and one display alarm per event, on the day at
// 9:00 or --alarm-before days before.
TEST_F(DatabaseIdentityTest, TheExportIsNamedAndAlarmedAsTheOptionsSay) {
    std::filesystem::create_directory(path("house"));
    ASSERT_EQ(create("house/KV.DAT").exit_status, EXIT_OK);
    ASSERT_EQ(set_task("house/KV.DAT", "1").exit_status, EXIT_OK);
    ASSERT_EQ(set_task("house/KV.DAT", "4").exit_status, EXIT_OK);
    const struct {
        std::optional<std::string> name;
        int alarm_before;
        std::string calendar_name;
        int trigger_seconds;
    } cases[] = {
        {std::nullopt, 0, "house/KV.DAT", 9 * 3600},
        {"Maison; \"entretien\", 2026", 3, "Maison; \"entretien\", 2026", -(2 * 24 + 15) * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calendar_name);
        ScheduleExportOptions options;
        options.name = c.name;
        options.alarm_before = c.alarm_before;
        const CommandRun exported = export_ical("house/KV.DAT", options);
        ASSERT_EQ(exported.exit_status, EXIT_OK) << exported.errors;
        const Calendar calendar(icalparser_parse_string(exported.output.c_str()),
                                &icalcomponent_free);
        ASSERT_NE(calendar, nullptr);
        icalproperty* name = icalcomponent_get_first_property(calendar.get(), ICAL_X_PROPERTY);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(icalproperty_get_x_name(name), "X-WR-CALNAME");
        EXPECT_EQ(std::string(icalproperty_get_x(name)), c.calendar_name);
        int events = 0;
        for (icalcomponent* event =
                 icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
             event != nullptr;
             event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            ++events;
            ASSERT_EQ(icalcomponent_count_components(event, ICAL_VALARM_COMPONENT), 1);
            icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
            EXPECT_STREQ(icalcomponent_get_description(alarm), "Replace furnace filter");
            const icaltriggertype trigger = icalproperty_get_trigger(
                icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
            EXPECT_EQ(icaldurationtype_as_int(trigger.duration), c.trigger_seconds);
        }
        EXPECT_EQ(events, 2);
    }
}

}  // namespace
}  // namespace kv::tools
