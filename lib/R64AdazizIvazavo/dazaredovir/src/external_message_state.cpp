#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dazaredovir/message_queues.hpp"
#include "message_internal.hpp"
#include "thread_internal.hpp"

namespace dazaredovir::state {

namespace {

constexpr uint64_t image_base = 0x80000000u;
constexpr uint64_t image_end = 0x80800000u;
constexpr size_t image_size = 0x800000;
constexpr size_t saved_thread_count = 5;
constexpr int64_t max_ring_size = 2097152;

[[noreturn]] void refuse(const char* message) {
    throw std::runtime_error(message);
}

bool record_in_image(uint64_t address, uint64_t size) {
    return address % 4 == 0 && address >= image_base && address + size <= image_end;
}

// Guest words of the saved image, in host order like live guest memory.
uint32_t image_word(std::span<const uint8_t> image, uint64_t address) {
    uint32_t value;
    std::memcpy(&value, image.data() + (address - image_base), sizeof(value));
    return value;
}

void check_blocked_list(std::span<const uint8_t> image, uint64_t head_address, uint32_t owner,
                        const std::vector<ThreadBinding>& bindings) {
    uint32_t t = image_word(image, head_address);
    size_t walked = 0;
    while (t != 0) {
        bool bound = std::any_of(bindings.begin(), bindings.end(), [t](const ThreadBinding& b) { return b.thread == t; });
        if (++walked > saved_thread_count || !bound) {
            refuse("Invalid save-state blocked event receiver");
        }
        if (!record_in_image(t, sizeof(OSThread))) {
            refuse("Invalid save-state event queue address");
        }
        if (image_word(image, uint64_t{t} + offsetof(OSThread, queue)) != owner) {
            refuse("Save-state blocked event thread has another queue owner");
        }
        t = image_word(image, uint64_t{t} + offsetof(OSThread, next));
    }
}

} // namespace

PreparedExternalMessages::PreparedExternalMessages(const std::vector<ExternalMessageState>& messages,
                                                   std::span<const uint8_t> image,
                                                   const std::vector<ThreadBinding>& bindings) {
    if (messages.size() > blocked_message_limit || bindings.size() != saved_thread_count ||
        image.size() != image_size) {
        refuse("Invalid save-state external-event inventory");
    }
    messages_.reserve(messages.size());
    for (const ExternalMessageState& message : messages) {
        uint64_t mq = message.queue;
        if (!record_in_image(mq, sizeof(OSMesgQueue))) {
            refuse("Invalid save-state event queue address");
        }
        auto valid_count = static_cast<int32_t>(image_word(image, mq + offsetof(OSMesgQueue, validCount)));
        auto first = static_cast<int32_t>(image_word(image, mq + offsetof(OSMesgQueue, first)));
        auto msg_count = static_cast<int32_t>(image_word(image, mq + offsetof(OSMesgQueue, msgCount)));
        if (msg_count < 1 || msg_count > max_ring_size || valid_count < 0 || first < 0 || valid_count > msg_count ||
            first >= msg_count) {
            refuse("Invalid save-state event queue counters");
        }
        uint64_t ring = image_word(image, mq + offsetof(OSMesgQueue, msg));
        if (!record_in_image(ring, uint64_t{4} * static_cast<uint64_t>(msg_count))) {
            refuse("Invalid save-state event queue address");
        }
        check_blocked_list(image, mq + offsetof(OSMesgQueue, blocked_on_recv), message.queue, bindings);
        check_blocked_list(image, mq + offsetof(OSMesgQueue, blocked_on_send), message.queue + 4, bindings);
        messages_.push_back(
            QueuedMessage{static_cast<int32_t>(message.queue), message.message, message.jam, message.requeue_if_full, 0, 0});
    }
}

void PreparedExternalMessages::commit() noexcept {
    detail::vi_trace_state_reset();
    uint64_t now = detail::system_now_ns();
    for (QueuedMessage& message : messages_) {
        message.enqueued_at = now;
    }
    detail::replace_pending_messages(messages_); // the replaced prefix is released with this object
    committed_ = true;
}

} // namespace dazaredovir::state
