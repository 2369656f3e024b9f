#include "e2e/match_record.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace td::testing::e2e {

namespace {

std::string kind(const Event& e) {
    return e.value("ev", "");
}

bool isTerminalScreen(const Event& e) {
    return kind(e) == "screen" && e.value("mode", -1) == 0 && screenHas(e, "ALT+Q-START GAME");
}

std::string lineBytes(const Event& data) {
    return bytesOfTraceText(data.get<std::string>());
}

std::string withoutLineFeeds(std::string text) {
    std::erase(text, '\n');
    return text;
}

}  // namespace

std::string bytesOfTraceText(const std::string& utf8) {
    // The trace writes each byte as the character of that code point.
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xC0 && i + 1 < utf8.size()) {
            bytes.push_back(
                static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            bytes.push_back(static_cast<char>(lead));
        }
    }
    return bytes;
}

void expectSameBytes(const std::string& sent, const std::string& read, const char* what) {
    if (read == sent) return;
    if (!sent.empty() && sent.back() == '~' && read + "~" == sent) return;
    std::size_t same = 0;
    while (same < sent.size() && same < read.size() && sent[same] == read[same]) ++same;
    ADD_FAILURE() << what << ": " << sent.size() << " bytes sent, " << read.size()
                  << " read, the first difference at byte " << same << ": sent \""
                  << sent.substr(same > 20 ? same - 20 : 0, 60) << "\", read \""
                  << read.substr(same > 20 ? same - 20 : 0, 60) << "\"";
}

namespace {

// The PositionMessage a frame read: the last "!" before the first "@" of what it
// read, when it read one whole; a frame that read only the tail of a message
// (its head thrown away with the previous frame's leftovers) reads none.
std::optional<std::array<std::string, 3>> positionRead(const std::string& text) {
    const std::size_t at = text.find('@');
    if (at == std::string::npos) return std::nullopt;
    const std::size_t bang = text.rfind('!', at);
    if (bang == std::string::npos) return std::nullopt;
    const std::string body = text.substr(bang + 1, at - bang - 1);
    const std::size_t c1 = body.find(',');
    const std::size_t c2 = body.find(',', c1 == std::string::npos ? c1 : c1 + 1);
    if (c2 == std::string::npos) return std::nullopt;
    return std::array<std::string, 3>{body.substr(0, c1), body.substr(c1 + 1, c2 - c1 - 1),
                                      body.substr(c2 + 1)};
}

std::string wireText(const Event& number) {
    return std::to_string(std::lround(number.get<double>()));
}

// Frames of `reader` that read a position `sender` did not have after its frame
// n - 1 or n (one side more than a frame ahead), or that changed the opponent's
// position without reading one.
int positionMismatches(const MatchRecord& reader, const MatchRecord& sender) {
    int wrong = 0;
    for (std::size_t i = 1; i < reader.frames.size(); ++i) {
        const FrameRecord& f = reader.frames[i];
        const auto read = positionRead(f.received);
        if (!read) {
            const Event& before = reader.frames[i - 1].state;
            if (f.state["enemyX"] != before["enemyX"] || f.state["enemyY"] != before["enemyY"]) ++wrong;
            continue;
        }
        bool found = false;
        for (int from = f.n - 1; from <= f.n && !found; ++from) {
            if (from < 1 || from > static_cast<int>(sender.frames.size())) continue;
            const Event& own = sender.frames[static_cast<std::size_t>(from - 1)].state;
            found = (*read)[0] == wireText(own["ownX"]) && (*read)[1] == wireText(own["ownY"]) &&
                    (*read)[2] == wireText(own["heading"]);
        }
        if (!found || wireText(f.state["enemyX"]) != (*read)[0] || wireText(f.state["enemyY"]) != (*read)[1])
            ++wrong;
    }
    return wrong;
}

struct Message {
    char open;
    int x;
    int y;
};

// The weapon messages of one frame, read as the game reads a clean line: up to
// the PositionMessage's "@".
std::vector<Message> weaponMessages(const std::string& text) {
    static const std::string opens = "({<\\#";
    static const std::string closes = ")}>/$";
    std::vector<Message> found;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '@') {
        const std::size_t which = opens.find(text[i]);
        if (which == std::string::npos) {
            ++i;
            continue;
        }
        const std::size_t comma = text.find(',', i);
        const std::size_t close = text.find(closes[which], comma);
        if (comma == std::string::npos || close == std::string::npos) break;
        found.push_back({text[i], std::atoi(text.substr(i + 1, comma - i - 1).c_str()),
                         std::atoi(text.substr(comma + 1, close - comma - 1).c_str())});
        i = close + 1;
    }
    return found;
}

float scaledDistance(int x1, int y1, int x2, int y2) {
    const float yScale = 1.828574f;  // the screen's aspect, as the game measures torpedo hits
    const float dy = yScale * static_cast<float>(y1) - yScale * static_cast<float>(y2);
    const double dx = static_cast<double>(x1) - x2;
    return static_cast<float>(std::floor(std::sqrt(dx * dx + static_cast<double>(dy) * dy)));
}

}  // namespace

