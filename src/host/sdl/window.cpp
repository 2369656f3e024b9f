#include "host/sdl/window.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "base/failure.h"
#include "host/frame_publisher.h"
#include "host/screenshot_folder.h"
#include "host/sdl/audio_out.h"
#include "host/sdl/geometry.h"
#include "host/sdl/key_input.h"
#include "host/sdl/presenter.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/x_errors.h"
#include "machine/keyboard.h"
#include "machine/sound.h"

namespace td {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The text cursor blinks every 8 refreshes of a 60 Hz monitor.
constexpr milliseconds cursorBlinkHalfPeriod{133};
// How often the title bar asks for the line's state.
constexpr milliseconds titleInterval{250};
// The longest sleep of the window thread when nothing happens.
constexpr milliseconds idleWait{500};

std::string titleFor(const std::string& status) {
    return status.empty() ? std::string("Tank Duels") : "Tank Duels - " + status;
}

// Runs the game's own exit paths to a status; nothing may escape the thread.
int runGame(const std::function<int(FramePublisher*)>& game, FramePublisher* window) {
    try {
        return game(window);
    } catch (const ProgramExit& exit) {
        return exit.code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tankduels: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "tankduels: the game ended on an unknown error\n");
        return 1;
    }
}

class WindowSession {
public:
    WindowSession(const WindowOptions& options, const WindowParts& parts)
        : options_(options), parts_(parts), wakeEvent_(SDL_RegisterEvents(1)) {}

    bool open();
    int run(const std::function<int(FramePublisher*)>& game);
    bool noDisplayFound() const { return noDisplay_; }
    ~WindowSession();

private:
    bool noDisplay();
    void wake();
    void handle(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    void toggleFullscreen();
    void followHostLocks();
    void screenshot();
    void closeRequested();
    void updateTitle(SteadyClock::time_point now);
    int waitTimeout_ms(SteadyClock::time_point now) const;

    const WindowOptions& options_;
    const WindowParts& parts_;
    Uint32 wakeEvent_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<FramePublisher> publisher_;
    std::unique_ptr<AudioOut> audio_;

    std::atomic<bool> wakePending_{false};
    std::atomic<bool> gameDone_{false};
    bool quitRequested_ = false;
    bool noDisplay_ = false;
    int hostLocks_ = 0;  // the desktop's lock modifiers as last seen
    bool hostLocksKnown_ = false;
    VisibleFrame frame_;
    bool haveFrame_ = false;
    std::uint64_t uploaded_ = 0;  // serial of the frame the presenter holds
    bool dirty_ = true;
    bool cursorOn_ = true;
    SteadyClock::time_point blinkStart_ = SteadyClock::now();
    SteadyClock::time_point nextPresent_{};
    SteadyClock::time_point nextTitle_{};
    milliseconds refresh_{16};
    std::string title_ = titleFor({});
};

bool WindowSession::open() {
    const bool displayNamed = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    // Before SDL's X driver starts: it keeps the handler it finds and puts it
    // back before it closes its connections, where a late error is reported.
    forgiveLateWakeUps();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!displayNamed) return noDisplay();
        std::fprintf(stderr, "tankduels: no window can be opened (%s); use --headless\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drawing into nothing; a window nobody
    // sees is no game, unless that driver was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool invisible =
        driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && (asked == nullptr || *asked == '\0')) return noDisplay();
    Size size = windowSizeForScale(options_.scale);
    if (options_.scale <= 0) {
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
        size = defaultWindowSize({usable.w, usable.h});
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               flags);
    if (window_ == nullptr) {
        std::fprintf(stderr, "tankduels: no window can be opened (%s); use --headless\n", SDL_GetError());
        return false;
    }
    presenter_ = makePresenter(window_, options_.presenter);
    if (!presenter_) {
        std::fprintf(stderr, "tankduels: no renderer for the window (%s); use --headless\n", SDL_GetError());
        return false;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_ = milliseconds(1000 / mode.refresh_rate);
    }
    // Keys are read from scan codes; text input would only cost events.
    SDL_StopTextInput();

