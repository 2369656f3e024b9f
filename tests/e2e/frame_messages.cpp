/*
 * Turns the traces of two programs into messages per frame and checks what one side read against
 * what the other sent. sidedFrames cuts a trace into frames and marks those a tune delayed, with
 * holdsTheFrame carrying the music mode along. compareFrames puts both sides' bytes through
 * frameReading, works out which sent frame each reading belongs to, and sorts the differences into
 * stale positions, lost weapon messages and faults that follow a tune.
 */
#include "e2e/frame_messages.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "e2e/match_record.h"

namespace td::testing::e2e {

namespace {

// A tune after which the frame's next event came this much later made playTune
// wait for room in the note queue.
constexpr double heldAfter_s = 0.005;

// Whether a tune waits for its notes (one that sounds in the foreground), and
// the music mode after it: "MB" and "MF" switch it and it lasts from tune to tune.
bool holdsTheFrame(const std::string& tune, bool& foreground) {
    bool holds = false;
    for (std::size_t i = 0; i < tune.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[i])));
        if (c == 'M' && i + 1 < tune.size()) {
            const char mode = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[i + 1])));
            // Both characters of a mode command are passed over, or the letter after M would count
            // as a note: in "MBMNC" the B and N are skipped, and C, now in the background, holds
            // nothing.
            if (mode == 'B' || mode == 'F' || mode == 'L' || mode == 'N' || mode == 'S') {
                if (mode == 'B' || mode == 'F') foreground = mode == 'F';
                ++i;
                continue;
            }
        }
        if (std::string_view("ABCDEFGNP").find(c) != std::string_view::npos && foreground) holds = true;
    }
    return holds;
}

std::vector<Message> weaponsOf(const std::vector<Message>& messages) {
    std::vector<Message> found;
    for (const Message& m : messages)
        if (m[0] != "!") found.push_back(m);
    return found;
}

std::vector<Message> positionOf(const std::vector<Message>& messages) {
    std::vector<Message> found;
    for (const Message& m : messages)
        if (m[0] == "!") found.push_back(m);
    return found;
}

// Leaves the closing character off: {"(", "12", "34"} becomes "(12,34".
std::string text(const Message& m) {
    std::string t = m[0];
    for (std::size_t i = 1; i < m.size(); ++i) t += (i > 1 ? "," : "") + m[i];
    return t;
}

}  // namespace

std::vector<Message> frameReading(const std::string& text) {
    static const std::map<char, char> closes = {{'[', ']'}, {'(', ')'}, {'{', '}'},
                                                {'<', '>'}, {'\\', '/'}, {'#', '$'}};
    std::vector<Message> found;
    std::size_t i = 0;
    bool ranOut = false;
    // A missing separator uses up the rest of the text, so the unfinished message is dropped and
    // the reading ends: "(12,34" yields nothing.
    auto field = [&](char separator) {
        const std::size_t end = text.find(separator, i);
        if (end == std::string::npos) {
            ranOut = true;
            i = text.size();
            return std::string();
        }
        std::string value = text.substr(i, end - i);
        i = end + 1;
        return value;
    };
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '~' || c == '@') break;
        if (c == '!') {
            // A braced list is evaluated from left to right, which the fields need because each
            // call moves i on.
            Message m = {"!", field(','), field(','), field('@')};
            if (!ranOut) found.push_back(m);
            break;
        }
        const auto close = closes.find(c);
        if (close == closes.end()) continue;
        // A "[" message has one field; the others have one up to the comma and a second that takes
        // everything up to the closing character, further commas included.
        Message m = {std::string(1, c), field(c == '[' ? ']' : ',')};
        if (c != '[') m.push_back(field(close->second));
        if (!ranOut) found.push_back(m);
    }
    return found;
}

