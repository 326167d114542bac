#include "tools/dump_database.h"

#include "formats/byte_escape.h"
#include "tools/database_session.h"

namespace kv::tools {
namespace {

// A record whose key fingerprint an earlier line shares is a repeat when the new file already
// holds its key. Nothing when it is not; otherwise the refusal.
std::optional<platform::Status> repeat_of_earlier_record(DatabaseSession& session,
                                                         const DumpInput& dump,
                                                         const formats::DumpRecord& record) {
    if (!dump.possible_repeat()) return std::nullopt;
    const RequestOutcome found = session.read(record.key);
    if (found.succeeded()) return platform::Status::refused(dump.repeated_key(record));
    if (found.not_found()) return std::nullopt;
    return platform::Status::failed("cannot look for the key " + formats::quote_bytes(record.key) +
                                    " in the new file (" + describe_failure(found) + ")");
}

// Adds every record of dump through the routine; their number, or why not.
platform::Result<std::size_t> add_records(const std::string& name, DumpInput& dump,
                                          const std::string& final_shown, Progress& progress) {
    DatabaseSession session(DatabaseLocation{final_shown, name});
    if (auto problem = session.open()) return platform::Status::failed(*problem);
    for (;;) {
        auto next = dump.next();
        if (!next) return platform::Status::refused(next.error());
        if (!next.value()) break;
        const formats::DumpRecord& record = *next.value();
        if (auto repeat = repeat_of_earlier_record(session, dump, record)) return *repeat;
        const RequestOutcome outcome = session.write(record.key, record.tag, record.data);
        if (!outcome.succeeded()) {
            return platform::Status::failed(
                "cannot add the record key=" + formats::quote_bytes(record.key) + " to the new " +
                final_shown + " (" + describe_failure(outcome) + ")");
        }
        progress.show(dump.records());
    }
    session.close();
    return platform::Result<std::size_t>::success(dump.records());
}

}  // namespace

platform::Result<std::size_t> build_from_dump(storage::NewDatabase& database, DumpInput& dump,
                                              const std::string& final_shown, Progress& progress) {
    if (const platform::Status built = database.build(); !built) {
        return platform::Status::failed("cannot make the new " + final_shown + ": " +
                                        built.message());
    }
    auto added = add_records(database.name(), dump, final_shown, progress);
    if (!added) return added;
    if (const platform::Status sealed = database.seal(added.value()); !sealed) {
        return platform::Status::failed("the new " + final_shown +
                                        " did not come out whole: " + sealed.message());
    }
    return added;
}

}  // namespace kv::tools
