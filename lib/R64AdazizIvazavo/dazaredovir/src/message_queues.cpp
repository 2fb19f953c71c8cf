#include "dazaredovir/message_queues.hpp"

#include "recomp/game_status.hpp"
#include "message_internal.hpp"
#include "thread_internal.hpp"

namespace dazaredovir {

namespace {

uint32_t* guest_word(uint8_t* rdram, uint32_t address) {
    return reinterpret_cast<uint32_t*>(guest_ptr(rdram, address));
}

// Ring arithmetic on the guest's signed 32-bit counters, widened so no intermediate overflows.
int32_t ring_index(int64_t value, int32_t count) {
    return static_cast<int32_t>(value % count);
}

} // namespace

int32_t MQ_GET_COUNT(const OSMesgQueue* mq) {
    return mq->validCount;
}

bool MQ_IS_EMPTY(const OSMesgQueue* mq) {
    return mq->validCount == 0;
}

bool MQ_IS_FULL(const OSMesgQueue* mq) {
    return mq->validCount >= mq->msgCount;
}

namespace detail {

bool do_send(uint8_t* rdram, PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool block, uint64_t enqueued_at,
             uint64_t delivered_at, uint64_t sequence) {
    throw_if_exiting();
    OSMesgQueue* queue = mesg_queue_record(rdram, mq);
    if (queue->validCount >= queue->msgCount) {
        if (!block) {
            if (sequence != 0) {
                vi_trace_delivery_blocked(sequence, mq);
            }
            return false;
        }
        do {
            thread_queue_insert(rdram, mq + 4, this_thread());
            run_next_thread_and_wait(rdram);
        } while (queue->validCount >= queue->msgCount);
    }

    int32_t index;
    if (jam) {
        queue->first = ring_index(int64_t{queue->first} + queue->msgCount - 1, queue->msgCount);
        index = queue->first;
    } else {
        index = ring_index(int64_t{queue->first} + queue->validCount, queue->msgCount);
    }
    uint32_t entry = queue->msg + static_cast<uint32_t>(index) * 4;
    *guest_word(rdram, entry) = msg;
    vi_trace_write(entry, mq, msg, sequence);
    queue->validCount += 1;

    if (!thread_queue_empty(rdram, mq)) {
        PTR_OSThread receiver = thread_queue_pop(rdram, mq);
        UltraThreadContext* context = load_context(thread_record(rdram, receiver));
        if (context != nullptr && context->scheduling_trace.load(std::memory_order_relaxed)) {
            context->wake_enqueued_at = enqueued_at;
            context->wake_delivered_at = delivered_at;
            context->woken_at = system_now_ns();
            context->wake_queue = mq;
            context->wake_message = msg;
        }
        schedule_running_thread(rdram, receiver);
    }
    return true;
}

bool do_recv(uint8_t* rdram, PTR_OSMesgQueue mq, uint32_t out, bool block) {
    throw_if_exiting();
    OSMesgQueue* queue = mesg_queue_record(rdram, mq);
    if (queue->validCount == 0) {
        if (!block) {
            return false;
        }
        do {
            thread_queue_insert(rdram, mq, this_thread());
            run_next_thread_and_wait(rdram);
        } while (queue->validCount == 0);
    }

    uint32_t entry = queue->msg + static_cast<uint32_t>(queue->first) * 4;
    OSMesg value = *guest_word(rdram, entry);
    vi_trace_read(entry, mq, value, this_thread());
    if (out != 0) {
        *guest_word(rdram, out) = value;
    }
    queue->validCount -= 1;
    queue->first = ring_index(int64_t{queue->first} + 1, queue->msgCount);

    // Parked reliable messages take the freed slot before a blocked guest sender, which checks
    // for room again when it runs.
    retry_blocked_messages(rdram, mq);
    if (!thread_queue_empty(rdram, mq + 4)) {
        schedule_running_thread(rdram, thread_queue_pop(rdram, mq + 4));
    }
    return true;
}

} // namespace detail

} // namespace dazaredovir

using namespace dazaredovir;

extern "C" void osCreateMesgQueue(uint8_t* rdram, PTR_OSMesgQueue mq, uint32_t msg, int32_t count) {
    detail::vi_trace_queue_reset(mq);
    OSMesgQueue* queue = mesg_queue_record(rdram, mq);
    queue->msgCount = count;
    queue->blocked_on_recv = 0;
    queue->blocked_on_send = 0;
    queue->validCount = 0;
    queue->first = 0;
    queue->msg = msg;
    detail::retry_blocked_messages(rdram, mq);
}

namespace {

int32_t send_call(uint8_t* rdram, PTR_OSMesgQueue mq, OSMesg msg, int32_t flag, bool jam) {
    if (!is_game_thread()) {
        // A host thread must never touch guest memory: the message goes the external way.
        enqueue_external_message(mq, msg, jam, false);
        return 0;
    }
    dequeue_external_messages(rdram);
    bool sent = detail::do_send(rdram, mq, msg, jam, flag == OS_MESG_BLOCK, 0, 0, 0);
    check_running_queue(rdram);
    return sent ? 0 : -1;
}

} // namespace

extern "C" int32_t osSendMesg(uint8_t* rdram, PTR_OSMesgQueue mq, OSMesg msg, int32_t flag) {
    return send_call(rdram, mq, msg, flag, false);
}

extern "C" int32_t osJamMesg(uint8_t* rdram, PTR_OSMesgQueue mq, OSMesg msg, int32_t flag) {
    return send_call(rdram, mq, msg, flag, true);
}

extern "C" int32_t osRecvMesg(uint8_t* rdram, PTR_OSMesgQueue mq, uint32_t msg_out, int32_t flag) {
    dequeue_external_messages(rdram);
    bool received = detail::do_recv(rdram, mq, msg_out, flag == OS_MESG_BLOCK);
    check_running_queue(rdram);
    return received ? 0 : -1;
}
