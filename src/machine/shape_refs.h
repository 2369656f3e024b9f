#pragma once
// The table of variables that shape and tune texts may reference ("=" in a
// shape or tune text). Each game has its own table; the references a game's
// texts hold name that game's variables. A handle is an index into the table;
// entries are never removed, so a handle lasts as long as the table does.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace td {

class ShapeRefs {
public:
    // The 3-byte reference (type code, handle low, handle high) to a variable;
    // the same variable always gets the same handle.
    std::string reference(const void* address, std::uint8_t typeCode);
    // The value behind a handle; fails with "Illegal function call" for an
    // unknown handle or one of another type.
    double value(std::uint8_t typeCode, std::uint16_t handle);
    // The text behind a handle of a text reference; fails for any other.
    const std::string& text(std::uint16_t handle);

private:
    struct Variable {
        const void* address;
        std::uint8_t typeCode;
    };
    // Only the game's thread uses a game's table; the lock keeps the shared
    // table of code that runs without a game (tools, some tests) sound.
    Mutex mutex_;
    std::vector<Variable> variables_ TD_GUARDED_BY(mutex_);
    std::map<std::pair<const void*, std::uint8_t>, std::uint16_t> handles_ TD_GUARDED_BY(mutex_);
};

// Reads the value behind a reference, in the table of the game the calling
// thread runs; fails with "Illegal function call" for an
// unknown handle or a type code of 9 or more. Integers come back unchanged.
double referencedValue(std::uint8_t typeCode, std::uint16_t handle);
// The text behind a reference of type 3; fails for any other reference.
const std::string& referencedText(std::uint8_t typeCode, std::uint16_t handle);

}  // namespace td
