#include "dazaredovir/vi.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dazaredovir/events.hpp"
#include "events_internal.hpp"
#include "fatal.hpp"
#include "recomp/game_status.hpp"

namespace dazaredovir {

namespace {

using namespace detail;

ViRegisterSet& pending_set() {
    return events_context.vi_sets[events_context.current_set ^ 1];
}

uint32_t read_word(std::span<const uint8_t> image, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, image.data() + (address - 0x80000000u), 4);
    return value;
}

void check_queue(std::span<const uint8_t> image, uint32_t queue) {
    if (queue < 0x80000000u || uint64_t{queue} + 24 > 0x80800000u) {
        throw std::runtime_error("Invalid save-state VI guest address");
    }
    auto valid_count = static_cast<int32_t>(read_word(image, queue + 8));
    auto first = static_cast<int32_t>(read_word(image, queue + 12));
    auto msg_count = static_cast<int32_t>(read_word(image, queue + 16));
    uint32_t buffer = read_word(image, queue + 20);
    if (msg_count < 1 || msg_count > 0x200000 || valid_count < 0 || valid_count > msg_count || first < 0 ||
        first >= msg_count) {
        throw std::runtime_error("Invalid save-state VI message queue");
    }
    if (buffer < 0x80000000u || uint64_t{buffer} + 4 * uint64_t(msg_count) > 0x80800000u) {
        throw std::runtime_error("Invalid save-state VI guest address");
    }
}

void check_set(std::span<const uint8_t> image, const state::ViSetState& set) {
    if ((set.mode != 0 && (set.mode < 0x80000000u || uint64_t{set.mode} + 0x50 > 0x80800000u)) ||
        (set.framebuffer != 0 && (set.framebuffer < 0x80000000u || set.framebuffer > 0x807FFFFFu))) {
        throw std::runtime_error("Invalid save-state VI guest address");
    }
    if (set.retrace_count < 1 || set.retrace_count > 65535) {
        throw std::runtime_error("Invalid save-state retrace interval");
    }
    if (set.event_queue != 0) {
        check_queue(image, set.event_queue);
    }
}

} // namespace

uint32_t get_target_framerate(uint32_t original) {
    renderer::GraphicsConfig config = renderer::get_graphics_config();
    switch (config.rr_option) {
    case renderer::RefreshRate::Display:
        return display_refresh_rate.load();
    case renderer::RefreshRate::Manual:
        return static_cast<uint32_t>(config.rr_manual_value);
    default:
        return original;
    }
}

namespace state {

VideoPause::VideoPause(bool present) {
    std::unique_lock lock(video_pause_mutex);
    if (video_finished || !vi_thread_started.load() || recomp::exited.load()) {
        throw std::logic_error("VI owner is not running");
    }
    if (video_pause_requested) {
        throw std::logic_error("Nested VI checkpoint");
    }
    video_pause_requested = true;
    paused_presentation = present;
    video_pause_changed.wait(lock, [] { return video_parked || video_finished; });
    if (video_finished) {
        video_pause_requested = false;
        throw std::runtime_error("VI owner stopped before checkpoint");
    }
}

VideoPause::~VideoPause() {
    std::unique_lock lock(video_pause_mutex);
    video_pause_requested = false;
    video_pause_changed.notify_all();
    video_pause_changed.wait(lock, [] { return !video_parked || video_finished; });
}

VideoState capture_video() {
    if (!inside_state_operation()) {
        throw std::logic_error("VI capture requires renderer checkpoint ownership");
    }
    EventsContext& context = events_context;
    VideoState saved{};
    saved.current_set = context.current_set;
    saved.field_index = context.field_index;
    saved.retrace_countdown = context.retrace_countdown;
    for (int i = 0; i < 2; ++i) {
        const ViRegisterSet& set = context.vi_sets[i];
        uint32_t mode = 0;
        if (set.mode != nullptr && set.mode != &dummy_mode) {
            auto offset = reinterpret_cast<const uint8_t*>(set.mode) - context.rdram;
            if (offset < 0 || offset > 0x7FFFB0) {
                throw std::runtime_error("VI mode has no portable guest identity");
            }
            mode = 0x80000000u + static_cast<uint32_t>(offset);
        }
        saved.sets[i] = {mode, set.framebuffer, set.event_queue, set.event_message, set.state, set.control,
                         set.retrace_count};
    }
    saved.vi_registers = context.vi_registers;
    saved.presented_vi_registers = context.presented_vi_registers;
    saved.sp_queue = context.sp_event.queue;
    saved.sp_message = context.sp_event.message;
    saved.dp_queue = context.dp_event.queue;
    saved.dp_message = context.dp_event.message;
    saved.ai_queue = context.ai_event.queue;
    saved.ai_message = context.ai_event.message;
    saved.si_queue = context.si_event.queue;
    saved.si_message = context.si_event.message;
    return saved;
}

void validate_video(const VideoState& state, std::span<const uint8_t> image) {
    if (image.size() != 0x800000 || state.current_set < 0 || state.current_set > 1 || state.field_index < 0 ||
        state.field_index > 1 || state.retrace_countdown < 1 || state.retrace_countdown > 65535) {
        throw std::runtime_error("Invalid save-state VI counters");
    }
    check_set(image, state.sets[0]);
    check_set(image, state.sets[1]);
    for (uint32_t queue : {state.sp_queue, state.dp_queue, state.ai_queue, state.si_queue}) {
        if (queue != 0) {
            check_queue(image, queue);
        }
    }
    for (const auto* registers : {&state.vi_registers, &state.presented_vi_registers}) {
        if ((*registers)[1] > 0x7FFFFF || (*registers)[2] > 4096) {
            throw std::runtime_error("Invalid save-state VI framebuffer extent");
        }
    }
}

void restore_video(const VideoState& state) {
    if (!inside_state_operation()) {
        std::fprintf(stderr, "VI restore requires renderer checkpoint ownership\n");
        DAZAREDOVIR_QUICK_EXIT(1);
    }
    EventsContext& context = events_context;
    context.current_set = state.current_set;
    context.field_index = state.field_index;
    context.retrace_countdown = state.retrace_countdown;
    for (int i = 0; i < 2; ++i) {
        const ViSetState& saved = state.sets[i];
        ViRegisterSet& set = context.vi_sets[i];
        set.mode = saved.mode == 0 ? &dummy_mode
                                   : reinterpret_cast<const OSViMode*>(context.rdram + (saved.mode - 0x80000000u));
        set.framebuffer = saved.framebuffer;
        set.event_queue = saved.event_queue;
        set.event_message = saved.event_message;
        set.state = saved.state;
        set.control = saved.control;
        set.retrace_count = saved.retrace_count;
    }
    context.vi_registers = state.vi_registers;
    context.presented_vi_registers = state.presented_vi_registers;
    std::lock_guard lock(context.message_mutex);
    context.sp_event = {state.sp_queue, state.sp_message};
    context.dp_event = {state.dp_queue, state.dp_message};
    context.ai_event = {state.ai_queue, state.ai_message};
    context.si_event = {state.si_queue, state.si_message};
}

} // namespace state

} // namespace dazaredovir

