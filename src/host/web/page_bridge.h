#pragma once
// Where the game running in a browser worker meets its page: the page's calls
// (keys, the picture, the line's socket) reach the parts connected here, and the
// game's tunes, line and end reach the page. Built only into the browser's game;
// the page's side is web/page.js.
#include <memory>
#include <string>

#include "machine/event_log.h"
#include "machine/sound.h"
#include "machine/transport.h"

namespace td {

class FramePublisher;
class Keyboard;

struct PageParts {
    Keyboard* keyboard = nullptr;
    const FramePublisher* frames = nullptr;
};

// Connects the page's calls to the game's parts; before the game starts.
void connectPage(const PageParts& parts);

// COM1: a line over the page's WebSocket to the game that served the page.
std::unique_ptr<Transport> pageLine();

// The speaker: each note a square wave on the page's audio.
ToneSink& pageSpeaker();

// The game's automation trace, line by line to the page, for whoever watches
// it (a test): the same lines the desktop's --trace writes. Only when the
// page's address asks for it.
bool pageWantsTrace();
EventLog& pageLog();

// Tells the page that the game has shown a new picture (the frame publisher's
// wake-up, on the game's thread).
void pageFrameReady();

// Tells the page that the program has ended, and why when it failed.
void pageGameEnded(int code, const std::string& failure);

}  // namespace td
