#include "re64/state.hpp"

namespace RE64 {

void State::resetDrawCall() {
    drawCall = DrawCall{};
    // Every attribute is reloaded before the next geometry.
    drawStatus.changed = (1u << static_cast<uint32_t>(DrawAttribute::Count)) - 1u;
}

} // namespace RE64
