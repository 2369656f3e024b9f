// The modem's side of the router's port forward: it starts the mapper once it
// listens, and keeps ATI, the title and the trace told of what the router did.
#include "host/ports/line_report.h"
#include "host/ports/modem/modem_transport.h"

namespace td::line {

void ModemTransport::startMapping(int port) {
    localNote_ = whereToDial_;
    auto protocols = config_.routers ? config_.routers() : routerProtocols();
    // The mapper's thread only raises a flag; the worker reads the news itself.
    mapper_ = std::make_unique<PortMapper>(port, std::move(protocols), [this] {
        mappingNews_.store(true);
        wake();
    });
    whereToDial_ = mappingNote(MappingState{}, port, localNote_, globalIpv6_);
}

void ModemTransport::mappingChanged() {
    if (!mapper_) return;
    const MappingState state = mapper_->state();
    whereToDial_ = mappingNote(state, mapper_->port(), localNote_, globalIpv6_);
    if (brain_) brain_->setListening(whereToDial_);
    inviteHintsChanged();
    updateStatus();
    if (state.phase == MappingState::Phase::mapped)
        reportLine(settings().port, "mapped",
                   (state.mapping.externalAddress.empty() ? "?" : state.mapping.externalAddress) + ":" +
                       std::to_string(state.mapping.externalPort) + " by " + state.mapping.method);
    else if (state.phase == MappingState::Phase::failed)
        reportLine(settings().port, "not mapped", state.why);
}

void ModemTransport::stopMapping() {
    if (!mapper_) return;
    const bool stood = mapper_->state().phase == MappingState::Phase::mapped;
    mapper_->stop();  // removes the forward, within the protocol's time-out
    const MappingState state = mapper_->state();
    if (stood && state.phase == MappingState::Phase::removed)
        reportLine(settings().port, "unmapped",
                   state.mapping.externalAddress + ":" + std::to_string(state.mapping.externalPort));
    mapper_.reset();
}

}  // namespace td::line
