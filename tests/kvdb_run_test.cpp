// kvdb create and kvdb run as whole processes on the real routine and database.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scratch_directory_test_support.h"
#include "tests/program_runner.h"

namespace kv::tests {
namespace {

using platform::testing::ScratchDirectory;

// Builds padding for the expected keys, which the program shows as 50 bytes: "G1", 14 spaces,
// "NAME1" and 29 spaces make 2 + 14 + 5 + 29 = 50.
std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The output lines of a run, one per request.
std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    // std::getline drops each '\n', and a final newline yields no empty last element, so "a\nb\n"
    // gives two lines and an empty output gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The key of fifty 0xFF bytes in the request language.
std::string reserved_key() {
    std::string key;
    // Each pass appends the four characters of one \xFF escape, so the script text is 200
    // characters long and stands for a 50-byte key.
    for (int n = 0; n < 50; ++n) key += "\\xFF";
    return key;
}

// Each test gets a fresh scratch directory, and every kvdb process runs with it as its working
// directory, so the default KV.DAT of one test never reaches another.
class KvdbRunTest : public ::testing::Test {
  protected:
    ProgramResult kvdb(const std::vector<std::string>& arguments, const std::string& input = "") {
        // The program path goes first as argv[0], then the caller's arguments; input becomes the
        // process's standard input.
        std::vector<std::string> argv{project_program("kvdb")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv, directory_.path(), input);
    }

    ScratchDirectory directory_;
};

TEST_F(KvdbRunTest, CreateMakesAnEmptyDatabaseAndNeverReplacesOne) {
    ASSERT_EQ(kvdb({"create", "KV.DAT"}).exit_status, 0);
    const std::string made = read_file(directory_.path() / "KV.DAT");
    // The expected header is built with an explicit length of 16 because the literal ends in an
    // embedded NUL, which the plain const char* constructor would stop before.
    EXPECT_EQ(made.substr(0, 16), std::string("SQLite format 3\0", 16));

    // A second create on an existing file must fail with status 1, name the file and leave its
    // bytes equal to the first result.
    const ProgramResult again = kvdb({"create", "KV.DAT"});
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_NE(again.errors.find("KV.DAT"), std::string::npos) << again.errors;
    EXPECT_EQ(read_file(directory_.path() / "KV.DAT"), made);
}

// The comment and the blank line produce no output, so four requests give four lines. Fields a
// request leaves out keep their values from the request before, which is why the bare IOGR reads
// NAME1 back and why the NF line still shows len=3, tag=7 and data "abc".
TEST_F(KvdbRunTest, RunsRequestsAndPrintsEachOutcome) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0) << "FILE defaults to KV.DAT";
    const ProgramResult result =
        kvdb({"run"},
             "IOOF\n"
             "# a comment, then a blank line\n"
             "\n"
             "IOAR key=\"G1              NAME1\" len=3 tag=7 data=\"abc\"\n"
             "IOGR\n"
             "IOGR key=\"G1              NAME2\"\n");
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    const std::string key1 = "G1" + spaces(14) + "NAME1" + spaces(29);
    const std::string key2 = "G1" + spaces(14) + "NAME2" + spaces(29);
    // The first line shows the starting state: len 1000, tag 0, a key of 50 spaces and empty data.
    EXPECT_EQ(result.output,
              "IOOF rc=0 status=\"    \" error=\"    \" len=1000 start=1 tag=0 key=\"" +
                  spaces(50) +
                  "\" data=\"\"\n"
                  "IOAR rc=0 status=\"    \" error=\"    \" len=3 start=1 tag=7 key=\"" +
                  key1 +
                  "\" data=\"abc\"\n"
                  "IOGR rc=0 status=\"    \" error=\"    \" len=3 start=1 tag=7 key=\"" +
                  key1 +
                  "\" data=\"abc\"\n"
                  "IOGR rc=0 status=\"NF  \" error=\"    \" len=3 start=1 tag=7 key=\"" +
                  key2 + "\" data=\"abc\"\n");
}

