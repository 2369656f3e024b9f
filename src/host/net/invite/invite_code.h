#pragma once
// An invite's code, "7-crossover-clockwork": the rendezvous's number for the
// call (its nameplate) and two words drawn at random. The number only finds the
// call; the whole code, words included, is the password both sides prove.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace td::line::invite {

struct InviteCode {
    std::string nameplate;  // digits
    std::string words;      // "crossover-clockwork"
};

// The words a code is made of: 256 of them, so that two carry 16 bits.
extern const std::array<std::string_view, 256> codeWords;

// "7-crossover-clockwork".
std::string codeText(const InviteCode& code);

// A code as typed: a number of 1 to 6 digits, then two of the words, joined by
// '-'; letters in any case. nullopt for anything else.
std::optional<InviteCode> parseInviteCode(std::string_view text);

// Two words drawn from the system's random source.
std::string randomWords();

}  // namespace td::line::invite
