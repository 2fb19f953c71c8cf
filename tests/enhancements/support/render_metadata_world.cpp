#include "render_metadata_world.hpp"

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/camera_sample_hooks.hpp"
#include "enhancements/matrix_tag_hooks.hpp"

#include <bit>

namespace hook_harness {

namespace e = dwg::enhancements;

void reset_render_metadata() {
    {
        std::lock_guard lock(e::camera_samples_mutex);
        for (uint32_t bank = 0; bank < e::display_list_bank_count; ++bank) {
            e::camera_samples[bank].clear();
            e::camera_samples_complete[bank] = true;
            e::matrix_generations[bank].clear();
            e::matrix_generations_complete[bank] = true;
        }
        e::camera_generation = 1;
    }
    {
        std::lock_guard lock(e::allocation_generations_mutex);
        e::texture_scrolls.clear();
        e::texture_scroll_serial = 0;
    }
    e::pending_camera_pass() = {};
    e::pending_matrix_tags() = {};
}

void store_display_list_banks(GuestMemory& memory, const DisplayListBanks& banks) {
    memory.store_word(e::arena_bases_word, banks.bank0);
    memory.store_word(e::arena_bases_word + 4, banks.bank1);
    memory.store_word(e::arena_capacity_word, banks.capacity);
    memory.store_word(e::arena_bank_word, banks.current);
}

void store_graphics_task(GuestMemory& memory, uint32_t task, uint32_t flags, uint32_t image, uint32_t data) {
    memory.store_word(task - 16 + 8, flags);
    memory.store_word(task - 16 + 12, image);
    memory.store_word(task + 48, data);
}

std::array<float, 16> camera_floats(float first) {
    std::array<float, 16> floats;
    for (uint32_t i = 0; i < 16; ++i) {
        floats[i] = first + static_cast<float>(i);
    }
    return floats;
}

void store_camera_floats(GuestMemory& memory, uint32_t viewport, float lens, float seed) {
    memory.store_word(e::camera_words::viewport, viewport);
    memory.store_word(e::camera_words::billboard_lens, std::bit_cast<uint32_t>(lens));
    const uint32_t matrices[3] = {e::camera_words::projection_view, e::camera_words::perspective_view,
                                  e::camera_words::projection};
    for (uint32_t m = 0; m < 3; ++m) {
        const std::array<float, 16> floats = camera_floats(seed + 100.0f * static_cast<float>(m));
        for (uint32_t i = 0; i < 16; ++i) {
            memory.store_word(matrices[m] + 4 * i, std::bit_cast<uint32_t>(floats[i]));
        }
    }
}

std::vector<e::CameraSample> filed_samples(uint32_t bank) {
    std::lock_guard lock(e::camera_samples_mutex);
    return e::camera_samples.at(bank);
}

} // namespace hook_harness