TEST_F(KvdbRunTest, AMalformedLineStopsTheRunAfterTheLinesBeforeIt) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0);
    // The script goes to a file so that run takes its requests from a path argument instead of
    // standard input.
    const std::filesystem::path script = directory_.path() / "requests.txt";
    {
        std::FILE* file = std::fopen(script.c_str(), "w");
        std::fputs(
            "IOAR key=\"K1\" len=1 data=\"x\"\n"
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
    // K1 is found, so the NF status here can only come from the K2 request.
    EXPECT_NE(check.output.find("status=\"NF  \""), std::string::npos) << "line 2 did not";
}

// With no database at all, the requests still exit 0 with rc=0, and only the status reports NF.
TEST_F(KvdbRunTest, FailuresShowInTheStatusNeverAsSuccess) {
    const ProgramResult missing = kvdb({"run"}, "IOOF\nIOGR key=\"K1\"\n");
    EXPECT_EQ(missing.exit_status, 0);
    EXPECT_NE(missing.output.find("IOOF rc=0 status=\"NF  \""), std::string::npos);
    EXPECT_NE(missing.output.find("IOGR rc=0 status=\"NF  \""), std::string::npos);

    // A text file under the default name must be reported as status CRER with error 0057 instead
    // of being opened.
    run_program({"sh", "-c", "echo plain text > KV.DAT"}, directory_.path());
    const ProgramResult text = kvdb({"run"}, "IOOF\n");
    EXPECT_NE(text.output.find("IOOF rc=0 status=\"CRER\" error=\"0057\""), std::string::npos)
        << text.output;
}

// After a request that ends without a valid transfer, a change that looks like the record
// last transferred is stored all the same.
TEST_F(KvdbRunTest, AFailedRequestLeavesNoRecordThatAChangeCouldBeSkippedFor) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0);
    // Output lines by index: 0 store of A, 1 read from a missing file, 2 change on KV.DAT, 3 open,
    // 4 read, 5 change refused for length 2000, 6 change with tag 3, 7 close, 8 read.
    const ProgramResult result = kvdb({"run"},
                                      "IOAR key=\"A\" len=3 tag=1 data=\"abc\"\n"
                                      "IOGR file=\"NONE.DAT\"\n"
                                      "IOCR file=\"KV.DAT\" key=\"A\" len=3 tag=2 data=\"abc\"\n"
                                      "IOOF\n"
                                      "IOGR\n"
                                      "IOCR len=2000\n"
                                      "IOCR len=3 tag=3\n"
                                      "IOCF\n"
                                      "IOGR\n");
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    const std::vector<std::string> lines = lines_of(result.output);
    ASSERT_EQ(lines.size(), 9u) << result.output;
    EXPECT_TRUE(contains(lines[1], "status=\"NF  \"")) << lines[1];
    EXPECT_TRUE(contains(lines[2], "status=\"    \"")) << "written after the missing file";
    EXPECT_TRUE(contains(lines[4], "status=\"    \" error=\"    \" len=3 start=1 tag=2"))
        << lines[4];
    EXPECT_TRUE(contains(lines[5], "status=\"CRER\" error=\"0052\" len=2000")) << lines[5];
    EXPECT_TRUE(contains(lines[6], "status=\"    \"")) << "written after the refusal";
    EXPECT_TRUE(contains(lines[8], "status=\"    \" error=\"0052\" len=3 start=1 tag=3"))
        << lines[8];
}

TEST_F(KvdbRunTest, TheReservedKeyIsRefusedAndNeverStored) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0);
    const ProgramResult result =
        kvdb({"run"}, "IOAR key=\"" + reserved_key() + "\" len=3 data=\"abc\"\n" + "IOCR\n");
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    // Both the add and the bare change after it, which reuses the same key, must be refused with
    // the same status and error.
    for (const std::string& line : lines_of(result.output)) {
        EXPECT_TRUE(contains(line, "status=\"CRER\" error=\"0052\"")) << line;
    }
    // check must still pass and count a single stored record, so the refused key left nothing
    // behind.
    const ProgramResult check = kvdb({"check"});
    EXPECT_EQ(check.exit_status, 0) << check.output << check.errors;
    // Only the identity record that create made.
    EXPECT_TRUE(contains(check.output, "stored records: 1;")) << check.output;
}

