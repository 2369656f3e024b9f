// What a modem's TXT record says, and what is believed of another's.
#include <gtest/gtest.h>

#include "host/net/dnssd/lan_directory.h"

namespace td::dnssd {
namespace {

TEST(TxtRecord, SaysVersionPortSpeedAndWhetherInACall) {
    Announcement a;
    a.version = "1.0";
    a.comPort = "COM2";
    a.bitsPerSecond = 9600;
    EXPECT_EQ(txtRecord(a), (std::vector<std::string>{"version=1.0", "port=COM2", "speed=9600", "state=free"}));
    a.inCall = true;
    EXPECT_EQ(txtRecord(a).back(), "state=busy");
}

TEST(TxtRecord, AnotherModemsRecordIsReadAndNonsensePassedOver) {
    struct Case {
        std::vector<std::string> txt;
        int bitsPerSecond;
        bool inCall;
        std::string comPort;
    } cases[] = {
        {{"version=1.0", "port=COM1", "speed=2400", "state=busy"}, 2400, true, "COM1"},
        {{"state=free", "speed="}, 0, false, ""},
        // A speed too long for any line, or not a number, is not believed.
        {{"speed=99999999999999999999", "state=maybe"}, 0, false, ""},
        {{"speed=-300", "port"}, 0, false, ""},
        {{"=busy", "junk", "port=COM2=x"}, 0, false, "COM2=x"},
    };
    for (const Case& c : cases) {
        Player p;
        readTxtRecord(c.txt, p);
        EXPECT_EQ(p.bitsPerSecond, c.bitsPerSecond) << c.txt.front();
        EXPECT_EQ(p.inCall, c.inCall) << c.txt.front();
        EXPECT_EQ(p.comPort, c.comPort) << c.txt.front();
    }
}

}  // namespace
}  // namespace td::dnssd
