// The table of variables that shape and tune texts may reference. A handle is an
// index into it; entries are never removed, so a handle lasts as long as the
// program does.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/shape.h"

namespace td {

namespace {

// The code is the first byte of a reference. For the numbers it is also their size in bytes; 3
// marks a text.
constexpr std::uint8_t int16Code = 2;
constexpr std::uint8_t textCode = 3;
constexpr std::uint8_t singleCode = 4;
constexpr std::uint8_t doubleCode = 8;

// Holds the variable's address, not its value: a reference reads what the variable holds when it
// is used, so the variable must outlive every use of its handle.
struct Variable {
    const void* address;
    std::uint8_t typeCode;
};

class Registry {
public:
    // The same address and type give the same handle again, so building a reference each frame
    // does not grow the table. One address under two types takes two entries.
    std::uint16_t handleOf(const void* address, std::uint8_t typeCode) {
        std::lock_guard lock(mutex_);
        const auto key = std::make_pair(address, typeCode);
        if (auto found = handles_.find(key); found != handles_.end()) return found->second;
        // Handle 0 stays unused, so an all-zero reference never names a variable.
        if (variables_.size() >= 0xFFFF) fail(failure::illegalFunctionCall);
        variables_.push_back({address, typeCode});
        // Taken after the push, so the entry at index 0 has handle 1 and the largest handle is
        // 65535.
        const auto handle = static_cast<std::uint16_t>(variables_.size());
        handles_.emplace(key, handle);
        return handle;
    }

    double value(std::uint8_t typeCode, std::uint16_t handle) {
        Variable v{};
        {
            // The entry is copied under the lock, since another thread's push_back may move the
            // vector's storage. The variable itself is read after the lock is released, so the
            // mutex does not guard its value.
            std::lock_guard lock(mutex_);
            if (handle == 0 || handle > variables_.size()) fail(failure::illegalFunctionCall);
            v = variables_[handle - 1];
        }
        // A text is no number: "=" before a text's reference is refused.
        if (v.typeCode != typeCode || typeCode == textCode) fail(failure::illegalFunctionCall);
        switch (typeCode) {
            case int16Code:
                return *static_cast<const std::int16_t*>(v.address);
            case singleCode:
                return *static_cast<const float*>(v.address);
            // Only doubleCode gets here: the code equals the entry's own, and a text was refused
            // above.
            default:
                return *static_cast<const double*>(v.address);
        }
    }

    // Returns the caller's own string, not a copy, so later changes to it show through the
    // reference.
    const std::string& text(std::uint16_t handle) {
        std::lock_guard lock(mutex_);
        if (handle == 0 || handle > variables_.size() || variables_[handle - 1].typeCode != textCode)
            fail(failure::illegalFunctionCall);
        return *static_cast<const std::string*>(variables_[handle - 1].address);
    }

private:
    std::mutex mutex_;
    std::vector<Variable> variables_;
    std::map<std::pair<const void*, std::uint8_t>, std::uint16_t> handles_;
};

Registry& registry() {
    // Built at the first call, so references may be made even while other files' globals are being
    // initialised.
    static Registry r;
    return r;
}

// Three bytes: the type code, then the handle with its low byte first. Handle 300 (0x012C) of a
// float gives 4, 0x2C, 0x01. A byte may be zero, so the result must be handled by its length, not
// as a C string.
std::string reference(const void* address, std::uint8_t typeCode) {
    const std::uint16_t handle = registry().handleOf(address, typeCode);
    std::string bytes(3, '\0');
    bytes[0] = static_cast<char>(typeCode);
    bytes[1] = static_cast<char>(handle & 0xFF);
    bytes[2] = static_cast<char>(handle >> 8);
    return bytes;
}

}  // namespace

std::string shapeRef(const std::int16_t& variable) {
    return reference(&variable, int16Code);
}
std::string shapeRef(const float& variable) {
    return reference(&variable, singleCode);
}
std::string shapeRef(const double& variable) {
    return reference(&variable, doubleCode);
}

std::string shapeRef(const std::string& variable) {
    return reference(&variable, textCode);
}

const std::string& referencedText(std::uint8_t typeCode, std::uint16_t handle) {
    if (typeCode != textCode) fail(failure::illegalFunctionCall);
    return registry().text(handle);
}

double referencedValue(std::uint8_t typeCode, std::uint16_t handle) {
    return registry().value(typeCode, handle);
}

}  // namespace td
