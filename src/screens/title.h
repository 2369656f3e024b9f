#pragma once
// The title screen: the block-letter logo, the version and credits, the notice.
#include <array>
#include <string_view>

namespace td {

// Shows the title for seven seconds; keys typed meanwhile stay in the buffer.
void showTitle();

// The texts, for the screen and its tests.
namespace title {
inline constexpr std::string_view versionLine = "Version 1.0     ";
inline constexpr std::array<std::string_view, 3> creditLines = {
    "A duel game from",
    "the Tank Duels programmers.",
    "(c) 2026, free to copy and share",
};
// Two columns: what the game is from column 12, where to write to from column 42
// on the first row and column 44 on the others.
inline constexpr std::array<std::string_view, 4> noticeLines = {
    "TANK DUELS                    Send word to the authors with",
    "A tank battle for two PCs       the issue",
    "over a serial line or TCP       tracker of their",
    "or a practice match alone.      project's website.",
};
}  // namespace title

}  // namespace td
