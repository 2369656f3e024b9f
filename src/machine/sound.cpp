#include "machine/sound.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/failure.h"
#include "machine/event_log.h"
#include "machine/host.h"
#include "machine/macro_reader.h"

namespace td {

namespace {

// The twelve semitones of the highest octave; lower octaves halve them.
constexpr std::array<int, 12> topOctave_hz = {4186, 4435, 4699, 4978, 5274, 5588,
                                              5920, 6272, 6645, 7040, 7459, 7902};
constexpr int topOctave = 6;
// Where the note letters A to G stand among the semitones from C.
constexpr std::array<int, 7> letterSemitone = {9, 11, 0, 2, 4, 5, 7};

int ticksOf(int units) {
    return units + units / 2;
}

// A tune's number is written (digits, a sign or a reference) or missing.
bool numberWritten(MacroReader& in) {
    const char c = in.peek();
    return isDigit(c) || c == '=' || c == '+' || c == '-';
}

int numberIn(MacroReader& in, int lowest, int highest) {
    if (!numberWritten(in)) fail(failure::illegalFunctionCall);
    const int n = in.readNumber();
    if (n < lowest || n > highest) fail(failure::illegalFunctionCall);
    return n;
}

int dotsIn(MacroReader& in) {
    int dots = 0;
    while (in.take('.')) ++dots;
    return dots;
}

}  // namespace

int notePitch_hz(int octave, int semitone) {
    const int shift = topOctave - octave;
    const int top = topOctave_hz[static_cast<std::size_t>(semitone)];
    if (shift == 0) return top;
    // Divided down with the last bit shifted out added back: halves round up.
    return (top >> shift) + ((top >> (shift - 1)) & 1);
}

// Without a speaker the queue plays on at once: 64 ticks let the longest
// waiting note begin its end.
void Host::soundWait(NoteQueue& queue) {
    queue.advance(64);
}

Sound::Sound(NoteQueue& queue, ShapeRefs& refs, Host& host) : queue_(queue), refs_(refs), host_(host) {}

void Sound::wait() {
    host_.soundWait(queue_);
}

void Sound::queueEntry(const NoteEntry& entry) {
    while (!queue_.tryPush(entry)) wait();
}

void Sound::queueNote(int frequency_hz, int length, int dots) {
    int units = 96000 / (state_.tempo * length);
    for (int added = units; dots > 0; --dots) {
        added /= 2;
        units += added;
    }
    if (frequency_hz == 0) {
        queueEntry({0, ticksOf(units)});
        return;
    }
    int sounding = units;
    int silent = 0;
    switch (state_.articulation) {
        case Articulation::normal:
            sounding = std::max(1, units * 7 / 8);
            silent = units / 8;
            break;
        case Articulation::staccato:
            sounding = std::max(1, units * 3 / 4);
            silent = units / 4;
            break;
        case Articulation::legato:
            break;
    }
    queueEntry({frequency_hz, ticksOf(sounding)});
    if (silent > 0) queueEntry({0, ticksOf(silent)});
}

void Sound::playTune(std::string_view text) {
    host_.log().tune(text);
    interpret(text, 0);
    // A foreground tune holds the game until its last sound is nearly over; a
    // trailing silence may still be running. The mode lasts between tunes on
    // purpose: after one "MB" tune the shield tune plays in the background too.
    if (state_.musicMode == MusicMode::foreground)
        while (queue_.waiting() > 0 || queue_.remainingTicks() >= foregroundHoldTicks) wait();
}

void Sound::interpret(std::string_view text, int depth) {
    if (depth > mostNestedTexts) fail(failure::illegalFunctionCall);
    MacroReader in(text, refs_);
    while (!in.atEnd()) {
        const char command = in.next();
        switch (command) {
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G': {
                const int natural = letterSemitone[static_cast<std::size_t>(command - 'A')];
                int semitone = natural;
                if (in.takeDirect('#') || in.takeDirect('+'))
                    ++semitone;
                else if (in.takeDirect('-'))
                    --semitone;
                // Only the black keys: no C flat, E sharp, F flat or B sharp.
                const bool noSuchKey = (semitone == natural + 1 && (natural == 4 || natural == 11)) ||
                                       (semitone == natural - 1 && (natural == 0 || natural == 5));
                if (noSuchKey) fail(failure::illegalFunctionCall);
                const int length = numberWritten(in) ? numberIn(in, 1, 64) : state_.defaultLength;
                const int dots = dotsIn(in);
                queueNote(notePitch_hz(state_.octave, semitone), length, dots);
                break;
            }
            case 'L':
                state_.defaultLength = numberIn(in, 1, 64);
                break;
            case 'T':
                state_.tempo = numberIn(in, 32, 255);
                break;
            case 'O':
                state_.octave = numberIn(in, 0, 6);
                break;
            case '<':
                state_.octave = std::max(0, state_.octave - 1);
                break;
            case '>':
                state_.octave = std::min(topOctave, state_.octave + 1);
                break;
            case 'N': {
                const int n = numberIn(in, 0, 84);
                const int dots = dotsIn(in);
                queueNote(n == 0 ? 0 : notePitch_hz((n - 1) / 12, (n - 1) % 12), state_.defaultLength, dots);
                break;
            }
            case 'P': {
                const int length = numberIn(in, 1, 64);
                queueNote(0, length, dotsIn(in));
                break;
            }
            case 'M':
                switch (in.next()) {
                    case 'B':
                        state_.musicMode = MusicMode::background;
                        break;
                    case 'F':
                        state_.musicMode = MusicMode::foreground;
                        break;
                    case 'N':
                        state_.articulation = Articulation::normal;
                        break;
                    case 'L':
                        state_.articulation = Articulation::legato;
                        break;
                    case 'S':
                        state_.articulation = Articulation::staccato;
                        break;
                    default:
                        fail(failure::illegalFunctionCall);
                }
                break;
            case 'X':
                interpret(in.readTextReference(), depth + 1);
                break;
            default:
                fail(failure::illegalFunctionCall);
        }
    }
}

}  // namespace td
