#pragma once

// The event record shared by the Gfx, VI and SP task threads, the graphics actions, and the seams
// through which other parts of the layer queue work for the Gfx thread.

#include <array>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "blocking_queue.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/renderer.hpp"
#include "dazaredovir/rsp.hpp"
#include "dazaredovir/threads.hpp"

namespace dazaredovir::detail {

// Guest memory, 80 bytes.
struct OSViFieldRegs {
    uint32_t origin;
    uint32_t yScale;
    uint32_t vStart;
    uint32_t vBurst;
    uint32_t vIntr;
};
struct OSViCommonRegs {
    uint32_t ctrl;
    uint32_t width;
    uint32_t burst;
    uint32_t vSync;
    uint32_t hSync;
    uint32_t leap;
    uint32_t hStart;
    uint32_t xScale;
    uint32_t vCurrent;
};
struct OSViMode {
    uint32_t type_word; // the mode type in the top byte
    OSViCommonRegs comRegs;
    OSViFieldRegs fldRegs[2];
};
static_assert(sizeof(OSViMode) == 80);

inline constexpr uint32_t VI_STATE_BLACK = 0x20;
inline constexpr uint32_t VI_STATE_REPEATLINE = 0x40;
inline constexpr uint32_t dummy_framebuffer_even = 0x80700000;
inline constexpr uint32_t dummy_framebuffer_odd = 0x80725800;

extern const OSViMode dummy_mode;

struct ViRegisterSet {
    const OSViMode* mode = nullptr; // in guest memory, or &dummy_mode
    uint32_t framebuffer = 0;
    uint32_t event_queue = 0;
    uint32_t event_message = 0;
    uint32_t state = 0;
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};

using ViRegisters = std::array<uint32_t, 14>;

struct EventSlot {
    uint32_t queue = 0; // guest OSMesgQueue; 0 = none
    uint32_t message = 0;
};

struct ThreadTiming {
    uint64_t wake_enqueued_at = 0;
    uint64_t wake_delivered_at = 0;
    uint64_t woken_at = 0;
    uint64_t resume_requested_at = 0;
    uint64_t resumed_at = 0;
    uint32_t wake_queue = 0;
    uint32_t wake_message = 0;
};

// Work for the Gfx thread; the variant index is the dispatch tag.
struct SpTaskAction {
    OSTask task{};
    std::vector<uint8_t> display_list;
    uint64_t generation = 0;
    uint64_t submit_time = 0;
    ThreadTiming thread_timing;
    bool is_frame = true;
    uint32_t framebuffer = 0xFFFFFFFF;
    renderer::GraphicsTaskMetadata metadata;
};
struct ScreenUpdateAction {
    ViRegisters registers{};
    bool redraw = false;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    uint32_t framebuffer = 0;
};

// A renderer operation waiting for the Gfx thread; lives on the requester's stack.
struct StateOperationRequest {
    void (*function)(renderer::RendererContext&, void*) = nullptr;
    void* user = nullptr;
    LightweightSemaphore done{0, 10000}; // signalled once by the Gfx thread
    std::exception_ptr error;            // written by the Gfx thread before `done`
};
struct StateAction {
    StateOperationRequest* request = nullptr;
};
struct CpuFramebufferAction {
    uint32_t address = 0;
    uint32_t reply_queue = 0;
    std::span<const uint32_t> operands; // the requester blocks until it has been used
};
struct RenderAdmissionAction {
    uint32_t reply_queue = 0;
    bool argument = false;
};

using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction, StateAction,
                               CpuFramebufferAction, RenderAdmissionAction>;

struct RspTaskAction {
    OSTask task{};
    uint64_t generation = 0;
};

struct EventsContext {
    std::thread vi_thread; // started and joined by the game-start thread
    // VI counters and sets: guest setters change the pending set under message_mutex; the VI thread
    // latches under it. retrace_countdown belongs to the VI thread.
    int32_t current_set = 0;
    int32_t field_index = 0;
    int32_t retrace_countdown = 1;
    ViRegisterSet vi_sets[2];
    ViRegisters vi_registers{};           // VI thread: the image latched at the last tick
    ViRegisters presented_vi_registers{}; // Gfx thread only
    std::thread gfx_thread;
    std::thread task_thread;
    // Guarded by message_mutex.
    EventSlot sp_event;
    EventSlot dp_event;
    EventSlot ai_event;
    EventSlot si_event;
    std::mutex message_mutex;
    uint8_t* rdram = nullptr; // set before the threads start
    BlockingQueue<GfxAction> action_queue{64};
    BlockingQueue<std::optional<RspTaskAction>> sp_task_queue{16};
};

extern EventsContext events_context;

// Producers that must not lose work hold this while they check gfx_actions_open and queue.
extern std::mutex gfx_action_shutdown_mutex;
extern bool gfx_actions_open; // guarded by gfx_action_shutdown_mutex

// Queues an action; false when the queue could not make room.
bool push_gfx_action(GfxAction action);

// The Gfx thread is running a state operation (Gfx thread only).
bool inside_state_operation();
// The calling thread is the Gfx thread.
bool running_on_gfx_thread();

// Video pause state, guarded by video_pause_mutex; video_pause_changed is notified on every change.
extern std::mutex video_pause_mutex;
extern std::condition_variable video_pause_changed;
extern bool video_pause_requested;
extern bool paused_presentation;
extern bool video_parked;
extern bool video_finished;

// A copy of the installed events table.
events::callbacks_t event_callbacks();

// Posting under message_mutex (the caller holds it).
void post_event_locked(const EventSlot& slot);

// The RSP ownership record (rsp_tasks.cpp).
void complete_graphics_task(uint64_t generation);
void complete_audio_task(uint64_t generation);
// An SP owner or any outstanding generation (a state operation may not start).
bool rsp_task_in_flight();

// VI: the deadline of tick `tick`, and the same clamped against `now`.
std::chrono::steady_clock::time_point vi_deadline(std::chrono::steady_clock::time_point start, uint64_t tick,
                                                  uint32_t speed_multiplier);
std::chrono::steady_clock::time_point clamp_vi_deadline(std::chrono::steady_clock::time_point deadline,
                                                        std::chrono::steady_clock::time_point now);
void set_dummy_vi(bool odd);
// Latches the pending set into vi_registers and makes it the shown set; caller holds message_mutex.
void latch_vi_registers_locked();

void gfx_thread_func(uint8_t* rdram, LightweightSemaphore* started, SDL_Window* window);
void task_thread_func(uint8_t* rdram, LightweightSemaphore* started);
void vi_thread_func();

extern std::atomic<int32_t> renderer_setup_result;
extern std::atomic<int32_t> renderer_chosen_api;
extern std::atomic<uint64_t> total_vis; // written by the VI thread
extern std::atomic<uint32_t> display_refresh_rate;
extern std::atomic<float> resolution_scale;
extern std::atomic<bool> paused_redraw_pending;
// The VI's own screen update and empty workload: set by the VI thread when it queues one, cleared
// by the Gfx thread when it takes it. A VI that finds its action still queued adds none, so a Gfx
// thread slower than the VI (a loaded machine, a slow present) drops pictures instead of building
// a backlog that every later action (a display list, a state operation) would wait behind.
extern std::atomic<bool> vi_screen_update_queued;
extern std::atomic<bool> vi_dummy_workload_queued;
// The renderer is still creating its pipelines (renderer::pipelines_pending): set by the Gfx thread.
extern std::atomic<bool> renderer_pipelines_pending;
extern std::atomic<bool> vi_thread_started; // set once the VI thread has been started

} // namespace dazaredovir::detail
