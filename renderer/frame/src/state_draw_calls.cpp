#include "re64/state.hpp"

#include <stdexcept>

// Draw-call assembly: marking changed attributes is all this build has. Closing draw calls and
// framebuffer pairs is not built yet, so a display list that draws ends with a clear error instead
// of losing its geometry. This file holds these three operations only, so that a test program may
// stand in for them with recorders of its own.

namespace RE64 {

void State::updateDrawStatusAttribute(DrawAttribute attribute) { drawStatus.setChanged(attribute); }

void State::flush() { throw std::logic_error("Draw-call assembly is not part of this build yet"); }

void State::submitFramebufferPair(FramebufferPair::FlushReason) {
    throw std::logic_error("Draw-call assembly is not part of this build yet");
}

} // namespace RE64
