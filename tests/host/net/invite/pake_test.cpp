/*
 * Runs the password-based key agreement behind an invite with both ends in one process. Each end
 * is built from a role, a context and the code, gives out one message and is finished with the
 * other's, which yields its keys. The keys then make a confirmation that the other end checks, and
 * this is where a wrong code or context shows. The hex and sealing helpers are tested at the end.
 */
#include "host/net/invite/pake.h"

#include <gtest/gtest.h>

namespace td::line::invite {
namespace {

struct Exchanged {
    std::optional<CallKeys> inviter, caller;
};

// The braces evaluate left to right, so a has already finished when its own message is asked for;
// message() must still answer then. The inviter's context stays "app/7", so passing another
// callerContext sets the ends at odds even with equal codes.
Exchanged exchange(std::string_view inviterCode, std::string_view callerCode,
                   std::string_view callerContext = "app/7") {
    Pake a(PakeRole::inviter, "app/7", inviterCode), b(PakeRole::caller, callerContext, callerCode);
    return {a.finish(b.message()), b.finish(a.message())};
}

TEST(InvitePake, TheSameCodeGivesBothSidesTheSameKeys) {
    Exchanged run = exchange("7-crossover-clockwork", "7-crossover-clockwork");
    ASSERT_TRUE(run.inviter && run.caller);
    EXPECT_EQ(run.inviter->toCaller, run.caller->toCaller);
    EXPECT_EQ(run.inviter->toInviter, run.caller->toInviter);
    EXPECT_EQ(run.inviter->relayToken, run.caller->relayToken);
    EXPECT_NE(run.inviter->toCaller, run.inviter->toInviter);  // each job its own key
    EXPECT_TRUE(confirms(*run.caller, PakeRole::inviter, confirmation(*run.inviter, PakeRole::inviter)));
    EXPECT_TRUE(confirms(*run.inviter, PakeRole::caller, confirmation(*run.caller, PakeRole::caller)));
    // A proof cannot be sent back as the other role's.
    EXPECT_FALSE(confirms(*run.inviter, PakeRole::caller, confirmation(*run.inviter, PakeRole::inviter)));
    // Two calls with the same code share nothing.
    Exchanged again = exchange("7-crossover-clockwork", "7-crossover-clockwork");
    EXPECT_NE(again.inviter->toCaller, run.inviter->toCaller);
}

TEST(InvitePake, AWrongWordOrAnotherCallGivesKeysThatProveNothing) {
    for (Exchanged run : {exchange("7-crossover-clockwork", "7-crossover-clocktower"),
                          exchange("7-crossover-clockwork", "7-crossover-clockwork", "app/8")}) {
        // A mismatch is not reported by finish(): both ends still get keys, and only the
        // confirmations below fail.
        ASSERT_TRUE(run.inviter && run.caller);
        EXPECT_NE(run.inviter->toCaller, run.caller->toCaller);
        EXPECT_FALSE(confirms(*run.inviter, PakeRole::caller, confirmation(*run.caller, PakeRole::caller)));
        EXPECT_FALSE(confirms(*run.caller, PakeRole::inviter, confirmation(*run.inviter, PakeRole::inviter)));
    }
}

TEST(InvitePake, AMessageThatIsNoGroupElementIsRefused) {
    Pake a(PakeRole::inviter, "app/7", "7-a-b");
    Key junk{};
    junk.fill(0xff);
    EXPECT_FALSE(a.finish(junk));
    EXPECT_FALSE(a.finish(Key{}));  // the neutral element leaves the code unmixed
}

TEST(InvitePake, HexAndSealedHints) {
    const Key key{1, 2, 3};
    auto sealed = sealWith(key, "direct 192.168.1.20:2301\n");
    EXPECT_EQ(openWith(key, sealed), "direct 192.168.1.20:2301\n");
    // One changed bit must make openWith give nothing, not slightly altered text.
    sealed[30] ^= 1;
    EXPECT_FALSE(openWith(key, sealed));
    EXPECT_FALSE(openWith(Key{}, sealWith(key, "x")));
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(fromHex("00ff7f"), std::string("\0\xff\x7f", 3));
    EXPECT_FALSE(fromHex("0g"));
    EXPECT_FALSE(fromHex("abc"));
    EXPECT_EQ(toHex(std::array<std::uint8_t, 2>{0xab, 0x01}), "ab01");
}

}  // namespace
}  // namespace td::line::invite
