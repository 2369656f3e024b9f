#pragma once
// Replays the inputs that once broke a fuzz target, kept in
// fuzz/regressions/<target>/, through the target's own entry point.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace td::testing {

struct Reproducer {
    std::string name;
    std::string bytes;
};

inline std::vector<Reproducer> reproducersOf(const std::string& target) {
    std::vector<Reproducer> found;
    const std::filesystem::path folder =
        std::filesystem::path(TD_SOURCE_DIR) / "fuzz" / "regressions" / target;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        found.push_back({entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    return found;
}

// Every kept input must end normally in the target (a td::fuzz::Broken, a crash
// or a sanitizer report is the old fault coming back).
template <typename Entry>
void replayAll(const std::string& target, Entry entry) {
    const auto inputs = reproducersOf(target);
    ASSERT_FALSE(inputs.empty()) << "no reproducers kept for " << target;
    for (const Reproducer& r : inputs) {
        SCOPED_TRACE(target + "/" + r.name);
        EXPECT_NO_THROW(entry(reinterpret_cast<const std::uint8_t*>(r.bytes.data()), r.bytes.size()));
    }
}

}  // namespace td::testing
