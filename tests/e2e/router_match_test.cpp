// A friend across the internet: the called player sits behind a real router
// with NAT (network namespaces made here, a real port-forwarding daemon in the
// router's), the caller on the internet side. Without ,map the call to the
// router's outside address is refused; with it the call goes through and a
// match is played; once the game ends (as the player asks, or by a signal) the
// router forwards nothing again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "e2e/in_namespace.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

const std::string outside = "11.22.33.1";  // the router's outside address

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The three namespaces, made for one test and removed even when it fails.
class RouterNet {
public:
    explicit RouterNet(const std::string& only = "")
        : tag_("td" + std::to_string(::getpid())), dir_(std::filesystem::temp_directory_path() / tag_) {
        if (::geteuid() != 0) {
            why_ = "network namespaces need root";
            return;
        }
        for (const char* tool : {"ip", "nft", "miniupnpd", "ss"})
            if (!haveTool(tool)) why_ += std::string(why_.empty() ? "" : ", ") + tool + " is missing";
        if (!why_.empty()) return;
        if (std::system((script() + " up " + tag_ + " " + dir_.string() + " " + only).c_str()) != 0)
            why_ = "the namespaces could not be made (see above)";
    }
    ~RouterNet() {
        std::system((script() + " down " + tag_ + " " + dir_.string()).c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& whyNot() const { return why_; }
    // The router's forwarding rules, as its firewall lists them.
    std::string forwards() const {
        std::string out;
        if (FILE* list = ::popen((script() + " forwards " + tag_ + " x 2>&1").c_str(), "r")) {
            char buffer[512];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, list)) > 0;) out.append(buffer, n);
            ::pclose(list);
        }
        return out;
    }
    std::string ns(const std::string& part) const { return tag_ + "-" + part; }

private:
    static std::string script() { return std::string(TD_SOURCE_DIR) + "/tests/e2e/router_net.sh"; }
    std::string tag_;
    std::filesystem::path dir_;
    std::string why_;
};

// Connects from the internet side to the router's port 2301: 0 when it
// connects, else the error (ECONNREFUSED when nothing is forwarded).
int callFromTheInternet(const RouterNet& net) {
    InNamespace there(net.ns("net"));
    if (!there.entered()) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(2301);
    ::inet_pton(AF_INET, outside.c_str(), &to.sin_addr);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            error = ::poll(&p, 1, 10000) == 1 ? 0 : ETIMEDOUT;
            socklen_t length = sizeof error;
            if (error == 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
    }
    ::close(fd);
    return error;
}

std::unique_ptr<ProgramRunner> playerIn(const RouterNet& net, const std::string& part, int com,
                                        const std::string& setting) {
    InNamespace there(net.ns(part));
    EXPECT_TRUE(there.entered()) << part;
    return startPlayer(com, setting);
}

TEST(AcrossTheInternet, TheRouterForwardsOnlyWhileTheGameAsksForIt) {
    RouterNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();

    // Without ,map: the modem listens at home, but the router forwards nothing.
    {
        auto home = playerIn(net, "home", 1, "modem:all");
        ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
        ASSERT_TRUE(lineState(*home, "listening"));
        EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
        home->type(altX);
        EXPECT_EQ(home->waitExit(), 0);
    }

    auto home = playerIn(net, "home", 1, "modem:all,map");
    auto caller = playerIn(net, "net", 2, "modem:off");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(setUpLine(*caller, '3', 2)) << caller->errorText();
    ASSERT_TRUE(home->seen([](const Event& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "mapped" &&
               e.value("detail", "") == outside + ":2301 by PCP";
    })) << home->errorText();
    home->type("ATI" + enter);
    EXPECT_TRUE(screenSeen(*home, "listening on " + outside + ":2301 - port opened on the router by PCP"));

    caller->type("ATD" + outside + ":2301" + enter);
    ASSERT_FALSE(home->waitForScreen("RING", 15).is_null()) << caller->errorText();
    home->type("ATA" + enter);
    ASSERT_FALSE(caller->waitForScreen("CONNECT 9600", 15).is_null()) << caller->errorText();
    ASSERT_FALSE(home->waitForScreen("CONNECT 9600", 15).is_null()) << home->errorText();
    ASSERT_TRUE(readTheConnect(*caller));
    ASSERT_TRUE(readTheConnect(*home));
    playTheScriptedMatch(*caller, *home, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The end of the program removes the forward: the next caller is refused.
    escapeAndHangUp(*home);
    EXPECT_TRUE(screenSeen(*caller, "NO CARRIER"));
    home->type(altX);
    caller->type(altX);
    EXPECT_EQ(home->waitExit(), 0);
    EXPECT_EQ(caller->waitExit(), 0);
    EXPECT_TRUE(lineState(*home, "unmapped"));
    EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
    EXPECT_EQ(net.forwards().find("2301"), std::string::npos) << net.forwards();
}

// A TERM signal in the middle of a call ends the program as ALT+X does: the
// forward goes with it.
TEST(AcrossTheInternet, TheForwardGoesWhenATermSignalEndsTheGame) {
    RouterNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();
    auto home = playerIn(net, "home", 1, "modem:all,map");
    auto caller = playerIn(net, "net", 2, "modem:off");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(setUpLine(*caller, '3', 2)) << caller->errorText();
    ASSERT_TRUE(lineState(*home, "mapped")) << home->errorText();
    EXPECT_NE(net.forwards().find("2301"), std::string::npos) << net.forwards();

    caller->type("ATD" + outside + ":2301" + enter);
    ASSERT_FALSE(home->waitForScreen("RING", 15).is_null()) << caller->errorText();
    home->type("ATA" + enter);
    ASSERT_FALSE(caller->waitForScreen("CONNECT 9600", 15).is_null()) << caller->errorText();

    home->signal(SIGTERM);
    EXPECT_EQ(home->waitExit(), 128 + SIGTERM) << home->errorText();
    EXPECT_TRUE(lineState(*home, "unmapped")) << home->errorText();
    EXPECT_TRUE(screenSeen(*caller, "NO CARRIER"));
    EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
    EXPECT_EQ(net.forwards().find("2301"), std::string::npos) << net.forwards();
    caller->type(altX);
    EXPECT_EQ(caller->waitExit(), 0);
}

// A router without PCP and NAT-PMP: the modem falls back on UPnP IGD, and a caller
// from the internet gets through until the program ends.
TEST(AcrossTheInternet, ARouterWithUpnpOnlyForwardsToo) {
    RouterNet net("upnp");
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();
    auto home = playerIn(net, "home", 1, "modem:all,map");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(home->seen([](const Event& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "mapped" &&
               e.value("detail", "") == outside + ":2301 by UPnP IGD";
    })) << home->errorText();
    EXPECT_EQ(callFromTheInternet(net), 0);
    home->type(altX);
    EXPECT_EQ(home->waitExit(), 0);
    EXPECT_TRUE(lineState(*home, "unmapped"));
    EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
}

}  // namespace
}  // namespace td::testing::e2e
