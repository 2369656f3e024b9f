/*
 * Plays a modelled person against the computer by running the game as a child process and talking
 * to it over two pipes. playThroughThePort spreads the matches over threads, and each match has a
 * Program of its own in playOne. That function answers the opening screens, then turns each frame
 * event, with the bytes received since the frame before, into a View and types the person's keys
 * back. The threads share the result rows, a job counter and a progress count.
 */
#include "programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bot/geometry.h"
#include "bot/view.h"

extern char** environ;

namespace league {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A match that gets this far is returned without a result and so counts as unfinished.
constexpr int frameLimit = 5000;

// One program of the player, headless, its trace on a pipe and its keys on another.
class Program {
public:
    // If a pipe or the spawn fails, pid_ stays or becomes -1 and started() says so. O_CLOEXEC
    // matters because other threads spawn at the same time: a child that inherited another match's
    // trace pipe would keep that trace from ever reporting its end. The copies dup2 makes in the
    // child do not carry the flag.
    Program(const std::string& path, int level, int seed) {
        int keys[2], trace[2];
        if (::pipe2(keys, O_CLOEXEC) != 0 || ::pipe2(trace, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {path, "--headless", "--no-record", "--com2",
                                         "bot:" + std::to_string(level), "--seed", std::to_string(seed),
                                         // The title and the match end's waits pass quickly; the
                                         // frames keep their real pace.
                                         "--time-scale", "50", "--line-timeout", "2", "--trace", "/dev/fd/3"};
        // These pointers lead into the strings of args, which must therefore be complete by now
        // and outlive the spawn.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Descriptor 3 is the one the --trace argument names as /dev/fd/3.
        posix_spawn_file_actions_adddup2(&actions, trace[1], 3);
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // The child holds its own copies of its pipe ends, so the parent closes them next. With
        // trace[1] still open here, a read would not see the end when the child exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(keys[0]);
        ::close(trace[1]);
        keys_ = keys[1];
        trace_ = trace[0];
    }
    // Runs on every way out of playOne, so no child outlives its match, and the wait leaves no
    // zombie. The test of pid_ is needed because kill with -1 would signal every process it may
    // reach.
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (keys_ >= 0) ::close(keys_);
        if (trace_ >= 0) ::close(trace_);
    }
    // A copy would kill the same child and close the same descriptors a second time.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    // The length comes from size(), so zero bytes, such as the first of the ALT+Q pair, are sent
    // too.
    void type(const std::string& bytes) {
        if (keys_ >= 0 && ::write(keys_, bytes.data(), bytes.size()) < 0) {
        }
    }
    // The next line of the trace; none when the program has ended or said nothing for a while.
    std::optional<std::string> line(int timeout_ms) {
        // One read may bring several lines or only part of one, so what is already buffered is
        // served before waiting again. The timeout applies to each wait, not to the whole line.
        for (;;) {
            if (const std::size_t end = partial_.find('\n'); end != std::string::npos) {
                std::string l = partial_.substr(0, end);
                partial_.erase(0, end + 1);
                return l;
            }
            pollfd p{trace_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
            char buffer[65536];
            const ssize_t n = ::read(trace_, buffer, sizeof buffer);
            // At the end of the trace, a last piece without a newline is dropped.
            if (n <= 0) return std::nullopt;
            partial_.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int keys_ = -1;
    int trace_ = -1;
    std::string partial_;
};

// A plain text search, so that only the lines that matter are parsed. It relies on the trace
// having no space after the colon; the closing quote keeps a longer event name from matching.
bool isEvent(const std::string& line, const char* ev) {
    return line.find(std::string("\"ev\":\"") + ev + "\"") != std::string::npos;
}

// Looks at one row at a time, so a text that wraps onto the next row is not found.
bool screenHas(const Json& screen, const std::string& needle) {
    for (const auto& row : screen["text"])
        if (row.get<std::string>().find(needle) != std::string::npos) return true;
    return false;
}

// Flags are numbers in the trace, with -1 for true; any other value, 1 included, reads as false.
bool set(const Json& v) {
    return v.get<float>() == -1;
}

// The other tank's weapons as its messages of one frame announced them.
void readWeapons(const std::string& bytes, td::bot::Sighting& seen) {
    // Reads "x,y" between the opening character at `from` and `close`: "(120,45)" gives {120, 45}.
    // A missing end, a comma beyond it or text that is no number gives none.
    auto pair = [&](std::size_t from, char close) -> std::optional<td::bot::Point> {
        const std::size_t end = bytes.find(close, from + 1);
        const std::size_t comma = bytes.find(',', from + 1);
        if (end == std::string::npos || comma == std::string::npos || comma > end) return std::nullopt;
        try {
            return td::bot::Point{std::stoi(bytes.substr(from + 1, comma - from - 1)),
                                  std::stoi(bytes.substr(comma + 1, end - comma - 1))};
        } catch (...) {
            return std::nullopt;
        }
    };
    // The digits inside a message fall through to the default case. When one frame holds two
    // messages of a kind, the later one wins, but an unreadable phaser message leaves the earlier
    // tip in place.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (bytes[i]) {
            case '[':
                seen.shieldSeen = true;
                break;
            case '(':
                if (auto p = pair(i, ')')) seen.phaserSeen = true, seen.phaserTip = *p;
                break;
            case '{':
                seen.torpedo[1] = pair(i, '}');
                break;
            case '<':
                seen.torpedo[2] = pair(i, '>');
                break;
            case '\\':
                seen.torpedo[3] = pair(i, '/');
                break;
            case '#':
                seen.torpedo[td::bot::rear] = pair(i, '$');
                break;
            default:
                break;
        }
    }
}

// What the player's screen shows at the end of a frame, from its trace.
td::bot::View viewOf(const Json& state, const std::string& received) {
    td::bot::View v;
    td::bot::Own& o = v.own;
    o.tank = {state["ownX"].get<int>(), state["ownY"].get<int>()};
    o.heading = state["heading"].get<float>();
    o.turnStep = state["turnStep"].get<float>();
    o.speed = state["speed"].get<float>();
    o.speedLimit = state["speedLimit"].get<float>();
    o.accelerating = set(state["accelerating"]);
    o.decelerating = set(state["decelerating"]);
    o.damage = state["damage"].get<float>();
    o.shieldOn = set(state["shieldOn"]);
    o.shieldStrength = state["shieldStrength"].get<float>();
    o.phaserEnergy = state["phaserEnergy"].get<float>();
    o.torpedoesLeft = state["torpedoesLeft"].get<float>();
    o.torpedoActive[td::bot::rear] = set(state["rearTorpedoActive"]);
    // The trace's array counts from 0, the view's torpedoes from 1; the rear one has a field of
    // its own.
    for (int i = 1; i <= 3; ++i) o.torpedoActive[i] = set(state["torpedoActive"][i - 1]);
    v.enemy.tank = {state["enemyX"].get<int>(), state["enemyY"].get<int>()};
    v.enemy.heading = state["enemyHeading"].get<float>();
    // The enemy's weapons are taken from the line's bytes, while its place and heading come from
    // the state.
    readWeapons(received, v.enemy);
    return v;
}

// One match: the person's result turned round into the computer's.
Match playOne(const std::string& path, int level, const td::person::Settings& who, int seed) {
    Match m;
    Program program(path, level, seed);
    if (!program.started()) return m;
    // The same multiplier as in the lock-step matches, so a seed gives the person the same start
    // in both.
    td::person::Person person(who, static_cast<std::uint32_t>(seed) * 15485863u);
    program.type("y\r");
    // Moves only forward, so a screen that is drawn again is not answered twice.
    enum { speed, greeting, match } stage = speed;
    std::string received;  // bytes read from the line since the last frame
    bool markRead = false;
    for (;;) {
        const std::optional<std::string> line = program.line(20000);
        if (!line) return m;  // gone silent: counted unfinished
        if (stage != match && isEvent(*line, "screen")) {
            const Json e = Json::parse(*line);
            if (stage == speed && screenHas(e, "Select your MODEM Speed")) {
                program.type("3\r2\r\r");
                stage = greeting;
            } else if (stage == greeting && screenHas(e, "Press ALT+Q to play")) {
                // Built from single characters because a string literal would end at the zero
                // byte.
                program.type(std::string{'\0', '\x10'});
                stage = match;
            }
            continue;
        }
        // Bytes and frames from before the match are passed over, so they reach neither the view
        // nor the tallies.
        if (stage != match) continue;
        if (isEvent(*line, "rx")) {
            const std::string data = Json::parse(*line)["data"].get<std::string>();
            // Collected until the next frame event, which uses and clears them. The '~' is
            // remembered apart, since it must still be known when the match ends.
            received += data;
            if (data.find('~') != std::string::npos) markRead = true;
        } else if (isEvent(*line, "frame")) {
            const Json e = Json::parse(*line);
            m.frames = e["n"].get<int>();
            const td::bot::View v = viewOf(e["state"], received);
            received.clear();
            // The player's enemy is the computer, so the distance counted is the computer's.
            m.seenAt(v.enemy.tank);
            const std::string key = person.decide(v);
            if (!key.empty()) program.type(key);
            if (m.frames >= frameLimit) return m;
        } else if (isEvent(*line, "end")) {
            // Any other ending, such as "abandoned" without the mark, leaves both results empty
            // and counts as unfinished.
            const std::string result = Json::parse(*line)["result"].get<std::string>();
            // A match the computer lost may end as a silent line on the player's side:
            // its two marks came together and were thrown away. Read, they say it lost.
            const bool personWon = result == "win" || (result == "abandoned" && markRead);
            if (result == "lost")
                m.result = "win", m.theirs = "lost";
            else if (personWon)
                m.result = "lost", m.theirs = "win";
            return m;
        }
    }
}

}  // namespace

std::vector<Row> playThroughThePort(const std::string& program, const std::vector<Pairing>& pairings,
                                    int matches, int firstSeed, int jobs) {
    std::vector<Row> rows;
    for (const Pairing& p : pairings) {
        Row row;
        row.name = "level " + std::to_string(p.level) + " against " + p.who->name + " (model)";
        // All the slots exist before the threads start. No vector grows afterwards, and each match
        // writes only its own slot, so the results need no lock.
        row.matches.resize(static_cast<std::size_t>(matches));
        rows.push_back(row);
    }
    // One queue for every match of every row: the long matches of one row do
    // not hold back the next.
    const int total = matches * static_cast<int>(pairings.size());
    std::atomic<int> next{0};
    std::mutex progress;
    int done = 0;
    std::vector<std::thread> workers;
    for (int j = 0; j < std::max(1, jobs); ++j)
        workers.emplace_back([&] {
            // With 50 matches a row, i = 120 is match 20 of row 2, played with firstSeed + 20; the
            // rows thus share their seeds.
            for (int i; (i = next++) < total;) {
                const auto row = static_cast<std::size_t>(i / matches);
                const int m = i % matches;
                rows[row].matches[static_cast<std::size_t>(m)] =
                    playOne(program, pairings[row].level, *pairings[row].who, firstSeed + m);
                std::lock_guard lock(progress);
                if (++done % 20 == 0) std::fprintf(stderr, "%d of %d matches\n", done, total);
            }
        });
    // The workers use this function's locals by reference, so they must end before it returns.
    for (std::thread& w : workers) w.join();
    return rows;
}

}  // namespace league
