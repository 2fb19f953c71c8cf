#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "dazaredovir/error_handling.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/rsp.hpp"
#include "events_internal.hpp"
#include "thread_internal.hpp"

namespace dazaredovir {

namespace {

using namespace detail;

enum Owner : uint32_t { no_owner = 0, graphics_owner = 1, audio_owner = 2 };

// Who owns the SP. The on_rsp_task_event hook runs with the lock held.
std::mutex rsp_lifecycle_mutex;
struct {
    uint32_t owner = no_owner;
    uint32_t graphics_task = 0;
    uint64_t graphics_generation = 0; // not yet retired; 0 when none
    uint64_t audio_generation = 0;
    uint64_t last_generation = 0;
    bool yielded = false;
    bool completed_while_yielded = false;
} rsp_lifecycle; // guarded by rsp_lifecycle_mutex

void rsp_event(events::RspTaskEvent event, uint64_t generation, uint32_t task_address) {
    if (auto* hook = event_callbacks().on_rsp_task_event) {
        hook(event, generation, task_address);
    }
}

void post_sp_locked() {
    std::lock_guard lock(events_context.message_mutex);
    post_event_locked(events_context.sp_event);
}

void post_dp_locked() {
    std::lock_guard lock(events_context.message_mutex);
    post_event_locked(events_context.dp_event);
}

uint64_t next_generation() {
    if (rsp_lifecycle.last_generation == std::numeric_limits<uint64_t>::max()) {
        throw std::overflow_error("SP task generation exhausted");
    }
    return ++rsp_lifecycle.last_generation;
}

void queue_graphics_task(uint8_t* rdram, uint32_t task_address, const OSTask& task, uint64_t generation) {
    SpTaskAction action;
    action.task = task;
    action.generation = generation;
    action.submit_time = system_now_ns();
    if (PTR_OSThread self = this_thread(); self != 0) {
        if (UltraThreadContext* context = load_context(thread_record(rdram, self))) {
            context->scheduling_trace.store(true, std::memory_order_relaxed);
            action.thread_timing = {context->wake_enqueued_at, context->wake_delivered_at, context->woken_at,
                                    context->resume_requested_at, context->resumed_at, context->wake_queue,
                                    context->wake_message};
        }
    }

    uint32_t offset = task.data_ptr & 0x3FFFFFFu;
    size_t size = size_t{task.data_size} * 8;
    if (offset > 0x800000u || 0x800000u - offset < size) {
        std::fprintf(stderr, "Invalid graphics task input range: 0x%08X + %zu\n", task.data_ptr, size);
        std::fflush(stderr);
        error_handling::quick_exit("lib/R64AdazizIvazavo/dazaredovir/src/events", 1033, "submit_rsp_task", 1);
    }

    events::callbacks_t hooks = event_callbacks();
    if (hooks.graphics_task_is_frame != nullptr) {
        action.is_frame = hooks.graphics_task_is_frame(rdram, task_address);
    }
    if (hooks.graphics_task_framebuffer != nullptr) {
        action.framebuffer = hooks.graphics_task_framebuffer(rdram, task_address);
    }
    if (hooks.graphics_task_metadata != nullptr) {
        action.metadata = hooks.graphics_task_metadata(rdram, task_address);
    }
    action.display_list.assign(rdram + offset, rdram + offset + size);

    std::lock_guard lock(gfx_action_shutdown_mutex);
    throw_if_exiting();
    if (!gfx_actions_open) {
        throw thread_terminated{};
    }
    if (hooks.on_graphics_task_event != nullptr) {
        hooks.on_graphics_task_event(events::GraphicsTaskEvent::Submitted, generation, task.data_ptr);
    }
    if (!push_gfx_action(std::move(action))) {
        throw std::runtime_error("Failed to enqueue native graphics task");
    }
}

} // namespace

void submit_rsp_task(uint8_t* rdram, int32_t task_address) {
    throw_if_exiting();
    uint32_t address = static_cast<uint32_t>(task_address);
    if (rdram == nullptr || address % 8 != 0 || address - 0x80000000u > 0x7FFFC0u) {
        throw std::invalid_argument("Invalid SP task input address");
    }
    OSTask task;
    std::memcpy(&task, guest_ptr(rdram, address), sizeof(task));

    uint64_t generation;
    {
        std::lock_guard lock(rsp_lifecycle_mutex);
        if (task.type == M_GFXTASK) {
            if (rsp_lifecycle.owner != no_owner) {
                throw std::logic_error("SP graphics start while another task owns SP");
            }
            if (rsp_lifecycle.graphics_generation != 0) {
                if (rsp_lifecycle.graphics_task != address || !rsp_lifecycle.yielded) {
                    throw std::logic_error("SP resume does not own yielded graphics task");
                }
                rsp_lifecycle.yielded = false;
                bool completed = rsp_lifecycle.completed_while_yielded;
                uint64_t resumed = rsp_lifecycle.graphics_generation;
                if (completed) {
                    rsp_lifecycle.graphics_task = 0;
                    rsp_lifecycle.graphics_generation = 0;
                    rsp_lifecycle.completed_while_yielded = false;
                } else {
                    rsp_lifecycle.owner = graphics_owner; // the renderer still works on the list
                }
                rsp_event(events::RspTaskEvent::GraphicsResume, resumed, address);
                if (completed) {
                    post_sp_locked();
                }
                return; // the list sent before the yield is the one that finishes
            }
            generation = next_generation();
            rsp_lifecycle.graphics_task = address;
            rsp_lifecycle.graphics_generation = generation;
            rsp_lifecycle.owner = graphics_owner;
            rsp_event(events::RspTaskEvent::GraphicsStart, generation, address);
        } else {
            if (rsp_lifecycle.owner != no_owner) {
                throw std::logic_error("SP audio start before prior ownership retired");
            }
            generation = next_generation();
            rsp_lifecycle.audio_generation = generation;
            rsp_lifecycle.owner = audio_owner;
            rsp_event(events::RspTaskEvent::AudioStart, generation, address);
        }
    }

    if (task.type == M_GFXTASK) {
        queue_graphics_task(rdram, address, task, generation);
        return;
    }
    if (!events_context.sp_task_queue.push(RspTaskAction{task, generation})) {
        throw std::runtime_error("Failed to enqueue SP task");
    }
}

void yield_rsp_task() {
    std::lock_guard lock(rsp_lifecycle_mutex);
    if (rsp_lifecycle.owner == no_owner) {
        return;
    }
    if (rsp_lifecycle.owner == audio_owner) {
        throw std::logic_error("Graphics yield requested for an audio task");
    }
    rsp_lifecycle.yielded = true;
    rsp_lifecycle.owner = no_owner;
    rsp_event(events::RspTaskEvent::Yield, rsp_lifecycle.graphics_generation, 0);
    post_sp_locked();
}

bool rsp_task_yielded(uint32_t task_address) {
    std::lock_guard lock(rsp_lifecycle_mutex);
    return rsp_lifecycle.graphics_generation != 0 && rsp_lifecycle.graphics_task == task_address &&
           rsp_lifecycle.yielded;
}

namespace detail {

void complete_graphics_task(uint64_t generation) {
    std::lock_guard lock(rsp_lifecycle_mutex);
    if (generation == 0 || generation != rsp_lifecycle.graphics_generation || rsp_lifecycle.completed_while_yielded) {
        throw std::logic_error("Stale or duplicate graphics completion");
    }
    bool retired = false;
    if (rsp_lifecycle.yielded) {
        rsp_lifecycle.completed_while_yielded = true; // the resume posts SP
    } else {
        if (rsp_lifecycle.owner != graphics_owner) {
            throw std::logic_error("Graphics completion lost SP ownership");
        }
        rsp_lifecycle.owner = no_owner;
        rsp_lifecycle.graphics_task = 0;
        rsp_lifecycle.graphics_generation = 0;
        rsp_lifecycle.yielded = false;
        rsp_lifecycle.completed_while_yielded = false;
        retired = true;
    }
    rsp_event(events::RspTaskEvent::GraphicsComplete, generation, 0);
    if (retired) {
        post_sp_locked();
    }
    post_dp_locked();
}

void complete_audio_task(uint64_t generation) {
    std::lock_guard lock(rsp_lifecycle_mutex);
    if (generation == 0 || generation != rsp_lifecycle.audio_generation || rsp_lifecycle.owner != audio_owner) {
        throw std::logic_error("Stale or duplicate audio completion");
    }
    rsp_lifecycle.audio_generation = 0;
    rsp_lifecycle.owner = no_owner;
    rsp_event(events::RspTaskEvent::AudioComplete, generation, 0);
    post_sp_locked();
}

bool rsp_task_in_flight() {
    std::lock_guard lock(rsp_lifecycle_mutex);
    return rsp_lifecycle.owner != no_owner || rsp_lifecycle.graphics_generation != 0 ||
           rsp_lifecycle.audio_generation != 0;
}

} // namespace detail

} // namespace dazaredovir
