/*
 * Turns an invite's code into text and back, and draws the words for a new one. Typed text passes
 * through parseInviteCode, which looks each word up in codeWords and keeps it in lower case, so
 * that codeText gives one spelling however the words were typed. randomWords draws from the same
 * table, so a pair it returns can be parsed again. The functions share no state but that constant
 * table.
 */
#include "host/net/invite/invite_code.h"

#include <sodium.h>

#include <algorithm>

namespace td::line::invite {

// Short, common, easy to say over a phone and to type; no two alike.
const std::array<std::string_view, 256> codeWords = {
    "acorn",   "adult",   "agent",     "alarm",   "album",    "alley",    "amber",     "anchor",  "angle",
    "ankle",   "apple",   "apron",     "arrow",   "atlas",    "attic",    "autumn",    "badge",   "bakery",
    "bamboo",  "banjo",   "barrel",    "basket",  "beacon",   "bench",    "berry",     "bicycle", "bishop",
    "blanket", "blossom", "bonnet",    "border",  "bottle",   "bracket",  "breeze",    "bridge",  "bronze",
    "bucket",  "buffalo", "bundle",    "butter",  "cabin",    "cactus",   "camel",     "candle",  "canoe",
    "canyon",  "carpet",  "castle",    "cedar",   "cello",    "chalk",    "cherry",    "chess",   "chimney",
    "circus",  "citrus",  "clover",    "cobalt",  "coconut",  "comet",    "copper",    "coral",   "cotton",
    "crayon",  "cricket", "crossover", "crystal", "cupboard", "curtain",  "cushion",   "dagger",  "daisy",
    "dancer",  "delta",   "desert",    "diamond", "dinner",   "dolphin",  "donkey",    "dragon",  "drum",
    "eagle",   "echo",    "elbow",     "ember",   "engine",   "falcon",   "feather",   "fence",   "ferry",
    "fiddle",  "fig",     "flute",     "forest",  "fossil",   "fountain", "fox",       "galaxy",  "garden",
    "garlic",  "giant",   "ginger",    "glacier", "glove",    "goblet",   "gravel",    "guitar",  "hammer",
    "harbor",  "harvest", "hazel",     "helmet",  "hermit",   "honey",    "hornet",    "iceberg", "igloo",
    "island",  "ivory",   "jacket",    "jaguar",  "jasmine",  "jelly",    "jigsaw",    "jungle",  "kayak",
    "kettle",  "kiwi",    "ladder",    "lagoon",  "lantern",  "lemon",    "lily",      "lizard",  "lobster",
    "locket",  "lotus",   "magnet",    "mango",   "maple",    "marble",   "meadow",    "melon",   "meteor",
    "mirror",  "mitten",  "monkey",    "mosaic",  "motor",    "muffin",   "nectar",    "needle",  "nickel",
    "noodle",  "oasis",   "ocean",     "olive",   "onion",    "orange",   "orbit",     "orchid",  "otter",
    "owl",     "paddle",  "palace",    "panda",   "parrot",   "peach",    "pebble",    "pepper",  "piano",
    "pickle",  "pilot",   "pine",      "planet",  "pocket",   "pony",     "potato",    "prism",   "pumpkin",
    "puzzle",  "quartz",  "quiver",    "rabbit",  "radar",    "raft",     "rainbow",   "raven",   "ribbon",
    "river",   "robin",   "rocket",    "saddle",  "salmon",   "satchel",  "scarf",     "shadow",  "shovel",
    "silver",  "sketch",  "sled",      "spider",  "spoon",    "squirrel", "statue",    "summit",  "sunset",
    "swan",    "tablet",  "tango",     "teapot",  "thimble",  "thunder",  "tiger",     "timber",  "tomato",
    "torch",   "tractor", "trumpet",   "tulip",   "tunnel",   "turtle",   "umbrella",  "valley",  "velvet",
    "violin",  "volcano", "wagon",     "walnut",  "walrus",   "wand",     "whistle",   "willow",  "window",
    "winter",  "wizard",  "wombat",    "yogurt",  "zebra",    "zephyr",   "clockwork", "basil",   "lemur",
    "mural",   "nugget",  "oyster",    "pretzel", "quail",    "radish",   "sphinx",    "tundra",  "vessel",
    "waffle",  "yacht",   "zinnia",    "bison"};

std::string codeText(const InviteCode& code) {
    return code.nameplate + "-" + code.words;
}

namespace {
// The search is linear and takes only a whole entry, because the table is not in alphabetical
// order ("clockwork" stands behind "zephyr"). An empty word or one with a space matches nothing.
std::optional<std::string> knownWord(std::string_view text) {
    std::string word(text);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (std::find(codeWords.begin(), codeWords.end(), word) == codeWords.end()) return std::nullopt;
    return word;
}
}  // namespace

std::optional<InviteCode> parseInviteCode(std::string_view text) {
    const std::size_t first = text.find('-');
    // The position of the first '-' is also the number of characters before it: "7-fox-owl" gives
    // 1, while seven digits give 7 and are refused.
    if (first == std::string_view::npos || first == 0 || first > 6) return std::nullopt;
    InviteCode code;
    code.nameplate = std::string(text.substr(0, first));
    if (!std::all_of(code.nameplate.begin(), code.nameplate.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // This stays in range even when the dash is the last character; the rest is then empty and no
    // second dash is found.
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find('-');
    if (second == std::string_view::npos) return std::nullopt;
    auto one = knownWord(rest.substr(0, second));
    // Everything behind the second '-' counts as one word, so a third dash makes the lookup fail:
    // "7-fox-owl-fig" asks for "owl-fig".
    auto two = knownWord(rest.substr(second + 1));
    if (!one || !two) return std::nullopt;
    code.words = *one + "-" + *two;
    return code;
}

std::string randomWords() {
    // sodium_init may be called repeatedly and is negative only on failure. The result is then an
    // empty string, which a caller must check for.
    if (sodium_init() < 0) return {};
    // randombytes_uniform gives an index from 0 to 255, each equally likely. The draws are
    // independent, so both words can be the same; 256 times 256 makes 65536 pairs.
    std::string one(codeWords[randombytes_uniform(codeWords.size())]);
    std::string two(codeWords[randombytes_uniform(codeWords.size())]);
    return one + "-" + two;
}

}  // namespace td::line::invite
