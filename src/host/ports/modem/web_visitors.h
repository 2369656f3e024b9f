#pragma once
// The browsers at the modem's door: each connection whose first bytes were an
// HTTP request is answered here, one request at a time, with the page's files,
// until it has made its few requests, goes quiet or asks for the line. A
// request for the line as a WebSocket leaves here as a caller for the modem.
// Every read is bounded by the longest head, and only one answer is held for a
// connection at a time, so that no visitor makes the modem hold more.
#include <poll.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "host/ports/modem/web_page.h"

namespace td::line {

class WebVisitors {
public:
    using Clock = std::chrono::steady_clock;

    // A browser's WebSocket for the line: its connection, who it is, the
    // switch to WebSocket still to send and what it sent after its request.
    struct LineCaller {
        int fd = -1;
        std::string peer, toSend, received;
    };

    // A request must be complete this long after the connection's last answer.
    static constexpr std::chrono::milliseconds defaultRequestWait{5000};

    explicit WebVisitors(std::span<const ServedFile> files = servedFiles(),
                         std::chrono::milliseconds requestWait = defaultRequestWait);
    ~WebVisitors();
    WebVisitors(const WebVisitors&) = delete;
    WebVisitors& operator=(const WebVisitors&) = delete;

    // Takes a connection that has sent `first`; closes it when too many are here.
    void adopt(int fd, std::string peer, std::string first, Clock::time_point now);
    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) const;
    // Answers what came; returns the callers that asked for the line.
    std::vector<LineCaller> serviced(const std::vector<pollfd>& fds, Clock::time_point now);
    void closeAll();
    std::size_t count() const { return visitors_.size(); }
    // Whether a browser at the host of `peer` ("host:port") has loaded files
    // lately: a connection of its that says nothing is one a browser opens ahead
    // of need, no caller.
    bool recentlyFrom(const std::string& peer, Clock::time_point now) const;

    // How long a host counts as loading the page after its last request.
    static constexpr std::chrono::seconds loadingWindow{60};

    // Browsers load a page's files over a few connections at once.
    static constexpr std::size_t maxVisitors = 8;
    // An answer must have gone out this long after it was made.
    static constexpr std::chrono::milliseconds sendWait{30000};

private:
    struct Visitor {
        int fd = -1;
        std::string peer, in, out;
        int answered = 0;
        bool closing = false;  // once `out` has gone
        Clock::time_point until;
    };
    // Answers the requests `in` holds; true when the visitor asked for the line.
    bool answer(Visitor& v, Clock::time_point now);

    std::span<const ServedFile> files_;
    std::chrono::milliseconds requestWait_;
    // The hosts that sent requests lately, with when (a few: the crowd is bounded).
    std::vector<std::pair<std::string, Clock::time_point>> recentHosts_;
    std::vector<Visitor> visitors_;
};

}  // namespace td::line
