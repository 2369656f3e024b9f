#pragma once
// What the emulated machine asks of whatever it runs in: the program (in its
// window or headless), a replay, the computer's game, the browser's page, a
// test. Each engine of a game (keyboard, serial line, sound, display, the clock
// as the game reads it) is given its host when it is built and calls it for
// everything outside the machine: a poll that found nothing, the moments the
// recorder and the trace want, the waits of the tunes and of the frames, the
// wake-up of an idle wait and the log.
//
// The machine knows nothing of what stands behind the calls. Every call has a
// harmless default, which is what a machine with nothing around it does: it
// never idles, tells nobody, plays its tunes on at once and logs nothing.
#include <string>
#include <string_view>

#include "machine/event_log.h"

namespace td {

class NoteQueue;

class Host {
public:
    virtual ~Host() = default;

    // On the game's thread, never with an engine's lock held. Any of them but
    // keysRead may wait, and any may throw (ProgramExit, to end the program).

    // readKey found no key waiting: the host may hand on the screen, answer
    // its requests and idle a moment.
    virtual void keysPolled() {}
    // Before every readKey looks for a key. It must not wait: in a match what
    // the other side sends meanwhile would be thrown away.
    virtual void keysRead() {}
    // Every readKey's result, an empty one too (the match recorder).
    virtual void keyTaken(const std::string& key) { (void)key; }
    // A wait of the line found nothing: every wait of a send or a read, an
    // empty charsWaiting, the wait of an opening port. `dueIn_s` is the real
    // seconds until the waiting game must look at its clock again (its
    // time-out falls due then), infinity when it said nothing.
    virtual void linePolled(double dueIn_s) { (void)dueIn_s; }
    // Every read of the line that took characters (the match recorder).
    virtual void lineRead(std::string_view bytes) { (void)bytes; }
    // Every reading of the game's clock: a wait of the game is a loop over it.
    virtual void clockRead() {}
    // playTune waits: the note queue is full, or a foreground tune still
    // sounds. The default plays the queue on at once, as for a machine
    // without a speaker.
    virtual void soundWait(NoteQueue& queue);
    // Between two frames of a match, before the next one sends (the frame
    // limiter). Called by the game's frame loop.
    virtual void frameWait() {}

    // From any thread.

    // Something for the game arrived (a key, bytes, a line error or a hang-up)
    // or it is asked to stop: an idle wait of the host ends at once.
    virtual void wake() {}
    // Where the machine reports what it does. A port's reports come from the
    // port's own threads, so the log given must take calls from any thread
    // where event_log.h says so.
    virtual EventLog& log() { return quiet_; }

private:
    EventLog quiet_;
};

}  // namespace td
