#pragma once
// Variables that a fuzzed macro text may reference, as the game's move strings
// and turn angles do. The input is the text, optionally followed by a 0 byte and
// the variables' values (two int16, two singles, a double, little-endian); in
// the text, bytes 0x10..0x14 become "=" and a reference to variable 0..4, so
// that valid references are easy to reach while raw "=" bytes stay as they are.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/shape_refs.h"

namespace td::fuzz {

class FuzzVariables {
public:
    // The table the references name, for the screen and the speaker that read them.
    ShapeRefs& refs() { return table_; }

    // Sets the values from the input's trailer and gives the text with the
    // references spliced in.
    std::string textOf(std::string_view input) {
        std::string_view blob;
        if (const std::size_t zero = input.rfind('\0'); zero != std::string_view::npos) {
            blob = input.substr(zero + 1);
            input = input.substr(0, zero);
        }
        take(int16A_, blob);
        take(int16B_, blob);
        take(singleA_, blob);
        take(singleB_, blob);
        take(doubleA_, blob);
        std::string text;
        for (char c : input) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= first && b < first + 5)
                text += refs_[b - first];
            else
                text += c;
        }
        return text;
    }

private:
    static constexpr unsigned char first = 0x10;

    template <typename T>
    static void take(T& variable, std::string_view& blob) {
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t n = blob.size() < sizeof(T) ? blob.size() : sizeof(T);
        if (n > 0) std::memcpy(bytes, blob.data(), n);
        std::memcpy(&variable, bytes, sizeof(T));
        blob.remove_prefix(n);
    }

    // The table keeps the addresses for the life of the program: one object
    // per target, never destroyed.
    ShapeRefs table_;
    std::int16_t int16A_ = 0, int16B_ = 0;
    float singleA_ = 0, singleB_ = 0;
    double doubleA_ = 0;
    const std::string refs_[5] = {"=" + table_.reference(int16A_), "=" + table_.reference(int16B_),
                                  "=" + table_.reference(singleA_), "=" + table_.reference(singleB_),
                                  "=" + table_.reference(doubleA_)};
};

// The one set of variables of this run.
inline FuzzVariables& fuzzVariables() {
    static FuzzVariables* variables = new FuzzVariables;
    return *variables;
}

}  // namespace td::fuzz
