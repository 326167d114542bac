// Which engine a test run puts its maintenance databases on, for the tests that run the same
// cases on both: the local engine (a file), or, when the environment has KV_TEST_ENGINE=server
// (ctest runs those test binaries a second time so), a table on the test server with a link
// file in the database file's place (test_server_support.h). Test code only.
#pragma once

#include <stdlib.h>

#include <string>
#include <string_view>

#include "storage/indexed_file.h"

#ifdef KV_SERVER_ENGINE
#include "storage/test_server_support.h"
#endif

namespace kv::storage::testing {

// Whether this run's databases are server tables.
inline bool tests_use_server() {
    const char* engine = ::getenv("KV_TEST_ENGINE");
    return engine != nullptr && std::string_view(engine) == "server";
}

// Makes a new, empty maintenance database under name: a file, or a new server table and a link
// to it at name. "" on success, otherwise why not.
inline std::string create_test_database(const std::string& name) {
    if (!tests_use_server()) {
        const auto created = create_indexed_file(name);
        return created ? "" : created.error();
    }
#ifdef KV_SERVER_ENGINE
    if (TestServer::shared() == nullptr) return TestServer::unavailable_reason();
    return make_linked_table(name).empty() ? "cannot make a server table" : "";
#else
    return "built without the server engine";
#endif
}

}  // namespace kv::storage::testing
