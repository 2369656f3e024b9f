/*
 * Opens a serial port through termios, sets it to the line's speed and framing, then answers
 * questions about its signals and receive errors. The start step does all the setting up and
 * records which extras the driver supports; later queries consult those flags, so a port without
 * them still works. Path and errno faults become readable messages, the latter also used for
 * start's own report.
 */
#include "host/ports/serial_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace td::line {

// The B constants are codes, not rates, so the number cannot be passed straight through. Zero can
// stand for "none" because B0 asks for a hang-up and is no rate; start turns it into EINVAL.
unsigned termiosSpeed(int bitsPerSecond) {
    switch (bitsPerSecond) {
        case 75:
            return B75;
        case 110:
            return B110;
        case 150:
            return B150;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        default:
            return 0;
    }
}

std::string devicePathProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return path + ": " + std::strerror(errno) + " (a serial port such as /dev/ttyS0 or /dev/ttyUSB0)";
    // Other character devices, such as /dev/null, pass here too; start refuses them when tcgetattr
    // fails.
    if (!S_ISCHR(info.st_mode))
        return path + ": not a device (a serial port such as /dev/ttyS0 or /dev/ttyUSB0)";
    return {};
}

std::string deviceOpenProblem(const std::string& path, int error) {
    std::string text = path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM)
        text +=
            "; serial ports belong to the dialout group: sudo usermod -aG dialout $USER, then log in again";
    else if (error == ENOTTY)
        text += " (not a serial port)";
    return text;
}

SerialDeviceTransport::SerialDeviceTransport(std::string path, SerialDeviceOptions options, bool unpaced)
    : FdLine(unpaced), path_(std::move(path)), options_(options) {}

void SerialDeviceTransport::start() {
    // O_NONBLOCK keeps open from waiting for carrier, and O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    speed_t speed = termiosSpeed(settings().bitsPerSecond);
    if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0 || speed == 0) {
        // The screen shows the old port's text; standard error says what failed.
        const int error = speed == 0 && fd_ >= 0 ? EINVAL : errno;
        // The errno value is saved above because close may overwrite it.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        reportLine(settings().port, "unavailable", deviceOpenProblem(path_, error));
        fail(failure::deviceUnavailable);
    }
    // Raw (8N1 as the game asks), no byte translated, no flow control by the
    // driver; framing errors and breaks are marked in the stream so that the next
    // read can fail on them. Parity is checked only when it was asked for. The
    // line engine waits for data-set-ready after open.
    ::cfmakeraw(&tio);
    // CSIZE must be cleared before a size is or-ed in: cfmakeraw leaves CS8, whose bits would
    // swallow CS7.
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL;
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // 7 data bits give index 2, CS7; an out-of-range 9 is clamped to CS8.
    tio.c_cflag |= sizes[std::clamp(settings().dataBits, 5, 8) - 5];
    if (settings().stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (settings().parity) {
        case 'E':
            tio.c_cflag |= PARENB;
            break;
        case 'O':
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 'M':
            // CMSPAR fixes the parity bit: mark (1) with PARODD, space (0) without.
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 'S':
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON | IXOFF | IXANY);
    // PARMRK puts 0xFF 0x00 before a faulty byte and doubles a genuine 0xFF, so the reader has to
    // undo both.
    tio.c_iflag |= INPCK | PARMRK;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ::tcsetattr(fd_, TCSANOW, &tio);
    marksErrors_ = true;

    int bits = TIOCM_DTR | TIOCM_RTS;
    int state = 0;
    hasSignals_ = ::ioctl(fd_, TIOCMBIS, &bits) == 0 && ::ioctl(fd_, TIOCMGET, &state) == 0;
    serial_icounter_struct counts{};
    hasCounters_ = ::ioctl(fd_, TIOCGICOUNT, &counts) == 0;
    // Errors counted before this open become the baseline and are not blamed on this session.
    if (hasCounters_) errorCount_ = counts.overrun + counts.buf_overrun + counts.frame + counts.brk;

    reportLine(settings().port, "connected", path_);
    setStatus("serial: " + path_);
}

// Whenever the state cannot be known, the signal counts as present, so a port without modem lines
// does not block the line.
bool SerialDeviceTransport::signal(int bit) const {
    if (!options_.handshake || !hasSignals_ || fd_ < 0) return true;
    int state = 0;
    if (::ioctl(fd_, TIOCMGET, &state) != 0) return true;
    return (state & bit) != 0;
}

bool SerialDeviceTransport::clearToSend() const {
    return signal(TIOCM_CTS);
}
bool SerialDeviceTransport::dataSetReady() const {
    return signal(TIOCM_DSR);
}

// Compares with the stored total and moves it on, so each rise is reported once: from 3 to 5 gives
// true, and a second look at 5 gives false.
bool SerialDeviceTransport::errorsSinceLastLook() {
    if (!hasCounters_) return false;
    serial_icounter_struct counts{};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0) return false;
    long total = counts.overrun + counts.buf_overrun + counts.frame + counts.brk;
    bool more = total > errorCount_;
    errorCount_ = total;
    return more;
}

// Lowers both signals, so fd_ must still be open here.
void SerialDeviceTransport::closing() {
    int bits = TIOCM_DTR | TIOCM_RTS;
    if (hasSignals_) ::ioctl(fd_, TIOCMBIC, &bits);
}

}  // namespace td::line