MatchRecord matchRecord(const std::vector<Event>& events, int index) {
    MatchRecord r;
    std::size_t m = 0;
    for (int seen = -1; m < events.size(); ++m)
        if (kind(events[m]) == "match" && ++seen == index) break;
    if (m == events.size()) return r;
    r.found = true;
    r.practice = events[m].value("practice", 0);
    for (std::size_t i = m; i-- > 0;) {
        if (kind(events[i]) == "tx") {
            if (events[i]["data"] == "&\r") r.startMark = "&\r";
            break;
        }
        if (kind(events[i]) == "rx") {
            const std::string batch = lineBytes(events[i]["data"]);
            // The other side's modem may still be finishing its CONNECT line.
            if (withoutLineFeeds(batch).starts_with("&")) r.startBatch = batch.substr(batch.find('&'));
            break;
        }
    }
    FrameRecord frame;
    bool ended = false;
    for (std::size_t i = m + 1; i < events.size(); ++i) {
        const Event& e = events[i];
        const std::string k = kind(e);
        if (k == "match") break;
        if (k == "tx") {
            r.sent += lineBytes(e["data"]);
            if (!ended) frame.sent += lineBytes(e["data"]);
        }
        if (k == "rx") {
            r.received += lineBytes(e["data"]);
            if (!ended) frame.received += lineBytes(e["data"]);
        }
        if (k == "tune" && !ended) frame.tunes.push_back(e["text"]);
        if (k == "frame" && !ended) {
            frame.n = e["n"];
            frame.state = e["state"];
            r.frames.push_back(frame);
            frame = FrameRecord{};
        }
        if (k == "end") {
            r.result = e["result"];
            r.endingReceived = frame.received;
            ended = true;
        }
        if (ended && isTerminalScreen(e)) {
            r.backInTerminal = true;
            break;
        }
    }
    return r;
}

bool backInTerminal(ProgramRunner& program, int index, double timeout_s) {
    // Follows the trace file itself, line by line as it grows: a long match's
    // trace is too big to copy and parse again on every look.
    std::ifstream trace(program.folder() + "/trace.jsonl", std::ios::binary);
    std::string partial;
    int matches = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        const bool running = program.running();
        trace.clear();
        std::string chunk((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
        partial += chunk;
        std::size_t start = 0;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(partial.data() + start, end - start);
            if (line.find("\"ev\":\"match\"") != std::string_view::npos) ++matches;
            if (matches == index + 1 && line.find("\"ev\":\"end\"") != std::string_view::npos) ended = true;
            if (ended && line.find("\"ev\":\"screen\",\"mode\":0") != std::string_view::npos &&
                line.find("ALT+Q-START GAME") != std::string_view::npos)
                return true;
        }
        partial.erase(0, start);
        if (!running || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void expectInStep(const MatchRecord& one, const MatchRecord& two) {
    ASSERT_TRUE(one.found && two.found);
    expectSameBytes(one.startMark + one.sent, two.startBatch + two.received, "first to second");
    expectSameBytes(two.startMark + two.sent, one.startBatch + one.received, "second to first");

    // Neither side is ever more than one frame ahead of the other.
    EXPECT_EQ(positionMismatches(one, two), 0) << "the first side's view of the second";
    EXPECT_EQ(positionMismatches(two, one), 0) << "the second side's view of the first";

    // The loser leaves at the test after its last frame, the winner at the
    // same frame or one later (when it has been reading a frame ahead).
    const MatchRecord* winner = one.result == "win" ? &one : two.result == "win" ? &two : nullptr;
    const MatchRecord* loser = one.result == "lost" ? &one : two.result == "lost" ? &two : nullptr;
    if (winner && loser) {
        const auto extra = static_cast<long>(winner->frames.size()) - static_cast<long>(loser->frames.size());
        EXPECT_TRUE(extra == 0 || extra == 1)
            << winner->frames.size() << " frames won, " << loser->frames.size() << " lost";
    }
}

Hits hitsFromMessages(const MatchRecord& target, std::vector<std::string>* wrong) {
    Hits hits;
    for (std::size_t i = 1; i < target.frames.size(); ++i) {
        const FrameRecord& f = target.frames[i];
        const Event& before = target.frames[i - 1].state;
        // Where the tank stood while the frame drew the opponent's weapons.
        const int x = before["ownX"];
        const int y = before["ownY"];
        int expected = 0;
        for (const Message& m : weaponMessages(f.received)) {
            if (m.open == '(') {
                const double dx = x - m.x;
                const double dy = y - m.y;
                if (std::floor(std::sqrt(dx * dx + dy * dy)) <= 25) {
                    expected += 10;
                    ++hits.phaser;
                }
            } else if (scaledDistance(x, y, m.x, m.y) <= 30) {
                expected += 20;
                ++hits.torpedo;
            }
        }
        // Shield strength less damage falls by the hits and regains at most two
        // points (a point of shield, a point of repair) each frame.
        const double change = (f.state["shieldStrength"].get<double>() - f.state["damage"].get<double>()) -
                              (before["shieldStrength"].get<double>() - before["damage"].get<double>());
        if (wrong && (change < -expected || change > -expected + 2))
            wrong->push_back("frame " + std::to_string(f.n) + " read \"" + f.received + "\" and lost " +
                             std::to_string(-change));
    }
    return hits;
}

Hits expectHitsFromMessages(const MatchRecord& target) {
    std::vector<std::string> wrong;
    const Hits hits = hitsFromMessages(target, &wrong);
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    return hits;
}

}  // namespace td::testing::e2e
