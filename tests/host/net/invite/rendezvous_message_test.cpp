/*
 * Tests the text that passes between an invite and its mailbox server, and the codes players type.
 * Server messages are JSON objects flattened into fields, with dotted names for nested objects;
 * anything malformed or without a type gives no message at all. Our own commands are compared
 * character for character, spaces and key order included. Codes go from typed text to a nameplate
 * and words, and back to text.
 */
#include "host/net/invite/rendezvous_message.h"

#include <gtest/gtest.h>

#include <set>

#include "host/net/invite/invite_code.h"

namespace td::line::invite {
namespace {

TEST(RendezvousMessages, ServerMessagesAreReadWhateverElseTheyHold) {
    // As the mailbox server writes them.
    auto m = parseServerMessage(
        R"({"side": "98ea9846b7dfb07a", "phase": "pake", "body": "c457", "server_rx": 1799068240.4667673, )"
        R"("id": null, "type": "message", "server_tx": 1.7e9})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, "message");
    EXPECT_EQ(m->field("phase"), "pake");
    // A null is kept as the text "null", so the field is there and not empty.
    EXPECT_EQ(m->field("id"), "null");
    auto welcome =
        parseServerMessage(R"({"welcome": {"error": "go away", "motd": "hi\u00e9\n"}, "type": "welcome"})");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->field("welcome.error"), "go away");
    EXPECT_EQ(welcome->field("welcome.motd"), "hi\xc3\xa9\n");
    auto nested = parseServerMessage(
        R"({"type":"error","orig":{"type":"claim","deep":[1,{"a":[]}]},"error":"crowded"})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->field("error"), "crowded");
    EXPECT_EQ(nested->field("orig.type"), "claim");
    // Objects inside an array must parse, but their members get no dotted name.
    EXPECT_FALSE(nested->has("orig.deep.a"));
}

// The empty array and object are good JSON and are refused all the same, as neither carries a
// type. The rest break the syntax, such as a trailing comma, a second value after the first, a
// lone surrogate or a raw control byte, or nest arrays dozens deep.
TEST(RendezvousMessages, AnythingElseIsRefused) {
    for (
        const char* bad :
        {"", "[]", "{}", R"({"type": "x",})", R"({"type": "x"} {})", R"({"type": "x)",
         R"({"type": "\ud800"})", R"({"type": 1e})", R"({"type": "x", "a": tru})", "{\"type\": \"a\x01\"}",
         R"({"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]], "type":"x"})"})
        EXPECT_FALSE(parseServerMessage(bad)) << bad;
}

TEST(RendezvousMessages, OursAreTheServersCommands) {
    EXPECT_EQ(bindMessage("tankduels.modem/invite-v1", "ab01"),
              R"({"type": "bind", "appid": "tankduels.modem/invite-v1", "side": "ab01"})");
    EXPECT_EQ(addMessage("pake", "00ff"), R"({"type": "add", "phase": "pake", "body": "00ff"})");
    EXPECT_EQ(closeMessage("mbox", "happy"), R"({"type": "close", "mailbox": "mbox", "mood": "happy"})");
    // A quote in what we send cannot end the string early.
    EXPECT_EQ(claimMessage("7\"}"), R"({"type": "claim", "nameplate": "7\"}"})");
}

TEST(InviteCodes, TypedCodesAreReadAsTheWordsOfTheList) {
    auto code = parseInviteCode("17-Crossover-CLOCKWORK");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->nameplate, "17");
    EXPECT_EQ(codeText(*code), "17-crossover-clockwork");
    // Refused are too few or too many words, a nameplate that is missing, seven digits long or not
    // all digits, a word outside the list, and spaces in place of hyphens.
    for (const char* bad : {"", "7", "7-", "-crossover-clockwork", "7-crossover", "7-crossover-clockwork-x",
                            "1234567-crossover-clockwork", "7x-crossover-clockwork", "7-crossover-nothing",
                            "7 crossover clockwork"})
        EXPECT_FALSE(parseInviteCode(bad)) << bad;
    // Every word drawn reads back; no two words of the list are alike.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(parseInviteCode("1-" + randomWords()));
    // A set drops repeats, so equal sizes mean that no word is listed twice.
    std::set<std::string_view> distinct(codeWords.begin(), codeWords.end());
    EXPECT_EQ(distinct.size(), codeWords.size());
}

}  // namespace
}  // namespace td::line::invite
