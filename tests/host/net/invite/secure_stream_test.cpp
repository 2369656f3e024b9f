/*
 * Tests the sealed stream that carries frames between two ends sharing a key. A Sealer gives a
 * header once and then turns each payload into one or more frames; an Opener with the same key
 * takes the bytes in any pieces and appends whole frames to a list. Both sides depend on the order
 * of the frames, so a fault ends the stream for good.
 */
#include "host/net/invite/secure_stream.h"

#include <gtest/gtest.h>

namespace td::line::invite {
namespace {

const Key key{7, 7, 7};

// The header must lead, and the frames are sealed in list order, which is the order the opener
// expects.
std::string wire(Sealer& s, std::initializer_list<std::pair<FrameKind, std::string>> frames) {
    std::string out = s.header();
    for (const auto& [kind, payload] : frames) out += s.seal(kind, payload);
    return out;
}

TEST(SecureStream, FramesArriveWholeInOrderHoweverTheBytesAreCut) {
    Sealer sealer(key);
    // Ten bytes more than one frame holds, so a single seal() has to split it.
    const std::string big(maxFramePayload + 10, 'x');
    const std::string bytes =
        wire(sealer, {{FrameKind::hello, ""}, {FrameKind::data, "ATD"}, {FrameKind::data, big}});
    for (std::size_t step : {bytes.size(), std::size_t{1}, std::size_t{7}}) {
        Opener opener(key);
        std::vector<Frame> got;
        // The same list is passed for each piece, and a piece that completes no frame still counts
        // as success. substr shortens the last piece by itself.
        for (std::size_t at = 0; at < bytes.size(); at += step)
            ASSERT_TRUE(opener.receive(std::string_view(bytes).substr(at, step), got));
        ASSERT_EQ(got.size(), 4u) << step;  // the big payload comes in two frames
        EXPECT_EQ(got[0].kind, FrameKind::hello);
        EXPECT_EQ(got[1].payload, "ATD");
        EXPECT_EQ(got[2].payload + got[3].payload, big);
    }
}

// Whatever is changed, dropped, repeated or replayed on the path breaks the stream.
TEST(SecureStream, AnyTamperingBreaksIt) {
    Sealer sealer(key);
    const std::string header = sealer.header();
    const std::string one = sealer.seal(FrameKind::data, "fire");
    const std::string two = sealer.seal(FrameKind::data, "turn");
    struct Case {
        const char* name;
        std::string bytes;
        Key with;
    };
    std::string flipped = header + one;
    flipped[header.size() + 5] ^= 1;
    std::string badLength = header + one;
    // The first byte after the header belongs to the frame's length, so this makes the frame claim
    // to be far larger than allowed.
    badLength[header.size()] = '\x7f';
    const Case cases[] = {
        {"a bit flipped", flipped, key},
        {"a frame dropped", header + two, key},
        {"a frame repeated", header + one + one, key},
        {"frames swapped", header + two + one, key},
        {"another key", header + one, Key{8}},
        {"a length past the largest frame", badLength, key},
    };
    for (const Case& c : cases) {
        Opener opener(c.with);
        std::vector<Frame> got;
        EXPECT_FALSE(opener.receive(c.bytes, got)) << c.name;
        EXPECT_TRUE(opener.broken()) << c.name;
        // With a repeated frame, for example, the first copy is good and may be handed over before
        // the second fails.
        EXPECT_LE(got.size(), 1u) << c.name;  // at most what came before the fault
        EXPECT_FALSE(opener.receive(two, got)) << c.name;
    }
}

}  // namespace
}  // namespace td::line::invite
