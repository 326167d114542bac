// kvdb create --server, kvdb link, and kvdb restore onto a server table.
#include "tools/command_server.h"

#include <cstring>
#include <optional>

#include "dbio/db_record.h"
#include "formats/byte_escape.h"
#include "storage/indexed_file_dispatch.h"
#include "tools/command_support.h"
#include "tools/database_identity.h"
#include "tools/database_location.h"
#include "tools/database_session.h"
#include "tools/progress.h"

#ifdef KV_SERVER_ENGINE
#include "storage/server_database.h"
#include "storage/server_link.h"
#include "storage/server_table.h"
#endif

namespace kv::tools {
namespace {

#ifdef KV_SERVER_ENGINE

// The link options, checked; nothing after reporting why not for command.
std::optional<storage::ServerLink> checked_link(const CommandContext& context,
                                                std::string_view command,
                                                const std::string& service,
                                                const std::string& table) {
    // An empty --table option means the default table. The messages below quote the options as
    // typed, escaped, and not the link's values.
    storage::ServerLink link{service,
                             table.empty() ? std::string(storage::DEFAULT_SERVER_TABLE) : table};
    // The service is checked first, so when both names are wrong only its problem is reported. The
    // caller turns the empty result into EXIT_USAGE without reporting again.
    if (const auto problem = storage::service_name_problem(link.service)) {
        report_failure(context, command, formats::escape_for_message(service) + ": " + *problem,
                       EXIT_USAGE);
        return std::nullopt;
    }
    if (const auto problem = storage::table_name_problem(link.table)) {
        report_failure(context, command, formats::escape_for_message(table) + ": " + *problem,
                       EXIT_USAGE);
        return std::nullopt;
    }
    return link;
}

// "--table NAME " when the table is not the default one, for commands shown in messages.
std::string table_option(const storage::ServerLink& link) {
    // For the default table the suggested command lines stay short. The trailing space lets the
    // caller append the file name directly.
    if (link.table == storage::DEFAULT_SERVER_TABLE) return "";
    return "--table " + formats::escape_for_message(link.table) + " ";
}

std::string described(const storage::ServerLink& link) {
    return "table " + formats::escape_for_message(link.table) + " of service " +
           formats::escape_for_message(link.service);
}

int refuse_existing(const CommandContext& context, std::string_view command,
                    const std::string& shown) {
    return report_failure(context, command,
                          shown +
                              " already exists; nothing was changed. Choose another name or "
                              "remove the file first.",
                          EXIT_FAILED);
}

// Enters the directory of file; its location, or nothing after reporting why not.
std::optional<DatabaseLocation> link_location(const CommandContext& context,
                                              std::string_view command, const std::string& file) {
    // Later calls use location.name, which is relative to the directory entered here.
    const auto location = enter_database_directory(file);
    if (!location) {
        report_failure(context, command, location.error(), EXIT_FAILED);
        return std::nullopt;
    }
    // Any message from dangling_link_message stops the command with exit 1 before anything is
    // created or linked.
    if (auto dangling = dangling_link_message(location.value())) {
        report_failure(context, command, *dangling, EXIT_FAILED);
        return std::nullopt;
    }
    return location.value();
}

#endif

#ifdef KV_SERVER_ENGINE
// The record area of a record: its 50-byte key, its tag and its data bytes.
storage::RecordArea record_area(std::string_view key, std::uint16_t tag, std::string_view data) {
    // key must hold at least DB_KEY_LENGTH bytes, and data must fit in the area after
    // DB_DATA_OFFSET.
    storage::RecordArea area;
    std::memcpy(area.bytes.data(), key.data(), dbio::DB_KEY_LENGTH);
    // The tag is stored high byte first: tag 0x0102 becomes 0x01 then 0x02.
    area.bytes[dbio::DB_TAG_OFFSET] = static_cast<unsigned char>(tag >> 8);
    area.bytes[dbio::DB_TAG_OFFSET + 1] = static_cast<unsigned char>(tag & 0xFF);
    std::memcpy(area.bytes.data() + dbio::DB_DATA_OFFSET, data.data(), data.size());
    // The length covers the key and tag header plus the data; 10 data bytes give DB_DATA_OFFSET +
    // 10.
    area.length = dbio::DB_DATA_OFFSET + data.size();
    return area;
}

// Gives the new server database a random identity, as a new file gets one; a failure only
// delays it to the first schedule change (database_identity.h), and a warning says so.
void give_identity(const CommandContext& context, const DatabaseLocation& location) {
    // A failure to make an identity is kept as the status, and no session is opened then.
    const auto identity = random_identity();
    platform::Status stored = identity.status();
    if (identity) {
        DatabaseSession session(location);
        // A problem opening the session becomes the status, and store_identity is not tried.
        if (auto problem = session.open()) {
            stored = platform::Status::failed(*problem);
        } else {
            stored = store_identity(session, identity.value());
            // The session is closed only on the path where it opened.
            session.close();
        }
    }
    // Every failure here only warns; the database was already created, and create still reports
    // success.
    if (!stored) {
        context.errors << "kvdb create: warning: " << stored.message()
                       << "; the database gets its identity at its first schedule change\n";
    }
}
#endif

constexpr std::string_view NO_SERVER_ENGINE =
    "this kvdb was built without the server engine (KV_SERVER_ENGINE); it works on local "
    "files only";

}  // namespace

int create_on_server(const CommandContext& context, const CreateOptions& options) {
    constexpr std::string_view COMMAND = "create";
#ifdef KV_SERVER_ENGINE
    const auto link = checked_link(context, COMMAND, options.server, options.table);
    if (!link) return EXIT_USAGE;
    const auto location = link_location(context, COMMAND, options.file);
    if (!location) return EXIT_FAILED;
    // The table and its link file, under location->name in the entered directory, come from one
    // call.
    const platform::Status created = storage::create_server_database(location->name, *link);
    // ALREADY_EXISTS is read as the link file already being in place, so the suggestion is to pick
    // another name.
    if (created.code() == platform::Status::Code::ALREADY_EXISTS) {
        return refuse_existing(context, COMMAND, location->shown);
    }
    // For REFUSED, the message's ending decides the advice: a table that is already a maintenance
    // database can be linked, and any other table needs another name.
    if (created.code() == platform::Status::Code::REFUSED) {
        const bool ours = created.message().ends_with("is a maintenance database");
        return report_failure(
            context, COMMAND,
            formats::escape_for_message(created.message()) + "; nothing was changed. " +
                (ours ? "Link to it with: kvdb link " + formats::escape_for_message(link->service) +
                            " " + table_option(*link) + location->shown
                      : std::string("Name another table with --table NAME")),
            EXIT_FAILED);
    }
    if (!created) {
        return report_failure(
            context, COMMAND,
            formats::escape_for_message(created.message()) + "; nothing was changed", EXIT_FAILED);
    }
    // The identity is given only after the table exists; failing to store it does not change the
    // exit status.
    give_identity(context, *location);
    context.output << "Created an empty maintenance database: " << location->shown << ", linked to "
                   << described(*link) << "\n";
    return EXIT_OK;
#else
    (void)options;
    // Without the server engine every server command fails with exit 1.
    return report_failure(context, COMMAND, NO_SERVER_ENGINE, EXIT_FAILED);
#endif
}

int run_link(const CommandContext& context, const LinkOptions& options) {
    constexpr std::string_view COMMAND = "link";
#ifdef KV_SERVER_ENGINE
    const auto link = checked_link(context, COMMAND, options.service, options.table);
    if (!link) return EXIT_USAGE;
    const auto location = link_location(context, COMMAND, options.file);
    if (!location) return EXIT_FAILED;
    // link_server_database writes only the link file; it makes no table.
    const platform::Status linked = storage::link_server_database(location->name, *link);
    if (linked.code() == platform::Status::Code::ALREADY_EXISTS) {
        return refuse_existing(context, COMMAND, location->shown);
    }
    // A refusal whose message says the service has no such table gets the create --server command
    // that makes one.
    if (linked.code() == platform::Status::Code::REFUSED &&
        linked.message().find(" has no table ") != std::string::npos) {
        return report_failure(context, COMMAND,
                              formats::escape_for_message(linked.message()) +
                                  "; make one with: kvdb create --server " +
                                  formats::escape_for_message(link->service) + " " +
                                  table_option(*link) + location->shown,
                              EXIT_FAILED);
    }
    if (!linked) {
        return report_failure(
            context, COMMAND,
            formats::escape_for_message(linked.message()) + "; nothing was changed", EXIT_FAILED);
    }
    context.output << "Linked " << location->shown << " to " << described(*link) << "\n";
    return EXIT_OK;
#else
    (void)options;
    return report_failure(context, COMMAND, NO_SERVER_ENGINE, EXIT_FAILED);
#endif
}

bool is_server_database(const std::string& name) { return storage::is_server_link(name); }

int restore_on_server(const CommandContext& context, DumpInput& dump, const std::string& name,
                      const std::string& shown, const std::string& dump_shown,
                      const std::optional<std::string>& kept_identity) {
    constexpr std::string_view COMMAND = "restore";
#ifdef KV_SERVER_ENGINE
    // The link is read once; reading.link serves both begin() and the final message.
    const storage::LinkReading reading = storage::read_server_link(name);
    storage::ServerRestore restore;
    // Every failure after begin() reports that the database file was not changed.
    const auto unchanged = [&](const platform::Status& failure) {
        return report_failure(
            context, COMMAND,
            formats::escape_for_message(failure.message()) + "; " + shown + " was not changed",
            EXIT_FAILED);
    };
    // The restore is begun before the first dump record is read, so each record is added into it
    // as it is read.
    if (const platform::Status begun = restore.begin(reading.link); !begun) {
        return unchanged(begun);
    }
    Progress progress(context, COMMAND);
    std::size_t restored = 0;
    bool dump_identity_left_out = false;
    while (true) {
        auto next = dump.next();
        // A dump read error ends the command before commit(), and the message says nothing was
        // restored.
        if (!next) {
            return report_failure(context, COMMAND,
                                  dump_shown + ":" + next.error() + " (nothing was restored)",
                                  EXIT_FAILED);
        }
        if (!next.value()) break;
        const formats::DumpRecord& record = *next.value();
        // When kept_identity is given, the dump's identity record is skipped and not counted.
        if (kept_identity && record.key == identity_record_key()) {
            dump_identity_left_out = true;
            continue;
        }
        // The count rises before add(); any failure returns, so the count is used only after
        // commit.
        ++restored;
        const platform::Status added =
            restore.add(record_area(record.key, record.tag, record.data));
        // A REFUSED add is reported as a key repeated in the dump, in the words dump.repeated_key
        // gives for this record.
        if (added.code() == platform::Status::Code::REFUSED) {
            return report_failure(
                context, COMMAND,
                dump_shown + ":" + dump.repeated_key(record) + " (nothing was restored)",
                EXIT_FAILED);
        }
        if (!added) return unchanged(added);
        // Progress follows dump.records(), which also counts a skipped identity record.
        progress.show(dump.records());
    }
    // The kept identity goes in after all dump records, with tag 0, and is counted. A dump of 5
    // records including its identity gives 4 + 1 = 5.
    if (kept_identity) {
        if (const platform::Status added =
                restore.add(record_area(identity_record_key(), 0, *kept_identity));
            !added) {
            return unchanged(added);
        }
        ++restored;
    }
    // commit() runs only after every record was added; if it fails, the message says the file was
    // not changed.
    if (const platform::Status committed = restore.commit(); !committed) {
        return unchanged(committed);
    }
    // "record" is used for exactly 1; the note about the identity appears only when the dump's
    // identity was actually skipped.
    return write_standard_output(
        context, COMMAND,
        "Restored " + std::to_string(restored) + (restored == 1 ? " record" : " records") +
            " from " + dump_shown + " into " + shown + " (" + described(reading.link) + ")" +
            (dump_identity_left_out ? " (keeping the identity of " + shown + ", not the dump's)"
                                    : "") +
            "\n");
#else
    (void)dump;
    (void)name;
    (void)shown;
    (void)dump_shown;
    (void)kept_identity;
    return report_failure(context, COMMAND, NO_SERVER_ENGINE, EXIT_FAILED);
#endif
}

}  // namespace kv::tools
