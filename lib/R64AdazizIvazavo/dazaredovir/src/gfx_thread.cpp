#include <cstdio>
#include <stdexcept>

#include "dazaredovir/input.hpp"
#include "dazaredovir/message_queues.hpp"
#include "events_internal.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start_phases.hpp"

namespace dazaredovir::detail {

namespace {

thread_local bool in_state_operation = false;
// Set by the Gfx thread when it starts: a renderer operation asked from it (a display-list or
// screen-update callback) would queue onto the thread that must answer it.
thread_local bool on_gfx_thread = false;

// The record handed to the renderer with each graphics task; lives on the Gfx thread's stack.
struct GraphicsCompletion {
    uint32_t display_list;
    uint64_t generation;
    bool done;
};

void reply(uint32_t queue, uint32_t value) {
    enqueue_external_message(queue, value, false, true);
}

void complete_graphics(void* user) {
    auto* completion = static_cast<GraphicsCompletion*>(user);
    if (completion->done) {
        return;
    }
    completion->done = true;
    if (auto* hook = event_callbacks().on_graphics_task_event) {
        hook(events::GraphicsTaskEvent::Completed, completion->generation, completion->display_list);
    }
    extensions::on_displaylist_parsed(completion->display_list);
    extensions::on_displaylist_completed(completion->display_list);
    complete_graphics_task(completion->generation);
}

// Answers every queued action whose requester waits; the caller holds gfx_action_shutdown_mutex
// and has closed the queue.
void cancel_pending_gfx_actions() {
    GfxAction action;
    while (events_context.action_queue.try_pop(action)) {
        if (auto* state = std::get_if<StateAction>(&action)) {
            state->request->error = std::make_exception_ptr(thread_terminated{});
            state->request->done.signal();
        } else if (auto* framebuffer = std::get_if<CpuFramebufferAction>(&action)) {
            reply(framebuffer->reply_queue, 0);
        } else if (auto* admission = std::get_if<RenderAdmissionAction>(&action)) {
            reply(admission->reply_queue, 0);
        }
    }
}

void close_action_queue() {
    std::lock_guard lock(gfx_action_shutdown_mutex);
    gfx_actions_open = false;
    cancel_pending_gfx_actions();
}

class GfxThread {
public:
    GfxThread(renderer::RendererContext& context, const renderer::GraphicsConfig& previous)
        : context_(context), previous_config_(previous) {}

    void serve() {
        while (!recomp::exited.load()) {
            pipelines_ready();
            GfxAction action;
            if (!events_context.action_queue.pop_for(action, std::chrono::milliseconds(1))) {
                continue;
            }
            if (auto* state = std::get_if<StateAction>(&action)) {
                run_state_operation(*state->request);
            } else {
                handle(action);
            }
            if (config_pending_ && !context_.cpu_framebuffer_pending()) {
                config_pending_ = false;
                update_config();
            }
        }
    }

private:
    void handle(GfxAction& action) {
        std::visit([this](auto& kind) { handle_kind(kind); }, action);
    }

    // Asks the renderer while its pipelines are pending, and publishes the answer.
    bool pipelines_ready() {
        if (renderer_pipelines_pending.load() && context_.pipelines_ready()) {
            renderer_pipelines_pending.store(false);
        }
        return !renderer_pipelines_pending.load();
    }

    void handle_kind(SpTaskAction& task) {
        measure_input_latency();
        auto hook = event_callbacks().on_graphics_task_event;
        if (hook != nullptr) {
            hook(events::GraphicsTaskEvent::Started, task.generation, task.task.data_ptr);
        }
        extensions::on_displaylist_submitted(task.task.data_ptr);
        GraphicsCompletion completion{task.task.data_ptr, task.generation, false};
        const ThreadTiming& timing = task.thread_timing;
        context_.send_dl(&task.task, task.display_list.data(), timing.wake_enqueued_at, timing.wake_delivered_at,
                         timing.woken_at, timing.resume_requested_at, timing.resumed_at, timing.wake_queue,
                         timing.wake_message, task.submit_time, task.generation, task.is_frame, task.framebuffer,
                         task.metadata, complete_graphics, &completion);
        // A renderer that never reached a full sync still retires the task.
        complete_graphics(&completion);
        game_task_drawn_ = true;
    }