    // Muted, no device is opened at all: the queue plays out on the clock.
    if (parts_.notes != nullptr && options_.mute) {
        if (parts_.withoutAudio) parts_.withoutAudio();
    } else if (parts_.notes != nullptr) {
        audio_ = std::make_unique<AudioOut>(*parts_.notes, options_.audioBufferFrames, false);
        if (!audio_->open()) {
            std::fprintf(stderr, "tankduels: no audio device (%s); playing on without sound\n",
                         SDL_GetError());
            audio_.reset();
            if (parts_.withoutAudio) parts_.withoutAudio();
        }
    }
    if (parts_.display != nullptr) {
        publisher_ = std::make_unique<FramePublisher>(*parts_.display, [this] { wake(); });
        parts_.display->addObserver(publisher_.get());
    }
    return true;
}

bool WindowSession::noDisplay() {
    std::fprintf(stderr, "tankduels: no display found; start it from a desktop session, or use --headless\n");
    noDisplay_ = true;
    return false;
}

WindowSession::~WindowSession() {
    if (publisher_ && parts_.display != nullptr) parts_.display->removeObserver(publisher_.get());
    audio_.reset();
    presenter_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowSession::wake() {
    if (wakePending_.exchange(true)) return;  // one wake-up in the queue is enough
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

int WindowSession::run(const std::function<int(FramePublisher*)>& game) {
    if (publisher_) publisher_->publishChanges();  // the screen as the game finds it
    int status = 0;
    std::thread gameThread([&] {
        status = runGame(game, publisher_.get());
        gameDone_.store(true);
        SDL_Event event{};
        event.type = wakeEvent_;
        SDL_PushEvent(&event);
    });

    while (!gameDone_.load()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, waitTimeout_ms(SteadyClock::now()))) {
            handle(event);
            while (SDL_PollEvent(&event)) handle(event);
        }
        auto now = SteadyClock::now();
        updateTitle(now);
        if (publisher_ && publisher_->takeIfNewer(frame_)) {
            haveFrame_ = true;
            dirty_ = true;
        }
        bool blinkOn = ((now - blinkStart_) / cursorBlinkHalfPeriod) % 2 == 0;
        if (blinkOn != cursorOn_) {
            cursorOn_ = blinkOn;
            if (frame_.textMode && frame_.cursorShown) dirty_ = true;
        }
        if (dirty_ && haveFrame_ && now >= nextPresent_) {
            if (uploaded_ != frame_.serial) presenter_->upload(frame_);
            uploaded_ = frame_.serial;
            presenter_->present(cursorOn_);
            dirty_ = false;
            // Without vsync, presenting is paced to the monitor's rate by the clock.
            if (!presenter_->vsync()) nextPresent_ = SteadyClock::now() + refresh_;
        }
    }
    gameThread.join();
    return status;
}

int WindowSession::waitTimeout_ms(SteadyClock::time_point now) const {
    auto until = now + idleWait;
    if (dirty_ && haveFrame_) until = std::min(until, std::max(now, nextPresent_));
    if (frame_.textMode && frame_.cursorShown) {
        auto sinceStart = now - blinkStart_;
        auto nextBlink = blinkStart_ + (sinceStart / cursorBlinkHalfPeriod + 1) * cursorBlinkHalfPeriod;
        until = std::min(until, nextBlink);
    }
    if (parts_.lineStatus) until = std::min(until, nextTitle_);
    auto wait = std::chrono::ceil<milliseconds>(until - now).count();
    return static_cast<int>(std::max<long long>(0, wait));
}

