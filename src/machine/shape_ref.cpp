// References from shape and tune texts to the game's variables.
#include <cstdint>

#include "base/failure.h"
#include "machine/shape_refs.h"

namespace td {

namespace {

// The number codes equal the size of their type in bytes; 3 marks a text.
constexpr std::uint8_t int16Code = 2;
constexpr std::uint8_t textCode = 3;
constexpr std::uint8_t singleCode = 4;
constexpr std::uint8_t doubleCode = 8;

}  // namespace

// Looks the variable up by address and type and adds it when new, so building the same reference
// again does not grow the table. Just the address is stored: the variable must stay alive and in
// place while a reference to it may still be read.
std::string ShapeRefs::reference(const void* address, std::uint8_t typeCode) {
    std::uint16_t handle = 0;
    const auto key = std::make_pair(address, typeCode);
    if (auto found = handles_.find(key); found != handles_.end()) {
        handle = found->second;
    } else {
        // Handle 0 stays unused, so an all-zero reference never names a variable.
        if (variables_.size() >= 0xFFFF) fail(failure::illegalFunctionCall);
        variables_.push_back({address, typeCode});
        // Taken after the push, so the first variable gets handle 1 and handle h sits at index h -
        // 1.
        handle = static_cast<std::uint16_t>(variables_.size());
        handles_.emplace(key, handle);
    }
    std::string bytes(3, '\0');
    bytes[0] = static_cast<char>(typeCode);
    // Handle 300 of an int16 gives the bytes 2, 44, 1, as 300 = 1 * 256 + 44.
    bytes[1] = static_cast<char>(handle & 0xFF);
    bytes[2] = static_cast<char>(handle >> 8);
    return bytes;
}

std::string ShapeRefs::reference(const std::int16_t& variable) {
    return reference(&variable, int16Code);
}
std::string ShapeRefs::reference(const float& variable) {
    return reference(&variable, singleCode);
}
std::string ShapeRefs::reference(const double& variable) {
    return reference(&variable, doubleCode);
}
std::string ShapeRefs::reference(const std::string& variable) {
    return reference(&variable, textCode);
}

double ShapeRefs::value(std::uint8_t typeCode, std::uint16_t handle) {
    if (handle == 0 || handle > variables_.size()) fail(failure::illegalFunctionCall);
    // The type must match the entry's, because it decides how the memory at the address is read.
    const Variable v = variables_[handle - 1];
    // A text is no number: "=" before a text's reference is refused.
    if (v.typeCode != typeCode || typeCode == textCode) fail(failure::illegalFunctionCall);
    switch (typeCode) {
        case int16Code:
            return *static_cast<const std::int16_t*>(v.address);
        case singleCode:
            return *static_cast<const float*>(v.address);
        // Just doubles are left here: the overloads of reference() store four codes, and texts
        // were refused above.
        default:
            return *static_cast<const double*>(v.address);
    }
}

const std::string& ShapeRefs::text(std::uint8_t typeCode, std::uint16_t handle) {
    // The range tests come before the index, so an unknown handle never reaches the table.
    if (typeCode != textCode || handle == 0 || handle > variables_.size() ||
        variables_[handle - 1].typeCode != textCode)
        fail(failure::illegalFunctionCall);
    // This is the variable itself, not a copy, so a later change to it shows through the result.
    return *static_cast<const std::string*>(variables_[handle - 1].address);
}

}  // namespace td
