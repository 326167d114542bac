// Link files and the transports a link may use: what is followed, what is refused and why.
#include "storage/server_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "storage/indexed_file_test_support.h"
#include "storage/server_transport.h"

namespace kv::storage {
namespace {

using testing::ScratchDirectory;
using Kind = LinkReading::Kind;

// One row of the link table: the bytes written as the file and the kind expected. service and
// table are compared only for LINK.
struct LinkCase {
    const char* description;
    std::string text;
    Kind kind;
    std::string service = "";
    std::string table = "";
};

TEST(ServerLink, IsReadOnlyWhenItIsExactlyALinkOfThisVersion) {
    // Spelled out rather than taken from SERVER_LINK_MARK, so the test pins the bytes on disk and
    // a change to the constant shows as a failure.
    const std::string mark = "kvdb server link, version ";
    // The edges covered: a missing table line reads back as "kv_dat"; 64 bytes is one over the
    // table limit; a file over 1024 bytes that starts with the mark is BROKEN rather than
    // NOT_A_LINK; the mark later in the text does not count.
    const std::vector<LinkCase> cases = {
        {"service and table", mark + "1\nservice=shop\ntable=kv_bay2\n", Kind::LINK, "shop",
         "kv_bay2"},
        {"the table left to its default", mark + "1\nservice=shop\n", Kind::LINK, "shop", "kv_dat"},
        {"CR LF line ends, no last line end", mark + "1\r\nservice=shop\r\ntable=t", Kind::LINK,
         "shop", "t"},
        {"a table name with spaces and quotes", mark + "1\nservice=s\ntable=a \"b\" c\n",
         Kind::LINK, "s", "a \"b\" c"},
        {"no service", mark + "1\ntable=t\n", Kind::BROKEN},
        {"an empty service", mark + "1\nservice=\n", Kind::BROKEN},
        {"a service with a space", mark + "1\nservice=a b\n", Kind::BROKEN},
        {"a service given twice", mark + "1\nservice=a\nservice=b\n", Kind::BROKEN},
        {"a password", mark + "1\nservice=a\npassword=secret\n", Kind::BROKEN},
        {"a connection string", mark + "1\nservice=a\nhost=db.example.com\n", Kind::BROKEN},
        {"a table name of 64 bytes", mark + "1\nservice=a\ntable=" + std::string(64, 't') + "\n",
         Kind::BROKEN},
        {"an empty line", mark + "1\nservice=a\n\n", Kind::BROKEN},
        {"a later version", mark + "2\nservice=a\n", Kind::BROKEN},
        {"too long to be a link", mark + "1\nservice=a\n" + std::string(2000, '#'), Kind::BROKEN},
        {"a maintenance database's first bytes", "SQLite format 3", Kind::NOT_A_LINK},
        {"empty", "", Kind::NOT_A_LINK},
        {"text about a link", "see kvdb server link, version 1", Kind::NOT_A_LINK},
    };
    for (const LinkCase& test : cases) {
        SCOPED_TRACE(test.description);
        // A fresh directory for each case, so no earlier file is read.
        ScratchDirectory directory;
        const std::string path = directory.file("KV.DAT");
        // Binary mode, so CR LF and the missing last line end reach the file exactly.
        std::ofstream(path, std::ios::binary) << test.text;
        ::chmod(path.c_str(), 0644);
        const LinkReading reading = read_server_link(path);
        EXPECT_EQ(reading.kind, test.kind) << reading.problem;
        // Only BROKEN and REFUSED carry a problem; LINK and NOT_A_LINK must leave it empty.
        EXPECT_EQ(reading.problem.empty(), test.kind == Kind::LINK || test.kind == Kind::NOT_A_LINK)
            << reading.problem;
        if (test.kind == Kind::LINK) {
            EXPECT_EQ(reading.link.service, test.service);
            EXPECT_EQ(reading.link.table, test.table);
        }
    }
}

TEST(ServerLink, IsWrittenOnceAndReadBack) {
    ScratchDirectory directory;
    const std::string path = directory.file("KV.DAT");
    ASSERT_TRUE(write_server_link(path, {"shop", "kv_dat"}));
    EXPECT_EQ(testing::file_bytes(path),
              "kvdb server link, version 1\nservice=shop\ntable=kv_dat\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The 07777 mask drops the file-type bits and keeps the permission, setuid, setgid and sticky
    // bits, which must be exactly 0644.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    const LinkReading reading = read_server_link(path);
    EXPECT_EQ(reading.kind, Kind::LINK);

    // A second write to the same path must report ALREADY_EXISTS and leave the first link as it
    // was.
    const auto again = write_server_link(path, {"other", "t"});
    EXPECT_EQ(again.code(), platform::Status::Code::ALREADY_EXISTS);
    EXPECT_EQ(read_server_link(path).link.service, "shop") << "nothing replaced";
}

TEST(ServerLink, IsRefusedWhenOthersMayWriteIt) {
    // 0664 lets the group write, 0646 lets others write, and 0666 lets both.
    for (mode_t mode : {mode_t{0664}, mode_t{0646}, mode_t{0666}}) {
        SCOPED_TRACE(mode);
        ScratchDirectory directory;
        const std::string path = directory.file("KV.DAT");
        ASSERT_TRUE(write_server_link(path, {"shop", "kv_dat"}));
        // The mode is changed after writing, since write_server_link always makes the file 0644.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const LinkReading reading = read_server_link(path);
        EXPECT_EQ(reading.kind, Kind::REFUSED);
        // The refusal must name chmod go-w, the change that would make the link acceptable.
        EXPECT_NE(reading.problem.find("chmod go-w"), std::string::npos) << reading.problem;
    }
}

// refused is whether transport_refusal must return a reason.
struct TransportCase {
    const char* description;
    ServerTransport transport;
    bool refused;
};

// Only verify-full passes for another machine; verify-ca is refused. hostaddr, when given, decides
// over the host name, and in a list one remote entry refuses the whole transport.
TEST(ServerTransport, OnlyTheMachineItselfGoesWithoutVerifiedEncryption) {
    const std::vector<TransportCase> cases = {
        {"the default socket", {"", "", "prefer"}, false},
        {"a socket directory", {"/run/postgresql", "", "disable"}, false},
        {"an abstract socket", {"@kv", "", "disable"}, false},
        {"localhost", {"localhost", "", "disable"}, false},
        {"127.0.0.1", {"127.0.0.1", "", "disable"}, false},
        {"127.8.9.10", {"127.8.9.10", "", "disable"}, false},
        {"::1", {"::1", "", "disable"}, false},
        {"another machine", {"db.example.com", "", "require"}, true},
        {"another machine, verify-ca", {"db.example.com", "", "verify-ca"}, true},
        {"another machine, verify-full", {"db.example.com", "", "verify-full"}, false},
        {"an address of another machine", {"192.0.2.7", "", "prefer"}, true},
        {"an IPv6 address of another machine", {"2001:db8::1", "", "prefer"}, true},
        {"a loopback name with another machine's address",
         {"localhost", "192.0.2.7", "prefer"},
         true},
        {"another machine's name with a loopback address", {"db", "127.0.0.1", "prefer"}, false},
        {"a list with one remote host", {"/run/postgresql,db.example.com", "", "prefer"}, true},
        {"a list of local hosts", {"/run/postgresql,localhost", "", "prefer"}, false},
        {"a list of remote hosts, verify-full", {"a.example,b.example", "", "verify-full"}, false},
    };
    for (const TransportCase& test : cases) {
        SCOPED_TRACE(test.description);
        const auto refusal = transport_refusal(test.transport);
        EXPECT_EQ(refusal.has_value(), test.refused) << refusal.value_or("");
        if (refusal) {
            // Every refusal names sslmode=verify-full as the remedy.
            EXPECT_NE(refusal->find("sslmode=verify-full"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kv::storage
