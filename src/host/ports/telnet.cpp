/*
 * Separates telnet commands from the data around them and builds the commands to send. Incoming
 * bytes run through a state machine that appends plain data to one string and negotiation answers
 * to another, which the caller has to send. Completed subnegotiations are queued until they are
 * collected. The state outlives each call, so a command may be split across reads at any byte.
 */
#include "host/ports/telnet.h"

namespace td::line::telnet {

// A doubled IAC is an escaped data byte and does not count. The range test works because telnet
// numbers WILL, WONT, DO and DONT consecutively, 251 to 254.
bool opensWithNegotiation(std::string_view bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != IAC) return false;
    auto verb = static_cast<unsigned char>(bytes[1]);
    return verb == SB || (verb >= WILL && verb <= DONT);
}

// Doubles each 0xFF so that the other side does not take it for a command: 41 FF becomes 41 FF FF.
std::string escape(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == IAC) out += c;
    }
    return out;
}

// Only the payload is escaped; the framing IACs must stay single. Option 44 with payload 01 FF
// gives FF FA 2C 01 FF FF FF F0.
std::string subnegotiation(unsigned char option, std::string_view payload) {
    std::string out{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(option)};
    out += escape(payload);
    out += static_cast<char>(IAC);
    out += static_cast<char>(SE);
    return out;
}

// These tables decide only requests the other side makes first; an option without an entry set
// here is refused.
Codec::Codec() {
    weMay_[optBinary] = heMay_[optBinary] = true;
    weMay_[optSuppressGoAhead] = heMay_[optSuppressGoAhead] = true;
}

namespace {
void put(std::string& out, unsigned char verb, unsigned char option) {
    out += static_cast<char>(IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}
}  // namespace

// The state becomes wantYes before the offer goes out, so negotiate takes the DO that follows as
// agreement and sends nothing back. An option already on or pending gives an empty string.
std::string Codec::offerOurs(unsigned char option) {
    if (us_[option] != Q::no) return {};
    us_[option] = Q::wantYes;
    std::string out;
    put(out, WILL, option);
    return out;
}

std::string Codec::askTheirs(unsigned char option) {
    if (him_[option] != Q::no) return {};
    him_[option] = Q::wantYes;
    std::string out;
    put(out, DO, option);
    return out;
}

// Each side's state of an option moves only on a change, so that an answer is
// never answered again and two sides cannot loop.
void Codec::negotiate(unsigned char verb, unsigned char option, std::string& reply) {
    switch (verb) {
        case WILL:
            if (him_[option] == Q::no) {
                // A refused option stays at no, so a repeated WILL gets another DONT.
                him_[option] = heMay_[option] ? Q::yes : Q::no;
                put(reply, heMay_[option] ? DO : DONT, option);
            } else {
                // Either the answer to our own DO or a repeat; neither gets a reply.
                him_[option] = Q::yes;
            }
            break;
        case WONT:
            // Only switching off an option that was on is acknowledged. From wantYes this is a
            // refusal of our request and needs no answer.
            if (him_[option] == Q::yes) put(reply, DONT, option);
            him_[option] = Q::no;
            break;
        case DO:
            if (us_[option] == Q::no) {
                us_[option] = weMay_[option] ? Q::yes : Q::no;
                put(reply, weMay_[option] ? WILL : WONT, option);
            } else {
                us_[option] = Q::yes;
            }
            break;
        case DONT:
            if (us_[option] == Q::yes) put(reply, WONT, option);
            us_[option] = Q::no;
            break;
        default:
            break;
    }
}

void Codec::receive(std::string_view bytes, std::string& data, std::string& reply) {
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        switch (in_) {
            case In::cr:
                in_ = In::data;
                // Without binary transmission a lone CR travels as CR NUL.
                if (c == 0 && !theirs(optBinary)) break;
                [[fallthrough]];
            case In::data:
                if (c == IAC) {
                    in_ = In::iac;
                } else {
                    data += ch;
                    if (c == '\r') in_ = In::cr;
                }
                break;
            case In::iac:
                if (c == IAC) {
                    data += ch;
                    in_ = In::data;
                } else if (c >= WILL && c <= DONT) {
                    verb_ = c;
                    in_ = In::verb;
                } else if (c == SB) {
                    in_ = In::subOption;
                } else {
                    in_ = In::data;  // NOP, GA, AYT and the like carry nothing for the game
                }
                break;
            case In::verb:
                // For commands of this kind the byte after the verb is the option, whatever its
                // value, even 255.
                negotiate(verb_, c, reply);
                in_ = In::data;
                break;
            case In::subOption:
                sub_.option = c;
                sub_.payload.clear();
                subTooLong_ = false;
                in_ = In::sub;
                break;
            case In::sub:
                if (c == IAC) {
                    in_ = In::subIac;
                } else if (sub_.payload.size() < maxSub) {
                    sub_.payload += ch;
                } else {
                    // The rest is still read up to IAC SE to stay in step, but the whole
                    // subnegotiation is then dropped, not delivered cut short.
                    subTooLong_ = true;
                }
                break;
            case In::subIac:
                if (c == IAC) {
                    if (sub_.payload.size() < maxSub)
                        sub_.payload += ch;
                    else
                        subTooLong_ = true;
                    in_ = In::sub;
                } else if (c == SE) {
                    if (!subTooLong_) {
                        // A full queue gives up its oldest entry, which bounds memory when nobody
                        // collects them.
                        if (subs_.size() >= maxQueuedSubs) subs_.pop_front();
                        subs_.push_back(std::move(sub_));
                    }
                    sub_ = {};
                    in_ = In::data;
                } else {
                    // A command inside a subnegotiation ends it, spoilt.
                    sub_ = {};
                    in_ = In::iac;
                    // The byte is handled again as the one after IAC, so a WILL here still starts
                    // a negotiation. The recursion goes one level deep, since the iac state never
                    // calls receive.
                    receive(std::string_view(&ch, 1), data, reply);
                }
                break;
        }
    }
}

// Hands over the oldest first; out is left untouched when none is waiting.
bool Codec::takeSubnegotiation(Sub& out) {
    if (subs_.empty()) return false;
    out = std::move(subs_.front());
    subs_.pop_front();
    return true;
}

}  // namespace td::line::telnet
