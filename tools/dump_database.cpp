#include "tools/dump_database.h"

#include "formats/byte_escape.h"
#include "tools/database_identity.h"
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

platform::Status add_failure(const RequestOutcome& outcome, const std::string& key,
                             const std::string& final_shown) {
    return platform::Status::failed("cannot add the record key=" + formats::quote_bytes(key) +
                                    " to the new " + final_shown + " (" +
                                    describe_failure(outcome) + ")");
}

// Adds the identity record to the new file once the whole dump was read: the identity that
// choose_identity gives, else the dump's own identity record, if it had one.
platform::Status add_identity(const std::string& name, const std::string& final_shown,
                              const std::optional<formats::DumpRecord>& dump_identity,
                              const IdentityChoice& choose_identity, BuiltDatabase& built) {
    // No session is open while the choice is made: it may open another file.
    const std::optional<std::string> identity = choose_identity();
    if (!identity && !dump_identity) return platform::Status::ok();
    DatabaseSession session(DatabaseLocation{final_shown, name});
    if (auto problem = session.open()) return platform::Status::failed(*problem);
    const bool dump_has_it =
        dump_identity &&
        (!identity || (dump_identity->data == *identity && dump_identity->tag == 0));
    const std::string key = identity_record_key();
    const RequestOutcome outcome = dump_has_it
                                       ? session.write(key, dump_identity->tag, dump_identity->data)
                                       : session.write(key, 0, *identity);
    if (!outcome.succeeded()) return add_failure(outcome, key, final_shown);
    built.records += dump_has_it ? 1 : 0;
    built.identity_added = !dump_has_it;
    built.dump_identity_left_out = dump_identity && !dump_has_it;
    session.close();
    return platform::Status::ok();
}

// Adds every record of dump through the routine, the identity record as build_from_dump says;
// what the new file holds of the dump, or why not.
platform::Result<BuiltDatabase> add_records(const std::string& name, DumpInput& dump,
                                            const std::string& final_shown, Progress& progress,
                                            const IdentityChoice& choose_identity) {
    const std::string identity_key = identity_record_key();
    BuiltDatabase built;
    std::optional<formats::DumpRecord> dump_identity;  // held until the dump is read whole
    {
        DatabaseSession session(DatabaseLocation{final_shown, name});
        if (auto problem = session.open()) return platform::Status::failed(*problem);
        for (;;) {
            auto next = dump.next();
            if (!next) return platform::Status::refused(next.error());
            if (!next.value()) break;
            const formats::DumpRecord& record = *next.value();
            progress.show(dump.records());
            if (record.key == identity_key) {
                // Held, not in the file: a repeat is found here, not by a look into the file.
                if (dump_identity) return platform::Status::refused(dump.repeated_key(record));
                dump_identity = record;
                continue;
            }
            if (auto repeat = repeat_of_earlier_record(session, dump, record)) return *repeat;
            const RequestOutcome outcome = session.write(record.key, record.tag, record.data);
            if (!outcome.succeeded()) return add_failure(outcome, record.key, final_shown);
            ++built.records;
        }
        session.close();
    }
    const platform::Status added =
        add_identity(name, final_shown, dump_identity, choose_identity, built);
    if (!added) return added;
    return platform::Result<BuiltDatabase>::success(built);
}

}  // namespace

platform::Result<BuiltDatabase> build_from_dump(storage::NewDatabase& database, DumpInput& dump,
                                                const std::string& final_shown, Progress& progress,
                                                const IdentityChoice& choose_identity) {
    if (const platform::Status built = database.build(); !built) {
        return platform::Status::failed("cannot make the new " + final_shown + ": " +
                                        built.message());
    }
    auto added = add_records(database.name(), dump, final_shown, progress, choose_identity);
    if (!added) return added;
    const std::size_t file_records = added.value().records + (added.value().identity_added ? 1 : 0);
    if (const platform::Status sealed = database.seal(file_records); !sealed) {
        return platform::Status::failed("the new " + final_shown +
                                        " did not come out whole: " + sealed.message());
    }
    return added;
}

}  // namespace kv::tools
