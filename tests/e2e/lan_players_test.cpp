// Players on one network find each other by name: two machines in network
// namespaces on one cable, each with its own message bus and mDNS daemon,
// made here. A modem taking calls is announced and seen by the daemon's own
// browser, a service another program announces is in the game's list, two
// games list each other and one dials the other by its number; a name already
// taken is renamed; and a game with no daemon says so.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "doubles/recording_listener.h"
#include "e2e/in_namespace.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"
#include "host/ports/modem/modem_transport.h"
#include "support/wait.h"

namespace td::testing::e2e {
namespace {

namespace fs = std::filesystem;

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output(const std::string& command) {
    std::string out;
    if (FILE* run = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) out.append(buffer, n);
        ::pclose(run);
    }
    return out;
}

// A program started meanwhile talks to this bus as the system's.
class OnBus {
public:
    explicit OnBus(const std::string& address) { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1); }
    ~OnBus() { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

// The two machines, made for one test and removed even when it fails.
class LanNet {
public:
    LanNet() : tag_("tl" + std::to_string(::getpid())), dir_(fs::temp_directory_path() / tag_) {
        if (::geteuid() != 0) {
            why_ = "network namespaces need root";
            return;
        }
        for (const char* tool :
             {"ip", "unshare", "dbus-daemon", "dbus-send", "avahi-daemon", "avahi-browse", "avahi-publish"})
            if (!haveTool(tool)) why_ += std::string(why_.empty() ? "" : ", ") + tool + " is missing";
        if (!why_.empty()) return;
        if (std::system((script() + " up " + tag_ + " " + dir_.string()).c_str()) != 0)
            why_ = "the namespaces could not be made (see above)";
    }
    ~LanNet() {
        for (pid_t p : published_) {
            ::kill(p, SIGTERM);
            ::waitpid(p, nullptr, 0);
        }
        std::system((script() + " down " + tag_ + " " + dir_.string()).c_str());
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& whyNot() const { return why_; }
    std::string ns(char side) const { return tag_ + "-" + side; }
    std::string bus(char side) const { return "unix:path=" + (dir_ / std::string(1, side) / "bus").string(); }
    std::string there(char side, const std::string& command) const {
        return "env DBUS_SYSTEM_BUS_ADDRESS=" + bus(side) + " ip netns exec " + ns(side) + " " + command;
    }

    // The services the daemon of `side` finds, resolved, one a line as
    // avahi-browse prints them; empty lines are never waited for.
    std::string browse(char side) const {
        return output(there(side, "timeout 10 avahi-browse -rtp _tankduels._tcp 2>/dev/null"));
    }
    // Waits until what `side`'s daemon finds holds `needle`.
    bool browseFinds(char side, const std::string& needle) const {
        return waitUntil([&] { return browse(side).find(needle) != std::string::npos; }, 20);
    }

    // Announces a service on `side` with avahi-publish until the net goes.
    bool publish(char side, const std::string& name, int port, const std::string& txt) {
        const std::string log = (dir_ / ("publish" + std::to_string(published_.size()))).string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with a test killed outright
            const std::string command = "exec " +
                                        there(side, "avahi-publish -s '" + name + "' _tankduels._tcp " +
                                                        std::to_string(port) + " " + txt) +
                                        " >" + log + " 2>&1";
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        published_.push_back(child);
        return waitUntil(
            [&] {
                std::ifstream in(log);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                return text.find("Established") != std::string::npos;
            },
            20);
    }

private:
    static std::string script() { return std::string(TD_SOURCE_DIR) + "/tests/e2e/lan_net.sh"; }
    std::string tag_;
    fs::path dir_;
    std::string why_;
    std::vector<pid_t> published_;
};

// A game on `side` of the net, named `name`, its line set up at 9600 bit/s.
std::unique_ptr<ProgramRunner> gameOn(const LanNet& net, char side, int com, const std::string& name,
                                      const std::string& setting = "modem:all") {
    OnBus bus(net.bus(side));
    std::unique_ptr<ProgramRunner> game;
    {
        InNamespace there(net.ns(side));
        EXPECT_TRUE(there.entered()) << side;
        game = startPlayer(com, setting, {"--name", name});
    }
    EXPECT_TRUE(setUpLine(*game, '3', com)) << game->errorText();
    return game;
}

// The newest screen, for a failure's message.
std::string lastScreen(ProgramRunner& game) {
    const std::vector<Event> events = game.events();
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        if (e->value("ev", "") != "screen") continue;
        std::string out;
        for (const std::string& row : screenRows(*e))
            if (row.find_first_not_of(' ') != std::string::npos) out += row + "\n";
        return out;
    }
    return {};
}

bool announcedAs(ProgramRunner& game, const std::string& name) {
    return game.seen([&](const Event& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "announced" &&
               e.value("detail", "") == name;
    });
}

TEST(PlayersOnTheNetwork, TheDaemonSeesTheGameAndTheGameListsAnotherService) {
    LanNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no network test: " << net.whyNot();
    // A modem taking calls from its own machine only, started first, is never announced.
    auto carol = gameOn(net, 'a', 2, "carol on gamebox", "modem");
    auto alice = gameOn(net, 'a', 1, "alice on gamebox");
    ASSERT_TRUE(announcedAs(*alice, "alice on gamebox")) << alice->errorText();
    // The other machine's own browser finds it, with its port and its TXT record.
    EXPECT_TRUE(net.browseFinds(
        'b', "alice\\032on\\032gamebox;_tankduels._tcp;local;" + net.ns('a') + ".local;10.77.0.1;2301;"))
        << net.browse('b');
    const std::string seen = net.browse('b');
    EXPECT_EQ(seen.find("carol"), std::string::npos) << seen;
    carol->type("ATI" + enter);
    EXPECT_TRUE(screenSeen(*carol, "player carol on gamebox")) << lastScreen(*carol);
    EXPECT_FALSE(screenSeen(*carol, "announc", 0.1));
    carol->type(altX);
    EXPECT_EQ(carol->waitExit(), 0);
    for (const char* txt : {"\"version=1.0\"", "\"port=COM1\"", "\"speed=9600\"", "\"state=free\""})
        EXPECT_NE(seen.find(txt), std::string::npos) << txt << " in " << seen;
    alice->type("ATI" + enter);
    EXPECT_TRUE(screenSeen(*alice, "player alice on gamebox - announced on the network"));

    // A modem another program announces is in the list, numbered, marked in a call.
    ASSERT_TRUE(net.publish('b', "bob on laptop", 2400, "version=1.0 port=COM2 speed=2400 state=busy"));
    alice->type("AT&L" + enter);
    EXPECT_TRUE(screenSeen(*alice, "1 bob on laptop 10.77.0.2:2400 in a call")) << lastScreen(*alice);
    // Its own announcement is not among them.
    EXPECT_FALSE(screenSeen(*alice, "alice on gamebox 10.77", 0.1));

    // The port closes: the announcement goes with it.
    alice->type(altX);
    EXPECT_EQ(alice->waitExit(), 0);
    EXPECT_TRUE(waitUntil([&] { return net.browse('b').find("alice") == std::string::npos; }, 20))
        << net.browse('b');
}

// The window's title shows the name the modem is announced under, once it is.
TEST(PlayersOnTheNetwork, TheTitleShowsTheAnnouncedName) {
    LanNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no network test: " << net.whyNot();
    line::ModemConfig config;
    config.listenAt = line::HostPort{"0.0.0.0", 0};
    config.playerName = "alice on gamebox";
    RecordingListener game;
    OnBus bus(net.bus('a'));
    InNamespace there(net.ns('a'));
    ASSERT_TRUE(there.entered());
    line::ModemTransport modem(config, true);
    modem.open({"COM1", 2400}, game);
    EXPECT_TRUE(waitUntil(
        [&] { return modem.status().find(" - announced as alice on gamebox") != std::string::npos; }, 20))
        << modem.status();
    EXPECT_EQ(modem.status().rfind("modem: listening on 10.77.0.1:", 0), 0u) << modem.status();
    modem.close();
}

TEST(PlayersOnTheNetwork, TwoGamesListEachOtherAndOneDialsTheOtherByItsNumber) {
    LanNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no network test: " << net.whyNot();
    auto alice = gameOn(net, 'a', 1, "alice on gamebox");
    auto bob = gameOn(net, 'b', 2, "Bob's laptop");
    ASSERT_TRUE(announcedAs(*alice, "alice on gamebox"));
    ASSERT_TRUE(announcedAs(*bob, "Bob's laptop"));
    alice->type("AT&L" + enter);
    EXPECT_TRUE(screenSeen(*alice, "1 Bob s laptop 10.77.0.2:2302")) << lastScreen(*alice);
    bob->type("AT&L" + enter);
    ASSERT_TRUE(screenSeen(*bob, "1 alice on gamebox 10.77.0.1:2301")) << lastScreen(*bob);

    // Number 1 is now the list's, not the phonebook's.
    bob->type("ATD1" + enter);
    ASSERT_FALSE(alice->waitForScreen("RING", 15).is_null()) << bob->errorText();
    alice->type("ATA" + enter);
    ASSERT_FALSE(bob->waitForScreen("CONNECT 9600", 15).is_null()) << bob->errorText();
    ASSERT_FALSE(alice->waitForScreen("CONNECT 9600", 15).is_null()) << alice->errorText();
    // Both are in a call now, and say so on the network.
    EXPECT_TRUE(net.browseFinds('a', "\"state=busy\"")) << net.browse('a');
    ASSERT_TRUE(readTheConnect(*bob));
    ASSERT_TRUE(readTheConnect(*alice));
    playALeftMatch(*bob, *alice, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    ASSERT_TRUE(escapeAndHangUp(*bob));
    EXPECT_TRUE(net.browseFinds('b', "\"state=free\"")) << net.browse('b');
    // Dialled by the name the list shows, blanks and capitals as typed.
    alice->type("ATDbob s LAPTOP" + enter);
    EXPECT_FALSE(bob->waitForScreen("RING", 15).is_null()) << alice->errorText();
    alice->type(altX);
    bob->type(altX);
    EXPECT_EQ(alice->waitExit(), 0);
    EXPECT_EQ(bob->waitExit(), 0);
}

// A name taken by a game on the same machine, or on another: the later game
// takes the next name, as the daemon's rules say.
TEST(PlayersOnTheNetwork, ASecondGameWithTheSameNameIsRenamed) {
    LanNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no network test: " << net.whyNot();
    auto first = gameOn(net, 'a', 1, "alice on gamebox");
    ASSERT_TRUE(announcedAs(*first, "alice on gamebox"));
    auto here = gameOn(net, 'a', 2, "alice on gamebox");
    EXPECT_TRUE(announcedAs(*here, "alice on gamebox #2")) << here->errorText();
    auto elsewhere = gameOn(net, 'b', 1, "alice on gamebox");
    EXPECT_TRUE(announcedAs(*elsewhere, "alice on gamebox #3") ||
                announcedAs(*elsewhere, "alice on gamebox #2"))
        << elsewhere->errorText();
    elsewhere->type("ATI" + enter);
    EXPECT_TRUE(screenSeen(*elsewhere, "player alice on gamebox  ")) << elsewhere->errorText();
    for (auto* game : {&first, &here, &elsewhere}) (*game)->type(altX);
    for (auto* game : {&first, &here, &elsewhere}) EXPECT_EQ((*game)->waitExit(), 0);
}

// A bus of this test's own, on which no mDNS daemon runs; a deaf one takes
// calls but lets no answer through, so a call to it waits for its time-out.
class BareBus {
public:
    explicit BareBus(bool deaf) : dir_(fs::temp_directory_path() / ("tdbus" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>unix:path="
            << (dir_ / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            << (deaf ? "" : "<allow receive_sender=\"*\"/>") << "<allow own=\"*\"/></policy></busconfig>\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with a test killed outright
            const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
            ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ready_ = waitUntil([&] { return fs::exists(dir_ / "bus"); }, 10);
    }
    ~BareBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    bool ready() const { return ready_; }
    std::string address() const { return "unix:path=" + (dir_ / "bus").string(); }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

enum class Bus { none, bare, deaf };

// No bus at all, a bus without the daemon, or a bus that never answers: the
// list says so instead of being empty, within its few seconds, ATI says the
// modem is not announced, and the program still ends at once.
class WithoutADaemon : public ::testing::TestWithParam<Bus> {};

TEST_P(WithoutADaemon, TheListAndATISaySo) {
    const Bus bus = GetParam();
    if (bus != Bus::none && !haveTool("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is missing";
    std::unique_ptr<BareBus> bare = bus != Bus::none ? std::make_unique<BareBus>(bus == Bus::deaf) : nullptr;
    if (bare) {
        ASSERT_TRUE(bare->ready());
    }
    std::unique_ptr<ProgramRunner> game;
    {
        OnBus on(bare ? bare->address() : "unix:path=/nonexistent/tankduels-bus");
        game = startPlayer(1, "modem:0.0.0.0:0", {"--name", "alice on gamebox"});
    }
    ASSERT_TRUE(setUpLine(*game, '3', 1)) << game->errorText();
    ASSERT_GT(listeningPort(*game), 0);
    game->type("AT&L" + enter);
    EXPECT_TRUE(screenSeen(*game, "player list: no mDNS daemon running", 10)) << lastScreen(*game);
    game->type("ATI" + enter);
    if (bus != Bus::deaf) {  // the deaf bus has not yet said that nobody is there
        EXPECT_TRUE(screenSeen(*game, "player alice on gamebox - not announced - no mDNS daemon running"));
    }
    game->type(altX);
    EXPECT_EQ(game->waitExit(10), 0) << game->errorText();
}

INSTANTIATE_TEST_SUITE_P(Buses, WithoutADaemon, ::testing::Values(Bus::none, Bus::bare, Bus::deaf),
                         [](const ::testing::TestParamInfo<Bus>& bus) {
                             return bus.param == Bus::none   ? "NoBus"
                                    : bus.param == Bus::bare ? "BareBus"
                                                             : "DeafBus";
                         });

}  // namespace
}  // namespace td::testing::e2e
