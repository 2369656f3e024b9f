// drawShape with arbitrary texts and references, on a real display in graphics
// mode. The input is a text with references as references.h describes; a line
// feed ends one drawShape call and starts the next on the same pen, a form feed
// (12) clears the page between two calls and a vertical tab (11) draws on the
// other page while showing this one, as the frames of a match do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "machine/display.h"
#include "machine/host.h"
#include "machine/shape.h"
#include "references.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = td::fuzz::fuzzVariables().textOf({reinterpret_cast<const char*>(data), size});

    // One display for the whole run (its pages are large); selecting the text mode
    // and then the graphics mode clears it and resets the pen, as for a new one.
    static td::Host nobody;
    static td::Display display(td::fuzz::fuzzVariables().refs(), nobody);
    display.setScreenMode(td::textMode);
    display.setScreenMode(td::graphicsMode, std::nullopt, 0, 0);
    td::fuzz::endsInFailureOrReturn(
        [&] {
            std::string_view rest = text;
            for (;;) {
                const std::size_t end = rest.find_first_of("\n\f\v");
                display.drawShape(rest.substr(0, end));
                if (end != std::string_view::npos && rest[end] == '\f') display.clearScreen();
                if (end != std::string_view::npos && rest[end] == '\v')
                    display.setScreenMode(std::nullopt, std::nullopt, 1 - display.activePage(),
                                          display.activePage());
                td::ShapeInterpreter& pen = display.shapes();
                td::fuzz::require(display.penPosition(0) == pen.penX(), "penPosition(0) is not penX");
                td::fuzz::require(display.penPosition(1) == pen.penY(), "penPosition(1) is not penY");
                td::fuzz::require(display.drawingColour() >= 0 && display.drawingColour() <= 15,
                                  "drawing colour outside 0..15");
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        },
        {td::failure::illegalFunctionCall});
    return 0;
}
