/*
 * Turns the two port settings into makers and descriptions once, at construction, then builds a
 * fresh transport each time one is asked for. Each transport goes out inside a wrapper that
 * forwards the calls and records in the shared, mutex-guarded `open_` and `openPort_` which line
 * is open. `status()` and `openPort()` read that record from other threads.
 */
#include "app/port_transports.h"

#include "app/bot_port.h"
#include "core/session.h"
#include "machine/event_log.h"

namespace td {

// Holds a reference to its owner, so the PortTransports must outlive every transport it hands out.
class PortTransports::Reporting final : public Transport {
public:
    Reporting(PortTransports& owner, std::string port, std::unique_ptr<Transport> inner)
        : owner_(owner), port_(std::move(port)), inner_(std::move(inner)) {}
    ~Reporting() override { forget(); }

    void open(const LineSettings& settings, TransportListener& listener) override {
        // Noted before the inner open, so the trace has the request even when opening throws.
        eventLog().note("open", "\"port\":\"" + settings.port + "\",\"bitsPerSecond\":" +
                                    std::to_string(settings.bitsPerSecond) + ",\"framing\":\"" +
                                    settings.parity + "," + std::to_string(settings.dataBits) + "," +
                                    std::to_string(settings.stopBits) + "\"");
        inner_->open(settings, listener);
        // Recorded only after the inner open returns: a failed open is never shown as the open
        // line.
        MutexLock lock(owner_.mutex_);
        owner_.open_ = inner_.get();
        owner_.openPort_ = port_;
    }
    std::size_t write(std::string_view bytes) override { return inner_->write(bytes); }
    std::size_t pendingOutgoing() const override { return inner_->pendingOutgoing(); }
    bool clearToSend() const override { return inner_->clearToSend(); }
    bool dataSetReady() const override { return inner_->dataSetReady(); }
    void close() override {
        // Must come before the inner close. `status()` calls the transport with the mutex held, so
        // this waits for such a call to end and lets no new one begin.
        forget();
        inner_->close();
    }
    std::string status() const override { return inner_->status(); }
    void roomFreed() override { inner_->roomFreed(); }
    void frameRead(const FrameRead& frame) override { inner_->frameRead(frame); }

private:
    void forget() {
        MutexLock lock(owner_.mutex_);
        // Clears the record only if it is still this transport's; another one opened since keeps
        // its place. A second call does nothing.
        if (owner_.open_ == inner_.get()) owner_.open_ = nullptr;
    }

    PortTransports& owner_;
    std::string port_;
    std::unique_ptr<Transport> inner_;
};

namespace {
// The computer opponent is a whole game, so the program builds its port; every
// other setting is a line backend's.
line::TransportMaker makerFor(std::string_view port, std::string_view setting,
                              const line::PortOptions& options, std::optional<std::uint32_t> seed) {
    if (const std::optional<int> level = line::botLevel(port, setting)) {
        // Captures copies, since the maker runs long after `options` may be gone. A given seed is
        // reused at each opening.
        return [level = *level, seed, unpaced = options.unpaced, timeScale = options.timeScale] {
            return std::make_unique<BotPort>(level, seed, unpaced, nullptr, timeScale);
        };
    }
    return line::transportForSetting(port, setting, options);
}

std::string describe(std::string_view port, std::string_view setting) {
    if (const std::optional<int> level = line::botLevel(port, setting))
        return "computer opponent, level " + std::to_string(*level);
    return line::describeSetting(port, setting);
}
}  // namespace

PortTransports::PortTransports(std::string_view com1Setting, std::string_view com2Setting,
                               const line::PortOptions& options, std::optional<std::uint32_t> seed) {
    line::PortOptions both = options;
    both.com1Setting = std::string(com1Setting);
    both.com2Setting = std::string(com2Setting);
    com1_ = makerFor("COM1", com1Setting, both, seed);
    com2_ = makerFor("COM2", com2Setting, both, seed);
    // Described after both makers are built, because they reject bad settings and describeSetting
    // expects a valid one.
    describe1_ = "COM1 = " + describe("COM1", com1Setting);
    describe2_ = "COM2 = " + describe("COM2", com2Setting);
}

std::unique_ptr<Transport> PortTransports::transportFor(std::string_view port) {
    // Drops one trailing colon, so "COM1:" finds the same maker as "COM1".
    if (!port.empty() && port.back() == ':') port.remove_suffix(1);
    const line::TransportMaker* maker = port == "COM1" ? &com1_ : port == "COM2" ? &com2_ : nullptr;
    if (!maker || !*maker) return nullptr;
    std::unique_ptr<Transport> inner = (*maker)();
    if (!inner) return nullptr;
    return std::make_unique<Reporting>(*this, std::string(port), std::move(inner));
}

std::string PortTransports::status() const {
    MutexLock lock(mutex_);
    if (!open_) return {};
    const std::string state = open_->status();
    // A state of "modem: ringing" on COM1 gives "COM1 modem: ringing"; an empty state gives just
    // "COM1".
    return state.empty() ? openPort_ : openPort_ + " " + state;
}

std::string PortTransports::openPort() const {
    MutexLock lock(mutex_);
    // `openPort_` keeps its old name after a close, so `open_` decides whether it counts.
    return open_ ? openPort_ : std::string();
}

}  // namespace td
