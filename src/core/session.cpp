/*
 * Builds a game's engines around one clock and one host, and keeps a pointer, one per thread, to
 * the session that thread runs. SessionScope sets the pointer and session() reads it, so a scope
 * must be open before the hook and timeout helpers here are called. Match events pass through the
 * hook list in order.
 */
#include "core/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace td {

namespace {
thread_local Session* current = nullptr;
}  // namespace

// The parameter hides the member of the same name, so this->clock gives the line the game's own
// GameClock, not the caller's clock.
Session::Session(Clock& clock, TransportFor transportFor, Host& host)
    : host_(host),
      clock(clock, host),
      display(shapeRefs, host),
      keyboard(host),
      sound(notes, shapeRefs, host),
      line(this->clock, std::move(transportFor), host) {}

Session::Session(Clock& clock, TransportFor transportFor)
    : Session(clock, std::move(transportFor), unhosted_) {}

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

SessionScope::SessionScope(Session& s) : previousSession_(current) {
    current = &s;
}

// Nested scopes must end in reverse order, or a session that should have been left becomes current
// again.
SessionScope::~SessionScope() {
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
