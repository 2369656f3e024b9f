// drawShape with arbitrary texts and references, on a real display in graphics
// mode. The input is the text, optionally followed by a 0 byte and the values of
// five registered variables (two int16, two singles, a double, little-endian).
// In the text, bytes 0x10..0x14 become "=" and a reference to variable 0..4, so
// that the fuzzer can splice valid references; raw "=" bytes stay as they are.
// A line feed ends one drawShape call and starts the next on the same pen.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/display.h"
#include "platform/shape.h"

namespace {

// Registered once: the registry keeps their addresses for the life of the program.
std::int16_t int16A = 0, int16B = 0;
float singleA = 0, singleB = 0;
double doubleA = 0;

template <typename T>
void take(T& variable, std::string_view& blob) {
    unsigned char bytes[sizeof(T)] = {};
    const std::size_t n = blob.size() < sizeof(T) ? blob.size() : sizeof(T);
    if (n > 0) std::memcpy(bytes, blob.data(), n);
    std::memcpy(&variable, bytes, sizeof(T));
    blob.remove_prefix(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string refs[] = {"=" + td::shapeRef(int16A), "=" + td::shapeRef(int16B),
                                       "=" + td::shapeRef(singleA), "=" + td::shapeRef(singleB),
                                       "=" + td::shapeRef(doubleA)};
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view blob;
    if (const std::size_t zero = input.rfind('\0'); zero != std::string_view::npos) {
        blob = input.substr(zero + 1);
        input = input.substr(0, zero);
    }
    take(int16A, blob);
    take(int16B, blob);
    take(singleA, blob);
    take(singleB, blob);
    take(doubleA, blob);

    std::string text;
    for (char c : input) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x10 && b <= 0x14)
            text += refs[b - 0x10];
        else
            text += c;
    }

    // One display for the whole run (its pages are large); selecting the text mode
    // and then the graphics mode clears it and resets the pen, as for a new one.
    static td::Display display;
    display.setScreenMode(td::textMode);
    display.setScreenMode(td::graphicsMode, std::nullopt, 0, 0);
    td::fuzz::endsInFailureOrReturn(
        [&] {
            std::string_view rest = text;
            for (;;) {
                const std::size_t end = rest.find('\n');
                display.drawShape(rest.substr(0, end));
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
