#pragma once
// What the modem says to a router's UPnP service and reads back, every read
// bounded in bytes and in time: the search's answers, the device description
// and the answers to its commands. Nothing a device on the LAN sends can make
// the game read more than a few tens of kilobytes or wait past its deadline.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace td::line::upnp {

using Clock = std::chrono::steady_clock;

// "http://192.168.1.1:5000/rootDesc.xml": an IPv4 address (a router is asked by
// its address, never by a name), a port (80 when none), a path.
struct Url {
    std::string host;
    int port = 80;
    std::string path = "/";
};
std::optional<Url> parseUrl(std::string_view text);
std::string urlText(const Url& url);

// The most that is read of one answer, its header and body together. A
// router's description is a few kilobytes; its answers to commands less.
inline constexpr std::size_t maxAnswer = 64 * 1024;

struct Response {
    int status = 0;
    std::string body;
};
// Whether `raw` (what came so far) holds an answer to its end, by its
// Content-Length or its last chunk; one that says neither ends with the
// connection.
bool responseComplete(std::string_view raw);
// The answer in `raw`, read to its end or to the connection's end; nullopt and
// `why` when it is none.
std::optional<Response> parseResponse(std::string_view raw, std::string& why);

// Sends `request` to `url`'s host and reads the answer, within `deadline` and
// `maxAnswer` bytes. `local` gets the address this machine used (the forward's
// inside address). nullopt and `why` on failure; `why` begins with "timeout"
// when the deadline passed, and `unreachable` is set when the router refused the
// connection or could not be reached at all.
std::optional<Response> exchange(const Url& url, const std::string& request, Clock::time_point deadline,
                                 std::string& why, std::string* local = nullptr, bool* unreachable = nullptr);

// The LOCATION of a search's answer ("HTTP/1.1 200 OK" with one), or nullopt.
std::optional<std::string> searchAnswerLocation(std::string_view datagram);

// The service the game forwards ports through, as the description names it.
struct Service {
    std::string type;  // urn:schemas-upnp-org:service:WANIPConnection:1, or the PPP one
    Url control;       // on the description's own host
};
// Reads a device description fetched from `from`; nullopt and `why` when it
// names no gateway service reachable on that same host.
std::optional<Service> readDescription(std::string_view xml, const Url& from, std::string& why);

// A command's envelope and the whole request that carries it.
std::string soapRequest(const Service& service, std::string_view action, std::string_view arguments);
// What a command's answer says: its error code (0: none) and a named value.
struct SoapAnswer {
    int errorCode = 0;
    std::string value;
};
SoapAnswer readSoapAnswer(std::string_view body, const char* valueName);

}  // namespace td::line::upnp
