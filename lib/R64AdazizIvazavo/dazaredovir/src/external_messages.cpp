#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include "blocking_queue.hpp"
#include "dazaredovir/message_queues.hpp"
#include "message_internal.hpp"
#include "thread_internal.hpp"

namespace dazaredovir {

namespace {

// The only store shared with host threads: any number of producers, guest threads consume.
BlockingQueue<QueuedMessage> external_messages{192};

// Touched only by the running guest thread (or by a save-state transaction while every guest
// thread is parked and the producers are paused).
std::array<QueuedMessage, blocked_message_limit> blocked_messages; // reliable records that found their queue full
size_t blocked_message_count = 0;
std::vector<QueuedMessage> state_message_prefix; // delivered before anything in external_messages
size_t state_message_cursor = 0;

bool take_prefix(QueuedMessage& out) {
    if (state_message_cursor >= state_message_prefix.size()) {
        return false;
    }
    out = state_message_prefix[state_message_cursor++];
    if (state_message_cursor == state_message_prefix.size()) {
        state_message_prefix.clear();
        state_message_cursor = 0;
    }
    return true;
}

void deliver_external_message(uint8_t* rdram, const QueuedMessage& record) {
    if (record.queue == 0) {
        return; // an event whose queue the game never registered
    }
    bool sent = detail::do_send(rdram, static_cast<uint32_t>(record.queue), record.message, record.jam, false,
                                record.enqueued_at, detail::system_now_ns(), record.sequence);
    if (sent || !record.requeue_if_full) {
        return;
    }
    if (blocked_message_count >= blocked_message_limit) {
        throw std::runtime_error("Too many blocked reliable external events (limit65536)");
    }
    blocked_messages[blocked_message_count++] = record;
}

QueuedMessage make_record(PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool requeue_if_full, uint64_t sequence) {
    return QueuedMessage{static_cast<int32_t>(mq), msg, jam, requeue_if_full, detail::system_now_ns(), sequence};
}

} // namespace

void enqueue_external_message(PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool requeue_if_full) {
    if (!external_messages.push(make_record(mq, msg, jam, requeue_if_full, 0)) && requeue_if_full) {
        throw std::runtime_error("Unable to enqueue reliable external completion");
    }
}

void enqueue_external_vi_message(PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool requeue_if_full) {
    uint64_t sequence = detail::vi_trace_generate(mq);
    if (external_messages.push(make_record(mq, msg, jam, requeue_if_full, sequence))) {
        return;
    }
    if (sequence != 0) {
        detail::vi_trace_tracking_lost(sequence, mq);
    }
    if (requeue_if_full) {
        throw std::runtime_error("Unable to enqueue reliable external VI event");
    }
}

void dequeue_external_messages(uint8_t* rdram) {
    throw_if_exiting();
    QueuedMessage record;
    while (take_prefix(record) || external_messages.try_pop(record)) {
        throw_if_exiting();
        deliver_external_message(rdram, record);
    }
}

void poll_pending_events(uint8_t* rdram) {
    dequeue_external_messages(rdram);
    check_running_queue(rdram);
}

void wait_for_external_message(uint8_t* rdram) {
    QueuedMessage record;
    while (!take_prefix(record) && !external_messages.pop_for(record, std::chrono::milliseconds(10))) {
        throw_if_exiting();
    }
    throw_if_exiting();
    deliver_external_message(rdram, record);
}

void wait_for_external_message_timed(uint8_t* rdram, uint32_t milliseconds) {
    throw_if_exiting();
    QueuedMessage record;
    if (!take_prefix(record) && !external_messages.pop_for(record, std::chrono::milliseconds(milliseconds))) {
        throw_if_exiting();
        return;
    }
    deliver_external_message(rdram, record);
    throw_if_exiting();
}

namespace detail {

void retry_blocked_messages(uint8_t* rdram, PTR_OSMesgQueue mq) {
    if (blocked_message_count == 0) {
        return;
    }
    OSMesgQueue* queue = mesg_queue_record(rdram, mq);
    size_t kept = 0;
    size_t i = 0;
    try {
        for (; i < blocked_message_count; ++i) {
            const QueuedMessage& record = blocked_messages[i];
            if (static_cast<uint32_t>(record.queue) == mq && queue->validCount < queue->msgCount &&
                do_send(rdram, mq, record.message, record.jam, false, record.enqueued_at, system_now_ns(),
                        record.sequence)) {
                continue; // delivered: leaves the array
            }
            blocked_messages[kept++] = record;
        }
    } catch (...) {
        // Shutdown met mid-walk: keep what was not delivered, in order.
        for (; i < blocked_message_count; ++i) {
            blocked_messages[kept++] = blocked_messages[i];
        }
        blocked_message_count = kept;
        throw;
    }
    blocked_message_count = kept;
}

void replace_pending_messages(std::vector<QueuedMessage>& prefix) {
    QueuedMessage discarded;
    while (external_messages.try_pop(discarded)) {
    }
    blocked_message_count = 0;
    state_message_prefix.swap(prefix);
    state_message_cursor = 0;
}

} // namespace detail

namespace state {

std::vector<ExternalMessageState> capture_external_messages() {
    size_t blocked = blocked_message_count;
    size_t prefix = state_message_prefix.size() - state_message_cursor;
    size_t host = external_messages.size();
    if (blocked + prefix > blocked_message_limit || blocked + prefix + host > blocked_message_limit) {
        throw std::runtime_error("Too many pending external events for a save state");
    }

    std::vector<QueuedMessage> pending;
    pending.reserve(blocked + prefix + host);
    pending.insert(pending.end(), blocked_messages.begin(), blocked_messages.begin() + blocked);
    pending.insert(pending.end(), state_message_prefix.begin() + state_message_cursor, state_message_prefix.end());
    size_t taken = 0;
    QueuedMessage record;
    while (taken < host && external_messages.try_pop(record)) {
        pending.push_back(record);
        ++taken;
    }

    // Everything pending is delivered again from the prefix, so nothing is lost either way.
    state_message_prefix = pending;
    state_message_cursor = 0;
    blocked_message_count = 0;

    if (taken < host || external_messages.size() != 0) {
        throw std::runtime_error("External-event producers were not stopped during capture");
    }
    std::vector<ExternalMessageState> saved;
    saved.reserve(pending.size());
    for (const QueuedMessage& message : pending) {
        saved.push_back({static_cast<uint32_t>(message.queue), message.message, message.jam, message.requeue_if_full});
    }
    return saved;
}

} // namespace state

} // namespace dazaredovir
