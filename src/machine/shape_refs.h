#pragma once
// The table of variables that shape and tune texts may reference ("=" and "X"
// in those languages). Each game has its own table, which its screen and its
// speaker read; the references a game's texts hold name that game's variables.
// Only the game's own thread uses it. A handle is an index into the table;
// entries are never removed, so a handle lasts as long as the table does.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace td {

class ShapeRefs {
public:
    // The 3-byte reference to a variable: its type code (2 int16, 3 text,
    // 4 single, 8 double) and a 16-bit handle, low byte first. The same
    // variable always gets the same handle; the variable is read when a text
    // that holds the reference is interpreted.
    std::string reference(const std::int16_t& variable);
    std::string reference(const float& variable);
    std::string reference(const double& variable);
    std::string reference(const std::string& variable);

    // The value behind a reference; fails with "Illegal function call" for an
    // unknown handle, a text's or one of another type. Integers come back
    // unchanged.
    double value(std::uint8_t typeCode, std::uint16_t handle);
    // The text behind a reference of type 3; fails for any other.
    const std::string& text(std::uint8_t typeCode, std::uint16_t handle);

private:
    std::string reference(const void* address, std::uint8_t typeCode);

    struct Variable {
        const void* address;
        std::uint8_t typeCode;
    };
    std::vector<Variable> variables_;
    std::map<std::pair<const void*, std::uint8_t>, std::uint16_t> handles_;
};

}  // namespace td
