#include "link/receive_state.h"

#include <algorithm>
#include <optional>

#include "core/match_state.h"
#include "core/numbers.h"
#include "core/session.h"
#include "link/text_to_number.h"

namespace td {

namespace {

// A frame this late is overdue: the window's title then says the match waits.
constexpr double overdue_s = 1.0;

// Marks when the reading of the current frame began (in the session). A frame
// whose end has not come within the time-out is lost as well, even while noise
// keeps the line busy.
struct FrameReading {
    FrameReading() { session().frameReadingSince = gameClock().realSeconds(); }
    ~FrameReading() {
        session().frameReadingSince.reset();
        session().frameRead = {};  // the next frame's messages start with its sending
        serialLine().setWaitingForPeer(false);
    }
    FrameReading(const FrameReading&) = delete;
    FrameReading& operator=(const FrameReading&) = delete;
};

bool frameOverdue(double now) {
    const std::optional<double>& since = session().frameReadingSince;
    return since && now - *since >= lineTimeout();
}

// Waits for the next character and puts it in rxChar; false once the line is lost.
bool nextChar() {
    MatchState& s = state();
    if (s.lineLost) return false;
    SerialLine& line = serialLine();
    // The clock is read only while the line is empty: characters already waiting
    // are taken at once, so that a frame is read as fast as it came.
    if (line.nothingWaiting(1)) {
        session().frameRead.waited = true;
        const double waitStart = gameClock().realSeconds();
        bool lost = frameOverdue(waitStart);
        while (!lost && line.nothingWaiting(1)) {
            const double now = gameClock().realSeconds();
            const double silent = std::min(line.realSecondsSinceLastByte(), now - waitStart);
            // What came before the hang-up is read first: the other side's last
            // bytes (its defeat mark) and its hang-up may land between two looks.
            const bool hungUp = line.peerHungUp() && line.nothingWaiting(1);
            lost = hungUp || silent >= lineTimeout() || frameOverdue(now);
            const std::optional<double>& since = session().frameReadingSince;
            if (!s.opponentHeard || (since && now - *since >= overdue_s)) line.setWaitingForPeer(true);
            // The platform may idle until a character comes, but no longer than
            // until the next of these falls due.
            double dueIn = lineTimeout() - silent;
            if (since) {
                dueIn = std::min(dueIn, *since + lineTimeout() - now);
                if (now - *since < overdue_s) dueIn = std::min(dueIn, *since + overdue_s - now);
            }
            if (!lost) line.setDueIn(dueIn);
        }
        session().frameRead.waited_s += gameClock().realSeconds() - waitStart;
        if (lost) {
            s.lineLost = true;
            s.lineDropped = line.peerHungUp();
            return false;
        }
    }
    // Characters were lost while the buffer was full: the frames no longer
    // follow each other, so the line is given up like a silent one.
    if (line.takeOverflow()) {
        s.lineLost = s.lineOverflow = true;
        return false;
    }
    s.rxChar = line.readChars(1, 1);
    ++session().frameRead.received;
    return true;
}

// A weapon message of two coordinates: its seen flag, then x up to "," and y up
// to the closing character.
void readPair(char close, float& seen, std::int16_t& x, std::int16_t& y) {
    MatchState& s = state();
    seen = s.TRUE;
    std::string first;
    std::string second;
    readField(',', first);
    readField(close, second);
    if (s.lineLost) return;
    x = toInt16(textToNumber(first));
    y = toInt16(textToNumber(second));
}

}  // namespace

void readField(char separator, std::string& field) {
    MatchState& s = state();
    // The cap counts only characters that can change the number: blanks and line
    // ends make way for them, so line ends padding a field cannot push its digits
    // out.
    std::size_t counted =
        std::count_if(field.begin(), field.end(), [](char c) { return !ignoredInNumbers(c); });
    while (nextChar()) {
        const char c = s.rxChar[0];
        if (c == separator) return;
        if (ignoredInNumbers(c)) {
            if (field.size() < maxFieldLength) field += c;
            continue;
        }
        if (counted >= maxFieldLength) continue;
        if (field.size() >= maxFieldLength)
            field.erase(std::find_if(field.begin(), field.end(), ignoredInNumbers));
        field += c;
        ++counted;
    }
}

void receiveState() {
    MatchState& s = state();
    if (s.practice == 1) return;
    const FrameReading reading;
    for (;;) {
        s.fieldA.clear();
        s.fieldB.clear();
        s.fieldC.clear();
        if (!nextChar()) return;
        if (s.rxChar == "~") {
            s.opponentDefeated = s.TRUE;
            break;
        }
        if (s.rxChar == "!") {
            readField(',', s.fieldA);
            readField(',', s.fieldB);
            readField('@', s.fieldC);
            if (s.lineLost) return;
            s.enemyX = toInt16(textToNumber(s.fieldA));
            s.enemyY = toInt16(textToNumber(s.fieldB));
            s.enemyHeading = toSingle(textToNumber(s.fieldC));
        }
        if (s.rxChar == "[") {
            s.enemyShieldSeen = s.TRUE;
            std::string colour;
            readField(']', colour);
            if (s.lineLost) return;
            s.enemyShieldColour = toSingle(textToNumber(colour));
        }
        if (s.rxChar == "(") readPair(')', s.enemyPhaserSeen, s.enemyPhaserX, s.enemyPhaserY);
        if (s.rxChar == "{") readPair('}', s.enemyTorpedoSeen[1], s.enemyTorpedoX[1], s.enemyTorpedoY[1]);
        if (s.rxChar == "<") readPair('>', s.enemyTorpedoSeen[2], s.enemyTorpedoX[2], s.enemyTorpedoY[2]);
        if (s.rxChar == "\\") readPair('/', s.enemyTorpedoSeen[3], s.enemyTorpedoX[3], s.enemyTorpedoY[3]);
        if (s.rxChar == "#") readPair('$', s.enemyRearTorpedoSeen, s.enemyRearTorpedoX, s.enemyRearTorpedoY);
        if (s.lineLost) return;
        if (s.rxChar == "@") break;
    }
    s.opponentHeard = true;
    // For the line's meter: a frame, whether the other side kept us waiting, and
    // what it carried.
    serialLine().frameRead(session().frameRead);
    // Whatever is already waiting belongs to a later frame and is thrown away.
    SerialLine& line = serialLine();
    if (!line.nothingWaiting(1)) s.discard = line.readChars(1, line.charsWaiting(1));
}

}  // namespace td
