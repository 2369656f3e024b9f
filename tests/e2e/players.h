#pragma once
// Two real players on this machine: each a headless tankduels process, driven
// through its keys and read back through its trace.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/sanitizers.h"
#include "support/program_runner.h"

namespace td::testing::e2e {

// Under the sanitizers a frame costs several times as much (ten under the thread
// sanitizer), so the long runs play fewer frames there to stay within CI's time.
#if defined(TD_THREAD_SANITIZER)
inline constexpr int sanitizerSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int sanitizerSlowdown = 2;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif

inline const std::string altQ = extended(16);
inline const std::string altX = extended(45);
inline const std::string altP = extended(25);

// The program with `setting` behind port `com` (1 or 2), a clock 20 times fast
// unless `more` sets another (the title and the match end pass in a fraction of
// a second), the options in `more`, and at most `fps`
// frames a second (0: no limit).
std::unique_ptr<ProgramRunner> startPlayer(int com, const std::string& setting,
                                           std::vector<std::string> more = {}, const std::string& fps = "0");

// Answers the graphics question and the line set-up (speed digit 1, 2 or 3 and
// port `com`) and waits for terminal mode; false when a step did not come.
bool setUpLine(ProgramRunner& program, char speedDigit, int com);

// The TCP port the program's line reports listening on, 0 when none came.
int listeningPort(ProgramRunner& program, double timeout_s = 10);

// Whether a line event with this state (and, when given, detail part) came.
bool lineState(ProgramRunner& program, const std::string& state, double timeout_s = 20);

// Waits for a screen that holds `needle`, from the start of the trace.
bool screenSeen(ProgramRunner& program, const std::string& needle, double timeout_s = 20);

// The process id of the running program, found by its trace path in /proc; -1
// when it is not running.
pid_t programPid(const ProgramRunner& program);

// Two players joined by virtual modems listening on free loopback ports, each
// in terminal mode after the line set-up at `speedDigit`; the call is placed by
// `caller` with ATD and answered with ATA, or by S0 when autoAnswer. Both play
// at most `fps` frames a second (0: no limit).
struct ModemPair {
    std::unique_ptr<ProgramRunner> one;  // COM1
    std::unique_ptr<ProgramRunner> two;  // COM2
    int portOne = 0;
    int portTwo = 0;
};
ModemPair startModemPair(char speedDigit, std::vector<std::string> more = {}, const std::string& fps = "0");
// Dials from one to two, at `dialPort` when given (something the test put in
// between) or else at two's own; empty once both screens show CONNECT, else
// what failed.
std::string call(ModemPair& pair, bool autoAnswer, const std::string& speed = "9600", int dialPort = 0);

// How many of the modem's "CONNECT <speed>" lines the program has read to their
// end, the carriage return and line feed after them included.
int connectLinesRead(ProgramRunner& program, const std::string& speed = "9600");
// Waits until the program has read its `lines`-th CONNECT line to its end: a
// player reads it before pressing anything, so that line end never shares a
// batch with the other side's StartMark. False when it did not come in time.
bool readTheConnect(ProgramRunner& program, int lines = 1, const std::string& speed = "9600",
                    double timeout_s = 10);

// The modem's escape and `command` ("+++ATI"), typed until `done` holds: the
// escape needs a second of quiet before it, and typed too soon the keys only
// reach the other side as characters, so each try after the first comes after a
// quiet wait of its own. False when no try of five was answered.
bool escapeAndType(ProgramRunner& program, const std::string& command, const std::function<bool()>& done);
// The escape and ATH0, until the program's line says it hung up.
bool escapeAndHangUp(ProgramRunner& program);

}  // namespace td::testing::e2e