TEST_F(KvdbRunTest, AFileNameWithANulByteIsAMissingFileAsABlankNameIs) {
    ASSERT_EQ(kvdb({"create"}).exit_status, 0);
    // The first name ends in a NUL byte written as \x00. It must be treated as a missing file, as
    // the blank name of the second request is, while the plain name opens.
    const ProgramResult result = kvdb({"run"},
                                      "IOOF file=\"KV.DAT\\x00\"\n"
                                      "IOOF file=\"\"\n"
                                      "IOOF file=\"KV.DAT\"\n");
    const std::vector<std::string> lines = lines_of(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output << result.errors;
    EXPECT_TRUE(contains(lines[0], "status=\"NF  \" error=\"    \"")) << lines[0];
    EXPECT_TRUE(contains(lines[1], "status=\"NF  \" error=\"    \"")) << lines[1];
    EXPECT_TRUE(contains(lines[2], "status=\"    \" error=\"    \"")) << lines[2];
}

// Two programs on one file: `holder` runs requests line by line while `kvdb run` processes
// made for one script each come and go beside it.
class TwoProgramsTest : public KvdbRunTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(kvdb({"create"}).exit_status, 0);
        // The holder is one long-lived kvdb run process that reads requests as they are sent, so
        // it can keep the file open and a record locked between requests. It lives in an optional
        // because it is built only after create has made the database.
        holder_.emplace(std::vector<std::string>{project_program("kvdb"), "run"},
                        directory_.path());
        ASSERT_TRUE(holder_->started());
    }
    // One request through the holder; its output line.
    std::string holder_request(const std::string& line) {
        EXPECT_TRUE(holder_->send(line + "\n"));
        // Waits at most ten seconds for the answer line; on a timeout the empty string makes the
        // caller's contains checks fail instead of hanging the test.
        const std::optional<std::string> answer = holder_->next_line(std::chrono::seconds(10));
        EXPECT_TRUE(answer.has_value()) << "no answer to " << line;
        return answer.value_or("");
    }
    // One request through a program of its own; its output line.
    std::string other_request(const std::string& line) {
        // Each call starts and ends its own process, so any lock it takes is gone when it returns.
        const ProgramResult result = kvdb({"run"}, line + "\n");
        EXPECT_EQ(result.exit_status, 0) << result.errors;
        return result.output;
    }

    std::optional<ProgramSession> holder_;
};

// Presetting status to XXXX tells a write from a skip: a request that reaches the file resets the
// status to spaces, while a skipped one leaves XXXX in place. The holder's second IOAR resends v1
// because fields carry over between requests.
TEST_F(TwoProgramsTest, AChangeByAnotherProgramIsNeverTakenForAnUnchangedRecord) {
    // The holder stores v1 and closes the file again; another program stores v2.
    EXPECT_TRUE(
        contains(holder_request("IOAR key=\"COUNTER\" len=2 data=\"v1\""), "status=\"    \""));
    EXPECT_TRUE(
        contains(other_request("IOAR key=\"COUNTER\" len=2 data=\"v2\""), "status=\"    \""));
    // The holder stores v1 again: it holds no lock of the record, so it writes.
    EXPECT_TRUE(contains(holder_request("IOAR status=\"XXXX\""), "status=\"    \""));
    EXPECT_TRUE(contains(other_request("IOGR key=\"COUNTER\""), "data=\"v1\""));
}

TEST_F(TwoProgramsTest, AnUnchangedRecordIsSkippedOnlyWhileItsLockIsHeld) {
    EXPECT_TRUE(
        contains(other_request("IOAR key=\"COUNTER\" len=2 data=\"v1\""), "status=\"    \""));
    // The holder keeps the file open and the record locked.
    holder_request("IOOF");
    EXPECT_TRUE(contains(holder_request("IOGR key=\"COUNTER\""), "data=\"v1\""));
    // A change to the record that the holder has read and still holds locked gets status CRER with
    // error 0068.
    EXPECT_TRUE(contains(other_request("IOAR key=\"COUNTER\" len=2 data=\"v2\""),
                         "status=\"CRER\" error=\"0068\""))
        << "the record is locked, so the other program cannot change it";
    // So the holder may skip the unchanged record: no file access, IO_STATUS left as it was.
    EXPECT_TRUE(contains(holder_request("IOCR status=\"XXXX\""), "status=\"XXXX\""));
    // Once the file is closed the lock is gone: the same request writes.
    holder_request("IOCF");
    EXPECT_TRUE(
        contains(other_request("IOAR key=\"COUNTER\" len=2 data=\"v2\""), "status=\"    \""));
    // After the other program stored v2, the same unchanged-looking request from the holder writes
    // again, and the final read shows that v1 won.
    EXPECT_TRUE(contains(holder_request("IOCR status=\"XXXX\""), "status=\"    \""));
    EXPECT_TRUE(contains(other_request("IOGR key=\"COUNTER\""), "data=\"v1\""));
}

TEST_F(KvdbRunTest, UsageErrorsExitWithTwo) {
    // No command and an unknown command are usage errors with status 2, help exits 0, and a script
    // path that does not exist exits 1.
    EXPECT_EQ(kvdb({}).exit_status, 2);
    EXPECT_EQ(kvdb({"no-such-command"}).exit_status, 2);
    EXPECT_EQ(kvdb({"run", "--help"}).exit_status, 0);
    EXPECT_EQ(kvdb({"run", "missing-script.txt"}).exit_status, 1);
}

}  // namespace
}  // namespace kv::tests
