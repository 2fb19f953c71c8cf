#include "dazaredovir/renderer_operations.hpp"

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>

#include "dazaredovir/message_queues.hpp"
#include "events_internal.hpp"
#include "recomp/game_status.hpp"

namespace dazaredovir {

namespace {

using namespace detail;

// A state operation is queued or running: set from queueing until its caller has been woken.
std::atomic<bool> state_operation_active{false};

bool valid_reply_storage(uint8_t* rdram, uint32_t queue_storage) {
    return rdram != nullptr && queue_storage % 8 == 0 &&
           queue_storage - renderer::reply_storage_first <= renderer::reply_storage_last - renderer::reply_storage_first;
}

// The one-message queue the Gfx thread answers on, rebuilt on every call: the caller only lends it.
void create_reply_queue(uint8_t* rdram, uint32_t queue_storage) {
    osCreateMesgQueue(rdram, queue_storage, queue_storage + 24, 1);
}

// Blocks the calling guest thread until the Gfx thread's answer arrives; false when the receive failed.
bool receive_reply(uint8_t* rdram, uint32_t queue_storage, uint32_t& reply) {
    if (osRecvMesg(rdram, queue_storage, queue_storage + 28, OS_MESG_BLOCK) != 0) {
        return false;
    }
    reply = *reinterpret_cast<const uint32_t*>(guest_ptr(rdram, queue_storage + 28));
    return true;
}

} // namespace

namespace state {

void run_renderer_operation(void (*function)(renderer::RendererContext&, void*), void* user) {
    // Asked from the Gfx thread (inside an operation or not), it would wait for itself.
    if (function == nullptr || inside_state_operation() || running_on_gfx_thread()) {
        throw std::logic_error("Invalid renderer checkpoint operation");
    }
    {
        std::lock_guard lock(video_pause_mutex);
        if (!video_parked) {
            throw std::logic_error("Renderer checkpoint requires paused VI");
        }
    }

    StateOperationRequest request;
    request.function = function;
    request.user = user;
    {
        std::lock_guard lock(gfx_action_shutdown_mutex);
        if (!gfx_actions_open || recomp::exited.load()) {
            throw std::runtime_error("Renderer stopped before checkpoint");
        }
        if (state_operation_active.exchange(true)) {
            throw std::logic_error("Nested renderer checkpoint");
        }
        if (!push_gfx_action(StateAction{&request})) {
            state_operation_active.store(false);
            throw std::bad_alloc();
        }
    }
    // Answered by the Gfx thread, or by its shutdown cancellation: never left waiting.
    request.done.wait();
    state_operation_active.store(false);
    if (request.error) {
        std::rethrow_exception(request.error);
    }
}

} // namespace state

namespace renderer {

void complete_cpu_framebuffer(uint8_t* rdram, uint32_t queue_storage, uint32_t framebuffer_address,
                              std::span<const uint32_t> operands) {
    if (framebuffer_address > 0x7FFFFFu || framebuffer_address % 2 != 0) {
        throw std::invalid_argument("Invalid native CPU framebuffer address");
    }
    if (!valid_reply_storage(rdram, queue_storage)) {
        throw std::invalid_argument("Invalid native CPU image completion queue storage");
    }
    create_reply_queue(rdram, queue_storage);
    {
        std::lock_guard lock(gfx_action_shutdown_mutex);
        if (!gfx_actions_open || recomp::exited.load()) {
            throw thread_terminated{};
        }
        if (!push_gfx_action(CpuFramebufferAction{framebuffer_address, queue_storage, operands})) {
            throw std::bad_alloc();
        }
    }
    uint32_t reply = 0;
    if (!receive_reply(rdram, queue_storage, reply)) {
        throw std::runtime_error("Failed native CPU image completion receive");
    }
    throw_if_exiting();
    if (reply != 1) {
        throw std::runtime_error("CPU image completion failed; renderer error recorded above");
    }
}

void wait_for_render_admission(uint8_t* rdram, uint32_t queue_storage, bool argument) {
    if (!valid_reply_storage(rdram, queue_storage)) {
        throw std::invalid_argument("Invalid native render admission queue storage");
    }
    throw_if_exiting();
    create_reply_queue(rdram, queue_storage);
    {
        std::lock_guard lock(gfx_action_shutdown_mutex);
        throw_if_exiting();
        if (!gfx_actions_open) {
            throw thread_terminated{};
        }
        if (!push_gfx_action(RenderAdmissionAction{queue_storage, argument})) {
            throw std::runtime_error("Failed to enqueue render admission request");
        }
    }
    uint32_t reply = 0;
    if (!receive_reply(rdram, queue_storage, reply)) {
        throw std::runtime_error("Failed native render admission receive");
    }
    throw_if_exiting();
    if (reply != 1) {
        throw std::runtime_error("Renderer did not grant native producer ownership");
    }
}

} // namespace renderer

} // namespace dazaredovir
