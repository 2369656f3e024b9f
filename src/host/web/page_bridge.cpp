// The browser's game only: the page's calls and the calls to the page.
#if defined(__EMSCRIPTEN__)
#include "host/web/page_bridge.h"

// The JavaScript written inline names its arguments $0, $1, ...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/mutex.h"
#include "host/frame_publisher.h"
#include "host/headless/trace_writer.h"
#include "host/web/browser_line.h"
#include "host/web/dom_keys.h"
#include "machine/display.h"
#include "machine/keyboard.h"

namespace td {

namespace {

// Set by the game's worker before its game starts and cleared after it ends;
// the page's calls use them on the page's own thread, under the lock, so a
// call never meets parts that are going away.
Mutex partsMutex;
PageParts parts TD_GUARDED_BY(partsMutex);

// The line the page's socket feeds, while one is open.
Mutex lineMutex;
BrowserLine* openLine TD_GUARDED_BY(lineMutex) = nullptr;

// The page's own: the latest picture it took, and its colours.
VisibleFrame pageFrame;
std::vector<std::uint8_t> pageRgba(static_cast<std::size_t>(screenWidth) * screenHeight * 4);

class PageSpeaker final : public ToneSink {
public:
    void tone(int frequency_hz, int ticks) override {
        const double seconds = ticks / ticksPerSecond;
        MAIN_THREAD_ASYNC_EM_ASM({ Module.tdTone($0, $1); }, frequency_hz, seconds);
    }
};

// The trace's lines go to the page as they are written, for whoever watches
// the page (a test reads them as it reads the desktop's trace file).
ssize_t traceToPage(void*, const char* bytes, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length));
    std::memcpy(copy, bytes, length);
    MAIN_THREAD_ASYNC_EM_ASM({ Module.tdTrace($0, $1); }, copy, length);
    return static_cast<ssize_t>(length);
}

}  // namespace

bool pageWantsTrace() {
    return MAIN_THREAD_EM_ASM_INT({ return Module.tdTracing ? 1 : 0; }) != 0;
}

EventLog& pageLog() {
    static TraceWriter log(fopencookie(nullptr, "w", {nullptr, traceToPage, nullptr, nullptr}), "page trace");
    return log;
}

void connectPage(const PageParts& p) {
    MutexLock lock(partsMutex);
    parts = p;
}

std::unique_ptr<Transport> pageLine() {
    auto self = std::make_shared<BrowserLine*>(nullptr);
    PageSocket socket;
    socket.open = [self] {
        {
            MutexLock lock(lineMutex);
            openLine = *self;
        }
        MAIN_THREAD_ASYNC_EM_ASM({ Module.tdLineOpen(); });
    };
    socket.send = [](std::string_view bytes) {
        // The page frees the copy once the socket has it.
        auto* copy = static_cast<char*>(std::malloc(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        MAIN_THREAD_ASYNC_EM_ASM({ Module.tdLineSend($0, $1); }, copy, bytes.size());
    };
    socket.close = [self] {
        {
            MutexLock lock(lineMutex);
            if (openLine == *self) openLine = nullptr;
        }
        MAIN_THREAD_ASYNC_EM_ASM({ Module.tdLineClose(); });
    };
    auto line = std::make_unique<BrowserLine>(std::move(socket));
    *self = line.get();
    return line;
}

ToneSink& pageSpeaker() {
    static PageSpeaker speaker;
    return speaker;
}

void pageFrameReady() {
    MAIN_THREAD_ASYNC_EM_ASM({ Module.tdFrameReady(); });
}

void pageGameEnded(int code, const std::string& failure) {
    MAIN_THREAD_EM_ASM({ Module.tdGameEnded($0, UTF8ToString($1)); }, code, failure.c_str());
}

}  // namespace td

// The page's calls, on the page's own thread.
extern "C" {

EMSCRIPTEN_KEEPALIVE int tdPageKey(const char* code, int modifiers) {
    td::MutexLock lock(td::partsMutex);
    if (!td::parts.keyboard) return 0;
    return td::pressOnPage(*td::parts.keyboard, code, static_cast<td::Modifiers>(modifiers)) ? 1 : 0;
}

// Whether the game has shown a picture the page has not taken yet.
EMSCRIPTEN_KEEPALIVE int tdPageBehind() {
    td::MutexLock lock(td::partsMutex);
    return td::parts.frames && td::parts.frames->serial() != td::pageFrame.serial ? 1 : 0;
}

// The keyboard's lock states: 1 Caps Lock, 2 Num Lock.
EMSCRIPTEN_KEEPALIVE int tdPageLocks() {
    td::MutexLock lock(td::partsMutex);
    if (!td::parts.keyboard) return 0;
    return (td::parts.keyboard->capsLock() ? 1 : 0) | (td::parts.keyboard->numLock() ? 2 : 0);
}

// The newest picture as 640 x 350 RGBA, or null when the page has it already;
// `info` gets text mode, cursor shown, its row, column and colour.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tdPageFrame(int* info) {
    td::MutexLock lock(td::partsMutex);
    if (!td::parts.frames || !td::parts.frames->takeIfNewer(td::pageFrame)) return nullptr;
    const td::VisibleFrame& f = td::pageFrame;
    for (std::size_t i = 0; i < f.pixels.size(); ++i) {
        const std::uint32_t rgb = td::defaultPalette[f.pixels[i] & 15];
        std::uint8_t* p = &td::pageRgba[i * 4];
        p[0] = static_cast<std::uint8_t>(rgb >> 16);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb);
        p[3] = 255;
    }
    info[0] = f.textMode;
    info[1] = f.cursorShown;
    info[2] = f.cursorRow;
    info[3] = f.cursorColumn;
    info[4] = f.cursorColour;
    return td::pageRgba.data();
}

EMSCRIPTEN_KEEPALIVE void tdPageLineData(const char* bytes, int length) {
    td::MutexLock lock(td::lineMutex);
    if (td::openLine) td::openLine->fromPage(std::string_view(bytes, static_cast<std::size_t>(length)));
}

// 0 ringing, 1 answered, 2 busy, 3 no answer, 4 hung up.
EMSCRIPTEN_KEEPALIVE void tdPageLineNews(int kind, const char* detail) {
    td::MutexLock lock(td::lineMutex);
    if (td::openLine && kind >= 0 && kind <= 4) td::openLine->news(static_cast<td::CallNews>(kind), detail);
}

}  // extern "C"
#endif
