#pragma once
// What the machine and the game report as they work, for the automation trace:
// each game's host gives its engines one (Host::log). Every call is made on the
// game thread unless marked otherwise. The default log does nothing,
// so an unused trace costs one virtual call.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace td {

class Display;

// One named value of a game event, as the game hands it over: a number, the
// three torpedo slots (counted 1 to 3), or a text. The log only writes it.
struct EventField {
    std::string_view name;
    std::variant<double, std::array<double, 3>, std::string_view> value;
};

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void screen(const Display&) {}          // the visible screen may have changed
    virtual void seed(float) {}                     // the clock reading that seeded the random numbers
    virtual void tune(std::string_view) {}          // every playTune
    virtual void tx(std::string_view) {}            // every send on the line
    virtual void rx(std::string_view) {}            // every read of the line
    virtual void failureShown(std::string_view) {}  // a failure reached the top level
    // State changes of what stands behind a port; may be called from a backend thread.
    virtual void line(std::string_view /*port*/, std::string_view /*state*/, std::string_view /*detail*/) {}
    virtual void note(std::string_view /*event*/, std::string_view /*json object body*/) {}
    // The match as the game reports it: its start (practice or against the line),
    // the end of every frame with the values of the match record it follows, and
    // its end ("win", "lost", "abandoned").
    virtual void matchStarted(bool /*practice*/) {}
    virtual void frameEnded(int /*frameNumber*/, std::span<const EventField> /*state*/) {}
    virtual void matchEnded(std::string_view /*result*/) {}
};

}  // namespace td
