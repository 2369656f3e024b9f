// What a port says as it opens reaches the player through the game that opened
// it: its trace, and the same words on standard error.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/program_runner.h"

namespace td::testing {
namespace {

// A loopback port some other program holds, for as long as this lives.
class TakenPort {
public:
    TakenPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            ADD_FAILURE() << "no loopback port to take";
        address_ = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    }
    ~TakenPort() { ::close(fd_); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    const std::string& address() const { return address_; }

private:
    int fd_ = -1;
    std::string address_;
};

TEST(PortReports, APortThatCannotListenIsSaidInTheTraceAndOnStandardError) {
    struct Case {
        const char* setting;      // before the taken address
        const char* state;        // of the trace's line event
        const char* detailWords;  // of its detail, before the address
        const char* errorWords;   // on standard error, before the address
    };
    for (const Case& c :
         {Case{"listen:", "unavailable", "cannot listen on ", "COM1: unavailable: cannot listen on "},
          Case{"modem:", "not listening", "", "COM1: modem cannot take calls on "}}) {
        SCOPED_TRACE(c.setting);
        const TakenPort taken;
        ProgramRunner program(fastArgs({"--com1", c.setting + taken.address()}));
        program.type("y" + enter);
        ASSERT_FALSE(program.waitForScreen("Select your MODEM Speed").is_null());
        program.type(enter + enter + enter);
        const Event said =
            program.waitFor([](const Event& e) { return e["ev"] == "line" && e["port"] == "COM1"; });
        ASSERT_FALSE(said.is_null()) << program.errorText();
        EXPECT_EQ(said["state"], c.state);
        EXPECT_EQ(said["detail"], c.detailWords + taken.address() + ": address already in use")
            << said.dump();
        program.signal(SIGTERM);
        program.waitExit();
        EXPECT_NE(program.errorText().find(c.errorWords + taken.address() + ": address already in use\n"),
                  std::string::npos)
            << program.errorText();
    }
}

}  // namespace
}  // namespace td::testing
