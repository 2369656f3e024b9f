// What a device on the LAN sends the modem's UPnP search: the input is read as
// a search answer, as the HTTP answer that carries a description (then the
// description itself, fetched from the router at 192.168.1.1) and as the
// answer to a command. Checked: nothing is read past the input, a URL written
// again reads the same, and commands only ever go to the router's own host.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/ports/router/upnp_http.h"

namespace {

using namespace td::line::upnp;
using td::fuzz::require;

void sameUrl(const Url& url) {
    const auto again = parseUrl(urlText(url));
    require(again && again->host == url.host && again->port == url.port && again->path == url.path,
            "a URL written again that reads as another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto location = searchAnswerLocation(input)) {
        require(!location->empty() && location->size() <= input.size(), "a location from nothing");
        if (const auto url = parseUrl(*location)) sameUrl(*url);
    }

    std::string why;
    const auto answer = parseResponse(input, why);
    require(answer.has_value() != !why.empty() || answer.has_value(), "no answer and no reason");
    const Url router{"192.168.1.1", 5000, "/rootDesc.xml"};
    const std::string_view xml = answer ? std::string_view(answer->body) : input;
    if (answer) require(answer->body.size() <= input.size(), "an answer longer than what came");
    if (const auto service = readDescription(xml, router, why)) {
        require(!service->type.empty(), "a service of no type");
        require(service->control.host == router.host, "commands sent to another machine than the router");
        sameUrl(service->control);
        const std::string request = soapRequest(*service, "GetExternalIPAddress", "");
        require(request.rfind("POST " + service->control.path + " HTTP/1.1\r\n", 0) == 0,
                "a command to another place than the service's");
    }
    const SoapAnswer said = readSoapAnswer(xml, "NewExternalIPAddress");
    require(said.errorCode >= -1, "an error code below -1");
    require(said.value.size() <= xml.size(), "a value longer than the answer");
    return 0;
}