void WindowSession::updateTitle(SteadyClock::time_point now) {
    if (!parts_.lineStatus || now < nextTitle_) return;
    nextTitle_ = now + titleInterval;
    std::string title = titleFor(parts_.lineStatus());
    if (title == title_) return;
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowSession::handle(const SDL_Event& event) {
    if (event.type == wakeEvent_) {
        wakePending_.store(false);
        return;
    }
    switch (event.type) {
        case SDL_QUIT:
            closeRequested();
            break;
        case SDL_KEYDOWN:
            handleKeyDown(event.key);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested();
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) followHostLocks();
            // What another window hid is gone from the window: all of the
            // picture is drawn again, not only what changed.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                presenter_->invalidate();
                dirty_ = true;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            presenter_->targetsLost();
            uploaded_ = 0;
            dirty_ = true;
            break;
        default:
            break;
    }
}

void WindowSession::handleKeyDown(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // The window's own keys: never seen by the game, repeats ignored.
    if (code == SDL_SCANCODE_F11 || (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER))) {
        if (!key.repeat) toggleFullscreen();
        return;
    }
    if (code == SDL_SCANCODE_F12) {
        if (!key.repeat) screenshot();
        return;
    }
    if (quitRequested_ || parts_.keyboard == nullptr) return;
    // The lock keys toggle the keyboard's one lock state, which the game's
    // switch also sets.
    if ((code == SDL_SCANCODE_CAPSLOCK || code == SDL_SCANCODE_NUMLOCKCLEAR) && !key.repeat) {
        if (code == SDL_SCANCODE_CAPSLOCK)
            parts_.keyboard->toggleCapsLock();
        else
            parts_.keyboard->toggleNumLock();
        hostLocks_ ^= code == SDL_SCANCODE_CAPSLOCK ? KMOD_CAPS : KMOD_NUM;
        return;
    }
    std::string text = keyTextFor(key.keysym, *parts_.keyboard);
    if (!text.empty()) parts_.keyboard->push(std::move(text));
}

// The desktop's lock states when the window first gets the keyboard start the
// keyboard's own; a lock key pressed while another window had the keyboard
// toggles it too, as the key would have here.
void WindowSession::followHostLocks() {
    if (parts_.keyboard == nullptr) return;
    Keyboard& keys = *parts_.keyboard;
    const int now = SDL_GetModState() & (KMOD_CAPS | KMOD_NUM);
    if (!hostLocksKnown_) {
        if ((now & KMOD_CAPS) && !keys.capsLock()) keys.toggleCapsLock();
        if ((now & KMOD_NUM) && !keys.numLock()) keys.toggleNumLock();
    } else {
        if ((now ^ hostLocks_) & KMOD_CAPS) keys.toggleCapsLock();
        if ((now ^ hostLocks_) & KMOD_NUM) keys.toggleNumLock();
    }
    hostLocks_ = now;
    hostLocksKnown_ = true;
}

void WindowSession::toggleFullscreen() {
    bool full =
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    presenter_->invalidate();
    dirty_ = true;
}

void WindowSession::screenshot() {
    if (!publisher_ || !options_.screenshots) return;
    if (publisher_->takeIfNewer(frame_)) {
        haveFrame_ = true;
        dirty_ = true;
    }
    if (!haveFrame_) return;
    std::string path = options_.screenshots->write(frame_.pixels);
    if (!path.empty()) publisher_->queueNote("png", screenshotNote(path));
}

void WindowSession::closeRequested() {
    if (quitRequested_) return;
    quitRequested_ = true;
    if (parts_.requestQuit) parts_.requestQuit();
}

}  // namespace

int runInWindow(const WindowOptions& options, const WindowParts& parts,
                std::function<int(FramePublisher* window)> game) {
    WindowSession session(options, parts);
    if (!session.open()) return session.noDisplayFound() ? noDisplayStatus : -1;
    return session.run(game);
}

#if defined(__SANITIZE_ADDRESS__)
// The session bus library behind SDL keeps a buffer until the process ends; it
// is not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

}  // namespace td
