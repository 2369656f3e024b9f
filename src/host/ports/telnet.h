#pragma once
// Telnet on a call: the bytes from the network taken apart into the players'
// data and the commands, the option negotiation answered, a 255 going out
// doubled. Pure: the caller moves the bytes.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace td::line::telnet {

inline constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr unsigned char optBinary = 0, optSuppressGoAhead = 3, optComPort = 44;

// Whether the first bytes of a connection are telnet negotiation (IAC and then
// WILL, WONT, DO, DONT or SB). Needs two bytes to say yes.
bool opensWithNegotiation(std::string_view bytes);

// IAC doubled, as the players' bytes go out.
std::string escape(std::string_view data);

// A subnegotiation "IAC SB option payload IAC SE", the payload escaped.
std::string subnegotiation(unsigned char option, std::string_view payload);

class Codec {
public:
    // Options this side agrees to switch on, for itself (WILL) and for the peer
    // (DO): binary transmission and suppress-go-ahead unless told otherwise.
    Codec();
    void allowOurs(unsigned char option) { weMay_[option] = true; }
    void allowTheirs(unsigned char option) { heMay_[option] = true; }

    // Takes received bytes apart: the players' bytes go to `data`, answers to
    // the negotiation to `reply`. A subnegotiation is kept (up to `maxSub`
    // bytes of payload; a longer one is thrown away) for takeSubnegotiation.
    void receive(std::string_view bytes, std::string& data, std::string& reply);

    // This side asks to switch an option on: WILL for ours, DO for theirs.
    std::string offerOurs(unsigned char option);
    std::string askTheirs(unsigned char option);

    bool ours(unsigned char option) const { return us_[option] == Q::yes; }
    bool theirs(unsigned char option) const { return him_[option] == Q::yes; }

    struct Sub {
        unsigned char option = 0;
        std::string payload;
    };
    // The oldest complete subnegotiation not yet taken; false when none.
    bool takeSubnegotiation(Sub& out);

    static constexpr std::size_t maxSub = 256;
    static constexpr std::size_t maxQueuedSubs = 16;

private:
    enum class Q : std::uint8_t { no, yes, wantYes };
    enum class In : std::uint8_t { data, iac, verb, subOption, sub, subIac, cr };
    void negotiate(unsigned char verb, unsigned char option, std::string& reply);

    std::array<bool, 256> weMay_{}, heMay_{};
    std::array<Q, 256> us_{}, him_{};
    In in_ = In::data;
    unsigned char verb_ = 0;
    Sub sub_;
    bool subTooLong_ = false;
    std::deque<Sub> subs_;
};

}  // namespace td::line::telnet
