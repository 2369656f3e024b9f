/*
 * Reads the server's JSON into a flat map from field name to text, and builds the messages that go
 * the other way. parseServerMessage runs a Reader, whose position only moves forward: object and
 * value call each other for nested data, while string and scalar read the leaves. When one of
 * these four returns false the whole parse ends, and the partly filled message is dropped. The
 * builders pass pairs of name and text to the free function object, so their values go out as
 * strings.
 */
#include "host/net/invite/rendezvous_message.h"

#include "base/json_text.h"

namespace td::line::invite {

namespace {

// A small reader of JSON, enough for the server's messages: it keeps the
// scalars of the top object and of the objects inside it, and checks the rest
// only for form. Nesting deeper than a few levels is refused.
class Reader {
public:
    // Keeps only a view, so the text must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // Only blanks may follow the closing brace; a second object or stray text refuses the message.
    bool topObject(ServerMessage& out) {
        if (!object(0, "", out)) return false;
        space();
        return at_ == text_.size();
    }

private:
    static constexpr int maxDepth = 8;

    void space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Steps over blanks even when it returns false, but never over another character, so a caller
    // can try the next possibility from there.
    bool take(char c) {
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool peek(char c) {
        space();
        return at_ < text_.size() && text_[at_] == c;
    }

    // Writes one code point as one to four bytes: 0x20ac becomes e2 82 ac. Surrogate halves do not
    // reach it, since string joins or refuses them first.
    static void utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    // The subtraction cannot wrap, because at_ never passes the end of the text. Both letter cases
    // are taken.
    bool hex4(unsigned& code) {
        if (text_.size() - at_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Appends the unescaped text to `out`. Bytes of 0x80 and above are copied as they are, with no
    // check that they form UTF-8; raw control characters are refused, as JSON wants them escaped.
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xd800 && code < 0xdc00) {
                        unsigned low = 0;
                        if (text_.substr(at_, 2) != "\\u") return false;
                        at_ += 2;
                        if (!hex4(low) || low < 0xdc00 || low >= 0xe000) return false;
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    } else if (code >= 0xdc00 && code < 0xe000) {
                        return false;
                    }
                    utf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool scalar(std::string& out) {
        space();
        const std::size_t start = at_;
        // Only the start is compared, so "trueish" reads as true here; the caller then refuses the
        // rest, because it expects a comma or a closing bracket.
        for (std::string_view word : {"true", "false", "null"})
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                out = std::string(word);
                return true;
            }
        // A number: sign, digits, fraction, exponent.
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const std::size_t digitsAt = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        if (at_ == digitsAt) return false;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            const std::size_t fraction = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == fraction) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            const std::size_t exponent = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == exponent) return false;
        }
        // Kept as written, so "1e3" stays "1e3" and a number of any size cannot overflow.
        out = std::string(text_.substr(start, at_ - start));
        return true;
    }

    // A value; its scalars are kept under `name` when `keep`.
    bool value(int depth, const std::string& name, bool keep, ServerMessage& out) {
        // Bounds the recursion, so that deeply nested input cannot use up the stack. Members of
        // the top object have depth 0 and each level of brackets adds one; a value at depth 9 ends
        // the parse.
        if (depth > maxDepth) return false;
        if (peek('{')) return object(depth + 1, name, out);
        if (peek('[')) {
            take('[');
            if (take(']')) return true;
            do {
                // Elements are checked but not kept. An object inside an array has depth 2 or
                // more, so its members are not kept either.
                if (!value(depth + 1, name, false, out)) return false;
            } while (take(','));
            return take(']');
        }
        std::string text;
        if (peek('"')) {
            if (!string(text)) return false;
        } else if (!scalar(text)) {
            return false;
        }
        // When a name comes up again, the last scalar read replaces the earlier one.
        if (keep) out.fields[name] = std::move(text);
        return true;
    }

    // An object at `depth` (0 the top); its members named "prefix.key" below the top.
    bool object(int depth, const std::string& prefix, ServerMessage& out) {
        if (!take('{')) return false;
        // The empty object is handled first because the loop needs a member after the brace and
        // after each comma; a trailing comma is therefore refused.
        if (take('}')) return true;
        do {
            std::string key;
            if (!string(key) || !take(':')) return false;
            // For {"error": {"code": 5}} the inner object runs at depth 1 with prefix "error" and
            // stores "5" under "error.code". Members one level further down are only checked for
            // form.
            const std::string name = depth == 0 ? key : prefix + "." + key;
            if (!value(depth, name, depth <= 1, out)) return false;
        } while (take(','));
        return take('}');
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::string object(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
    std::string out = "{";
    for (const auto& [name, value] : members) {
        // A size above 1 means that a member already follows the opening brace.
        if (out.size() > 1) out += ", ";
        appendJsonString(out, name);
        out += ": ";
        appendJsonString(out, value);
    }
    return out + "}";
}

}  // namespace

std::optional<ServerMessage> parseServerMessage(std::string_view json) {
    ServerMessage message;
    Reader reader(json);
    if (!reader.topObject(message)) return std::nullopt;
    // Without a scalar "type" at the top the message is refused. The type is copied, so it also
    // stays in fields.
    auto type = message.fields.find("type");
    if (type == message.fields.end()) return std::nullopt;
    message.type = type->second;
    return message;
}

// The builders fix the member names and pass the values on without checking them; a nameplate made
// of digits goes out as a string too.
std::string bindMessage(std::string_view appId, std::string_view side) {
    return object({{"type", "bind"}, {"appid", appId}, {"side", side}});
}
std::string allocateMessage() {
    return object({{"type", "allocate"}});
}
std::string claimMessage(std::string_view nameplate) {
    return object({{"type", "claim"}, {"nameplate", nameplate}});
}
std::string releaseMessage(std::string_view nameplate) {
    return object({{"type", "release"}, {"nameplate", nameplate}});
}
std::string openMessage(std::string_view mailbox) {
    return object({{"type", "open"}, {"mailbox", mailbox}});
}
std::string addMessage(std::string_view phase, std::string_view body) {
    return object({{"type", "add"}, {"phase", phase}, {"body", body}});
}
std::string closeMessage(std::string_view mailbox, std::string_view mood) {
    return object({{"type", "close"}, {"mailbox", mailbox}, {"mood", mood}});
}

}  // namespace td::line::invite
