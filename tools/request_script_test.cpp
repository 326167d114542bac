/*
 * Tests the kvdb run request language. Most tests use ScriptRun, which feeds a script string to
 * run_request_script with a fake routine that records a SeenRequest for each call and returns 0.
 * Tests needing other routine behaviour pass their own call or call run_request_script directly.
 * Together they check the caller's starting fields, the output format, fields carrying over
 * between requests, output order, refusals with line numbers, and unknown-operation warnings.
 */
#include "tools/request_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace kv::tools {
namespace {

using dbio::IO_REQUEST;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The whole 1000-byte buffer as text, trailing spaces included, for comparing against
// spaces(1000).
std::string buffer_text(const RequestCaller& caller) {
    return std::string(reinterpret_cast<const char*>(caller.buffer.data()), caller.buffer.size());
}

// What a fake routine saw in one call.
struct SeenRequest {
    // Each field is copied from the block at call time, so later requests cannot change what an
    // earlier call saw.
    std::string function;
    std::string key;
    std::string file_name;
    std::string status;
    std::uint32_t length;
    std::uint32_t start;
    std::uint16_t tag;
    std::string data;  // the first 16 buffer bytes
};

// Runs a script against a fake routine that records each request it is given and otherwise
// changes nothing, returning 0.
struct ScriptRun {
    // Runs the script entirely inside the constructor. When no call is given, the default records
    // into this object's seen list.
    explicit ScriptRun(const std::string& script, RequestCall call = {}) {
        std::istringstream in(script);
        if (!call) call = [this](IO_REQUEST* block) { return record(block); };
        exit_status = run_request_script(in, out, err, call);
    }
    std::int16_t record(IO_REQUEST* block) {
        seen.push_back({std::string(dbio::text_of(block->IO_FUNCTION)),
                        std::string(dbio::text_of(block->IO_KEY)),
                        std::string(dbio::text_of(block->IO_FILE_NAME)),
                        std::string(dbio::text_of(block->IO_STATUS)), dbio::record_length(*block),
                        dbio::compare_start(*block), dbio::record_tag(*block),
                        std::string(reinterpret_cast<const char*>(dbio::record_ptr(*block)), 16)});
        return 0;
    }
    // Splits the output on '\n', so each entry is one request's result line without its line end.
    std::vector<std::string> output_lines() const {
        std::vector<std::string> lines;
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    std::ostringstream out;
    std::ostringstream err;
    std::vector<SeenRequest> seen;
    // Stays -1 only if run_request_script never returns a status.
    int exit_status = -1;
};

// Checks the documented starting values. For example, the file name is "KV.DAT" padded to 30 bytes
// and the buffer is 1000 spaces pointed to by IO_RECORD_PTR.
TEST(RequestCaller, StartsWithTheDocumentedFields) {
    const RequestCaller caller;
    const IO_REQUEST& block = caller.block;
    EXPECT_EQ(dbio::text_of(block.IO_FUNCTION), "    ");
    EXPECT_EQ(dbio::text_of(block.IO_STATUS), "    ");
    EXPECT_EQ(dbio::text_of(block.IO_FILE_NAME), "KV.DAT" + spaces(24));
    EXPECT_EQ(dbio::record_length(block), 1000u);
    EXPECT_EQ(dbio::compare_start(block), 1u);
    EXPECT_EQ(dbio::text_of(block.IO_KEY), spaces(50));
    EXPECT_EQ(dbio::record_tag(block), 0u);
    EXPECT_EQ(dbio::text_of(block.IO_ERROR_CODE), "    ");
    EXPECT_EQ(buffer_text(caller), spaces(1000));
    EXPECT_EQ(dbio::record_ptr(block), caller.buffer.data());
}

TEST(RequestScript, PrintsOneLinePerRequestAsInTheExample) {
    const ScriptRun run(
        "IOOF\n"
        "IOAR key=\"G1              NAME1\" len=3 tag=7 data=\"abc\"\n"
        "IOGR\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err.str(), "");
    // The key is "G1", 14 spaces and "NAME1", which is 21 bytes, plus 29 spaces to fill 50. The
    // IOGR line repeats this because the fake changes nothing, so the IOAR values carry over.
    const std::string after_add =
        " rc=0 status=\"    \" error=\"    \" len=3 start=1 tag=7 key=\"G1" + spaces(14) + "NAME1" +
        spaces(29) + "\" data=\"abc\"";
    const std::vector<std::string> expected{
        "IOOF rc=0 status=\"    \" error=\"    \" len=1000 start=1 tag=0 key=\"" + spaces(50) +
            "\" data=\"\"",
        "IOAR" + after_add,
        "IOGR" + after_add,
    };
    EXPECT_EQ(run.output_lines(), expected);
    ASSERT_EQ(run.seen.size(), 3u);
    EXPECT_EQ(run.seen[1].function, "IOAR");
    EXPECT_EQ(run.seen[1].key, "G1" + spaces(14) + "NAME1" + spaces(29));
    EXPECT_EQ(run.seen[1].length, 3u);
    EXPECT_EQ(run.seen[1].tag, 7u);
    // The fake keeps the first 16 buffer bytes: "abc" and then 13 of the padding spaces.
    EXPECT_EQ(run.seen[1].data, "abc" + spaces(13));
    EXPECT_EQ(run.seen[2].function, "IOGR");
}

// The lowercase, non-letter opcode "ab1$" is copied as it stands. Every number is set at its upper
// limit, and start is set to 0.
TEST(RequestScript, AssignmentsReachTheBlockBeforeTheCall) {
    const ScriptRun run(
        "ab1$ file=\"A.DAT\" status=\"NF\" len=16777215 start=0 tag=65535 key=\"K\" len=5\n");
    ASSERT_EQ(run.seen.size(), 1u);
    const SeenRequest& seen = run.seen[0];
    EXPECT_EQ(seen.function, "ab1$");
    // "A.DAT" is 5 bytes, padded with 25 spaces to IO_FILE_NAME's 30.
    EXPECT_EQ(seen.file_name, "A.DAT" + spaces(25));
    EXPECT_EQ(seen.status, "NF  ");
    EXPECT_EQ(seen.length, 5u);  // the later len= wins
    EXPECT_EQ(seen.start, 0u);
    EXPECT_EQ(seen.tag, 65535u);
    EXPECT_EQ(seen.key, "K" + spaces(49));
    EXPECT_EQ(run.output_lines().at(0).substr(0, 4), "ab1$");
}

TEST(RequestScript, FieldsKeepWhatTheRoutineAndEarlierLinesPutThere) {
    int calls = 0;
    // Fills the block on its first call only, as a read would; returns minus the call count.
    const auto fake = [&calls](IO_REQUEST* block) -> std::int16_t {
        ++calls;
        if (calls == 1) {
            dbio::set_text(block->IO_STATUS, "CRER");
            dbio::set_text(block->IO_ERROR_CODE, "9001");
            dbio::set_record_length(*block, 2);
            dbio::set_record_tag(*block, 42);
            // Writes 5 bytes over the start of "1234567890", leaving "67890" after them. The
            // quote, backslash and 0x01 then appear escaped in the output.
            std::memcpy(dbio::record_ptr(*block), "xy\"\\\x01", 5);
            dbio::set_text(block->IO_KEY, std::string_view("K\0\xFF", 3));
        }
        return static_cast<std::int16_t>(-calls);
    };
    const ScriptRun run("IOGR data=\"1234567890\"\nIOGN\nIOGP data=\"z\"\n", fake);
    // The fake's key "K\0\xFF" is 3 bytes, so 47 spaces pad it to 50. start stays 1 because
    // neither the script nor the fake sets it.
    const std::string fields =
        " status=\"CRER\" error=\"9001\" len=2 start=1 tag=42 key=\"K\\x00\\xFF" + spaces(47) +
        "\"";
    // IOGN has no data assignment, so it shows the same buffer. data="z" on IOGP refills the
    // buffer with spaces, so only "z" remains.
    const std::vector<std::string> expected{
        "IOGR rc=-1" + fields + " data=\"xy\\\"\\\\\\x0167890\"",
        "IOGN rc=-2" + fields + " data=\"xy\\\"\\\\\\x0167890\"",
        "IOGP rc=-3" + fields + " data=\"z\"",
    };
    EXPECT_EQ(run.output_lines(), expected);
}

// The call records what out held at each call. It holds nothing before the first call, the IOOF
// line before the second, and two complete lines before the third.
TEST(RequestScript, EachLineIsWrittenBeforeTheNextRequestRuns) {
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::string> written_before_call;
    std::istringstream in("IOOF\nIOGR\nIOCF\n");
    const int status = run_request_script(in, out, err, [&](IO_REQUEST*) -> std::int16_t {
        written_before_call.push_back(out.str());
        return 0;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(written_before_call.size(), 3u);
    EXPECT_EQ(written_before_call[0], "");
    EXPECT_EQ(written_before_call[1].rfind("IOOF rc=0 ", 0), 0u);
    EXPECT_EQ(std::count(written_before_call[2].begin(), written_before_call[2].end(), '\n'), 2);
}

// Only trailing spaces are dropped: "xy  z  " shows as "xy  z", and "q\x00 " keeps its NUL as
// \x00. An empty data value shows as "".
TEST(RequestScript, DataReplacesTheWholeBufferAndTrailingSpacesAreNotShown) {
    const ScriptRun run(
        "IOAR data=\"abcdefgh\"\nIOAR data=\"xy  z  \"\nIOAR data=\"\"\n"
        "IOAR data=\"q\\x00 \"\n");
    const auto lines = run.output_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with(" data=\"abcdefgh\""));
    EXPECT_TRUE(lines[1].ends_with(" data=\"xy  z\""));
    EXPECT_TRUE(lines[2].ends_with(" data=\"\""));
    EXPECT_TRUE(lines[3].ends_with(" data=\"q\\x00\""));
    // The recorded 16 bytes are "xy  z" (5 bytes) and 11 padding spaces, so the trailing spaces do
    // reach the routine.
    EXPECT_EQ(run.seen[1].data, "xy  z" + spaces(11));
}

// Strings exactly as long as their fields (30, 50, 4 and 1000 bytes) sit on the boundary of the
// width check and are accepted.
TEST(RequestScript, FullWidthStringsFitExactly) {
    const std::string key(50, 'k');
    const std::string data(1000, 'd');
    const ScriptRun run("IOAR file=\"" + std::string(30, 'f') + "\" key=\"" + key +
                        "\" status=\"ABCD\" data=\"" + data + "\"\n");
    ASSERT_EQ(run.exit_status, 0) << run.err.str();
    EXPECT_EQ(run.seen.at(0).file_name, std::string(30, 'f'));
    EXPECT_EQ(run.seen.at(0).key, key);
    EXPECT_TRUE(run.output_lines().at(0).ends_with(" data=\"" + data + "\""));
}

// The comment, the empty CR LF line, the space-and-tab line and "#IOOF" are skipped, so only two
// requests run. No '\r' reaches the output.
TEST(RequestScript, SkipsBlankAndCommentLinesAndReadsCrLf) {
    const ScriptRun run("# a comment\r\n\r\n   \t\n#IOOF\nIOOF key=\"A\"\r\nIOCF\r\n");
    EXPECT_EQ(run.exit_status, 0) << run.err.str();
    ASSERT_EQ(run.seen.size(), 2u);
    EXPECT_EQ(run.seen[0].key, "A" + spaces(49));
    EXPECT_EQ(run.output_lines().at(1).substr(0, 4), "IOCF");
    EXPECT_EQ(run.out.str().find('\r'), std::string::npos);
}

// The last line has no '\n' but still counts, so both requests run.
TEST(RequestScript, ALastLineWithoutLineEndRuns) {
    const ScriptRun run("IOOF\nIOCF");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.seen.size(), 2u);
}

TEST(RequestScript, BadLineStopsTheScriptAfterTheLinesBeforeIt) {
    const ScriptRun run("IOOF\n# note\nIOAR key=\"A\" len=3\nIOGR key=\"B\" len=x\nIOCF\n");
    EXPECT_EQ(run.exit_status, 2);
    ASSERT_EQ(run.seen.size(), 2u);
    EXPECT_EQ(run.seen[1].function, "IOAR");
    EXPECT_EQ(run.output_lines().size(), 2u);
    EXPECT_EQ(run.err.str().rfind("kvdb run: line 4: len=: ", 0), 0u) << run.err.str();
    EXPECT_TRUE(run.err.str().ends_with("\n"));
}

// usage_message wraps the parse error with the "kvdb run: " prefix and the "; see kvdb run --help"
// suffix.
TEST(RequestScript, BadLineIsAUsageErrorThatPointsToTheHelp) {
    const ScriptRun run("IOOF\nIOGR nosuch=1\n");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.str(),
              "kvdb run: line 2: unknown name \"nosuch\" (the names are file, key, status, len, "
              "start, tag and data); see kvdb run --help\n");
}

// The routine does nothing for a code it does not know; the script sends it all the same, as
// any caller could, and says so after the request's line, naming the line.
TEST(RequestScript, AnUnknownOperationRunsAndIsWarnedAbout) {
    // "iogr" differs from IOGR only in case and gets the suggestion. "XXXX" matches nothing and
    // gets the full list. Both run, and the exit status stays 0.
    const ScriptRun run("IOOF\niogr key=\"A\"\nXXXX\nIOCF\n");
    EXPECT_EQ(run.exit_status, 0) << run.err.str();
    ASSERT_EQ(run.seen.size(), 4u);
    EXPECT_EQ(run.seen[1].function, "iogr");
    EXPECT_EQ(run.output_lines().size(), 4u);
    EXPECT_EQ(run.err.str(),
              "kvdb run: line 2: warning: the database routine knows no operation \"iogr\", so "
              "the request did nothing (operation codes are capitals: did you mean IOGR?)\n"
              "kvdb run: line 3: warning: the database routine knows no operation \"XXXX\", so "
              "the request did nothing; it knows IOOF, IOCF, IOGR, IOGN, IOGP, IOSR, IODR, IOAR, "
              "IOCR and IODK\n");
}

// Every code in dbio::OPERATION_CODES must pass without a warning, and a code outside that list
// must produce one.
TEST(RequestScript, EveryOperationTheRoutineKnowsRunsWithoutAWarning) {
    for (const std::string_view code : dbio::OPERATION_CODES) {
        EXPECT_FALSE(unknown_operation_warning(code)) << code;
    }
    EXPECT_TRUE(unknown_operation_warning("IOXX"));
}

TEST(RequestScript, ParsingRefusesMalformedLinesWithTheirNumber) {
    const struct {
        std::string line;
        std::string message_part;
    } cases[] = {
        {"IOGR lenn=3", "unknown name \"lenn\""},
        {"IOGR LEN=3", "unknown name \"LEN\""},
        {"IOGR len=3x", "len=: \"3x\" is not a decimal number"},
        {"IOGR len=-1", "len=: \"-1\" is not a decimal number"},
        {"IOGR len=\"3\"", "len=: the value must be a number without quotes"},
        {"IOGR len=16777216", "len=: \"16777216\" is more than 16777215"},
        {"IOGR start=99999999999", "start=: \"99999999999\" is more than 16777215"},
        {"IOGR tag=65536", "tag=: \"65536\" is more than 65535"},
        {"IOGR key=\"" + std::string(51, 'k') + "\"", "key=: the string is 51 bytes long"},
        {"IOGR file=\"" + std::string(31, 'f') + "\"", "file=: the string is 31 bytes long"},
        {"IOGR status=\"NF   \"", "status=: the string is 5 bytes long"},
        {"IOGR data=\"" + std::string(1001, 'd') + "\"", "data=: the string is 1001 bytes"},
        {"IOGR key=abc", "key=: the value must be a double-quoted string"},
        {"IOGR key=\"abc", "key=: the closing double quote is missing"},
        {"IOGR key=\"a\\nb\"", "key=: unknown escape \\n"},
        {"IOGR key=\"a\\x4\"", "key=: \\x must be followed by two hex digits"},
        {"IOGR key=\"a\"b", "key=: unexpected \"b\" after the closing quote"},
        {"IO F", "4-character operation code"},
        {"IOG", "4-character operation code"},
        {" IOGR", "4-character operation code"},
        {"IO\x01R", "4-character operation code"},
        {"IOGRX", "longer than 4 characters"},
        {"IOGR  len=3", "extra space"},
        {"IOGR len=3  tag=1", "extra space"},
        {"IOGR ", "a space ends the line"},
        {"IOGR len=3 ", "a space ends the line"},
        {"IOGR len=3 tag", "expected NAME=VALUE"},
        {"IOGR len=3\ttag=1", "len=: \"3\\x09tag=1\" is not a decimal number"},
        {"IOGR len=", "len= has no value"},
    };
    for (const auto& c : cases) {
        const ScriptLine parsed = parse_request_line(c.line, 7);
        ASSERT_EQ(parsed.kind, ScriptLine::Kind::ERROR) << c.line;
        EXPECT_EQ(parsed.error.rfind("line 7: ", 0), 0u) << parsed.error;
        EXPECT_NE(parsed.error.find(c.message_part), std::string::npos)
            << c.line << " -> " << parsed.error;
    }
}

TEST(RequestScript, ParsingKeepsTheAssignmentsInOrder) {
    // The trailing '\r' is dropped and "\x41" decodes to "A". The three assignments keep their
    // script order, including both tag values.
    const ScriptLine parsed = parse_request_line("IOAR tag=1 key=\"\\x41\" tag=2\r", 1);
    ASSERT_EQ(parsed.kind, ScriptLine::Kind::REQUEST) << parsed.error;
    EXPECT_EQ(parsed.request.opcode, "IOAR");
    const auto& list = parsed.request.assignments;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].field, RequestField::RECORD_TAG);
    EXPECT_EQ(list[0].number, 1u);
    EXPECT_EQ(list[1].field, RequestField::KEY);
    EXPECT_EQ(list[1].bytes, "A");
    EXPECT_EQ(list[2].number, 2u);
}

}  // namespace
}  // namespace kv::tools
