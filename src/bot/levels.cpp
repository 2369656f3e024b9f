#include "bot/levels.h"

#include <algorithm>
#include <array>

namespace td::bot {

const Skill& skillOf(int level) {
    // Level 1 drives straight at the other tank and wobbles, sees it a third of
    // a second late, types about four keys a second, never raises its shield
    // and turns away only when nearly beaten; level 2 circles at the phaser's
    // range, shields against torpedoes and turns away at half damage; level 3
    // sees every message as it comes, circles close, leads its shots, and gets
    // away at full speed behind its shield.
    static const std::array<Skill, 3> skills = {{
        {6, 9, 0.6f, 0.3f, 0.6f, false, false, false, false, false, false, 0, 5,
         //
         110, 6, 6, 4, 4, 75, 6, 40, 60, 20, 99},
        {3, 5, 0.9f, 0.35f, 0.8f, true, true, false, true, true, true, 2, 6,
         //
         140, 8, 12, 8, 7, 55, 20, 60, 45, 35, 5},
        {0, 2, 0.6f, 0.5f, 0.9f, true, true, true, true, true, true, 3, 7,
         //
         120, 10, 16, 10, 8, 45, 30, 60, 30, 45, 4},
    }};
    return skills[static_cast<std::size_t>(std::clamp(level, lowestLevel, highestLevel) - 1)];
}

}  // namespace td::bot
