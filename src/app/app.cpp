#include "app/app.h"

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "app/options.h"
#include "app/port_transports.h"
#include "app/program_host.h"
#include "app/replay_main.h"
#include "app/requests.h"
#include "app/user_places.h"
#include "base/failure.h"
#include "host/headless/trace_writer.h"
#include "host/ports/modem/player_name.h"
#include "machine/font.h"

namespace td {

int appMain(int argc, char** argv) {
    AppOptions options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    if (const std::string missing = loadFont(); !missing.empty()) {
        std::fprintf(stderr, "tankduels: %s\n", missing.c_str());
        return 1;
    }
    if (options.ports.phonebookPath.empty()) options.ports.phonebookPath = defaultPhonebookPath();
    options.ports.framesPerSecond = options.fps;  // the line meter's advice keeps this pace
    options.ports.timeScale = options.timeScale;  // and a computer's defeat marks this clock
    if (options.ports.playerName.empty()) options.ports.playerName = line::defaultPlayerName();

    std::unique_ptr<PortTransports> ports;
    try {
        ports = std::make_unique<PortTransports>(options.com1Setting, options.com2Setting, options.ports,
                                                 options.seed);
    } catch (const std::invalid_argument& bad) {
        std::fprintf(stderr, "tankduels: %s\n", bad.what());
        return 2;
    }
    std::unique_ptr<TraceWriter> trace;
    if (!options.tracePath.empty()) {
        trace = TraceWriter::open(options.tracePath);
        if (!trace) {
            std::fprintf(stderr, "tankduels: cannot write the trace file %s\n", options.tracePath.c_str());
            return 2;
        }
    }

    clearRequests();
    installSignalHandlers();
    int code = 0;
    try {
        code = options.replay.replayPath.empty() ? ProgramHost(options, *ports, trace.get()).run()
                                                 : replayMain(options, trace.get());
    } catch (const Failure& failure) {
        // A backend that could not even start (no pipe, no thread).
        std::fprintf(stderr, "tankduels: %s\n", failure.text().c_str());
        code = 1;
    } catch (const std::bad_alloc&) {
        // Said, not an abort: the program ends as after any failure.
        std::fprintf(stderr, "tankduels: out of memory\n");
        code = 1;
    }
    if (trace) trace->exit(code);
    // A run whose trace could not be written whole did not succeed.
    if (trace && trace->failed() && code == 0) code = 3;
    return code;
}

}  // namespace td
