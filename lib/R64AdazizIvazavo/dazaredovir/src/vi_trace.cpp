#include <array>
#include <atomic>

#include "dazaredovir/message_queues.hpp"
#include "message_internal.hpp"

namespace dazaredovir {

namespace diagnostic_vi {

namespace {

struct Slot {
    uint32_t address = 0; // guest address of the ring entry holding a traced message
    uint32_t queue = 0;
    uint32_t message = 0;
    uint64_t sequence = 0; // 0: free
};

std::atomic<Callback> callback{nullptr};
std::atomic<uint64_t> nextSequence{1}; // drawn by the posting VI thread
// Touched only by the running guest thread (or a save-state commit while all are parked).
std::array<Slot, 4096> slots;

Slot& slot_for(uint32_t address) {
    uint32_t hash = (address >> 2) * 0x9E3779B1u;
    return slots[hash & 0xFFFu];
}

} // namespace

void setCallback(Callback observer) {
    callback.store(observer);
}

} // namespace diagnostic_vi

namespace detail {

using diagnostic_vi::Event;

uint64_t vi_trace_generate(PTR_OSMesgQueue mq) {
    auto observer = diagnostic_vi::callback.load();
    if (observer == nullptr) {
        return 0;
    }
    uint64_t sequence = diagnostic_vi::nextSequence.fetch_add(1);
    if (sequence == 0) {
        observer(Event::TrackingLost, 0, mq, 0, 0); // the counter wrapped: this one goes untraced
        return 0;
    }
    observer(Event::Generated, sequence, mq, 0, 0);
    return sequence;
}

void vi_trace_tracking_lost(uint64_t sequence, PTR_OSMesgQueue mq) {
    if (auto observer = diagnostic_vi::callback.load()) {
        observer(Event::TrackingLost, sequence, mq, 0, 0);
    }
}

void vi_trace_delivery_blocked(uint64_t sequence, PTR_OSMesgQueue mq) {
    if (auto observer = diagnostic_vi::callback.load()) {
        observer(Event::DeliveryBlocked, sequence, mq, 0, 0);
    }
}

void vi_trace_queue_reset(PTR_OSMesgQueue mq) {
    auto observer = diagnostic_vi::callback.load();
    if (observer == nullptr) {
        return;
    }
    for (auto& slot : diagnostic_vi::slots) {
        if (slot.sequence != 0 && slot.queue == mq) {
            auto reset = slot;
            slot = {};
            observer(Event::QueueReset, reset.sequence, mq, 0, reset.address);
        }
    }
}

void vi_trace_write(uint32_t entry_address, PTR_OSMesgQueue mq, OSMesg msg, uint64_t sequence) {
    auto observer = diagnostic_vi::callback.load();
    if (observer == nullptr) {
        return;
    }
    auto& slot = diagnostic_vi::slot_for(entry_address);
    if (sequence != 0) {
        if (slot.sequence != 0) {
            // Same entry: an unreceived traced message was overwritten; another entry: evicted.
            Event lost = slot.address == entry_address ? Event::SlotReplaced : Event::TrackingLost;
            observer(lost, slot.sequence, slot.queue, 0, slot.address);
        }
        slot = {entry_address, mq, msg, sequence};
        observer(Event::Delivered, sequence, mq, 0, entry_address);
    } else if (slot.sequence != 0 && slot.address == entry_address) {
        auto replaced = slot;
        slot = {};
        observer(Event::SlotReplaced, replaced.sequence, replaced.queue, 0, entry_address);
    }
}

void vi_trace_read(uint32_t entry_address, PTR_OSMesgQueue mq, OSMesg entry_value, uint32_t thread) {
    auto observer = diagnostic_vi::callback.load();
    if (observer == nullptr) {
        return;
    }
    auto& slot = diagnostic_vi::slot_for(entry_address);
    if (slot.sequence == 0 || slot.address != entry_address) {
        return;
    }
    auto traced = slot;
    slot = {};
    if (entry_value == traced.message && mq == traced.queue) {
        observer(Event::Consumed, traced.sequence, mq, thread, entry_address);
    } else {
        observer(Event::SlotChanged, traced.sequence, traced.queue, thread, entry_address);
    }
}

void vi_trace_state_reset() {
    diagnostic_vi::slots.fill({});
    if (auto observer = diagnostic_vi::callback.load()) {
        observer(Event::StateReset, 0, 0, 0, 0);
    }
}

} // namespace detail

} // namespace dazaredovir
