// Friends behind routers that let nothing in: each player behind a home NAT
// and a provider's carrier-grade NAT (network namespaces made here, nft
// masquerade, firewalls that drop what comes from outside), the mailbox server
// and the relay on the internet between them. A call by invite code finds the
// path there is: the relay behind two carrier-grade NATs (also symmetric ones),
// a direct call to a router that forwards on request, a direct call on one LAN;
// a whole match is played over each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "e2e/invite_players.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"
#include "support/invite_servers.h"

namespace td::testing::e2e {
namespace {

const std::string serverHost = "198.51.100.1";  // in the "pub" namespace

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// This thread in another network namespace for a scope: a program started or a
// socket made meanwhile belongs to it.
class InNamespace {
public:
    explicit InNamespace(const std::string& name)
        : own_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        const int there = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
        if (there >= 0) ::close(there);
    }
    ~InNamespace() {
        if (entered_) ::setns(own_, CLONE_NEWNET);
        ::close(own_);
    }
    bool entered() const { return entered_; }

private:
    int own_;
    bool entered_ = false;
};

// The namespaces of one layout, made for one test and removed even when it fails.
class InviteNet {
public:
    InviteNet(const std::string& layout, bool symmetric)
        : tag_("ti" + std::to_string(::getpid())), dir_(std::filesystem::temp_directory_path() / tag_) {
        if (::geteuid() != 0) {
            why_ = "network namespaces need root";
            return;
        }
        for (const char* tool : {"ip", "nft", "miniupnpd", "ss"})
            if (!haveTool(tool)) why_ += std::string(why_.empty() ? "" : ", ") + tool + " is missing";
        if (std::string missing = inviteServersMissing(); !missing.empty())
            why_ += std::string(why_.empty() ? "" : ", ") + missing;
        if (!why_.empty()) return;
        const std::string up =
            script() + " up " + tag_ + " " + dir_.string() + " " + layout + (symmetric ? " random" : "");
        if (std::system(up.c_str()) != 0) why_ = "the namespaces could not be made (see above)";
    }
    ~InviteNet() {
        servers.reset();
        std::system((script() + " down " + tag_ + " " + dir_.string()).c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& whyNot() const { return why_; }
    std::string ns(const std::string& part) const { return tag_ + "-" + part; }

    // The mailbox server and the relay, on the internet.
    bool startServers() {
        servers = std::make_unique<InviteServers>(
            serverHost, std::vector<std::string>{"ip", "netns", "exec", ns("pub")}, 4000, 4001);
        InNamespace there(ns("pub"));
        return there.entered() && servers->ready();
    }

    std::unique_ptr<ProgramRunner> player(const std::string& part, int com, const std::string& setting) {
        InNamespace there(ns(part));
        EXPECT_TRUE(there.entered()) << part;
        return startPlayer(
            com, setting,
            {"--rendezvous", servers->rendezvous(), "--relay", servers->relay(), "--line-timeout", "600"});
    }

    std::unique_ptr<InviteServers> servers;

private:
    static std::string script() { return std::string(TD_SOURCE_DIR) + "/tests/e2e/invite_net.sh"; }
    std::string tag_;
    std::filesystem::path dir_;
    std::string why_;
};

struct Row {
    const char* name;
    const char* layout;
    bool symmetric;
    const char* inviterSetting;
    const char* callerPath;   // how the caller's CONNECT names the path
    const char* inviterPath;  // and the inviter's
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class BehindRouters : public ::testing::TestWithParam<Row> {};

TEST_P(BehindRouters, TheCallFindsItsPathAndCarriesAWholeMatch) {
    const Row& row = GetParam();
    InviteNet net(row.layout, row.symmetric);
    if (!net.whyNot().empty()) GTEST_SKIP() << "no namespace test: " << net.whyNot();
    ASSERT_TRUE(net.startServers()) << "the mailbox server and the relay did not start";

    InvitePair pair;
    pair.inviter = net.player("p1", 1, row.inviterSetting);
    pair.caller = net.player("p2", 2, "modem:off");
    ASSERT_TRUE(setUpLine(*pair.inviter, '3', 1)) << pair.inviter->errorText();
    ASSERT_TRUE(setUpLine(*pair.caller, '3', 2)) << pair.caller->errorText();
    double connect_s = 0;
    // The code may be asked for before the router has made its forward: the
    // caller hears the public address all the same once it has proved the code.
    const bool mapped = std::string(row.inviterSetting).find(",map") != std::string::npos;
    const std::string failed = callByInvite(pair, row.callerPath, row.inviterPath, &connect_s, [&] {
        if (mapped) {
            EXPECT_TRUE(lineState(*pair.inviter, "mapped")) << "the router made no forward";
        }
    });
    if (!failed.empty())
        for (ProgramRunner* p : {pair.caller.get(), pair.inviter.get()})
            for (const Event& e : p->events())
                if (e.value("ev", "") == "line") ADD_FAILURE() << e.dump();
    ASSERT_EQ(failed, "") << pair.caller->errorText() << pair.inviter->errorText();
    playTheScriptedMatch(*pair.caller, *pair.inviter, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const double roundTrip_ms = meteredRoundTrip_ms(*pair.caller);
    // The figures of the closing note: how long the call took, and its line.
    std::printf("invite path %s: connect %.2f s, metered round trip %.0f ms\n", row.name, connect_s,
                roundTrip_ms);
    RecordProperty("connect_s", std::to_string(connect_s));
    RecordProperty("round_trip_ms", std::to_string(roundTrip_ms));
    escapeAndHangUp(*pair.caller);
    EXPECT_TRUE(screenSeen(*pair.inviter, "NO CARRIER"));
}

const std::string relayed = "relayed via " + serverHost + ":4001";

INSTANTIATE_TEST_SUITE_P(Invite, BehindRouters,
                         ::testing::Values(Row{"BothBehindCarrierGradeNat", "cgnat", false, "modem:all",
                                               relayed.c_str(), relayed.c_str()},
                                           Row{"BothBehindSymmetricNats", "cgnat", true, "modem:all",
                                               relayed.c_str(), relayed.c_str()},
                                           Row{"OneRouterForwards", "mapped", false, "modem:all,map",
                                               "direct to 11.22.44.2:2301", "direct from "},
                                           Row{"OneLan", "lan", false, "modem:all",
                                               "direct to 192.168.1.2:2301", "direct from 192.168.1.3:"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace td::testing::e2e
