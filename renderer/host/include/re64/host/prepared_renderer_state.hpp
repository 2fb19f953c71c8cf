#pragma once

// The renderer's prepared state in the console OS layer's form: what the layer's save-state
// transaction holds between preparing every part of a save state and committing them all.

#include "re64/frame/state_capture.hpp"

#include "dazaredovir/renderer.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

class BridgePreparedRendererState final : public dazaredovir::renderer::PreparedRendererState {
public:
    BridgePreparedRendererState(State& state, const std::vector<uint8_t>& image) : prepared(state, image) {}
    void commit() noexcept override { prepared.commit(); }
    bool committed() const { return prepared.committed(); }

private:
    RE64::PreparedRendererState prepared;
};

} // namespace RE64
