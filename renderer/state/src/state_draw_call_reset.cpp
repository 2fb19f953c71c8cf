#include "re64/state/state.hpp"

#include <algorithm>
#include <iterator>

namespace RE64 {

void State::resetDrawCall() {
    // The chroma key and YUV conversion survive: their setters mark them only when they change.
    const interop::RDPParams kept = drawCall.rdpParams;
    drawCall = DrawCall{};
    drawCall.rdpParams.keyCenter = kept.keyCenter;
    drawCall.rdpParams.keyScale = kept.keyScale;
    std::copy(std::begin(kept.convertK), std::end(kept.convertK), std::begin(drawCall.rdpParams.convertK));
    // Every attribute is reloaded before the next geometry.
    drawStatus.changed = (1u << static_cast<uint32_t>(DrawAttribute::Count)) - 1u;
}

} // namespace RE64
