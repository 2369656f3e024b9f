#include "replay/frame_bytes.h"

#include "link/receive_state.h"
#include "link/text_to_number.h"

namespace td {

namespace {

// The separators of each message's fields, by its opening mark.
std::string_view fieldsOf(char mark) {
    switch (mark) {
        case '!':
            return ",,@";
        case '[':
            return "]";
        case '(':
            return ",)";
        case '{':
            return ",}";
        case '<':
            return ",>";
        case '\\':
            return ",/";
        case '#':
            return ",$";
        default:
            return {};
    }
}

}  // namespace

// Whether `c` can change the frame, moving along as the game reads it.
bool FrameBytes::keep(char c) {
    switch (at_) {
        case At::between:
            if (c == '@' || c == '~') {
                at_ = At::done;
                return true;
            }
            separators_ = fieldsOf(c);
            if (separators_.empty()) return false;  // no message opens with it: skipped
            at_ = At::field;
            size_ = counted_ = 0;
            return true;
        case At::field:
            if (c == separators_.front()) {
                const bool last = separators_.size() == 1;
                // The position message's last field ends the frame's reading.
                if (last) at_ = separators_.front() == '@' ? At::done : At::between;
                separators_.remove_prefix(1);
                size_ = counted_ = 0;
                return true;
            }
            // As the field keeps its characters: blanks and line ends while
            // it has room, the others up to maxFieldLength of them.
            if (ignoredInNumbers(c)) {
                if (size_ >= maxFieldLength) return false;
                ++size_;
                return true;
            }
            if (counted_ >= maxFieldLength) return false;
            if (size_ < maxFieldLength) ++size_;
            ++counted_;
            return true;
        case At::done:
            return false;  // thrown away with the rest of what waits
    }
    return true;
}

void FrameBytes::add(std::string_view bytes, std::string& into) {
    for (char c : bytes) {
        const bool needed = keep(c);
        if (kept_ < mostKept && (needed || idle_ < idleKept)) {
            into += c;
            ++kept_;
            if (!needed) ++idle_;
        } else {
            ++leftOut_;
        }
    }
}

void FrameBytes::frameEnded() {
    at_ = At::between;
    separators_ = {};
    size_ = counted_ = 0;
    idle_ = kept_ = 0;
}

}  // namespace td
