/*
 * Turns the text of a port setting into the transport that stands behind the port.
 * transportForSetting checks the text at once and throws std::invalid_argument if it is wrong;
 * what it returns is a maker, and the transport itself is built only when that maker runs. Modem
 * settings are read by modemSetting alone, so that the maker, the phonebook's entries for this
 * machine's own modems and the description agree on where a modem listens. Computer opponents are
 * outside this path: botLevel recognises them, and a caller has to ask it before
 * transportForSetting, which refuses them.
 */
#include "app/port_setting.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <stdexcept>

#include "host/ports/fd_transport.h"
#include "host/ports/modem/modem_transport.h"
#include "host/ports/modem/player_name.h"
#include "host/ports/modem/phonebook.h"
#include "host/ports/pty_line.h"
#include "host/ports/rfc2217_transport.h"
#include "host/ports/serial_device.h"
#include "host/net/socket_util.h"
#include "host/ports/tcp_link.h"

namespace td::line {

namespace {
// A port joined to nothing: every send dropped, nothing received, signals present.
class LoopTransport final : public Transport {
public:
    void open(const LineSettings&, TransportListener&) override {}
    // Claims the whole text as taken, so that the sender sees a complete write and keeps nothing
    // to send again.
    std::size_t write(std::string_view bytes) override { return bytes.size(); }
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override {}
    std::string status() const override { return "loop"; }
};

// inet_pton reads addresses and never looks up names, so "localhost" fails and "::1" passes. The
// buffer has the size of the larger IPv6 form, and its content is not used.
bool isNumericAddress(const std::string& host) {
    unsigned char scratch[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// Being noreturn, it lets callers use a parsed value right after the check. COM1 with "bot:9"
// gives: COM1: bad port 'bot:9': expected bot or bot:LEVEL with LEVEL 1, 2 or 3.
[[noreturn]] void badSetting(std::string_view port, std::string_view setting, std::string_view why) {
    throw std::invalid_argument(std::string(port) + ": bad port '" + std::string(setting) +
                                "': " + std::string(why));
}

// For addresses this machine listens on, which must be numeric; the hosts of tcp: and rfc2217: do
// not pass through here and may be names.
HostPort listenAddress(std::string_view port, std::string_view setting, std::string_view text) {
    auto where = parseHostPort(text);
    if (!where || !isNumericAddress(where->host))
        badSetting(port, setting,
                   "expected a numeric address and a port, such as 127.0.0.1:2301 or [::]:2301");
    return *where;
}

// substr shortens its count to what is there, so a text shorter than the prefix compares unequal
// and nothing is read past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// An empty listenAt stands for modem:off: the modem takes no calls but can still dial.
struct ModemSetting {
    std::optional<HostPort> listenAt;
    CallStyle outgoing = CallStyle::modem;
    bool mapPort = false;  // ,map: the home router forwards the port
};

int modemPortOf(std::string_view port) {
    return defaultModemPort + (port == "COM2" ? 1 : 0);
}

// modem, modem:all, modem:all:PORT, modem:ADDR:PORT, modem:off, each with
// ,plain or ,telnet for the outgoing calls and ,map for the router's forward.
ModemSetting modemSetting(std::string_view port, std::string_view setting) {
    // Expects a setting that is "modem" alone or goes on with ':' or ','. The callers test this
    // first, and the fixed offsets below rely on it.
    ModemSetting out;
    // Without a comma find gives npos, so `where` is the whole setting and `options` is empty.
    std::string_view where = setting.substr(0, setting.find(','));
    std::string_view options = setting.substr(where.size());
    bool styled = false;
    // Each round starts on a comma, drops it and takes the text up to the next one. For
    // "modem:all,telnet,map" the rounds see "telnet" and then "map". An empty option, a repeated
    // one, or plain together with telnet ends in badSetting.
    while (!options.empty()) {
        options.remove_prefix(1);
        const std::string_view option = options.substr(0, options.find(','));
        options.remove_prefix(option.size());
        if ((option == "plain" || option == "telnet") && !styled) {
            out.outgoing = option == "plain" ? CallStyle::plain : CallStyle::telnet;
            styled = true;
        } else if (option == "map" && !out.mapPort) {
            out.mapPort = true;
        } else {
            badSetting(port, setting, "the modem's options are ,plain or ,telnet and ,map");
        }
    }
    if (where == "modem") {
        // Loopback only unless asked: COM1 takes calls on 2301, COM2 on 2302.
        out.listenAt = HostPort{"127.0.0.1", modemPortOf(port)};
    } else if (where == "modem:all") {
        out.listenAt = HostPort{"::", modemPortOf(port)};  // IPv6 and IPv4 callers alike
    } else if (startsWith(where, "modem:all:")) {
        // Offset 9 is the length of "modem:all", so the colon stays: "modem:all:2400" gives
        // ":2400" and is parsed as "[::]:2400". This branch must precede the general address,
        // which would take "all" for a host.
        auto any = parseHostPort("[::]" + std::string(where.substr(9)));
        if (!any || any->port == 0)
            badSetting(port, setting, "expected modem:all:PORT with a port 1 to 65535");
        out.listenAt = any;
    } else if (where != "modem:off") {
        // What gets here begins with "modem:", 6 characters, and the rest is the address.
        out.listenAt = listenAddress(port, setting, where.substr(6));
    }
    // Runs after the address is known, whatever was written. A plain "modem,map" is refused too,
    // since "modem" alone listens on 127.0.0.1.
    if (out.mapPort && (!out.listenAt || out.listenAt->host == "127.0.0.1" || out.listenAt->host == "::1"))
        badSetting(
            port, setting,
            "the router forwards only to a modem that takes calls from the network, such as modem:all,map");
    return out;
}
}  // namespace

std::optional<HostPort> ownModemAddress(std::string_view port, std::string_view setting, std::string& why) {
    bool modem = setting == "modem" || startsWith(setting, "modem:") || startsWith(setting, "modem,");
    if (!modem) {
        why = std::string(port) + " has no modem";
        return std::nullopt;
    }
    std::optional<HostPort> at;
    try {
        at = modemSetting(port, setting).listenAt;
    } catch (const std::invalid_argument&) {
        // Not passed on, because the setting may belong to the other port than the one being made;
        // it counts as a modem that takes no calls.
        at.reset();  // that port's own check says what is wrong
    }
    if (!at) {
        why = "the " + std::string(port) + " modem takes no calls";
        return std::nullopt;
    }
    // Every address includes this machine's own.
    if (at->host == "0.0.0.0" || at->host == "::") at->host = "127.0.0.1";
    return at;
}

// Nothing returned means the setting is no computer opponent; a setting that starts with "bot:"
// but has a bad level throws instead.
std::optional<int> botLevel(std::string_view port, std::string_view setting) {
    if (setting == "bot") return 2;
    if (!startsWith(setting, "bot:")) return std::nullopt;
    const std::string_view level = setting.substr(4);
    // The length is tested first, so that "bot:" with nothing after it is refused before its first
    // character is read.
    if (level.size() != 1 || level[0] < '1' || level[0] > '3')
        badSetting(port, setting, "expected bot or bot:LEVEL with LEVEL 1, 2 or 3");
    return level[0] - '0';
}

TransportMaker transportForSetting(std::string_view port, std::string_view setting,
                                   const PortOptions& options) {
    // Copied, as the makers capture by value: they may run after `options` and the setting's text
    // are gone.
    bool unpaced = options.unpaced;
    if (setting == "loop") return [] { return std::make_unique<LoopTransport>(); };

    if (setting == "modem" || startsWith(setting, "modem:") || startsWith(setting, "modem,")) {
        ModemSetting modem = modemSetting(port, setting);
        ModemConfig config;
        config.listenAt = modem.listenAt;
        config.outgoing = modem.outgoing;
        config.mapPort = modem.mapPort;
        config.framesPerSecond = options.framesPerSecond;
        config.playerName = options.playerName.empty() ? defaultPlayerName() : options.playerName;
        Phonebook book;
        // The phonebook is read here, when the maker is made, and not each time the maker runs.
        if (!options.phonebookPath.empty()) book = Phonebook::fromFile(options.phonebookPath);
        // Both modems are entered in the phonebook, whichever port is being made. The port at hand
        // uses `setting` and the other one its entry in `options`: for COM1, number 1 comes from
        // `setting` and number 2 from com2Setting.
        for (int number : {1, 2}) {
            std::string other = number == 1 ? "COM1" : "COM2";
            std::string otherSetting = other == port ? std::string(setting)
                                       : number == 1 ? options.com1Setting
                                                     : options.com2Setting;
            std::string why;
            auto where = ownModemAddress(other, otherSetting, why);
            book.setOwnModem(number, where, why);
        }
        // The command line names the invite's servers first, then the phonebook.
        if (!options.rendezvous.empty())
            config.invite.rendezvous = options.rendezvous;
        else if (!book.rendezvous().empty())
            config.invite.rendezvous = book.rendezvous();
        // Chosen apart from the rendezvous, so one may come from the command line and the other
        // from the phonebook. With neither given, the config's default stays.
        if (!options.relay.empty())
            config.invite.relay = options.relay;
        else if (!book.relay().empty())
            config.invite.relay = book.relay();
        // Moves the book away, so this has to follow its last use above. Copies of the config then
        // share one phonebook.
        config.phonebook = std::make_shared<Phonebook>(std::move(book));
        return [config, unpaced] { return std::make_unique<ModemTransport>(config, unpaced); };
    }
    if (startsWith(setting, "rfc2217:")) {
        std::string_view rest = setting.substr(8);
        Rfc2217Options server;
        if (auto comma = rest.find(','); comma != std::string_view::npos) {
            // The whole tail is compared, comma included, so ",nohandshake" followed by anything
            // more is refused.
            if (rest.substr(comma) != ",nohandshake")
                badSetting(port, setting, "the only option of a shared serial port is ,nohandshake");
            server.handshake = false;
            rest = rest.substr(0, comma);
        }
        auto where = parseHostPort(rest);
        if (!where || where->port == 0) badSetting(port, setting, "expected rfc2217:HOST:PORT");
        // The init-capture takes the HostPort out of its optional, so the maker holds a plain,
        // checked address.
        return [where = *where, server, unpaced] {
            return std::make_unique<Rfc2217Transport>(where, server, unpaced);
        };
    }
    if (startsWith(setting, "tcp:")) {
        auto where = parseHostPort(setting.substr(4));
        if (!where || where->port == 0) badSetting(port, setting, "expected tcp:HOST:PORT");
        return [where = *where, unpaced] {
            return std::make_unique<TcpLinkTransport>(TcpLinkTransport::Mode::connect, where, unpaced);
        };
    }
    if (startsWith(setting, "listen:")) {
        auto where = listenAddress(port, setting, setting.substr(7));
        return [where, unpaced] {
            return std::make_unique<TcpLinkTransport>(TcpLinkTransport::Mode::listen, where, unpaced);
        };
    }
    if (startsWith(setting, "fd:")) {
        std::string_view number = setting.substr(3);
        int fd = 0;
        // At most six digits, so the largest number is 999999 and fits an int. `digits` never
        // turns true again, so the sum stops growing at the first wrong character, and a longer
        // text is never summed at all.
        bool digits = !number.empty() && number.size() <= 6;
        for (char c : number) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) fd = fd * 10 + (c - '0');
        }
        if (!digits) badSetting(port, setting, "expected fd:N with N an open file descriptor");
        // F_GETFD only reads the descriptor's flags, so it shows whether the number is open
        // without touching the stream behind it.
        if (::fcntl(fd, F_GETFD) < 0)
            badSetting(port, setting, "file descriptor " + std::to_string(fd) + " is not open");
        return [fd, unpaced] { return std::make_unique<FdTransport>(fd, unpaced); };
    }
    if (setting == "pty") return [unpaced] { return std::make_unique<PtyTransport>(unpaced); };
    if (startsWith(setting, "/")) {
        std::string path(setting);
        SerialDeviceOptions device;
        // The path ends at the first comma, so a device whose own name has a comma cannot be
        // given.
        if (auto comma = path.find(','); comma != std::string::npos) {
            if (path.substr(comma) != ",nohandshake")
                badSetting(port, setting, "the only device option is ,nohandshake");
            device.handshake = false;
            path.resize(comma);
        }
        // Comes after the option is cut off, so that the bare path is what gets checked.
        if (const std::string problem = devicePathProblem(path); !problem.empty())
            badSetting(port, setting, problem);
        return [path, device, unpaced] {
            return std::make_unique<SerialDeviceTransport>(path, device, unpaced);
        };
    }
    badSetting(
        port, setting,
        "expected modem, modem:all, modem:all:PORT, modem:ADDR:PORT, modem:off (each with ,plain or "
        ",telnet), rfc2217:HOST:PORT, tcp:HOST:PORT, listen:ADDR:PORT, pty, loop, fd:N, bot, bot:LEVEL "
        "or a device path");
}

// Gives the player a short text and does not throw for a bad setting: a modem setting that cannot
// be read is just "modem".
std::string describeSetting(std::string_view port, std::string_view setting) {
    if (setting == "modem" || startsWith(setting, "modem:") || startsWith(setting, "modem,")) {
        ModemSetting modem;
        try {
            modem = modemSetting(port, setting);
        } catch (const std::invalid_argument&) {
            return "modem";
        }
        if (!modem.listenAt) return "modem taking no calls";
        const HostPort& at = *modem.listenAt;
        std::string text = at.host == "::" || at.host == "0.0.0.0"
                               ? "modem taking calls from everywhere on port " + std::to_string(at.port)
                               : "modem taking calls on " + formatHostPort(at);
        return modem.mapPort ? text + ", forwarded by the router" : text;
    }
    // Options are left out of the text: "/dev/ttyS0,nohandshake" reads "serial device /dev/ttyS0".
    const std::string_view what = setting.substr(0, setting.find(','));
    if (startsWith(what, "tcp:")) return "direct link to " + std::string(what.substr(4));
    if (startsWith(what, "listen:")) return "direct link waiting on " + std::string(what.substr(7));
    if (startsWith(what, "rfc2217:")) return "serial server " + std::string(what.substr(8));
    if (startsWith(what, "fd:")) return "descriptor " + std::string(what.substr(3));
    if (what == "pty") return "pseudo-terminal";
    if (what == "loop") return "nothing (what is sent is lost)";
    // Whatever matched nothing above is described as a device, so the text is meaningful only for
    // a setting that transportForSetting accepts.
    return "serial device " + std::string(what);
}

std::string defaultPortSetting() {
    // Serves both ports as it stands, because modemPortOf gives COM1 and COM2 different port
    // numbers.
    return "modem";
}

}  // namespace td::line