    void handle_kind(ScreenUpdateAction& update) {
        if (!update.redraw) {
            vi_screen_update_queued.store(false); // the next VI may queue its picture
        }
        events_context.presented_vi_registers = update.registers;
        context_.update_screen(update.redraw);
        if (game_task_drawn_ && !first_picture_shown_) {
            // The game's first drawn picture has been handed to the screen: its start is over.
            first_picture_shown_ = true;
            recomp::start_phases::finish();
        }
        if (update.redraw) {
            paused_redraw_pending.store(false);
        }
        display_refresh_rate.store(context_.get_display_framerate());
        resolution_scale.store(context_.get_resolution_scale());
    }

    void handle_kind(UpdateConfigAction&) { update_config(); }

    void handle_kind(DummyWorkloadAction& dummy) {
        vi_dummy_workload_queued.store(false);
        context_.send_dummy_workload(dummy.framebuffer);
    }

    void handle_kind(StateAction&) {}

    void handle_kind(CpuFramebufferAction& framebuffer) {
        uint32_t result = 1;
        try {
            context_.complete_cpu_framebuffer(framebuffer.address, framebuffer.operands);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "CPU framebuffer completion %08X failed: %s\n", framebuffer.address, error.what());
            std::fflush(stderr);
            result = 0;
        }
        reply(framebuffer.reply_queue, result);
    }

    void handle_kind(RenderAdmissionAction& admission) {
        uint32_t result = 0;
        try {
            result = context_.prepare_render_admission(admission.argument) ? 1 : 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Render admission failed: %s\n", error.what());
            std::fflush(stderr);
            result = 0;
        }
        reply(admission.reply_queue, result);
    }

    void update_config() {
        if (context_.cpu_framebuffer_pending()) {
            config_pending_ = true; // retried after each later action
            return;
        }
        renderer::GraphicsConfig current = renderer::get_graphics_config();
        if (context_.update_config(previous_config_, current)) {
            previous_config_ = current;
            renderer::set_applied_graphics_config(context_.get_applied_config());
        }
    }

    void run_state_operation(StateOperationRequest& request) {
        try {
            // Everything queued before the operation runs first.
            GfxAction earlier;
            while (events_context.action_queue.try_pop(earlier)) {
                handle(earlier);
            }
            if (rsp_task_in_flight()) {
                throw std::logic_error("Save-state boundary retains an SP task owner");
            }
            in_state_operation = true;
            request.function(context_, request.user);
        } catch (...) {
            request.error = std::current_exception();
        }
        in_state_operation = false;
        request.done.signal();
    }

    renderer::RendererContext& context_;
    renderer::GraphicsConfig previous_config_; // the configuration last applied
    bool config_pending_ = false;              // an update waits for a CPU framebuffer
    bool game_task_drawn_ = false;             // a graphics task has been drawn
    bool first_picture_shown_ = false;         // a screen update followed it
};

} // namespace

bool inside_state_operation() {
    return in_state_operation;
}

bool running_on_gfx_thread() {
    return on_gfx_thread;
}

void gfx_thread_func(uint8_t* rdram, LightweightSemaphore* started, SDL_Window* window) {
    set_native_thread_name("Gfx Thread");
    on_gfx_thread = true;
    set_native_thread_priority(ThreadPriority::Normal);

    renderer::GraphicsConfig previous = renderer::get_graphics_config();
    renderer::GraphicsConfig scratch = renderer::get_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, scratch.developer_mode);
    renderer_chosen_api.store(static_cast<int32_t>(context->get_chosen_api()));

    if (!context->valid()) {
        // An invalid renderer that claims success still counts as a failed set-up.
        auto result = static_cast<int32_t>(context->get_setup_result());
        renderer_setup_result.store(result != 0 ? result : static_cast<int32_t>(renderer::RendererSetupResult::RendererInitFailure));
        close_action_queue();
        started->signal();
        context.reset();
        return;
    }

    renderer::set_applied_graphics_config(context->get_applied_config());
    if (auto* on_gfx_init = event_callbacks().on_gfx_init) {
        on_gfx_init();
    }
    rsp::init();
    renderer_pipelines_pending.store(!context->pipelines_ready());
    started->signal();

    GfxThread(*context, previous).serve();

    close_action_queue();
    renderer_pipelines_pending.store(false); // no renderer is left to wait for
    // The renderer outlives every guest thread: the runtime core releases it after joining them.
    recomp::graphics_shutdown_ready.wait();
    context->shutdown();
    context.reset();
}

} // namespace dazaredovir::detail
