#include "core/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace td {

namespace {
thread_local Session* current = nullptr;
}  // namespace

Session::Session(Clock& clock, TransportFor transportFor)
    : clock(clock),
      sound(notes,
            [this] {
                if (soundWait)
                    soundWait();
                else
                    notes.advance(64);
            }),
      line(clock, std::move(transportFor)) {}

Session::~Session() {
    if (current == this) {
        std::fputs("tankduels: a session ended while its thread still ran it\n", stderr);
        std::abort();
    }
}

Session& session() {
    if (!current) {
        std::fputs("tankduels: a game procedure ran on a thread that runs no game\n", stderr);
        std::abort();
    }
    return *current;
}

bool sessionRunning() {
    return current != nullptr;
}

void Session::setLog(EventLog* log) {
    log_ = log;
    line.setReportLog(log);
    if (current == this) services().log = log;
}

SessionScope::SessionScope(Session& s) : previousSession_(current), previousServices_(services()) {
    current = &s;
    installServices(
        Services{&s.display, &s.sound, &s.keyboard, &s.clock, &s.random, &s.line, s.log(), &s.shapeRefs});
}

SessionScope::~SessionScope() {
    installServices(previousServices_);
    current = previousSession_;
}

void MatchHookList::add(MatchHooks* hooks) {
    if (hooks && std::find(list_.begin(), list_.end(), hooks) == list_.end()) list_.push_back(hooks);
}
void MatchHookList::remove(MatchHooks* hooks) {
    list_.erase(std::remove(list_.begin(), list_.end(), hooks), list_.end());
}
void MatchHookList::matchStarted() const {
    for (MatchHooks* h : list_) h->matchStarted();
}
void MatchHookList::frameEnded(int frameNumber) const {
    for (MatchHooks* h : list_) h->frameEnded(frameNumber);
}
void MatchHookList::matchEnded(const char* result) const {
    for (MatchHooks* h : list_) h->matchEnded(result);
}

MatchHookList& matchHooks() {
    return session().hooks;
}
void setLineTimeout(double seconds) {
    session().lineTimeout_s = seconds;
}
double lineTimeout() {
    return session().lineTimeout_s;
}

}  // namespace td
