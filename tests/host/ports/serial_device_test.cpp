#include "host/ports/serial_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "app/port_setting.h"
#include "base/failure.h"
#include "host/system_clock.h"
#include "machine/serial_line.h"
#include "host/ports/line_test_support.h"
#include "host/ports/tty_test_support.h"

namespace td::line {
namespace {

using testing::everyByte;
using testing::openRaw;
using testing::readExactly;
using testing::RecordingListener;
using testing::SocatPair;

TEST(SerialDevice, CarriesEveryByteUnchangedThroughTheLineEngine) {
    SocatPair cable;
    ASSERT_TRUE(cable.ready());
    SystemClock clock;
    // The game's side opens one end as COM1; the other end stands for the modem.
    SerialLine line(clock,
                    [&](std::string_view port) { return transportForSetting(port, cable.end(0), {})(); });
    line.openLine("COM1:9600,N,8,1", 1, 256);  // a pty has no signals: they count as present
    int far = openRaw(cable.end(1));
    ASSERT_GE(far, 0);

    line.sendText(1, everyByte());
    EXPECT_EQ(readExactly(far, 256), everyByte());

    std::string back = everyByte();
    ASSERT_EQ(::write(far, back.data(), back.size()), 256);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.charsWaiting(1) < 256 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(line.readChars(1, 256), back);  // 255 and 26 among them
    line.closeLine();
    ::close(far);
}

TEST(SerialDevice, MissingDeviceIsUnavailable) {
    const char* missing[] = {"/dev/tankduels-no-such-port", "/dev/null", "/"};
    for (const char* path : missing) {
        SCOPED_TRACE(path);
        SerialDeviceTransport device(path, {}, true);
        RecordingListener game;
        try {
            device.open({"COM1", 1200}, game);
            ADD_FAILURE() << "opened";
        } catch (const Failure& f) {
            EXPECT_EQ(f.text(), "Device unavailable");
        }
    }
}

// What standard error says when a device does not open: the path, the reason,
// and for a permission fault the group that serial ports belong to.
TEST(SerialDevice, OpenFaultsNameThePathAndTheWayOut) {
    struct Row {
        int error;
        const char* says;
    };
    const Row rows[] = {{EACCES, "/dev/ttyS0: Permission denied; serial ports belong to the dialout group"},
                        {ENOTTY, "(not a serial port)"},
                        {EBUSY, "/dev/ttyS0: Device or resource busy"}};
    for (const Row& r : rows)
        EXPECT_NE(deviceOpenProblem("/dev/ttyS0", r.error).find(r.says), std::string::npos) << r.says;
    EXPECT_EQ(deviceOpenProblem("/dev/ttyS0", EBUSY).find("dialout"), std::string::npos);
}

TEST(SerialDevice, OtherEndClosingIsAHangUp) {
    auto cable = std::make_unique<SocatPair>();
    ASSERT_TRUE(cable->ready());
    SerialDeviceTransport device(cable->end(0), {false}, true);
    RecordingListener game;
    device.open({"COM1", 9600}, game);
    EXPECT_TRUE(device.clearToSend() && device.dataSetReady());
    cable.reset();
    EXPECT_TRUE(game.waitForHangUp());
    device.close();
}

// How the serial driver marks errors in what it reads: 255 255 is a byte 255,
// 255 0 x a character spoilt by a framing error, 255 0 0 a break.
TEST(SerialDevice, MarkedErrorsBecomeLineErrors) {
    struct Row {
        std::vector<std::string> reads;
        std::string clean;
        bool error;
    };
    const Row rows[] = {
        {{"ab\x1a"}, "ab\x1a", false},
        {{std::string("a\xff\xff"
                      "b")},
         "a\xff"
         "b",
         false},
        {{std::string("a\xff\x00\x00"
                      "b",
                      5)},
         "ab",
         true},
        {{std::string("a\xff\x00Q"
                      "b",
                      5)},
         "ab",
         true},
        {{"a\xff", std::string("\x00", 1), "Qb"}, "ab", true},
        {{"\xff", "\xff"}, "\xff", false},
    };
    for (const Row& row : rows) {
        MarkDecoder decoder;
        std::string clean;
        bool error = false;
        for (const auto& read : row.reads) error = decoder.decode(read, clean) || error;
        EXPECT_EQ(clean, row.clean);
        EXPECT_EQ(error, row.error) << clean;
    }
}

}  // namespace
}  // namespace td::line