using namespace dazaredovir;
using namespace dazaredovir::detail;

extern "C" void osViSetMode(uint8_t* rdram, uint32_t mode) {
    std::lock_guard lock(events_context.message_mutex);
    auto* record = reinterpret_cast<const OSViMode*>(rdram + (mode - 0x80000000u));
    pending_set().mode = record;
    pending_set().control = record->comRegs.ctrl;
}

extern "C" void osViSwapBuffer(uint8_t*, uint32_t framebuffer) {
    std::lock_guard lock(events_context.message_mutex);
    pending_set().framebuffer = framebuffer;
}

extern "C" void osViSetSpecialFeatures(uint32_t features) {
    std::lock_guard lock(events_context.message_mutex);
    ViRegisterSet& set = pending_set();
    if (features & 0x01) {
        set.control |= 0x08;
    }
    if (features & 0x02) {
        set.control &= ~0x08u;
    }
    if (features & 0x04) {
        set.control |= 0x04;
    }
    if (features & 0x08) {
        set.control &= ~0x04u;
    }
    if (features & 0x10) {
        set.control |= 0x10;
    }
    if (features & 0x20) {
        set.control &= ~0x10u;
    }
    if (features & 0x40) {
        set.control = (set.control & ~0x300u) | 0x10000u;
    }
    if (features & 0x80) {
        set.control &= ~0x10000u;
        uint32_t mode_bits = set.mode != nullptr ? set.mode->comRegs.ctrl & 0x300u : 0;
        set.control |= mode_bits;
    }
}

extern "C" void osViBlack(uint8_t active) {
    std::lock_guard lock(events_context.message_mutex);
    pending_set().state = active ? (pending_set().state | VI_STATE_BLACK) : (pending_set().state & ~VI_STATE_BLACK);
}

extern "C" void osViRepeatLine(uint8_t active) {
    std::lock_guard lock(events_context.message_mutex);
    pending_set().state =
        active ? (pending_set().state | VI_STATE_REPEATLINE) : (pending_set().state & ~VI_STATE_REPEATLINE);
}

extern "C" void osViSetXScale(float) {}
extern "C" void osViSetYScale(float) {}

// The getters lock too: the VI thread flips the sets under the same mutex.
extern "C" uint32_t osViGetNextFramebuffer() {
    std::lock_guard lock(events_context.message_mutex);
    return pending_set().framebuffer;
}

extern "C" uint32_t osViGetCurrentFramebuffer() {
    std::lock_guard lock(events_context.message_mutex);
    return events_context.vi_sets[events_context.current_set].framebuffer;
}
