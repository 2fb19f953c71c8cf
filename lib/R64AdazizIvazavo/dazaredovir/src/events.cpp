#include <stdexcept>
#include <string>

#include "dazaredovir/error_handling.hpp"
#include "dazaredovir/message_queues.hpp"
#include "events_internal.hpp"

namespace dazaredovir {

namespace detail {

EventsContext events_context;
std::mutex gfx_action_shutdown_mutex;
bool gfx_actions_open = false;

std::atomic<int32_t> renderer_setup_result{0};
std::atomic<int32_t> renderer_chosen_api{0};
std::atomic<uint64_t> total_vis{0};
std::atomic<uint32_t> display_refresh_rate{60};
std::atomic<float> resolution_scale{1.0f};
std::atomic<bool> paused_redraw_pending{false};
std::atomic<bool> vi_screen_update_queued{false};
std::atomic<bool> vi_dummy_workload_queued{false};
std::atomic<bool> renderer_pipelines_pending{false};
std::atomic<bool> vi_thread_started{false};

bool push_gfx_action(GfxAction action) {
    return events_context.action_queue.push(std::move(action));
}

void post_event_locked(const EventSlot& slot) {
    enqueue_external_message(slot.queue, slot.message, false, true);
}

} // namespace detail

namespace {

using namespace detail;

const char driver_hint[] = "\nPlease make sure your GPU drivers and your OS are up to date.";

// The text shown for a set-up result; empty for a result that has none.
std::string setup_failure_message(int32_t result, renderer::GraphicsApi api) {
    switch (result) {
    case 1:
        return "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable.";
    case 2:
        return renderer::get_graphics_api_name(api) +
               " is not supported on this platform. Please select a different graphics API.";
    case 3:
        return "Unable to initialize " + renderer::get_graphics_api_name(api) + "." + driver_hint;
    case 4:
        return std::string("Unable to find compatible graphics device.") + driver_hint;
    case 5:
        return std::string("Renderer initialization failed. The game log contains the graphics operation and "
                           "driver error.") +
               driver_hint;
    default:
        return {};
    }
}

void stop_task_thread() {
    if (events_context.task_thread.joinable()) {
        events_context.sp_task_queue.push(std::nullopt);
        events_context.task_thread.join();
    }
}

void post_slot(EventSlot EventsContext::*slot) {
    std::lock_guard lock(events_context.message_mutex);
    post_event_locked(events_context.*slot);
}

} // namespace

void init_events(uint8_t* rdram, SDL_Window* window) {
    LightweightSemaphore gfx_started{0, 10000};
    LightweightSemaphore task_started{0, 10000};
    events_context.rdram = rdram;
    {
        std::lock_guard lock(gfx_action_shutdown_mutex);
        gfx_actions_open = true;
    }
    events_context.gfx_thread = std::thread(gfx_thread_func, rdram, &gfx_started, window);
    events_context.task_thread = std::thread(task_thread_func, rdram, &task_started);
    gfx_started.wait();
    task_started.wait();

    int32_t result = renderer_setup_result.load();
    if (result == 0) {
        events_context.vi_thread = std::thread(vi_thread_func);
        vi_thread_started.store(true);
        return;
    }

    // The Gfx thread has already ended; the SP task thread is stopped too, so nothing of the layer
    // is left running (or unjoined) when the failure ends the program.
    events_context.gfx_thread.join();
    stop_task_thread();
    std::string reason = setup_failure_message(result, static_cast<renderer::GraphicsApi>(renderer_chosen_api.load()));
    if (!reason.empty()) {
        std::string text = "An error has been encountered on startup: " + reason;
        error_handling::message_box(text.c_str());
    }
    throw std::runtime_error("Failed to initialize the renderer");
}

void join_event_threads() {
    if (events_context.gfx_thread.joinable()) {
        events_context.gfx_thread.join();
    }
    if (events_context.vi_thread.joinable()) {
        events_context.vi_thread.join();
    }
    stop_task_thread();
}

void trigger_config_action() {
    push_gfx_action(UpdateConfigAction{});
}

void send_si_message() {
    // Posted outside message_mutex; the slot is only copied under it.
    EventSlot slot;
    {
        std::lock_guard lock(events_context.message_mutex);
        slot = events_context.si_event;
    }
    enqueue_external_message(slot.queue, slot.message, false, true);
}

void sp_complete() {
    post_slot(&EventsContext::sp_event);
}

void dp_complete() {
    post_slot(&EventsContext::dp_event);
}

uint64_t get_total_vis() {
    return total_vis.load();
}

uint32_t get_display_refresh_rate() {
    return display_refresh_rate.load();
}

float get_resolution_scale() {
    return resolution_scale.load();
}

namespace renderer {

const uint32_t* get_vi_regs() {
    return events_context.presented_vi_registers.data();
}

} // namespace renderer

} // namespace dazaredovir

using namespace dazaredovir;
using namespace dazaredovir::detail;

extern "C" void osSetEventMesg(uint8_t*, uint32_t event, uint32_t mq, uint32_t msg) {
    std::lock_guard lock(events_context.message_mutex);
    EventSlot* slot = nullptr;
    switch (event) {
    case 4:
        slot = &events_context.sp_event;
        break;
    case 5:
        slot = &events_context.si_event;
        break;
    case 6:
        slot = &events_context.ai_event;
        break;
    case 9:
        slot = &events_context.dp_event;
        break;
    default:
        return;
    }
    *slot = {mq, msg};
}

extern "C" void osViSetEvent(uint8_t*, uint32_t mq, uint32_t msg, uint32_t retrace_count) {
    std::lock_guard lock(events_context.message_mutex);
    ViRegisterSet& pending = events_context.vi_sets[events_context.current_set ^ 1];
    pending.event_queue = mq;
    pending.event_message = msg;
    pending.retrace_count = retrace_count;
}

extern "C" uint32_t osVirtualToPhysical(uint32_t address) {
    if (address >= 0x80000000u && address <= 0xBFFFFFFFu) {
        return address & 0x1FFFFFFFu;
    }
    return address;
}
