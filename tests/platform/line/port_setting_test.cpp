/*
 * Checks how the text of a port setting becomes a transport. The work has two steps:
 * transportForSetting checks the text and throws std::invalid_argument if it is bad, and calling
 * what it returns builds the transport. Tests of good settings therefore make both calls, while
 * tests of bad ones make just the first. Computer opponents are recognised separately, by
 * botLevel.
 */
#include "platform/line/port_setting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/line/fd_transport.h"
#include "platform/line/modem_transport.h"
#include "platform/line/pty_line.h"
#include "platform/line/serial_device.h"
#include "platform/line/tcp_link.h"

namespace td::line {
namespace {

// What a setting should build; the switch in EveryFormBuildsItsTransport has one check for each
// value.
enum class Kind { loop, modem, tcp, pty, device };

struct GoodSetting {
    const char* port;
    const char* setting;
    Kind kind;
    const char* listensOn;  // for a modem: where it takes calls, "" for nowhere
};

// A bare "modem" listens on a loopback port that depends on the game's port: 2301 for COM1, 2302
// for COM2. `listensOn` is read for modems alone, so the other kinds leave it null.
const GoodSetting goodSettings[] = {
    {"COM1", "modem", Kind::modem, "127.0.0.1:2301"},
    {"COM2", "modem", Kind::modem, "127.0.0.1:2302"},
    {"COM1", "modem:0.0.0.0:2301", Kind::modem, "0.0.0.0:2301"},
    {"COM1", "modem:[::]:2400", Kind::modem, "[::]:2400"},
    {"COM2", "modem:off", Kind::modem, ""},
    {"COM1", "tcp:example.org:2301", Kind::tcp, nullptr},
    {"COM1", "tcp:[::1]:5000", Kind::tcp, nullptr},
    {"COM1", "listen:127.0.0.1:0", Kind::tcp, nullptr},
    {"COM1", "pty", Kind::pty, nullptr},
    {"COM1", "loop", Kind::loop, nullptr},
    {"COM1", "/dev/ttyS0", Kind::device, nullptr},
    {"COM1", "/dev/ttyUSB0,nohandshake", Kind::device, nullptr},
};

TEST(PortSetting, TheComputerOpponentsLevel) {
    struct Case {
        const char* setting;
        // Empty when the setting does not name a computer opponent at all, which is no error.
        std::optional<int> level;
    };
    // Level 2 is what "bot" means without a number. "robot" shows that the word has to start the
    // setting.
    const Case cases[] = {{"bot", 2}, {"bot:1", 1}, {"bot:3", 3}, {"modem", std::nullopt}, {"robot", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(botLevel("COM2", c.setting), c.level) << c.setting;
    // Once a setting starts with "bot:" it has to be right: a single digit from 1 to 3 with
    // nothing after it. Anything else throws and is not passed on as some other kind of port.
    for (const char* bad : {"bot:", "bot:0", "bot:4", "bot:12", "bot:x", "bot:2,"})
        EXPECT_THROW(botLevel("COM2", bad), std::invalid_argument) << bad;
}

TEST(PortSetting, EveryFormBuildsItsTransport) {
    for (const GoodSetting& g : goodSettings) {
        SCOPED_TRACE(g.setting);
        // The second pair of parentheses calls the returned factory; the transport is built but
        // not opened, so the devices and hosts in the table need not exist.
        auto transport = transportForSetting(g.port, g.setting, {})();
        ASSERT_NE(transport, nullptr);
        switch (g.kind) {
            case Kind::loop:
                EXPECT_EQ(transport->status(), "loop");
                break;
            case Kind::modem: {
                auto* modem = dynamic_cast<ModemTransport*>(transport.get());
                ASSERT_NE(modem, nullptr);
                // No listening address means that the modem takes no calls, which the table writes
                // as "".
                const auto& at = modem->config().listenAt;
                EXPECT_EQ(at ? formatHostPort(*at) : "", g.listensOn);
                break;
            }
            case Kind::tcp:
                EXPECT_NE(dynamic_cast<TcpLinkTransport*>(transport.get()), nullptr);
                break;
            case Kind::pty:
                EXPECT_NE(dynamic_cast<PtyTransport*>(transport.get()), nullptr);
                break;
            case Kind::device:
                EXPECT_NE(dynamic_cast<SerialDeviceTransport*>(transport.get()), nullptr);
                break;
        }
    }
    EXPECT_EQ(defaultPortSetting(), "modem");
}

TEST(PortSetting, HandedOverDescriptorIsTakenAndClosedWithTheLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Runs once for the pipe's reading end and once for its writing end, so a descriptor open in
    // one direction is enough.
    for (int fd : fds) {
        std::string setting = "fd:" + std::to_string(fd);
        // The transport is a temporary and is destroyed at the end of this statement. The number
        // is then no longer an open descriptor, which is why the same setting is refused next.
        EXPECT_NE(dynamic_cast<FdTransport*>(transportForSetting("COM1", setting, {})().get()), nullptr);
        // The descriptor belonged to the transport, which closed it.
        EXPECT_THROW(transportForSetting("COM1", setting, {}), std::invalid_argument);
    }
}

TEST(PortSetting, BadSettingsSayWhat) {
    // Some entries are near misses of good settings. A listening address has to be numeric, so
    // "localhost" is refused, though a host to dial may be a name. Port 0 is fine for listening
    // but cannot be dialled, and 70000 is above the highest port, 65535.
    const char* bad[] = {"",
                         "modem:",
                         "modem:localhost:2301",
                         "modem:127.0.0.1",
                         "modem:1.2.3.4:70000",
                         "tcp:",
                         "tcp:host",
                         "tcp:host:0",
                         "listen:somehost:1",
                         "listen:",
                         "ptty",
                         "/dev/ttyS0,rtscts",
                         "fd:",
                         "fd:x",
                         "fd:999999",
                         "COM1"};
    for (const char* setting : bad) {
        SCOPED_TRACE(setting);
        try {
            // The result is not called: the refusal has to come from the check itself, before
            // anything is built.
            transportForSetting("COM1", setting, {});
            // Records the failure and carries on, so one accepted setting does not hide the rest
            // of the table.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + setting + "'"), std::string::npos)
                << e.what();
        }
    }
}

TEST(PortSetting, PhonebookIsReadWhenThePortIsChecked) {
    // The process id keeps test runs at the same time from writing to each other's file.
    std::string path = ::testing::TempDir() + "/phonebook-" + std::to_string(::getpid());
    {
        // The inner block closes the stream, so the text is in the file before the setting is
        // checked.
        std::ofstream out(path);
        // Comment lines and empty lines are skipped, and numbers are kept by their digits:
        // "555-1234" is found as 5551234 and "(0)99" as 099.
        out << "# friends\n555-1234 192.168.1.20:2301\n\n(0)99 [::1]:2302\n";
    }
    PortOptions options;
    options.phonebookPath = path;
    auto transport = transportForSetting("COM1", "modem", options)();
    auto* modem = dynamic_cast<ModemTransport*>(transport.get());
    ASSERT_NE(modem, nullptr);
    const auto& book = *modem->config().phonebook;
    EXPECT_EQ(formatHostPort(*book.lookup("5551234")), "192.168.1.20:2301");
    EXPECT_EQ(formatHostPort(*book.lookup("099")), "[::1]:2302");
    EXPECT_EQ(formatHostPort(*book.lookup("2")), "127.0.0.1:2302");  // built in
    EXPECT_FALSE(book.lookup("3"));

    {
        // Opening the file again empties it, which leaves one entry, a number without an address.
        std::ofstream out(path);
        out << "555-1234\n";
    }
    EXPECT_THROW(transportForSetting("COM1", "modem", options), std::invalid_argument);
    // With the file gone the same setting is refused too: a phonebook that was asked for must be
    // readable.
    std::remove(path.c_str());
    EXPECT_THROW(transportForSetting("COM1", "modem", options), std::invalid_argument);
}

}  // namespace
}  // namespace td::line
