/*
 * Checks how the text of a port setting, such as "modem:all,map" or "/dev/ttyS0", becomes a
 * transport, a level for the computer opponent or a description. The main path has two steps:
 * transportForSetting checks the text together with the PortOptions and returns a callable, and
 * calling that makes the transport. Refusals are expected from the first step as
 * std::invalid_argument, so those tests never call the result. Settings that pass are judged by
 * the concrete class of the transport and, for a modem, by its configuration and phonebook.
 */
#include "app/port_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/ports/fd_transport.h"
#include "host/ports/modem/modem_transport.h"
#include "host/ports/pty_line.h"
#include "host/ports/rfc2217_transport.h"
#include "host/ports/serial_device.h"
#include "host/ports/tcp_link.h"

namespace td::line {
namespace {

// What a good setting must turn into. Each value stands for one transport class found by
// dynamic_cast, except loop, which is recognised by its status text.
enum class Kind { loop, modem, tcp, pty, device, shared };

// One row of the table below. listensOn is read only for a modem, so the other kinds leave it
// null; a modem row must give a string, because it is compared with a std::string.
struct GoodSetting {
    const char* port;
    const char* setting;
    Kind kind;
    const char* listensOn;  // for a modem: where it takes calls, "" for nowhere
};

// The port's name matters where the setting gives no number: plain "modem" listens on 2301 for
// COM1 and 2302 for COM2, and "modem:all" keeps that number but takes the address [::]. A number
// in the setting wins, so "modem:all:2400" on COM2 gives [::]:2400. The words after a comma leave
// the address as it is.
const GoodSetting goodSettings[] = {
    {"COM1", "modem", Kind::modem, "127.0.0.1:2301"},
    {"COM2", "modem", Kind::modem, "127.0.0.1:2302"},
    {"COM1", "modem:0.0.0.0:2301", Kind::modem, "0.0.0.0:2301"},
    {"COM1", "modem:[::]:2400", Kind::modem, "[::]:2400"},
    {"COM2", "modem:off", Kind::modem, ""},
    {"COM1", "modem:all", Kind::modem, "[::]:2301"},
    {"COM2", "modem:all", Kind::modem, "[::]:2302"},
    {"COM2", "modem:all:2400", Kind::modem, "[::]:2400"},
    {"COM1", "modem,plain", Kind::modem, "127.0.0.1:2301"},
    {"COM1", "modem:all,telnet", Kind::modem, "[::]:2301"},
    {"COM1", "modem:127.0.0.1:2301,plain", Kind::modem, "127.0.0.1:2301"},
    {"COM1", "modem:all,map", Kind::modem, "[::]:2301"},
    {"COM2", "modem:all:2400,telnet,map", Kind::modem, "[::]:2400"},
    {"COM1", "modem:192.168.1.20:2301,map,plain", Kind::modem, "192.168.1.20:2301"},
    {"COM1", "tcp:example.org:2301", Kind::tcp, nullptr},
    {"COM1", "tcp:[::1]:5000", Kind::tcp, nullptr},
    {"COM1", "listen:127.0.0.1:0", Kind::tcp, nullptr},
    {"COM1", "pty", Kind::pty, nullptr},
    {"COM1", "loop", Kind::loop, nullptr},
    // Any character device passes the check at start (whether it is a serial
    // port shows only when it is opened).
    {"COM1", "/dev/null", Kind::device, nullptr},
    {"COM1", "/dev/null,nohandshake", Kind::device, nullptr},
};

// botLevel has three outcomes: a level from 1 to 3, no value when the setting is not for a bot at
// all, and an exception when it starts as one but the level is wrong.
TEST(PortSetting, TheComputerOpponentsLevel) {
    struct Case {
        const char* setting;
        std::optional<int> level;
    };
    // A bare "bot" means level 2. "robot" shows that the word must stand at the start; it gives no
    // value rather than an error.
    const Case cases[] = {
        {"bot", 2}, {"bot:1", 1}, {"bot:3", 3}, {"modem", std::nullopt}, {"robot", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(botLevel("COM2", c.setting), c.level) << c.setting;
    // The whole text after the colon must be the level: "bot:12" is not read as level 1 with
    // something left over, nor "bot:2," as level 2.
    for (const char* bad : {"bot:", "bot:0", "bot:4", "bot:12", "bot:x", "bot:2,"})
        EXPECT_THROW(botLevel("COM2", bad), std::invalid_argument) << bad;
}

TEST(PortSetting, EveryFormBuildsItsTransport) {
    for (const GoodSetting& g : goodSettings) {
        SCOPED_TRACE(g.setting);
        // The first call checks the setting and the trailing () makes the transport; a good
        // setting must get through both.
        auto transport = transportForSetting(g.port, g.setting, {})();
        ASSERT_NE(transport, nullptr);
        switch (g.kind) {
            case Kind::loop:
                EXPECT_EQ(transport->status(), "loop");
                break;
            case Kind::modem: {
                auto* modem = dynamic_cast<ModemTransport*>(transport.get());
                ASSERT_NE(modem, nullptr);
                const auto& at = modem->config().listenAt;
                // A modem that takes no calls has no listenAt at all, which is shown here as "" to
                // match the table's entry for "modem:off".
                EXPECT_EQ(at ? formatHostPort(*at) : "", g.listensOn);
                // The expected flag is worked out from the setting itself, so the table needs no
                // column for it: "modem:all:2400,telnet,map" must ask for port mapping and
                // "modem:all,telnet" must not.
                EXPECT_EQ(modem->config().mapPort,
                          std::string_view(g.setting).find(",map") != std::string_view::npos);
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
            case Kind::shared:
                EXPECT_NE(dynamic_cast<Rfc2217Transport*>(transport.get()), nullptr);
                break;
        }
    }
    EXPECT_EQ(defaultPortSetting(), "modem");
}

TEST(PortSetting, HandedOverDescriptorIsTakenAndClosedWithTheLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Both ends of the pipe are handed over in turn, and the test closes neither. The transport is
    // a temporary that dies at the end of the EXPECT_NE check, so by the next statement the number
    // names no open descriptor. Opening anything between the two checks could reuse the number and
    // spoil the second.
    for (int fd : fds) {
        std::string setting = "fd:" + std::to_string(fd);
        EXPECT_NE(dynamic_cast<FdTransport*>(transportForSetting("COM1", setting, {})().get()), nullptr);
        // The descriptor belonged to the transport, which closed it.
        EXPECT_THROW(transportForSetting("COM1", setting, {}), std::invalid_argument);
    }
}

TEST(PortSetting, BadSettingsSayWhat) {
    const char* bad[] = {"",
                         "modem:",
                         "modem:all:",
                         "rfc2217:",
                         "rfc2217:host",
                         "rfc2217:host:0",
                         "rfc2217:host:2000,rtscts",
                         "modem:all:0",
                         "modem,loud",
                         "modem:off,plain,telnet",
                         "modem:all,map,map",
                         "modem:all,map,",
                         "modem,map",  // the router cannot forward to loopback
                         "modem:off,map",
                         "modem:[::1]:2301,map",
                         "modem:localhost:2301",
                         "modem:127.0.0.1",
                         "modem:1.2.3.4:70000",
                         "tcp:",
                         "tcp:host",
                         "tcp:host:0",
                         "listen:somehost:1",
                         "listen:",
                         "ptty",
                         "/dev/null,rtscts",
                         "/dev/tankduels-no-such-port",  // refused at start, not after the questions
                         "/etc/passwd",                  // no device
                         "fd:",
                         "fd:x",
                         "fd:999999",
                         "COM1"};
    // Only the first step is run, so a setting that is refused no earlier than when its transport
    // is made would count as accepted. An exception of another type is not caught here and fails
    // the test.
    for (const char* setting : bad) {
        SCOPED_TRACE(setting);
        try {
            transportForSetting("COM1", setting, {});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // The message must quote the setting whole in single quotes, so that the player sees
            // which text was refused; the empty setting has to appear as ''.
            EXPECT_NE(std::string(e.what()).find(std::string("'") + setting + "'"), std::string::npos)
                << e.what();
        }
    }
}

TEST(PortSetting, PhonebookIsReadWhenThePortIsChecked) {
    std::string path = ::testing::TempDir() + "/phonebook-" + std::to_string(::getpid());
    {
        // The block closes the stream, so the text is in the file before the setting is checked.
        std::ofstream out(path);
        // Covers a comment, a blank line, numbers with punctuation and an entry with a call style
        // after two spaces. Lookups use the digits alone: "555-1234" is found as 5551234 and
        // "(0)99" as 099, with its leading zero kept.
        out << "# friends\n555-1234 192.168.1.20:2301\n\n(0)99 [::1]:2302  plain\n";
    }
    PortOptions options;
    options.phonebookPath = path;
    auto transport = transportForSetting("COM1", "modem", options)();
    auto* modem = dynamic_cast<ModemTransport*>(transport.get());
    ASSERT_NE(modem, nullptr);
    const auto& book = *modem->config().phonebook;
    EXPECT_EQ(formatHostPort(book.lookup("5551234")->where), "192.168.1.20:2301");
    EXPECT_EQ(formatHostPort(book.lookup("099")->where), "[::1]:2302");
    EXPECT_EQ(book.lookup("099")->style, CallStyle::plain);
    // An entry that names no style leaves it unset instead of filling in a default.
    EXPECT_EQ(book.lookup("5551234")->style, std::nullopt);
    EXPECT_EQ(formatHostPort(book.lookup("2")->where), "127.0.0.1:2302");  // built in
    EXPECT_FALSE(book.lookup("3"));

    {
        std::ofstream out(path);
        out << "555-1234 plain\n";
    }
    // A number without an address spoils the book. The callable is not used here or after the file
    // is removed, which shows that the book is read during the check.
    EXPECT_THROW(transportForSetting("COM1", "modem", options), std::invalid_argument);
    std::remove(path.c_str());
    EXPECT_THROW(transportForSetting("COM1", "modem", options), std::invalid_argument);
}

TEST(PortSetting, OnlyARegularPhonebookOfSensibleSizeIsRead) {
    // A device, a folder, a pipe (which would hold the start up) or a huge file
    // is refused with a message saying why, before anything starts.
    const std::string dir = ::testing::TempDir() + "phonebooks-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "/fifo", big = dir + "/big";
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would hang the
    // test instead of failing it; the kind of file has to be found out first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream out(big);
        // The first line is a good entry and the rest a comment, so size is the only ground for
        // refusal: 17 bytes, then maxFileBytes of '#', then a newline make it 18 bytes too long.
        out << "1 127.0.0.1:2301\n" << std::string(Phonebook::maxFileBytes, '#') << "\n";
    }
    const std::pair<std::string, const char*> refused[] = {{"/dev/zero", "is not a regular file"},
                                                           {dir, "is not a regular file"},
                                                           {fifo, "is not a regular file"},
                                                           {big, "is larger than 1 MB"},
                                                           {dir + "/none", "cannot read the phonebook"}};
    for (const auto& [path, why] : refused) {
        PortOptions options;
        options.phonebookPath = path;
        try {
            transportForSetting("COM1", "modem", options);
            ADD_FAILURE() << path << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

// Numbers 1 and 2 dial wherever this program's own modems take calls.
TEST(PortSetting, OwnNumbersFollowBothPorts) {
    struct Case {
        const char* com1;
        const char* com2;
        const char* one;  // where ATD1 goes, or why not
        const char* two;
    };
    const Case cases[] = {
        {"modem", "modem", "127.0.0.1:2301", "127.0.0.1:2302"},
        {"modem:all", "modem:all:2500", "127.0.0.1:2301", "127.0.0.1:2500"},
        {"modem:192.168.1.20:2400,plain", "modem:[::1]:2401", "192.168.1.20:2400", "[::1]:2401"},
        {"modem:0.0.0.0:2400", "/dev/ttyS0", "127.0.0.1:2400", "COM2 has no modem"},
        {"modem", "modem:off", "127.0.0.1:2301", "the COM2 modem takes no calls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.com1) + " / " + c.com2);
        PortOptions options;
        // Both settings go into the options because the COM1 phonebook must also know where COM2
        // takes calls; no transport is made for COM2.
        options.com1Setting = c.com1;
        options.com2Setting = c.com2;
        auto transport = transportForSetting("COM1", c.com1, options)();
        const auto& book = *dynamic_cast<ModemTransport&>(*transport).config().phonebook;
        for (auto [number, expected] : {std::pair{"1", c.one}, std::pair{"2", c.two}}) {
            auto entry = book.lookup(number);
            ASSERT_TRUE(entry);
            // Numbers 1 and 2 are in the book even when they cannot be dialled. A non-empty
            // unavailable then holds the reason, and where is used only when it is empty.
            EXPECT_EQ(entry->unavailable.empty() ? formatHostPort(entry->where) : entry->unavailable,
                      expected);
        }
    }
}

// What the player reads before choosing a port, for every kind of setting.
TEST(PortSetting, EachSettingIsDescribedInTheGamesWords) {
    // The port is COM2, so settings without a number show 2302. Of the words after a comma, map is
    // told to the player, while telnet and nohandshake are left out.
    const std::pair<const char*, const char*> cases[] = {
        {"modem", "modem taking calls on 127.0.0.1:2302"},
        {"modem:all,map", "modem taking calls from everywhere on port 2302, forwarded by the router"},
        {"modem:[::1]:2401,telnet", "modem taking calls on [::1]:2401"},
        {"modem:off", "modem taking no calls"},
        {"tcp:192.0.2.4:2301", "direct link to 192.0.2.4:2301"},
        {"listen:0.0.0.0:2400", "direct link waiting on 0.0.0.0:2400"},
        {"rfc2217:serial.example:7000,nohandshake", "serial server serial.example:7000"},
        {"/dev/ttyUSB0,nohandshake", "serial device /dev/ttyUSB0"},
        {"pty", "pseudo-terminal"},
        {"loop", "nothing (what is sent is lost)"},
        {"fd:3", "descriptor 3"},
    };
    for (const auto& [setting, said] : cases) EXPECT_EQ(describeSetting("COM2", setting), said) << setting;
}

}  // namespace
}  // namespace td::line
