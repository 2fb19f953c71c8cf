#pragma once

// Guest message queues (fixed rings of 32-bit messages in guest memory with lists of threads
// blocked on receiving and sending) and the external messages through which host threads wake
// guest threads. A host thread never touches a guest queue: it posts a record, and guest threads
// deliver pending records into their queues at the start of every message call, once per frame
// and while the idle thread waits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dazaredovir/threads.hpp"

namespace dazaredovir {

using PTR_OSMesgQueue = uint32_t; // guest address of an OSMesgQueue
using OSMesg = uint32_t;

inline constexpr int32_t OS_MESG_NOBLOCK = 0;
inline constexpr int32_t OS_MESG_BLOCK = 1;

// 24 bytes in guest memory.
struct OSMesgQueue {
    uint32_t blocked_on_recv; // head word of the receivers' list
    uint32_t blocked_on_send; // head word of the senders' list
    int32_t validCount;       // messages held
    int32_t first;            // ring index of the oldest message
    int32_t msgCount;         // ring size
    uint32_t msg;             // guest address of the ring
};
static_assert(sizeof(OSMesgQueue) == 24);

inline OSMesgQueue* mesg_queue_record(uint8_t* rdram, PTR_OSMesgQueue mq) {
    return reinterpret_cast<OSMesgQueue*>(guest_ptr(rdram, mq));
}

int32_t MQ_GET_COUNT(const OSMesgQueue* mq);
bool MQ_IS_EMPTY(const OSMesgQueue* mq);
bool MQ_IS_FULL(const OSMesgQueue* mq);

// One external message.
struct QueuedMessage {
    int32_t queue;          // guest address of the target queue; 0 is discarded at delivery
    uint32_t message;
    bool jam;               // put at the front instead of the back
    bool requeue_if_full;   // reliable: parked and retried when the queue is full, never dropped
    uint64_t enqueued_at;   // system-clock ns
    uint64_t sequence;      // VI trace sequence; 0 = not traced
};

inline constexpr size_t blocked_message_limit = 65536;

// Posts from any thread. A reliable record the queue cannot take raises std::runtime_error.
void enqueue_external_message(PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool requeue_if_full);
// The same with a VI trace sequence; used by the VI thread.
void enqueue_external_vi_message(PTR_OSMesgQueue mq, OSMesg msg, bool jam, bool requeue_if_full);
// Guest-thread side: deliver every pending record, then run the pre-emption check.
void poll_pending_events(uint8_t* rdram);
// Guest-thread side: deliver every pending record (the start of every message call).
void dequeue_external_messages(uint8_t* rdram);
// Blocks until one pending record can be delivered and delivers it; notices the exit flag within 10 ms.
void wait_for_external_message(uint8_t* rdram);
// The same, giving up after `milliseconds` (0 tries once).
void wait_for_external_message_timed(uint8_t* rdram, uint32_t milliseconds);

namespace diagnostic_vi {

enum class Event : uint32_t {
    Generated = 1,
    Delivered = 2,
    Consumed = 3,
    DeliveryBlocked = 4,
    TrackingLost = 5,
    QueueReset = 6,
    StateReset = 7,
    SlotChanged = 8,
    SlotReplaced = 9,
};

using Callback = void (*)(Event event, uint64_t sequence, uint32_t queue, uint32_t thread, uint32_t address);

// Installs the VI trace observer (null removes it). Called from the posting VI thread and from
// the running guest thread.
void setCallback(Callback callback);

} // namespace diagnostic_vi

namespace state {

struct ExternalMessageState {
    uint32_t queue;
    uint32_t message;
    bool jam;
    bool requeue_if_full;

    friend bool operator==(const ExternalMessageState&, const ExternalMessageState&) = default;
};

// Every pending message in delivery order; the host producers must be stopped. Everything taken
// stays pending (it is delivered again from the front). Throws std::runtime_error.
std::vector<ExternalMessageState> capture_external_messages();

// A validated saved set of pending messages. The constructor reads the saved 8 MiB image instead
// of live memory and throws std::runtime_error; live state is untouched until commit.
class PreparedExternalMessages {
public:
    PreparedExternalMessages(const std::vector<ExternalMessageState>& messages, std::span<const uint8_t> image,
                             const std::vector<ThreadBinding>& bindings);
    // Replaces every pending message by the saved set. Call once.
    void commit() noexcept;
    bool committed() const { return committed_; }

private:
    std::vector<QueuedMessage> messages_;
    bool committed_ = false;
};

} // namespace state

} // namespace dazaredovir

// Guest message calls, exported under their plain names for the game module.
extern "C" {
void osCreateMesgQueue(uint8_t* rdram, dazaredovir::PTR_OSMesgQueue mq, uint32_t msg, int32_t count);
int32_t osSendMesg(uint8_t* rdram, dazaredovir::PTR_OSMesgQueue mq, dazaredovir::OSMesg msg, int32_t flag);
int32_t osJamMesg(uint8_t* rdram, dazaredovir::PTR_OSMesgQueue mq, dazaredovir::OSMesg msg, int32_t flag);
int32_t osRecvMesg(uint8_t* rdram, dazaredovir::PTR_OSMesgQueue mq, uint32_t msg_out, int32_t flag);
}
