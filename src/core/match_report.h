#pragma once
// The match as the automation trace follows it: hooks that hand the start, the
// values of the match record after every frame, and the end of a match to the
// thread's event log, by name.
#include "core/session.h"

namespace td {

class MatchReport final : public MatchHooks {
public:
    void matchStarted() override;
    void frameEnded(int frameNumber) override;
    void matchEnded(const char* result) override;
};

}  // namespace td
