// The head of a browser's request, as the modem reads it at its door, and the
// answer it makes from the page's files: any bytes at all.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/net/http_request.h"
#include "host/ports/modem/web_page.h"

namespace {

using td::line::HttpRequest;

// checkAnswer measures each 200 answer against this same list, with "/" allowed besides.
constexpr std::array<td::line::ServedFile, 2> files{{
    {"/index.html", "text/html", "<p>page</p>"},
    {"/page.js", "text/javascript", "start();"},
}};

// Takes the bytes along with the parsed head, because headLength is a count into them and has to
// land just after the blank line.
void checkHead(std::string_view bytes, const HttpRequest& r) {
    using td::fuzz::require;
    // Stands before the early return, so the bound is checked for every outcome of the parse.
    require(r.fields.size() <= td::line::maxHttpFields, "more header fields than the bound");
    if (r.parse != HttpRequest::Parse::complete) {
        // Nothing that is not whole is kept.
        require(r.method.empty() && r.target.empty() && r.fields.empty() && r.headLength == 0,
                "a head not read whole left values behind");
        return;
    }
    require(r.headLength <= bytes.size() && r.headLength <= td::line::maxHttpHead, "a head past its bytes");
    // The two endings cover lines closed by a bare newline as well as by CR LF. They also prove
    // headLength is at least 2, so taking one off it below cannot wrap round.
    require(bytes.substr(0, r.headLength).ends_with("\n\n") || bytes.substr(0, r.headLength).ends_with("\n\r\n"),
            "a head that does not end in a blank line");
    require(!r.target.empty() && r.target.find(' ') == std::string::npos, "a target with a blank");
    require(r.version == "HTTP/1.1" || r.version == "HTTP/1.0", "a version not read");
    // The same head, cut anywhere before its end, is not complete yet.
    const HttpRequest cut = td::line::parseHttpRequest(bytes.substr(0, r.headLength - 1));
    // Only the cut one byte short is tried: a head ending in CR LF CR LF loses its last LF and
    // must no longer count as whole.
    require(cut.parse != HttpRequest::Parse::complete, "a head complete before its blank line");
}

void checkAnswer(const HttpRequest& r, std::string_view bytes) {
    using td::fuzz::require;
    // Each head is answered twice, since the last request on a connection must be closed after its
    // answer unless it is upgraded.
    for (bool last : {false, true}) {
        const td::line::WebAnswer a = td::line::answerWebRequest(r, bytes, files, last);
        require(a.bytes.starts_with("HTTP/1.1 ") && a.bytes.find("\r\n\r\n") != std::string::npos,
                "an answer that is no HTTP answer");
        if (r.parse != HttpRequest::Parse::complete) require(a.close && !a.upgrade, "a faulty request left open");
        if (last && !a.upgrade) require(a.close, "the last request left the connection open");
        // A file is answered only for a path of the list.
        if (a.bytes.starts_with("HTTP/1.1 200")) {
            // The query or fragment is dropped first: "/page.js?v=2" gives "/page.js". With
            // neither, the search returns npos and the whole target stays. An incomplete head has
            // an empty target, which is not listed, so a 200 for it fails here too.
            const std::string_view path = std::string_view(r.target).substr(0, r.target.find_first_of("?#"));
            bool listed = path == "/";
            for (const auto& f : files) listed = listed || f.path == path;
            require(listed, "a file answered for a path not in the list");
        }
        if (a.upgrade) require(a.bytes.starts_with("HTTP/1.1 101"), "an upgrade without its switch");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The list of allowed texts is empty, so any td::Failure counts as a broken promise. The last
    // two calls drop their results; they are run only to show that they return.
    td::fuzz::endsInFailureOrReturn(
        [&] {
            const HttpRequest r = td::line::parseHttpRequest(bytes);
            checkHead(bytes, r);
            checkAnswer(r, bytes);
            (void)td::line::looksLikeHttp(bytes);
            (void)td::line::couldBecomeHttp(bytes);
        },
        {});
    return 0;
}