std::vector<SidedFrame> sidedFrames(const std::vector<Event>& events, int index) {
    std::vector<SidedFrame> frames;
    SidedFrame frame;
    bool foreground = true;  // the music mode at the program's start
    bool inMatch = false;
    int matches = -1;
    double tuneAt = -1;
    for (const Event& e : events) {
        const std::string kind = e.value("ev", "");
        const double t = e.value("t", 0.0);
        // The delay belongs to the frame still being gathered, so this stands before the branch
        // that may push it.
        if (tuneAt >= 0 && t - tuneAt > heldAfter_s) frame.held = true;
        tuneAt = -1;
        if (kind == "tune") {
            // holdsTheFrame comes first in the ||, or a frame already held would skip it and miss
            // a change of the music mode. Tunes outside the wanted match pass through it for the
            // same reason.
            frame.held = holdsTheFrame(e.value("text", ""), foreground) || frame.held;
            tuneAt = t;
        } else if (kind == "match") {
            inMatch = ++matches == index;
            frame = SidedFrame{};
        } else if (!inMatch) {
            continue;
        } else if (kind == "tx") {
            frame.sent += bytesOfTraceText(e.value("data", ""));
        } else if (kind == "rx") {
            frame.received += bytesOfTraceText(e.value("data", ""));
        } else if (kind == "frame") {
            frame.n = e.value("n", 0);
            frames.push_back(frame);
            frame = SidedFrame{};
        } else if (kind == "end") {
            break;
        }
    }
    return frames;
}

Seen compareFrames(const std::vector<SidedFrame>& reader, const std::vector<SidedFrame>& sender,
                   int firstFrame) {
    std::vector<std::vector<Message>> readings, sendings;
    for (const SidedFrame& f : reader) readings.push_back(frameReading(f.received));
    for (const SidedFrame& f : sender) sendings.push_back(frameReading(f.sent));
    // The order of messages within a frame does not count when two frames are compared.
    auto sorted = [](std::vector<Message> m) {
        std::sort(m.begin(), m.end());
        return m;
    };
    auto agree = [&](std::size_t i, std::size_t j) {
        return j < sendings.size() && sorted(readings[i]) == sorted(sendings[j]);
    };
    // The pairing the first frames after the start agree on.
    int agreeing[2] = {0, 0};
    for (std::size_t i = 1; i < std::min<std::size_t>(readings.size(), 12); ++i)
        for (int k = 0; k < 2; ++k) agreeing[k] += agree(i, i + k);
    // A tie keeps frames of equal number together: index 1, the second frame, goes with index 1
    // and not 2.
    std::size_t j = agreeing[1] > agreeing[0] ? 2 : 1;
    Seen seen;
    for (std::size_t i = 1; i < readings.size() && j < sendings.size(); ++i, ++j) {
        // Frames left out still move i and j on together, which keeps the pairing in step.
        if (reader[i].n < firstFrame) continue;
        ++seen.frames;
        const std::string where = "frame " + std::to_string(reader[i].n);
        std::vector<std::string> lost;
        if (!agree(i, j) && agree(i, j + 1)) {
            // The other side's frame came and went within one frame here.
            for (const Message& m : weaponsOf(sendings[j])) {
                ++seen.weaponMessages;
                lost.push_back(where + ": " + text(m) + " (its frame thrown away whole)");
            }
            // agree(i, j + 1) was true, so the new j is still inside sendings.
            ++j;
        }
        // Each message read answers for one sent: two equal messages sent and one read leave one
        // lost.
        std::vector<Message> unread = readings[i];
        for (const Message& m : weaponsOf(sendings[j])) {
            ++seen.weaponMessages;
            const auto at = std::find(unread.begin(), unread.end(), m);
            if (at != unread.end())
                unread.erase(at);
            else
                lost.push_back(where + ": " + text(m));
        }
        const bool stale = positionOf(readings[i]) != positionOf(sendings[j]);
        // i starts at 1, so there is a frame before. The faulty frame counts once here, however
        // many messages it lost, and adds nothing to stale or lost.
        if ((stale || !lost.empty()) && reader[i - 1].held) {
            ++seen.afterATune;
            continue;
        }
        if (stale) seen.stale.push_back(where + " read \"" + reader[i].received + "\", the other side sent \"" +
                                        sender[j].sent + "\"");
        seen.lost.insert(seen.lost.end(), lost.begin(), lost.end());
    }
    return seen;
}

}  // namespace td::testing::e2e
