// Dumps compared across databases: every database kvdb makes holds an identity record of its
// own ("~KVDB           IDENTITY", tools/database_identity.h), and a load gives the new file a
// new one, so tests that compare what two databases hold compare their dumps without that line.
// Test code only.
#pragma once

#include <string>

namespace kv::tests {

// dump without the line of the identity record; dump itself when it has none.
inline std::string without_identity(const std::string& dump) {
    const std::string line_start = "\nkey=\"~KVDB           IDENTITY ";
    const std::size_t at = dump.find(line_start);
    if (at == std::string::npos) return dump;
    const std::size_t end = dump.find('\n', at + 1);
    return dump.substr(0, at + 1) + (end == std::string::npos ? "" : dump.substr(end + 1));
}

}  // namespace kv::tests
