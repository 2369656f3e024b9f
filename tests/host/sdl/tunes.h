#pragma once
// The game's eight tunes and what each must sound like: four notes in the
// default octave and tempo, each a sound and a silence of whole timer ticks.
#include <array>
#include <string_view>

namespace td::test {

struct TuneRow {
    std::string_view text;
    std::array<int, 4> frequencies_hz;
    int soundTicks;
    int silenceTicks;
};

// Tune timings at tempo 120, normal articulation: L60 16 + 1 ticks, L55 18 + 1,
// L50 and L45 21 + 3; pitches of octave 4: C 1047, D 1175, E 1319, F 1397 Hz.
inline constexpr int C = 1047, D = 1175, E = 1319, F = 1397;
inline constexpr std::array<TuneRow, 8> gameTunes{{
    {"L60 MB DDDD", {D, D, D, D}, 16, 1},
    {"L55 MB CCDF", {C, C, D, F}, 18, 1},
    {"L60 MB FFFF", {F, F, F, F}, 16, 1},
    {"L60 MB CFCF", {C, F, C, F}, 16, 1},
    {"L45 CFED", {C, F, E, D}, 21, 3},
    {"L60 MB CDCD", {C, D, C, D}, 16, 1},
    {"L60 MB EFFD", {E, F, F, D}, 16, 1},
    {"L50 MB CEDC", {C, E, D, C}, 21, 3},
}};

}  // namespace td::test
