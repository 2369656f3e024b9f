#pragma once
// Failures of the platform services. The game never handles one: the service
// raises it, it unwinds to the program's top level, which shows its text on the
// screen and on standard error and ends the program with a non-zero status.
#include <exception>
#include <string>
#include <string_view>

namespace td {

namespace failure {
inline constexpr std::string_view illegalFunctionCall = "Illegal function call";
inline constexpr std::string_view deviceTimeout = "Device timeout";
inline constexpr std::string_view deviceUnavailable = "Device unavailable";
inline constexpr std::string_view badFileName = "Bad file name";
inline constexpr std::string_view fileAlreadyOpen = "File already open";
inline constexpr std::string_view bufferOverflow = "Communication-buffer overflow";
inline constexpr std::string_view deviceIoError = "Device I/O error";
inline constexpr std::string_view badFileNameOrNumber = "Bad file name or number";
}  // namespace failure

class Failure : public std::exception {
public:
    explicit Failure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The program is asked to end (ALT+X, the window closed, SIGINT/SIGTERM): unwinds
// to the top level like a failure, but is not one.
class ProgramExit : public std::exception {
public:
    explicit ProgramExit(int code) : code_(code) {}
    const char* what() const noexcept override { return "program exit"; }
    int code() const { return code_; }

private:
    int code_;
};

[[noreturn]] inline void fail(std::string_view text) { throw Failure(std::string(text)); }

}  // namespace td
