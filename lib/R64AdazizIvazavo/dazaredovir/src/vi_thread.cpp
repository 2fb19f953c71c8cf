#include "dazaredovir/events.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/time.hpp"
#include "events_internal.hpp"
#include "recomp/game_status.hpp"

namespace dazaredovir::detail {

// The console's standard NTSC low-resolution anti-aliased mode, shown before a game runs.
const OSViMode dummy_mode{
    0x02000000u,
    {0x311E, 320, 0x03E52239, 525, 0x0C15, 0x0C150C15, 0x006C02EC, 0x200, 0},
    {{0x280, 0x400, 0x002501FF, 0x000E0204, 2}, {0x280, 0x400, 0x002501FF, 0x000E0204, 2}},
};

std::mutex video_pause_mutex;
std::condition_variable video_pause_changed;
bool video_pause_requested = false;
bool paused_presentation = false;
bool video_parked = false;
bool video_finished = false;

namespace {

bool odd = false; // VI thread only: which dummy framebuffer comes next

std::chrono::nanoseconds since_start() {
    return time_since_start();
}

void queue_screen_update(const ViRegisters& registers, bool redraw) {
    push_gfx_action(ScreenUpdateAction{registers, redraw});
}

// This VI's picture, unless the last one is still queued: then the Gfx thread shows that one and
// the next VI queues the newer registers.
void queue_vi_screen_update(const ViRegisters& registers) {
    if (!vi_screen_update_queued.exchange(true)) {
        queue_screen_update(registers, false);
    }
}

void park() {
    std::unique_lock lock(video_pause_mutex);
    video_parked = true;
    video_pause_changed.notify_all();
    while (video_pause_requested && !recomp::exited.load()) {
        if (paused_presentation) {
            // A redraw is queued only once the Gfx thread performed the previous one.
            if (!paused_redraw_pending.exchange(true)) {
                queue_screen_update(events_context.vi_registers, true);
            }
            video_pause_changed.wait_for(lock, std::chrono::milliseconds(16));
        } else {
            video_pause_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    video_parked = false;
    video_pause_changed.notify_all();
}

void finish() {
    std::lock_guard lock(video_pause_mutex);
    video_finished = true;
    video_pause_changed.notify_all();
}

bool pause_requested() {
    std::lock_guard lock(video_pause_mutex);
    return video_pause_requested;
}

} // namespace

std::chrono::steady_clock::time_point vi_deadline(std::chrono::steady_clock::time_point start, uint64_t tick,
                                                  uint32_t speed_multiplier) {
    uint64_t microseconds = tick * 1000000u / (60u * uint64_t{speed_multiplier});
    return start + std::chrono::microseconds(microseconds);
}

std::chrono::steady_clock::time_point clamp_vi_deadline(std::chrono::steady_clock::time_point deadline,
                                                        std::chrono::steady_clock::time_point now) {
    if (deadline - now >= std::chrono::seconds(2) || deadline < now) {
        return now;
    }
    return deadline;
}

void set_dummy_vi(bool odd_buffer) {
    ViRegisterSet& pending = events_context.vi_sets[events_context.current_set ^ 1];
    pending.control = 0x311E;
    pending.mode = &dummy_mode;
    pending.framebuffer = odd_buffer ? dummy_framebuffer_odd : dummy_framebuffer_even;
}

void latch_vi_registers_locked() {
    EventsContext& context = events_context;
    const ViRegisterSet& pending = context.vi_sets[context.current_set ^ 1];
    // A game that never set a mode shows an empty one rather than reading through null.
    static const OSViMode no_mode{};
    const OSViMode& mode = pending.mode != nullptr ? *pending.mode : no_mode;
    const OSViFieldRegs& field = mode.fldRegs[context.field_index];
    bool black = (pending.state & VI_STATE_BLACK) != 0;
    bool repeat_line = (pending.state & VI_STATE_REPEATLINE) != 0;

    ViRegisters& regs = context.vi_registers;
    regs[0] = pending.control;
    regs[1] = osVirtualToPhysical(pending.framebuffer) + (repeat_line ? 0 : field.origin);
    regs[2] = mode.comRegs.width;
    regs[3] = field.vIntr;
    regs[5] = mode.comRegs.burst;
    regs[6] = mode.comRegs.vSync;
    regs[7] = mode.comRegs.hSync;
    regs[8] = mode.comRegs.leap;
    regs[9] = black ? 0 : mode.comRegs.hStart;
    regs[10] = field.vStart;
    regs[11] = field.vBurst;
    regs[12] = mode.comRegs.xScale;
    regs[13] = repeat_line ? 0 : field.yScale;

    context.current_set ^= 1;
    context.vi_sets[context.current_set ^ 1] = context.vi_sets[context.current_set];
}

void vi_thread_func() {
    set_native_thread_name("VI Thread");
    set_native_thread_priority(ThreadPriority::Critical);
    EventsContext& context = events_context;

    while (!recomp::exited.load()) {
        auto deadline = vi_deadline(get_start(), total_vis.load(), get_speed_multiplier());
        sleep_until(clamp_vi_deadline(deadline, GuestClock::now()));

        if (pause_requested()) {
            park();
            continue;
        }
        if (recomp::exited.load()) {
            break;
        }

        // Counted from the clock: after a stall the next deadline jumps forward instead of replaying.
        uint64_t elapsed = static_cast<uint64_t>(since_start().count());
        total_vis.store(elapsed * 60u * get_speed_multiplier() / 1000000000u + 1);

        bool game_running = is_game_initialized();
        // Before a game runs only the UI changes the screen: a tick it wants no picture for sends
        // the renderer nothing, so it and the GPU rest.
        auto* const idle_picture_wanted = event_callbacks().idle_picture_wanted;
        const bool picture = game_running || idle_picture_wanted == nullptr || idle_picture_wanted();
        ViRegisters previous;
        if (picture) {
            std::lock_guard lock(context.message_mutex);
            if (!game_running) {
                set_dummy_vi(odd);
                if (!vi_dummy_workload_queued.exchange(true)) {
                    push_gfx_action(DummyWorkloadAction{context.vi_sets[context.current_set ^ 1].framebuffer});
                }
                odd = !odd;
            }
            previous = context.vi_registers;
            queue_vi_screen_update(previous);
            latch_vi_registers_locked();
        }

        if (game_running) {
            // Only this thread (and a save-state restore, while it is parked) touches the countdown.
            context.retrace_countdown -= 1;
            std::lock_guard lock(context.message_mutex);
            const ViRegisterSet& shown = context.vi_sets[context.current_set];
            if (context.retrace_countdown == 0) {
                if (shown.event_queue != 0) {
                    enqueue_external_vi_message(shown.event_queue, shown.event_message, false, false);
                }
                context.retrace_countdown = static_cast<int32_t>(shown.retrace_count);
            }
            if (context.ai_event.queue != 0) {
                enqueue_external_message(context.ai_event.queue, context.ai_event.message, false, false);
            }
        }

        if (auto* on_vi = event_callbacks().on_vi) {
            on_vi();
        }
    }
    finish();
}

} // namespace dazaredovir::detail
