// kv-test-server: the test server that a ctest run shares (test_server_support.h).
//
//   kv-test-server start FILE   starts a cluster in a new scratch directory and writes that
//                               directory into FILE; when the server cannot be had, writes why
//                               instead (the server tests then skip, saying so). A cluster that
//                               FILE names from an earlier run is stopped first.
//   kv-test-server stop FILE    stops the cluster FILE names, removes its directory and FILE.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "storage/test_server_support.h"

namespace {

using kv::storage::testing::TestServer;

// The cluster directory an earlier start wrote into file, or "".
std::string recorded_directory(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    if (in && std::getline(in, line) && line.starts_with("/")) return line;
    return "";
}

int stop(const std::string& file) {
    const std::string directory = recorded_directory(file);
    if (!directory.empty()) TestServer::stop_and_remove(directory);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kv-test-server start|stop FILE\n";
        return 2;
    }
    const std::string action = argv[1];
    const std::string file = argv[2];
    if (action == "stop") return stop(file);
    if (action != "start") {
        std::cerr << "kv-test-server: unknown action " << action << "\n";
        return 2;
    }
    stop(file);
    std::string reason;
    const auto directory = TestServer::start_in_scratch(reason);
    std::ofstream out(file);
    if (directory) {
        out << *directory << "\n";
        std::cout << "test server running in " << *directory << "\n";
        return out.good() ? 0 : 1;
    }
    // The server tests skip when the binaries are absent, and fail when a server that could
    // run did not start.
    out << "no test server: " << reason << "\n";
    std::cout << "no test server: " << reason << "\n";
    return TestServer::binaries_present() ? 1 : 0;
}
