#pragma once

// What PI transfers use from other parts of the system: the console OS layer's external messages
// (wakes the guest thread waiting for a completion) and the save buffer of the save media (which
// takes its own lock around each copy and checks the range against the buffer).

#include <cstdint>

namespace dazaredovir {
void enqueue_external_message(int32_t mq, uint32_t msg, bool jam, bool requeue_if_full);
} // namespace dazaredovir

namespace recomp {
void save_write(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count);
void save_read(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count);
} // namespace recomp
