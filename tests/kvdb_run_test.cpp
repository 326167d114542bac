// kvdb create and kvdb run as whole processes on the real routine and database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/program_runner.h"

namespace kv::tests {
namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }

class KvdbRunTest : public ::testing::Test {
protected:
    ProgramResult kvdb(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::vector<std::string> argv{project_program("kvdb")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv, directory_.path(), input);
    }

    ScratchDirectory directory_;
};

TEST_F(KvdbRunTest, CreateMakesAnEmptyDatabaseAndNeverReplacesOne) {
    ASSERT_EQ(kvdb({"create", "KV.DAT"}).exit_status, 0);
    const std::string made = read_file(directory_.path() / "KV.DAT");
    EXPECT_EQ(made.substr(0, 16), std::string("SQLite format 3\0", 16));

    const ProgramResult again = kvdb({"create", "KV.DAT"});
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_NE(again.errors.find("KV.DAT"), std::string::npos) << again.errors;
    EXPECT_EQ(read_file(directory_.path() / "KV.DAT"), made);
}

TEST_F(KvdbRunTest, RunsRequestsAndPrintsEachOutcome) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0) << "FILE defaults to KV.DAT";
    const ProgramResult result = kvdb({"run"},
                                      "IOOF\n"
                                      "# a comment, then a blank line\n"
                                      "\n"
                                      "IOAR key=\"G1              NAME1\" len=3 tag=7 data=\"abc\"\n"
                                      "IOGR\n"
                                      "IOGR key=\"G1              NAME2\"\n");
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    const std::string key1 = "G1" + spaces(14) + "NAME1" + spaces(29);
    const std::string key2 = "G1" + spaces(14) + "NAME2" + spaces(29);
    EXPECT_EQ(result.output,
              "IOOF rc=0 status=\"    \" error=\"    \" len=1000 start=1 tag=0 key=\"" +
                  spaces(50) + "\" data=\"\"\n"
                  "IOAR rc=0 status=\"    \" error=\"    \" len=3 start=1 tag=7 key=\"" + key1 +
                  "\" data=\"abc\"\n"
                  "IOGR rc=0 status=\"    \" error=\"    \" len=3 start=1 tag=7 key=\"" + key1 +
                  "\" data=\"abc\"\n"
                  "IOGR rc=0 status=\"NF  \" error=\"    \" len=3 start=1 tag=7 key=\"" + key2 +
                  "\" data=\"abc\"\n");
}

TEST_F(KvdbRunTest, AMalformedLineStopsTheRunAfterTheLinesBeforeIt) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0);
    const std::filesystem::path script = directory_.path() / "requests.txt";
    {
        std::FILE* file = std::fopen(script.c_str(), "w");
        std::fputs("IOAR key=\"K1\" len=1 data=\"x\"\n"
                   "IOAR key=\"K2\" len=1 data=\"y\" colour=\"red\"\n"
                   "IOAR key=\"K3\" len=1 data=\"z\"\n",
                   file);
        std::fclose(file);
    }
    const ProgramResult result = kvdb({"run", script.string()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.errors.find("line 2"), std::string::npos) << result.errors;

    const ProgramResult check = kvdb({"run"}, "IOGR key=\"K1\"\nIOGR key=\"K2\"\n");
    EXPECT_NE(check.output.find("data=\"x\""), std::string::npos) << "line 1 ran";
    EXPECT_NE(check.output.find("status=\"NF  \""), std::string::npos) << "line 2 did not";
}

TEST_F(KvdbRunTest, FailuresShowInTheStatusNeverAsSuccess) {
    const ProgramResult missing = kvdb({"run"}, "IOOF\nIOGR key=\"K1\"\n");
    EXPECT_EQ(missing.exit_status, 0);
    EXPECT_NE(missing.output.find("IOOF rc=0 status=\"NF  \""), std::string::npos);
    EXPECT_NE(missing.output.find("IOGR rc=0 status=\"NF  \""), std::string::npos);

    run_program({"sh", "-c", "echo plain text > KV.DAT"}, directory_.path());
    const ProgramResult text = kvdb({"run"}, "IOOF\n");
    EXPECT_NE(text.output.find("IOOF rc=0 status=\"CRER\" error=\"0057\""), std::string::npos)
        << text.output;
}

TEST_F(KvdbRunTest, UsageErrorsExitWithTwo) {
    EXPECT_EQ(kvdb({}).exit_status, 2);
    EXPECT_EQ(kvdb({"no-such-command"}).exit_status, 2);
    EXPECT_EQ(kvdb({"run", "--help"}).exit_status, 0);
    EXPECT_EQ(kvdb({"run", "missing-script.txt"}).exit_status, 1);
}

}  // namespace
}  // namespace kv::tests
