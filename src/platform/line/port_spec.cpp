#include "platform/line/port_spec.h"

#include <stdexcept>

namespace td {

namespace {
// A port joined to nothing: every send dropped, nothing received, signals present.
class LoopTransport final : public Transport {
public:
    void open(const LineSettings&, TransportListener&) override {}
    std::size_t write(std::string_view bytes) override { return bytes.size(); }
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override {}
    std::string status() const override { return "loop"; }
};
}  // namespace

TransportMaker transportForSpec(std::string_view, std::string_view spec, const PortOptions&) {
    if (spec == "loop") return [] { return std::make_unique<LoopTransport>(); };
    throw std::invalid_argument("unknown port spec: " + std::string(spec));
}

std::string defaultPortSpec() {
    return "loop";
}

}  // namespace td
