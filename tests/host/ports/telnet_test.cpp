#include "host/ports/telnet.h"

#include <gtest/gtest.h>

#include "host/ports/com_port_option.h"

namespace td::line::telnet {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

struct Case {
    const char* name;
    std::string in;
    std::string data;   // what reaches the game
    std::string reply;  // what goes back
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Receiving : public ::testing::TestWithParam<Case> {};

TEST_P(Receiving, SplitsDataFromCommands) {
    const Case& c = GetParam();
    // Whole, and one byte at a time: a command split between two reads is the same command.
    for (bool split : {false, true}) {
        Codec codec;
        std::string data, reply;
        if (split)
            for (char b : c.in) codec.receive(std::string_view(&b, 1), data, reply);
        else
            codec.receive(c.in, data, reply);
        EXPECT_EQ(data, c.data) << (split ? "byte by byte" : "whole");
        EXPECT_EQ(reply, c.reply) << (split ? "byte by byte" : "whole");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Telnet, Receiving,
    ::testing::Values(
        Case{"plain bytes pass", "hi\x01\x7f", "hi\x01\x7f", ""},
        Case{"doubled 255 arrives once", bytes({'a', IAC, IAC, 'b'}), bytes({'a', 255, 'b'}), ""},
        Case{"binary and go-ahead accepted both ways",
             bytes({IAC, WILL, optBinary, IAC, DO, optBinary, IAC, WILL, optSuppressGoAhead, IAC, DO,
                    optSuppressGoAhead}),
             "",
             bytes({IAC, DO, optBinary, IAC, WILL, optBinary, IAC, DO, optSuppressGoAhead, IAC, WILL,
                    optSuppressGoAhead})},
        Case{"everything else refused", bytes({IAC, WILL, 24, IAC, DO, 1, 'x'}), "x",
             bytes({IAC, DONT, 24, IAC, WONT, 1})},
        Case{"a request repeated is answered once", bytes({IAC, WILL, 0, IAC, WILL, 0}), "",
             bytes({IAC, DO, 0})},
        Case{"refusal of what is off is not answered", bytes({IAC, WONT, 5, IAC, DONT, 5}), "", ""},
        Case{"switching off is confirmed", bytes({IAC, DO, 3, IAC, DONT, 3}), "",
             bytes({IAC, WILL, 3, IAC, WONT, 3})},
        Case{"subnegotiation and two-byte commands carry nothing",
             bytes({'a', IAC, SB, 24, 1, IAC, IAC, IAC, SE, IAC, 241, IAC, 249, 'b'}), "ab", ""},
        Case{"CR NUL is CR without binary", bytes({'\r', 0, 'x', '\r', '\n'}), "\rx\r\n", ""},
        Case{"NUL after CR stays in binary", bytes({IAC, WILL, 0, '\r', 0}), bytes({'\r', 0}),
             bytes({IAC, DO, 0})},
        Case{"a command inside a subnegotiation ends it", bytes({IAC, SB, 44, 1, IAC, WILL, 0, 'z'}), "z",
             bytes({IAC, DO, 0})}));

TEST(Telnet, EscapesOutgoingAndRecognisesAnOpening) {
    EXPECT_EQ(escape(bytes({1, 255, 2, 255, 255})), bytes({1, 255, 255, 2, 255, 255, 255, 255}));
    EXPECT_TRUE(opensWithNegotiation(bytes({IAC, DO, 3})));
    EXPECT_TRUE(opensWithNegotiation(bytes({IAC, SB})));
    EXPECT_FALSE(opensWithNegotiation(bytes({IAC, IAC})));
    EXPECT_FALSE(opensWithNegotiation(bytes({IAC})));
    EXPECT_FALSE(opensWithNegotiation("ATDT"));
}

TEST(Telnet, OwnOffersAreNotAnsweredAgain) {
    Codec codec;
    EXPECT_EQ(codec.offerOurs(optBinary), bytes({IAC, WILL, 0}));
    EXPECT_EQ(codec.offerOurs(optBinary), "");
    std::string data, reply;
    codec.receive(bytes({IAC, DO, 0}), data, reply);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(codec.ours(optBinary));
    EXPECT_EQ(codec.askTheirs(optComPort), bytes({IAC, DO, 44}));
    codec.receive(bytes({IAC, WONT, 44}), data, reply);
    EXPECT_FALSE(codec.theirs(optComPort));
    EXPECT_EQ(reply, "");
}

TEST(Telnet, SubnegotiationsAreKeptBoundedAndHostileInputStaysSmall) {
    Codec codec;
    std::string data, reply;
    codec.receive(bytes({IAC, SB, 44, 107, 0x30, IAC, SE}), data, reply);
    Codec::Sub sub;
    ASSERT_TRUE(codec.takeSubnegotiation(sub));
    EXPECT_EQ(sub.option, 44);
    EXPECT_EQ(sub.payload, bytes({107, 0x30}));
    EXPECT_FALSE(codec.takeSubnegotiation(sub));

    // A subnegotiation that never ends, a megabyte of it, then floods of
    // requests: nothing grows but the answers, which are as long as the asking.
    std::string endless = bytes({IAC, SB, 44});
    endless += std::string(1 << 20, 'q');
    codec.receive(endless, data, reply);
    codec.receive(bytes({IAC, SE, 'k'}), data, reply);
    EXPECT_EQ(data, "k");
    EXPECT_FALSE(codec.takeSubnegotiation(sub));  // too long to be anything
    for (int i = 0; i < 100; ++i) codec.receive(bytes({IAC, SB, 44, 1, IAC, SE}), data, reply);
    int kept = 0;
    while (codec.takeSubnegotiation(sub)) ++kept;
    EXPECT_EQ(kept, static_cast<int>(Codec::maxQueuedSubs));
    reply.clear();
    std::string flood;
    for (int i = 0; i < 10000; ++i) flood += bytes({IAC, DO, 9});
    codec.receive(flood, data, reply);
    EXPECT_EQ(reply.size(), flood.size());  // each one refused, nothing held back
    EXPECT_EQ(data, "k");
}

TEST(ComPortOption, CommandsAsTheServerReadsThem) {
    // 9600 is 0x00002580; a speed with a 255 byte in it is escaped.
    EXPECT_EQ(comport::setBaudRate(9600), bytes({IAC, SB, 44, 1, 0, 0, 0x25, 0x80, IAC, SE}));
    EXPECT_EQ(comport::setBaudRate(0xFF), bytes({IAC, SB, 44, 1, 0, 0, 0, 255, 255, IAC, SE}));
    EXPECT_EQ(comport::setByte(comport::Command::setControl, comport::dtrOn),
              bytes({IAC, SB, 44, 5, 8, IAC, SE}));
    EXPECT_EQ(comport::parityValue('N'), 1);
    EXPECT_EQ(comport::parityValue('E'), 3);
    auto reply = comport::parseReply(bytes({107, 0x30}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, comport::Command::notifyModemState);
    EXPECT_EQ(reply->value, bytes({0x30}));
    EXPECT_FALSE(comport::parseReply(bytes({7, 0x30})));  // a client's command, not an answer
    EXPECT_FALSE(comport::parseReply(""));
    EXPECT_FALSE(comport::parseReply(bytes({132, 0x30})));  // past the option's last command
}

// What a server's replies tell the port: acknowledgements, the modem lines and
// line errors; a number past the option's commands (the last is 12, purge
// data) is nobody's answer and changes nothing.
TEST(ComPortOption, RepliesTellAcknowledgementsSignalsAndLineErrors) {
    struct Case {
        std::string payload;
        bool reply;
        unsigned acknowledged;
        int modemState, lineErrors;
    };
    const Case cases[] = {
        {bytes({101, 0, 0, 0x25, 0x80}), true, 1u << 1, -1, 0},
        {bytes({107, 0x30}), true, 1u << 7, 0x30, 0},
        {bytes({106, 0x04}), true, 1u << 6, -1, 1},  // a framing error
        {bytes({106, 0x60}), true, 1u << 6, -1, 0},  // only the buffers' states
        {bytes({112}), true, 1u << 12, -1, 0},       // purge data, the last command
        {bytes({113, 1}), false, 0, -1, 0},
        {bytes({132, 1}), false, 0, -1, 0},
        {bytes({255, 1}), false, 0, -1, 0},
        {bytes({100}), false, 0, -1, 0},  // the signature asked for
    };
    for (const auto& c : cases) {
        comport::ServerNews news;
        EXPECT_EQ(comport::takeReply(c.payload, news), c.reply)
            << int(static_cast<unsigned char>(c.payload[0]));
        EXPECT_EQ(news.acknowledged, c.acknowledged) << int(static_cast<unsigned char>(c.payload[0]));
        EXPECT_EQ(news.modemState, c.modemState);
        EXPECT_EQ(news.lineErrors, c.lineErrors);
    }
}

}  // namespace
}  // namespace td::line::telnet
