// readLine with arbitrary key sequences. The first byte chooses the screen (text
// or graphics mode, the text area, the prompt and the cursor's row); the rest are
// the keys: a 0 byte and the byte after it are one extended key, any other byte
// an ordinary key. Enter ends the input; whenever the keyboard runs dry another
// Enter is typed, so a refused line ("Redo from start") is answered too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "machine/display.h"
#include "machine/keyboard.h"
#include "machine/read_line.h"
#include "support/test_host.h"

namespace {

constexpr std::size_t mostKeys = 4096;
constexpr int mostDryPolls = 4;

const std::string_view prompts[] = {
    "", "Enter 1,2,3", "Enter 1 or 2",
    // as wide as the screen, so the "? " and the echo wrap at once
    "Do you have an EGA or VGA Graphics System and a serial line on COM1 or COM2 now"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t setup = data[0];
    std::string_view keys(reinterpret_cast<const char*>(data) + 1, size - 1);

    // One display for the whole run (its pages are large); a change of mode clears
    // it and puts its defaults back, as for a new one.
    static td::Display display;
    td::testing::TestHost host;
    td::Keyboard keyboard(host);
    display.setScreenMode((setup & 1) ? td::textMode : td::graphicsMode);
    display.setScreenMode((setup & 1) ? td::graphicsMode : td::textMode, std::nullopt, 0, 0);
    display.setTextWidth(80);
    const int bottom = (setup & 2) ? 23 : 24;
    display.setTextArea(1, bottom);
    int row = (setup >> 5) == 7 ? 25 : bottom - (setup >> 5);
    display.placeCursor(row, 1);

    std::size_t pushed = 0;
    for (std::size_t i = 0; i < keys.size() && pushed < mostKeys; ++pushed) {
        if (keys[i] == '\0' && i + 1 < keys.size()) {
            keyboard.push(std::string(keys.substr(i, 2)));
            i += 2;
        } else {
            keyboard.push(std::string(1, keys[i]));
            i += 1;
        }
    }
    keyboard.push("\r");
    int dryPolls = 0;
    host.onKeysPolled = [&] {
        // An empty line is always a valid reply, so one Enter must end the input.
        if (++dryPolls > mostDryPolls) td::fuzz::broken("readLine does not return after Enter");
        keyboard.push("\r");
    };

    std::string reply;
    td::fuzz::endsInFailureOrReturn(
        [&] { reply = td::readLine(display, keyboard, prompts[(setup >> 2) & 3]); }, {});
    td::fuzz::require(reply.size() <= 255, "reply longer than the longest line");
    for (char c : reply) td::fuzz::require(static_cast<unsigned char>(c) >= 32, "control code in the reply");
    td::fuzz::require(display.cursorRow() >= 1 && display.cursorRow() <= 25, "cursor row outside 1..25");
    td::fuzz::require(display.cursorColumn() >= 1 && display.cursorColumn() <= 81,
                      "cursor column outside 1..81");
    return 0;
}
