/*
 * Writes the match being played to a dated text file and keeps the number of such files down.
 * matchStarted opens the file, puts out the header and sets inMatch_; keyTaken and lineRead then
 * fill frame_, frameEnded writes it as a line and empties it, and matchEnded adds the end line and
 * closes. Without inMatch_ these calls do nothing, so a match whose file could not be opened goes
 * unrecorded. The name of a new file is added to a list in the folder, which pruneRecordings reads
 * under a lock to choose what to remove.
 */
#include "replay/match_recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/match_state.h"
#include "host/base_dirs.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"

namespace td {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view extension = ".match";

// "2026-12-24_11-05-12.match", or "..._2.match" for a second match in the same second.
bool recorderName(std::string_view name) {
    constexpr std::string_view shape = "dddd-dd-dd_dd-dd-dd";
    if (name.size() < shape.size() + extension.size()) return false;
    if (name.substr(name.size() - extension.size()) != extension) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == 'd' ? !digit : name[i] != shape[i]) return false;
    }
    // What stands between the time and the extension: nothing for the first match of a second,
    // "_2" for the next. A lone "_" is refused, and as only digits may follow it, a name that
    // passes holds no slash.
    std::string_view rest = name.substr(shape.size(), name.size() - shape.size() - extension.size());
    if (rest.empty()) return true;
    if (rest[0] != '_' || rest.size() < 2) return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string localTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

TankPosition ownPosition(const MatchState& s) {
    return {s.ownX, s.ownY, s.heading};
}

}  // namespace

std::string defaultRecordingFolder() {
    const std::string data = baseDir("XDG_DATA_HOME", ".local/share");
    return data.empty() ? std::string() : data + "/tankduels/matches";
}

