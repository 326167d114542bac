/*
 * Checks RequestOutcome's rules for success and not found, and the words open_failure_message
 * gives for a table of status and error-code pairs. Each message must also name the file as shown.
 */
#include "tools/database_session.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::tools {
namespace {

TEST(DatabaseSession, OutcomesCountAsSuccessOnlyWithoutAnErrorCode) {
    EXPECT_TRUE((RequestOutcome{"    ", "    "}.succeeded()));
    // An error code spoils success even when the status is four spaces.
    EXPECT_FALSE((RequestOutcome{"    ", "0052"}.succeeded())) << "a fatal end leaving the status";
    // "----" is the unanswered starting status, so a request that wrote nothing is not a success.
    EXPECT_FALSE((RequestOutcome{"----", "    "}.succeeded())) << "no status written";
    EXPECT_TRUE((RequestOutcome{"NF  ", "    "}.not_found()));
    EXPECT_FALSE((RequestOutcome{"NF  ", "0055"}.not_found()));
}

TEST(DatabaseSession, OpenFailuresSayWhatIsWrongAndWhatToDo) {
    const struct {
        RequestOutcome outcome;
        std::string expected_part;
    } cases[] = {
        {{"NF  ", "    "}, "house/KV.DAT does not exist; create it with: kvdb create house/KV.DAT"},
        {{"CRER", "0057"}, "house/KV.DAT is not a maintenance database (error code 0057)"},
        {{"----", "0057"}, "is not a maintenance database"},
        {{"CRER", "0055"}, "check that it is a file and that you may read and write it"},
        {{"CRER", "0068"}, "is locked by another program (error code 0068"},
        {{"CRER", "0008"}, "let this user write in the file's directory"},
        {{"CRER", "0011"}, "(error code 0011: the file is damaged"},
        {{"CRER", "0010"}, "look at the disk and the system log, then run: kvdb check"},
        {{"CRER", "0013"}, "(error code 0013: the disk is full): free some space"},
        {{"CRER", "0099"}, "cannot be opened (error code 0099): it is damaged, locked"},
        {{"----", "    "}, "cannot be opened (status \"----\")"},
    };
    for (const auto& c : cases) {
        // The location has shown "house/KV.DAT" and name "KV.DAT"; each case needs its expected
        // words to appear somewhere in the message.
        const std::string message = open_failure_message({"house/KV.DAT", "KV.DAT"}, c.outcome);
        EXPECT_NE(message.find(c.expected_part), std::string::npos)
            << c.outcome.status << "/" << c.outcome.error_code << ": " << message;
        // Whatever the code or status, every message must name the file as shown.
        EXPECT_NE(message.find("house/KV.DAT"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kv::tools
