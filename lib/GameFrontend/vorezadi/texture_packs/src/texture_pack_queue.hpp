#pragma once

#include "vorezadi/renderer/texture_packs.hpp"

#include <concurrentqueue/concurrentqueue.h>

namespace vorezadi::renderer {

// The one queue of texture-pack actions: any thread produces, the graphics thread consumes. The
// queue keeps each producing thread's order.
moodycamel::ConcurrentQueue<TexturePackAction>& texture_pack_action_queue();

} // namespace vorezadi::renderer
