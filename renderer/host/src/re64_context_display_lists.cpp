// The context's work on the road of each graphics task: the task's display list with its render
// metadata, the empty frame the console OS layer asks for, and the workload the game's native
// drawing takes over.

#include "re64/host/re64_context.hpp"

#include "re64/host/texture_scroll_rules.hpp"

#include "re64_context_frame_state.hpp"

#include "re64/app/application.hpp"
#include "re64/host/task_metadata.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"

#include <dazaredovir/rsp.hpp>

#include <stdexcept>

namespace RE64 {

namespace dr = dazaredovir::renderer;

namespace {

// Guest addresses in task records may carry segment bits; the renderer addresses 64 MiB.
constexpr uint32_t physical_address_mask = 0x3FFFFFF;

// Takes the task's completion and everything else send_dl stores in the frame state back out on
// every way out of send_dl, so no per-task value reaches the next task or a screen update.
class TaskStateCleanup {
public:
    explicit TaskStateCleanup(RE64::State& state) : state_(state) {}
    ~TaskStateCleanup() {
        state_.taskCompletionCallback = nullptr;
        state_.taskCompletionArgument = nullptr;
        state_.taskFinal = false;
        state_.taskFramebufferAddress = RE64::State::NoTaskFramebuffer;
        // Emptied, not freed: the next task reuses the storage.
        state_.nativeCameraSamples.clear();
        state_.matrixGenerations.clear();
        state_.textureScrollRanges.clear();
        state_.nativeCameraSamplesDeclared = false;
        state_.matrixGenerationsDeclared = false;
        state_.graphicsTaskId = 0;
    }
    TaskStateCleanup(const TaskStateCleanup&) = delete;
    TaskStateCleanup& operator=(const TaskStateCleanup&) = delete;

private:
    RE64::State& state_;
};

} // namespace

void RE64Context::send_dl(const dazaredovir::OSTask* task, const uint8_t* display_list, uint64_t wake_enqueued_at,
                          uint64_t wake_delivered_at, uint64_t woken_at, uint64_t resume_requested_at,
                          uint64_t resumed_at, uint32_t wake_queue, uint32_t wake_message, uint64_t submit_time,
                          uint64_t generation, bool is_frame, uint32_t framebuffer,
                          const dr::GraphicsTaskMetadata& metadata, void (*completion)(void*), void* completion_user) {
    RE64::Application& app = running();
    if (task == nullptr) {
        throw std::invalid_argument("A display list needs its graphics task");
    }
    RE64::FrameStateComponent& frame = frame_state_component(app);
    RE64::State& state = frame_state(frame);

    state.taskCompletionCallback = completion;
    state.taskCompletionArgument = completion_user;
    state.taskFinal = false;
    const TaskStateCleanup cleanup(state);

    // A frame task may not start while the game still owes a CPU-drawn picture.
    if (!frame.prepareNextWorkload(!is_frame)) {
        return;
    }
    state.taskFramebufferAddress = framebuffer;
    state.graphicsTaskId = generation;

    if (!texture_scroll_ranges_valid(metadata.texture_scrolls)) {
        throw std::runtime_error(invalid_texture_scroll_message);
    }
    // The frame state keeps its lists sorted for its lookups.
    RE64::applyTaskMetadata(state, metadata);
    state.nativeCameraSamplesDeclared = metadata.camera_samples_complete;
    state.matrixGenerationsDeclared = metadata.matrix_generations_complete;

    apply_queued_texture_packs(app);

    state.rsp->reset();
    app.interpreter->loadUCodeGBI(task->ucode & physical_address_mask, task->ucode_data & physical_address_mask, true);

    const uint32_t start = task->data_ptr & physical_address_mask;
    // 32-bit arithmetic, as the console's own: a size of 0 is an empty list.
    const uint32_t end = start + task->data_size * uint32_t(sizeof(RE64::DisplayList));
    // The walk only reads the copy; the front end takes commands by mutable pointer.
    auto* copy = reinterpret_cast<RE64::DisplayList*>(const_cast<uint8_t*>(display_list));
    app.processDisplayLists(app.core.RDRAM, start, end, true, copy, wake_enqueued_at, wake_delivered_at, woken_at,
                            resume_requested_at, resumed_at, wake_queue, wake_message, submit_time, is_frame);
}

void RE64Context::send_dummy_workload(uint32_t framebuffer) {
    RE64::Application& app = running();
    RE64::FrameStateComponent& frame = frame_state_component(app);
    RE64::State& state = frame_state(frame);
    if (!frame.prepareNextWorkload(false)) {
        return;
    }
    // A frame of its own, asking for no particular refresh rate.
    frame.beginTask(true);
    state.listProcessBegin();
    // As before any list: the workload takes its snapshot of the framebuffers the CPU may have
    // written, which the render thread reads when it draws into one of them.
    state.checkRDRAM();
    // The whole 320 × 240 16-bit RGBA image, in fill mode.
    constexpr uint8_t rgba_format = 0;
    constexpr uint8_t sixteen_bits = 2;
    state.rdp->setColorImage(rgba_format, sixteen_bits, 320, framebuffer);
    state.rdp->setOtherMode(0x00382C30, 0);
    state.rdp->fillRect(0, 0, 320 << 2, 240 << 2);
    state.fullSync();
    state.listProcessEnd();
}

bool RE64Context::prepare_render_admission(bool allow_pending_cpu_framebuffer) {
    return frame_state_component(running()).prepareNextWorkload(allow_pending_cpu_framebuffer);
}

} // namespace RE64
