/*
 * Checks a port spec at once and returns a function that builds the matching transport each time
 * it is called. transportForSpec tries the exact words and prefixes in turn, and a form that
 * matches but is malformed goes to badSpec, which throws std::invalid_argument, so no maker comes
 * back for it. The makers capture parsed values by copy and do not depend on the caller's string
 * views or options staying alive.
 */
#include "platform/line/port_spec.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <stdexcept>

#include "platform/line/fd_transport.h"
#include "platform/line/modem_transport.h"
#include "platform/line/paced_transport.h"
#include "platform/line/phonebook.h"
#include "platform/line/pty_line.h"
#include "platform/line/serial_device.h"
#include "platform/line/socket_util.h"
#include "platform/line/tcp_link.h"

namespace td {

namespace {
// A port joined to nothing: every send dropped, nothing received, signals present.
class LoopTransport final : public Transport {
public:
    void open(const LineSettings&, TransportListener&) override {}
    // Reporting the full length makes the caller treat the bytes as sent, though they go nowhere.
    std::size_t write(std::string_view bytes) override { return bytes.size(); }
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override {}
    std::string status() const override { return "loop"; }
};

// Accepts an address only in IPv4 or IPv6 digits; names are refused, since no lookup is done here.
bool isNumericAddress(const std::string& host) {
    unsigned char scratch[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// Never returns, which is why the code after a failed check can go on as if the check had passed.
[[noreturn]] void badSpec(std::string_view port, std::string_view spec, std::string_view why) {
    throw std::invalid_argument(std::string(port) + ": bad port '" + std::string(spec) +
                                "': " + std::string(why));
}

// Used for addresses to listen on, which must belong to this machine and so are given in digits;
// tcp: goes straight to parseHostPort and may name a host.
line::HostPort listenAddress(std::string_view port, std::string_view spec, std::string_view text) {
    auto where = line::parseHostPort(text);
    if (!where || !isNumericAddress(where->host))
        badSpec(port, spec, "expected a numeric address and a port, such as 127.0.0.1:2301 or [::]:2301");
    return *where;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
}  // namespace

TransportMaker transportForSpec(std::string_view port, std::string_view spec, const PortOptions& options) {
    // A local copy, so that the lambdas can capture it without holding on to options.
    bool unpaced = options.unpaced;
    if (spec == "loop") return [] { return std::make_unique<LoopTransport>(); };

    if (spec == "modem" || startsWith(spec, "modem:")) {
        line::ModemConfig config;
        // The file is read during this call, and the transports built from this maker are handed
        // the same book through the shared pointer.
        if (!options.phonebookPath.empty())
            config.phonebook =
                std::make_shared<line::Phonebook>(line::Phonebook::fromFile(options.phonebookPath));
        if (spec == "modem") {
            // Loopback only unless asked: COM1 takes calls on 2301, COM2 on 2302.
            config.listenAt = line::HostPort{"127.0.0.1", line::defaultModemPort + (port == "COM2" ? 1 : 0)};
        } else if (spec != "modem:off") {
            // Cuts off the six characters of "modem:". For modem:off neither branch runs and
            // listenAt stays unset, so no calls are taken.
            config.listenAt = listenAddress(port, spec, spec.substr(6));
        }
        return [config, unpaced] { return std::make_unique<line::ModemTransport>(config, unpaced); };
    }
    if (startsWith(spec, "tcp:")) {
        // Port 0 is refused because it cannot be connected to.
        auto where = line::parseHostPort(spec.substr(4));
        if (!where || where->port == 0) badSpec(port, spec, "expected tcp:HOST:PORT");
        return [where = *where, unpaced] {
            return std::make_unique<line::TcpLinkTransport>(line::TcpLinkTransport::Mode::connect, where,
                                                            unpaced);
        };
    }
    if (startsWith(spec, "listen:")) {
        auto where = listenAddress(port, spec, spec.substr(7));
        return [where, unpaced] {
            return std::make_unique<line::TcpLinkTransport>(line::TcpLinkTransport::Mode::listen, where,
                                                            unpaced);
        };
    }
    if (startsWith(spec, "fd:")) {
        std::string_view number = spec.substr(3);
        int fd = 0;
        // An empty number is refused, and the limit of six digits keeps fd within an int.
        bool digits = !number.empty() && number.size() <= 6;
        for (char c : number) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) fd = fd * 10 + (c - '0');
        }
        if (!digits) badSpec(port, spec, "expected fd:N with N an open file descriptor");
        // A harmless query that fails unless the descriptor is open at this moment.
        if (::fcntl(fd, F_GETFD) < 0)
            badSpec(port, spec, "file descriptor " + std::to_string(fd) + " is not open");
        // The return type is written out because the two returns give different pointer types,
        // which a lambda cannot deduce.
        return [fd, unpaced]() -> std::unique_ptr<Transport> {
            // The flag is true whatever the option says: the line speed is kept by the
            // PacedTransport wrapped around it, which is left out for an unpaced port.
            auto carried = std::make_unique<FdTransport>(fd, true);
            if (unpaced) return carried;
            return std::make_unique<PacedTransport>(std::move(carried));
        };
    }
    if (spec == "pty") return [unpaced] { return std::make_unique<line::PtyTransport>(unpaced); };
    if (startsWith(spec, "/")) {
        std::string path(spec);
        line::SerialDeviceOptions device;
        // Whatever follows the first comma must be exactly ,nohandshake; the path is then
        // shortened so that only the device name is opened.
        if (auto comma = path.find(','); comma != std::string::npos) {
            if (path.substr(comma) != ",nohandshake")
                badSpec(port, spec, "the only device option is ,nohandshake");
            device.handshake = false;
            path.resize(comma);
        }
        return [path, device, unpaced] {
            return std::make_unique<line::SerialDeviceTransport>(path, device, unpaced);
        };
    }
    badSpec(
        port, spec,
        "expected modem, modem:ADDR:PORT, modem:off, tcp:HOST:PORT, listen:ADDR:PORT, pty, loop, fd:N or a "
        "device path");
}

std::string defaultPortSpec() {
    return "modem";
}

}  // namespace td
