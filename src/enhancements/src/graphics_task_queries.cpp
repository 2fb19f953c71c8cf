#include "enhancements/graphics_task_metadata.hpp"

#include <stdexcept>

#include "enhancements/allocation_hooks.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

namespace {

constexpr uint32_t container_bytes_before_task = 16;
// The last container offset whose words up to the task's data pointer stay in RDRAM.
constexpr uint32_t last_container = 0x7FFF90u;
constexpr uint32_t last_camera_task = 0x7FFFC0u;
constexpr uint32_t needs_rsp_and_rdp = 0x3u;
constexpr uint32_t ends_frame = 0x20u;
constexpr uint32_t no_framebuffer = 0xFFFFFFFFu;
// Outside these bits an image address is above 8 MiB or not a multiple of 8.
constexpr uint32_t image_misplaced_bits = 0x1F800007u;

const char* const invalid_container = "invalid OSScTask container";
const char* const not_native_task = "graphics task does not require both native SP and DP";
const char* const invalid_image = "invalid native graphics screen owner";

// The scheduler flags of the task's container, or the reason the task is refused.
const char* scheduler_flags(const uint8_t* rdram, uint32_t task, uint32_t& flags) {
    const uint32_t container = task - container_bytes_before_task;
    if (rdram == nullptr || task < container_bytes_before_task || task % 8 != 0 || !guest::direct_mapped(container) ||
        guest::offset_of(container) > last_container) {
        return invalid_container;
    }
    flags = guest::read_u32(rdram, container + 8);
    if ((flags & needs_rsp_and_rdp) != needs_rsp_and_rdp) {
        return not_native_task;
    }
    return nullptr;
}

// The task's display list, after the task and the arena capacity are checked.
uint32_t task_display_list(const uint8_t* rdram, uint32_t task) {
    if (rdram == nullptr || !guest::direct_mapped(task) || guest::offset_of(task) > last_camera_task) {
        throw std::runtime_error("Invalid camera task container");
    }
    const uint32_t data = guest::read_u32(rdram, task + 48);
    if (guest::read_u32(rdram, arena_capacity_word) > max_arena_capacity) {
        throw std::runtime_error("Invalid camera task arena capacity");
    }
    return data;
}

} // namespace

const char* try_graphics_task_is_frame(uint8_t* rdram, uint32_t task, bool& is_frame) {
    uint32_t flags = 0;
    if (const char* error = scheduler_flags(rdram, task, flags)) {
        return error;
    }
    is_frame = (flags & ends_frame) != 0;
    return nullptr;
}

const char* try_graphics_task_framebuffer(uint8_t* rdram, uint32_t task, uint32_t& framebuffer) {
    uint32_t flags = 0;
    if (const char* error = scheduler_flags(rdram, task, flags)) {
        return error;
    }
    if ((flags & ends_frame) == 0) {
        framebuffer = no_framebuffer;
        return nullptr;
    }
    const uint32_t image = guest::read_u32(rdram, task - container_bytes_before_task + 12);
    if (!guest::direct_mapped(image) || (image & image_misplaced_bits) != 0) {
        return invalid_image;
    }
    framebuffer = guest::offset_of(image);
    return nullptr;
}

bool graphics_task_is_frame(uint8_t* rdram, uint32_t task) {
    bool is_frame = false;
    if (const char* error = try_graphics_task_is_frame(rdram, task, is_frame)) {
        game_hooks::fatal_exit("SMR graphics task: %s (task=%08X)\n", error, task);
    }
    return is_frame;
}

uint32_t graphics_task_framebuffer(uint8_t* rdram, uint32_t task) {
    uint32_t framebuffer = no_framebuffer;
    if (const char* error = try_graphics_task_framebuffer(rdram, task, framebuffer)) {
        game_hooks::fatal_exit("SMR graphics image: %s (task=%08X)\n", error, task);
    }
    return framebuffer;
}

TaskCameras graphics_task_cameras(uint8_t* rdram, uint32_t task) {
    const uint32_t data = task_display_list(rdram, task);
    TaskCameras cameras;
    std::lock_guard lock(camera_samples_mutex);
    if (const std::optional<uint32_t> bank = display_list_bank_of(rdram, data)) {
        cameras.samples = camera_samples[*bank];
        cameras.complete = camera_samples_complete[*bank];
    }
    return cameras;
}

GraphicsTaskMetadata graphics_task_metadata(uint8_t* rdram, uint32_t task) {
    GraphicsTaskMetadata metadata;
    TaskCameras cameras = graphics_task_cameras(rdram, task);
    metadata.camera_samples = std::move(cameras.samples);
    metadata.camera_samples_complete = cameras.complete;
    {
        // Scrolls are not per bank: every task gets all of them.
        std::lock_guard lock(allocation_generations_mutex);
        metadata.texture_scrolls = texture_scrolls;
    }
    // The task and the capacity were checked above.
    const uint32_t data = guest::read_u32(rdram, task + 48);
    std::lock_guard lock(camera_samples_mutex);
    if (const std::optional<uint32_t> bank = display_list_bank_of(rdram, data)) {
        metadata.matrix_generations = matrix_generations[*bank];
        metadata.matrix_generations_complete = matrix_generations_complete[*bank];
    }
    return metadata;
}

} // namespace dwg::enhancements
