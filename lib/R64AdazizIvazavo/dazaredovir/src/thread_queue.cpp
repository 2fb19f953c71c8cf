#include "dazaredovir/threads.hpp"

namespace dazaredovir {

namespace {

// The head word of the running queue. Touched only by the one running guest thread.
uint32_t running_queue_impl = 0;

uint32_t* head_word(uint8_t* rdram, uint32_t queue) {
    if (queue == running_queue) {
        return &running_queue_impl;
    }
    return reinterpret_cast<uint32_t*>(guest_ptr(rdram, queue));
}

} // namespace

void thread_queue_insert(uint8_t* rdram, uint32_t queue, PTR_OSThread t) {
    OSThread* thread = thread_record(rdram, t);
    uint32_t* link = head_word(rdram, queue);
    // Stop at the first thread of lower or equal priority: a newcomer goes ahead of its equals.
    while (*link != 0) {
        OSThread* queued = thread_record(rdram, *link);
        if (queued->priority <= thread->priority) {
            break;
        }
        link = &queued->next;
    }
    thread->next = *link;
    thread->queue = queue;
    *link = t;
}

PTR_OSThread thread_queue_pop(uint8_t* rdram, uint32_t queue) {
    uint32_t* head = head_word(rdram, queue);
    PTR_OSThread first = *head;
    OSThread* thread = thread_record(rdram, first);
    *head = thread->next;
    thread->queue = 0;
    return first;
}

bool thread_queue_remove(uint8_t* rdram, uint32_t queue, PTR_OSThread t) {
    if (queue == 0) {
        return false; // a thread that stopped itself is in no queue
    }
    uint32_t* link = head_word(rdram, queue);
    while (*link != 0) {
        if (*link == t) {
            *link = thread_record(rdram, t)->next;
            return true;
        }
        link = &thread_record(rdram, *link)->next;
    }
    return false;
}

bool thread_queue_empty(uint8_t* rdram, uint32_t queue) {
    return *head_word(rdram, queue) == 0;
}

PTR_OSThread thread_queue_peek(uint8_t* rdram, uint32_t queue) {
    return *head_word(rdram, queue);
}

} // namespace dazaredovir