namespace {

// The folder's list, locked for as long as it lives, so that two programs
// recording into one folder do not lose each other's names.
class ListLock {
public:
    explicit ListLock(const std::string& folder)
        : path_(folder + '/' + recorderList), fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        // Waits while another holder has the lock. The lock belongs to this opening of the file,
        // so a second ListLock on the same folder in the same thread would wait for ever:
        // noteRecording and pruneRecordings must not be called while one lives.
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~ListLock() {
        if (fd_ >= 0) ::close(fd_);  // and the lock with it
    }
    bool held() const { return fd_ >= 0; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        std::string text;
        char buffer[4096];
        ssize_t n;
        ::lseek(fd_, 0, SEEK_SET);
        // A list far longer than the recordings kept is no list of ours.
        while (text.size() < (std::size_t{1} << 20) && (n = ::read(fd_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            // Only names of the recorder's own form, so that an edited list
            // cannot point anywhere else.
            const std::string name = text.substr(at, end - at);
            if (recorderName(name)) out.push_back(name);
            at = end + 1;
        }
        return out;
    }
    void add(const std::string& name) const {
        const std::string line = name + '\n';
        ::lseek(fd_, 0, SEEK_END);
        [[maybe_unused]] auto n = ::write(fd_, line.data(), line.size());
    }
    void replace(const std::vector<std::string>& names) const {
        std::string text;
        for (const std::string& name : names) text += name + '\n';
        if (::ftruncate(fd_, 0) != 0) return;
        ::lseek(fd_, 0, SEEK_SET);
        [[maybe_unused]] auto n = ::write(fd_, text.data(), text.size());
    }

private:
    std::string path_;
    int fd_;
};

}  // namespace

void noteRecording(const std::string& folder, const std::string& name) {
    ListLock list(folder);
    if (list.held()) list.add(name);
}

void pruneRecordings(const std::string& folder, std::size_t kept, const std::string& writing) {
    ListLock list(folder);
    if (!list.held()) return;
    struct Own {
        std::string name;
        fs::file_time_type time;
    };
    std::vector<Own> own;
    std::error_code error;
    for (const std::string& name : list.names()) {
        const fs::path path = fs::path(folder) / name;
        // symlink_status does not follow links, so a listed name that is now a symbolic link fails
        // this test and leaves the list too.
        if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;  // gone: off the list
        const auto time = fs::last_write_time(path, error);
        if (error) continue;
        // A name listed twice would count twice against `kept` and cost another recording its
        // place.
        if (std::none_of(own.begin(), own.end(), [&](const Own& o) { return o.name == name; }))
            own.push_back({name, time});
    }
    // Oldest first by the files' own times; the name breaks a tie.
    std::sort(own.begin(), own.end(), [](const Own& a, const Own& b) {
        return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    // With 203 files and 200 kept the surplus is 3, taken from the oldest end. The test keeps the
    // unsigned subtraction from wrapping when there are fewer.
    std::size_t surplus = own.size() > kept ? own.size() - kept : 0;
    std::vector<std::string> left;
    for (const Own& o : own) {
        // Passing over `writing` uses up none of the surplus, so the next oldest goes instead.
        // Even with `kept` at 0 that file stays.
        if (surplus > 0 && o.name != writing) {
            --surplus;
            fs::remove(fs::path(folder) / o.name, error);
            continue;
        }
        left.push_back(o.name);
    }
    list.replace(left);
}

MatchRecorder::MatchRecorder(std::string folder, const RecorderParts& parts, std::size_t kept)
    : folder_(std::move(folder)), parts_(parts), kept_(kept) {}

MatchRecorder::~MatchRecorder() {
    closeFile();
}

// An empty key is not stored, but it still marks the point in the frame after which lineRead puts
// bytes under `late`.
void MatchRecorder::keyTaken(const std::string& key) {
    if (!inMatch_) return;
    keysTaken_ = true;
    if (!key.empty()) frame_.keys.push_back(key);
}

void MatchRecorder::lineRead(std::string_view bytes) {
    if (!inMatch_) return;
    bytes_.add(bytes, keysTaken_ ? frame_.late : frame_.read);
}

bool MatchRecorder::openFile() {
    std::error_code error;
    fs::create_directories(folder_, error);
    // This form must keep to what recorderName accepts, or names() would skip the new file and it
    // would never be pruned.
    const std::string base = folder_ + '/' + localTime("%Y-%m-%d_%H-%M-%S");
    for (int n = 1; n < 1000; ++n) {
        const std::string path =
            base + (n > 1 ? '_' + std::to_string(n) : std::string{}) + std::string(extension);
        // O_EXCL refuses a file that exists, so two matches begun in one second, even by two
        // programs, get separate files: the loop goes on with "_2", "_3" and so on up to "_999".
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0) out_ = ::fdopen(fd, "w");
        if (!out_) {
            if (fd >= 0) ::close(fd);
            if (!warned_)
                std::fprintf(stderr, "tankduels: cannot record the match in %s: %s\n", folder_.c_str(),
                             std::strerror(errno));
            warned_ = true;
            return false;
        }
        path_ = path;
        noteRecording(folder_, fs::path(path).filename().string());
        return true;
    }
    return false;
}

void MatchRecorder::put(const std::string& line) {
    if (!out_) return;
    // Out at once, so that a kill loses at most the frame in progress.
    if (std::fputs(line.c_str(), out_) < 0 || std::fflush(out_) != 0) {
        std::fprintf(stderr, "tankduels: the match recording %s could not be written (%s); it stops here\n",
                     path_.c_str(), std::strerror(errno));
        std::fclose(out_);
        out_ = nullptr;
    }
}

void MatchRecorder::closeFile() {
    if (out_) std::fclose(out_);
    out_ = nullptr;
}

void MatchRecorder::matchStarted() {
    // A file still open here belongs to a match that had no matchEnded; it is closed without an
    // end line, which the reader takes as a match cut short.
    closeFile();
    inMatch_ = false;
    const MatchState* s = parts_.state;
    if (s && !folder_.empty() && openFile()) {
        MatchSetup setup;
        setup.date = localTime("%Y-%m-%d %H:%M:%S");
        if (parts_.random && parts_.random->lastSeed())
            setup.seed = static_cast<float>(*parts_.random->lastSeed());
        setup.practice = static_cast<int>(s->practice);
        if (parts_.line) setup.lineRequest = parts_.line->openRequest();
        setup.start = ownPosition(*s);
        if (parts_.random) setup.randomState = parts_.random->state();
        put(headerText(setup));
        // The first frame is compared with the start written in the header, and the reader begins
        // from the same value, so a tank that has not moved needs no position on its line.
        before_ = setup.start;
        frame_ = {};
        bytes_ = {};
        keysTaken_ = false;
        inMatch_ = true;
        pruneRecordings(folder_, kept_, fs::path(path_).filename().string());
    }
}

void MatchRecorder::frameEnded(int frameNumber) {
    if (inMatch_) {
        frame_.position = ownPosition(*parts_.state);
        put(frameLine(frameNumber, frame_, before_));
        before_ = frame_.position;
        frame_ = {};
        bytes_.frameEnded();
        keysTaken_ = false;
    }
}

void MatchRecorder::matchEnded(const char* result) {
    if (inMatch_) {
        // The frame in which the match ends gets no line of its own: its bytes from before and
        // after the key step are joined here in that order, and its keys are not written.
        RecordedEnd end{result ? result : "", frame_.read + frame_.late, {}};
        const MatchState& s = *parts_.state;
        // The order decides: overflow wins over dropped if both are set, and a line lost with
        // neither is silent.
        if (s.lineLost) end.why = s.lineOverflow ? "overflow" : s.lineDropped ? "dropped" : "silent";
        put(endLine(end));
        closeFile();
        inMatch_ = false;
    }
}

}  // namespace td
