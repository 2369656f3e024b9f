/*
 * Turns key presses and typed text into the key texts the game reads. keyText sorts a key by kind
 * and passes it to the helper for that kind, which applies the modifiers: ALT goes before CTRL,
 * and CTRL before Shift. An empty result means the combination gives no key. keyTextsOfTypedText
 * is a separate way in for whole texts and needs no key or modifiers. Nothing is stored here; the
 * lock states come in as arguments.
 */
#include "machine/keymap.h"

#include <array>

namespace td {

namespace {

std::string plain(char c) {
    return std::string(1, c);
}
std::string extended(int scanCode) {
    // The braces make a string of exactly two characters; built from a C string, it would end at
    // the leading zero.
    return std::string{'\0', static_cast<char>(scanCode)};
}

// PC scan codes of the letters, A to Z.
constexpr std::array<std::uint8_t, 26> letterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The printable keys apart from letters: unshifted, shifted, scan code.
struct Printable {
    Key key;
    char normal;
    char shifted;
    // Used with ALT only; printableText moves the codes 2 to 13 up by 118.
    std::uint8_t scan;
};
constexpr Printable printables[] = {
    {Key::Digit1, '1', '!', 2},       {Key::Digit2, '2', '@', 3},        {Key::Digit3, '3', '#', 4},
    {Key::Digit4, '4', '$', 5},       {Key::Digit5, '5', '%', 6},        {Key::Digit6, '6', '^', 7},
    {Key::Digit7, '7', '&', 8},       {Key::Digit8, '8', '*', 9},        {Key::Digit9, '9', '(', 10},
    {Key::Digit0, '0', ')', 11},      {Key::Minus, '-', '_', 12},        {Key::Equals, '=', '+', 13},
    {Key::LeftBracket, '[', '{', 26}, {Key::RightBracket, ']', '}', 27}, {Key::Semicolon, ';', ':', 39},
    {Key::Apostrophe, '\'', '"', 40}, {Key::Grave, '`', '~', 41},        {Key::Backslash, '\\', '|', 43},
    {Key::Comma, ',', '<', 51},       {Key::Period, '.', '>', 52},       {Key::Slash, '/', '?', 53},
    {Key::Space, ' ', ' ', 57},
};

// Codes of the editing keys: plain (and shifted), with CTRL, with ALT.
struct Editing {
    Key key;
    // Shift has no column, since editingText sends the plain code for it.
    std::uint8_t plain, ctrl, alt;
};
constexpr Editing editing[] = {
    {Key::Home, 71, 119, 151},   {Key::Up, 72, 141, 152},       {Key::PageUp, 73, 132, 153},
    {Key::Left, 75, 115, 155},   {Key::Right, 77, 116, 157},    {Key::End, 79, 117, 159},
    {Key::Down, 80, 145, 160},   {Key::PageDown, 81, 118, 161}, {Key::Insert, 82, 146, 162},
    {Key::Delete, 83, 147, 163},
};

// The keypad digits and point as the editing keys they are with Num Lock off.
constexpr Key keypadAsEditing[] = {Key::Insert, Key::End,   Key::Down, Key::PageDown, Key::Left,
                                   Key::Count,  Key::Right, Key::Home, Key::Up,       Key::PageUp};

// Null for a key outside the table, which keyText also uses as its test for an editing key.
const Editing* editingEntry(Key key) {
    for (const Editing& e : editing)
        if (e.key == key) return &e;
    return nullptr;
}

std::string editingText(Key key, Modifiers mods) {
    const Editing* e = editingEntry(key);
    if (!e) return {};
    if (mods & modifier::alt) return extended(e->alt);
    if (mods & modifier::ctrl) return extended(e->ctrl);
    return extended(e->plain);
}

std::string functionText(int n, Modifiers mods) {  // n = 1..12
    // F1 to F10 have four runs of ten codes in a row: 59 to 68 plain, 84 to 93 with Shift, 94 to
    // 103 with CTRL and 104 to 113 with ALT.
    if (n <= 10) {
        if (mods & modifier::alt) return extended(103 + n);
        if (mods & modifier::ctrl) return extended(93 + n);
        if (mods & modifier::shift) return extended(83 + n);
        return extended(58 + n);
    }
    // F11 and F12 lie apart from those runs, in pairs from 133 on: CTRL with F12 has k 1 and gives
    // 138.
    const int k = n - 11;  // F11, F12
    if (mods & modifier::alt) return extended(139 + k);
    if (mods & modifier::ctrl) return extended(137 + k);
    if (mods & modifier::shift) return extended(135 + k);
    return extended(133 + k);
}

// The index runs from 0 for A to 25 for Z. ALT with Q takes entry 16 of letterScan, which is 16,
// the value of scan::altQ.
std::string letterText(int index, Modifiers mods, bool capsLock) {
    if (mods & modifier::alt) return extended(letterScan[static_cast<std::size_t>(index)]);
    // CTRL with A gives 1 and with Z gives 26, whatever Caps Lock and Shift say.
    if (mods & modifier::ctrl) return plain(static_cast<char>(index + 1));
    // Caps Lock gives capitals; Shift then gives small letters.
    const bool capital = capsLock != ((mods & modifier::shift) != 0);
    return plain(static_cast<char>((capital ? 'A' : 'a') + index));
}

std::string printableText(const Printable& p, Modifiers mods) {
    if (mods & modifier::alt) {
        if (p.key == Key::Space) return plain(' ');
        if (p.scan >= 2 && p.scan <= 13) return extended(p.scan + 118);  // ALT+1 is 120 ... ALT+= 131
        // The other keys keep their scan code, so ALT with the comma gives 51.
        return extended(p.scan);
    }
    if (mods & modifier::ctrl) {
        // 27 to 31 carry on from CTRL with Z at 26: they are the ASCII control codes of the left
        // bracket, backslash, right bracket, caret and underscore. The last two are the shifted
        // characters of the 6 and minus keys.
        switch (p.key) {
            case Key::LeftBracket:
                return plain(27);
            case Key::Backslash:
                return plain(28);
            case Key::RightBracket:
                return plain(29);
            case Key::Digit6:
                return plain(30);
            case Key::Minus:
                return plain(31);
            case Key::Digit2:
                // The one CTRL combination in this group with an extended code instead of a single
                // character.
                return extended(3);
            case Key::Space:
                return plain(' ');
            default:
                // CTRL with any other key of the table gives no key, not the bare character.
                return {};
        }
    }
    return plain((mods & modifier::shift) ? p.shifted : p.normal);
}

std::string keypadText(Key key, Modifiers mods, bool numLock) {
    switch (key) {
        case Key::KeypadPlus:
            return (mods & modifier::alt)    ? extended(78)
                   : (mods & modifier::ctrl) ? extended(144)
                                             : plain('+');
        case Key::KeypadMinus:
            return (mods & modifier::alt)    ? extended(74)
                   : (mods & modifier::ctrl) ? extended(142)
                                             : plain('-');
        case Key::KeypadMultiply:
            return (mods & modifier::alt)    ? extended(55)
                   : (mods & modifier::ctrl) ? extended(150)
                                             : plain('*');
        case Key::KeypadDivide:
            return (mods & modifier::alt)    ? extended(164)
                   : (mods & modifier::ctrl) ? extended(149)
                                             : plain('/');
        case Key::KeypadEnter:
            return (mods & modifier::alt)    ? extended(166)
                   : (mods & modifier::ctrl) ? plain('\n')
                                             : plain('\r');
        default:
            break;
    }
    const bool isPoint = key == Key::KeypadPeriod;
    // Counts on Keypad0 to Keypad9 following one another in Key. The point gets -1, which must
    // never be used as an index, so isPoint is asked first below.
    const int digit = isPoint ? -1 : static_cast<int>(key) - static_cast<int>(Key::Keypad0);
    // ALT with a keypad digit composes a character code on the PC; not kept.
    if (mods & modifier::alt) return {};
    // Shift turns the keypad the other way from Num Lock, as on the PC.
    const bool digits = numLock != ((mods & modifier::shift) != 0);
    // CTRL always means the editing key, whatever Num Lock says.
    if (digits && !(mods & modifier::ctrl)) return plain(isPoint ? '.' : static_cast<char>('0' + digit));
    // With Num Lock off, 7 becomes Home and is sent as code 71.
    const Key asEditing = isPoint ? Key::Delete : keypadAsEditing[static_cast<std::size_t>(digit)];
    // Key::Count marks the 5, which has no editing key: it gives nothing on its own and 143 with
    // CTRL.
    if (asEditing == Key::Count) return (mods & modifier::ctrl) ? extended(143) : std::string();
    // Only CTRL is passed on: ALT has returned above, and Shift has already been used up in
    // choosing between digit and editing key.
    return editingText(asEditing, mods & modifier::ctrl);
}

}  // namespace

std::string keyText(Key key, Modifiers mods, bool numLock, bool capsLock) {
    const int k = static_cast<int>(key);
    // Holds as long as the letters come first in Key, in the order A to Z; the difference is the
    // index into letterScan.
    if (key <= Key::Z) return letterText(k - static_cast<int>(Key::A), mods, capsLock);
    for (const Printable& p : printables)
        if (p.key == key) return printableText(p, mods);
    // functionText counts from 1, so F1 is passed as 1 and F12 as 12.
    if (key >= Key::F1 && key <= Key::F12) return functionText(k - static_cast<int>(Key::F1) + 1, mods);
    if (editingEntry(key)) return editingText(key, mods);
    if (key >= Key::Keypad0 && key <= Key::KeypadEnter) return keypadText(key, mods, numLock);
    switch (key) {
        case Key::Enter:
            return (mods & modifier::alt)    ? extended(28)
                   : (mods & modifier::ctrl) ? plain('\n')
                                             : plain('\r');
        case Key::Backspace:
            return (mods & modifier::alt) ? extended(14) : (mods & modifier::ctrl) ? plain(127) : plain('\b');
        case Key::Escape:
            return (mods & modifier::alt) ? extended(1) : plain(27);
        case Key::Tab:
            if (mods & modifier::alt) return extended(165);
            if (mods & modifier::ctrl) return extended(148);
            return (mods & modifier::shift) ? extended(15) : plain('\t');
        default:
            // A key without a text gives an empty one, which Keyboard::push drops.
            return {};
    }
}

std::vector<std::string> keyTextsOfTypedText(std::string_view text, bool capsLock) {
    std::vector<std::string> keys;
    char previous = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // A carriage return with its line feed is one Enter, while two line feeds in a row are
        // two.
        const bool secondHalfOfCrLf = b == '\n' && previous == '\r';
        // Must be set before the skip: after CR LF LF the last line feed then follows a line feed
        // and counts as a second Enter.
        previous = c;
        if (secondHalfOfCrLf) continue;
        if (b == '\n' || b == '\r') {
            keys.push_back(plain('\r'));
        } else if (b == '\t') {
            keys.push_back(plain('\t'));
        } else if (b >= 32 && b < 127) {
            const bool small = c >= 'a' && c <= 'z';
            // The text already shows its case, so Caps Lock only raises small letters; a capital
            // stays one, unlike a shifted letter in letterText.
            keys.push_back(plain(capsLock && small ? static_cast<char>(c - 'a' + 'A') : c));
        }
        // Anything else, including every byte of a multi-byte character, is
        // not a key of the PC keyboard the game knows.
    }
    return keys;
}

}  // namespace td
