#pragma once
// The window: the main thread owns it, pumps events, presents the visible page at
// every refresh and plays the note queue through the audio device, while the game
// runs on a thread of its own.
#include <functional>
#include <string>

namespace td {

class Display;
class FramePublisher;
class Keyboard;
class NoteQueue;
class ScreenshotFolder;

// How the window is drawn: SDL's renderer where a GPU draws it, else the
// processor straight into the window's pixels (automatic); or either one.
enum class PresenterKind { automatic, renderer, surface };

struct WindowOptions {
    int scale = 0;  // 0: defaultWindowSize (host/sdl/geometry.h)
    bool fullscreen = false;
    bool mute = false;
    int audioBufferFrames = 1024;
    ScreenshotFolder* screenshots = nullptr;  // F12 does nothing without one
    PresenterKind presenter = PresenterKind::automatic;
};

// What the window needs from the program.
struct WindowParts {
    Display* display = nullptr;
    Keyboard* keyboard = nullptr;
    NoteQueue* notes = nullptr;
    // A short text for the title bar ("COM2 modem: ringing"); may be empty. Called
    // on the window thread, so it must be safe against the game thread.
    std::function<std::string()> lineStatus;
    // Asks the game thread to end at once (window closed): must make the game's
    // next poll or wait unwind.
    std::function<void()> requestQuit;
    // Called once, before the game starts, when the window plays muted or no
    // audio device opens: the program then has the note queue played by the
    // clock alone.
    std::function<void()> withoutAudio;
};

// Runs `game` on its own thread while the calling thread runs the window; returns
// the game's exit status. `game` is given the window's side of the picture (null
// without a display in the parts): its host polls it at the game's polls and
// idle waits, which hands the window the visible picture when that may have
// changed and passes on the window's reports to the game's log. Returns at
// once, with a message on standard error, noDisplayStatus when there is no
// display to open a window on (SDL found none, or only one that draws into
// nothing and was not asked for), -1 when no window can be opened on it.
inline constexpr int noDisplayStatus = -2;
int runInWindow(const WindowOptions& options, const WindowParts& parts,
                std::function<int(FramePublisher* window)> game);

}  // namespace td
