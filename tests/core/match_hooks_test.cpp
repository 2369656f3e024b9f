// The hooks a game tells of its matches: each once, in the order added, until
// it is taken out again.
#include <gtest/gtest.h>

#include <string>

#include "core/session.h"

namespace td {
namespace {

struct Told final : MatchHooks {
    Told(std::string name, std::string& log) : name(std::move(name)), log(log) {}
    void matchStarted() override { log += name + " started, "; }
    void frameEnded(int n) override { log += name + " frame " + std::to_string(n) + ", "; }
    void matchEnded(const char* result) override { log += name + " " + result + ", "; }
    std::string name;
    std::string& log;
};

TEST(MatchHookList, EachHookIsToldOnceInTheOrderItWasAdded) {
    std::string log;
    Told watch("watch", log), recorder("recorder", log), trace("trace", log);
    MatchHookList hooks;
    hooks.add(&watch);
    hooks.add(&recorder);
    hooks.add(&trace);
    hooks.add(&recorder);  // already there: still told once
    hooks.add(nullptr);
    hooks.matchStarted();
    hooks.frameEnded(1);
    hooks.remove(&recorder);
    hooks.matchEnded("win");
    EXPECT_EQ(log,
              "watch started, recorder started, trace started, "
              "watch frame 1, recorder frame 1, trace frame 1, "
              "watch win, trace win, ");
}

}  // namespace
}  // namespace td
