#include "re64/state.hpp"

namespace RE64 {

void State::resetDrawCall() {
    // The chroma key and YUV conversion survive: their setters mark them only when they change.
    const auto key = drawCall.key;
    const auto convert = drawCall.convert;
    drawCall = DrawCall{};
    drawCall.key = key;
    drawCall.convert = convert;
    // Every attribute is reloaded before the next geometry.
    drawStatus.changed = (1u << static_cast<uint32_t>(DrawAttribute::Count)) - 1u;
}

} // namespace RE64
