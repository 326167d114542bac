#include "tools/dump_database.h"

#include "formats/byte_escape.h"
#include "tools/database_session.h"

namespace kv::tools {
namespace {

// Adds every record through the routine; nothing on success, else the message.
std::optional<std::string> add_records(const std::string& name,
                                       const std::vector<formats::DumpRecord>& records,
                                       const std::string& final_shown) {
    DatabaseSession session(DatabaseLocation{final_shown, name});
    if (auto problem = session.open()) return problem;
    for (const formats::DumpRecord& record : records) {
        const RequestOutcome outcome = session.write(record.key, record.tag, record.data);
        if (!outcome.succeeded()) {
            return "cannot add the record key=" + formats::quote_bytes(record.key) +
                   " to the new " + final_shown + " (" + describe_failure(outcome) + ")";
        }
    }
    session.close();
    return std::nullopt;
}

}  // namespace

platform::Status build_from_dump(storage::NewDatabase& database,
                                 const std::vector<formats::DumpRecord>& records,
                                 const std::string& final_shown) {
    if (const platform::Status built = database.build(); !built) {
        return platform::Status::failed("cannot make the new " + final_shown + ": " +
                                        built.message());
    }
    if (auto problem = add_records(database.name(), records, final_shown)) {
        return platform::Status::failed(*problem);
    }
    if (const platform::Status sealed = database.seal(records.size()); !sealed) {
        return platform::Status::failed("the new " + final_shown +
                                        " did not come out whole: " + sealed.message());
    }
    return platform::Status::ok();
}

}  // namespace kv::tools
