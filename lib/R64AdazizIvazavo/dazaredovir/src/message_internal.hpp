#pragma once

#include <cstdint>
#include <vector>

#include "dazaredovir/message_queues.hpp"

namespace dazaredovir::detail {

// The send and receive of one guest queue. Only the running guest thread calls them.
bool do_send(uint8_t* rdram, PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool block, uint64_t enqueued_at,
             uint64_t delivered_at, uint64_t sequence);
bool do_recv(uint8_t* rdram, PTR_OSMesgQueue mq, uint32_t out, bool block);

// Lets parked reliable messages for mq into the room it has.
void retry_blocked_messages(uint8_t* rdram, PTR_OSMesgQueue mq);

// The VI trace; each call does nothing while no observer is installed.
// Draws the sequence of a new VI message and reports it (0: untraced).
uint64_t vi_trace_generate(PTR_OSMesgQueue mq);
void vi_trace_tracking_lost(uint64_t sequence, PTR_OSMesgQueue mq);
void vi_trace_queue_reset(PTR_OSMesgQueue mq);
void vi_trace_write(uint32_t entry_address, PTR_OSMesgQueue mq, OSMesg msg, uint64_t sequence);
void vi_trace_read(uint32_t entry_address, PTR_OSMesgQueue mq, OSMesg entry_value, uint32_t thread);
void vi_trace_delivery_blocked(uint64_t sequence, PTR_OSMesgQueue mq);
// Clears every slot and reports StateReset.
void vi_trace_state_reset();

// Replaces every pending message by `prefix` (save-state commit); hands back the old prefix.
void replace_pending_messages(std::vector<QueuedMessage>& prefix);

} // namespace dazaredovir::detail
