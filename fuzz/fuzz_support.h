#pragma once
// What every fuzz target shares: the one way an input may end besides a normal
// return (a platform failure with one of the texts the target allows), and a
// loud stop for anything else, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace td::fuzz {

// A broken promise of the code under test. Under libFuzzer: printed, then an
// abort that it reports as a crash with the input saved. Replayed in the test
// suite (TD_FUZZ_REPLAY): an exception that the replaying test reports.
struct Broken : std::logic_error {
    using std::logic_error::logic_error;
};

[[noreturn]] inline void broken(const char* what) {
#ifdef TD_FUZZ_REPLAY
    throw Broken(what);
#else
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
#endif
}

inline void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

// Runs `body`; a td::Failure must carry one of the allowed texts.
template <typename Body>
void endsInFailureOrReturn(Body&& body, std::initializer_list<std::string_view> allowed) {
    try {
        body();
    } catch (const Failure& f) {
        for (std::string_view text : allowed)
            if (f.text() == text) return;
        broken(("unexpected failure \"" + f.text() + "\"").c_str());
    }
}

}  // namespace td::fuzz
