#pragma once

#include "dazaredovir/message_queues.hpp"

#include <cstdint>

namespace recomp {

// The message a finished transfer sends: 0, appended (not jammed) and retried while the queue is
// full, posted only after the data has moved.
inline void post_dma_completion(uint32_t mq) {
    dazaredovir::enqueue_external_message(mq, 0, false, true);
}

} // namespace recomp
