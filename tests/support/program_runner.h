#pragma once
// Runs the real tankduels binary headless: keys go to its standard input, its
// trace is read back as JSON events. Every wait is bounded; a program still
// running when the runner goes is killed.
#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace td::testing {

using Event = nlohmann::json;

// Key bytes as standard input carries them: an extended key is 0 and its scan code.
inline std::string extended(unsigned char scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}
inline const std::string enter = "\r";

class ProgramRunner {
public:
    // Starts the program with --headless (unless `headless` is false), a trace, a
    // screenshot folder and a data folder (XDG_DATA_HOME) of its own, then `args`. File descriptors in `inherited`
    // stay open in the program.
    explicit ProgramRunner(std::vector<std::string> args, std::vector<int> inherited = {},
                           bool headless = true);
    // Another program that is played the same way: keys on its standard input,
    // the same --trace and --screenshot-dir options after `leading`, then
    // `args`. `stopSignal` ends it when the runner goes (it then has five
    // seconds before it is killed).
    struct Other {
        std::string program;
        std::vector<std::string> leading;
        int stopSignal = 9;
    };
    ProgramRunner(const Other& other, std::vector<std::string> args);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    void type(std::string_view bytes);
    void endInput();
    void signal(int signo);

    // The next event after the last one found that matches; null on time-out.
    Event waitFor(const std::function<bool(const Event&)>& match, double timeout_s = 20);
    Event waitForEvent(std::string_view ev, double timeout_s = 20);
    // The next screen event one of whose rows holds `needle`.
    Event waitForScreen(std::string_view needle, double timeout_s = 20);
    // Whether any event so far, or one within the time, matches; the place of
    // waitFor stays where it was.
    bool seen(const std::function<bool(const Event&)>& match, double timeout_s = 20);
    // Every event written so far.
    std::vector<Event> events();

    // The exit status, or -1 when the program had to be killed after the time-out.
    int waitExit(double timeout_s = 20);
    bool running();

    std::string errorText() const;   // standard error
    std::string outputText() const;  // standard output
    const std::string& folder() const { return dir_; }
    // The match recordings the program wrote into its data folder, oldest first.
    std::vector<std::string> recordings() const;

private:
    void start(const std::string& program, std::vector<std::string> leading, std::vector<std::string> args,
               const std::vector<int>& inherited);
    void readTrace();

    int stopSignal_ = 9;

    std::string dir_;
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -1;
    std::string partial_;
    long traceOffset_ = 0;
    std::vector<Event> events_;
    std::size_t next_ = 0;
};

// The rows of a screen event.
std::vector<std::string> screenRows(const Event& screen);
bool screenHas(const Event& screen, std::string_view needle);

// The program with a fast clock, unlimited frames and both ports on "loop",
// which most tests want; an option named in `more` replaces its default.
std::vector<std::string> fastArgs(std::vector<std::string> more = {});

// Answers the graphics question, waits out the title, takes the default line
// set-up and waits for terminal mode; false when a step did not come.
bool reachTerminal(ProgramRunner& program);

}  // namespace td::testing
