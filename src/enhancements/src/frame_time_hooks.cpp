#include "enhancements/frame_time_hooks.hpp"

#include <mutex>

#include "dazaredovir/audio.hpp"
#include "dazaredovir/message_queues.hpp"
#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/render_metadata.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/game_state.hpp"
#include "native_hud/effects_capture.hpp"

namespace dwg::enhancements {

namespace {

constexpr uint32_t ntsc_tv_type = 1;
constexpr uint32_t pacing_block_bytes = 32;

// The words as the checks read them; the missing-memory values are what the exit line prints
// when there is nothing to read.
struct FrameWords {
    int32_t interval = -1;
    uint32_t cadence = 0;
    int32_t tv_type = -1;
    int32_t bank = -1;
    int32_t capacity = -1;
};

bool valid_interval(uint32_t interval) { return (interval >= 1 && interval <= 6) || interval == 12; }

const char* check_and_write(uint8_t* rdram, FrameWords& words) {
    if (rdram == nullptr) {
        return "missing RDRAM";
    }
    const uint32_t interval = guest::read_u32(rdram, frame_time_words::frame_interval);
    const uint32_t tv_type = guest::read_u32(rdram, frame_time_words::tv_type);
    const uint32_t cadence = guest::read_u8(rdram, frame_time_words::cadence);
    const uint32_t capacity = guest::read_u32(rdram, arena_capacity_word);
    const uint32_t bank = guest::read_u32(rdram, arena_bank_word);
    words = {static_cast<int32_t>(interval), cadence, static_cast<int32_t>(tv_type), static_cast<int32_t>(bank),
             static_cast<int32_t>(capacity)};
    if (!valid_interval(interval) || tv_type != ntsc_tv_type) {
        return "invalid native NTSC frame interval";
    }
    if (cadence < 1 || cadence > 3) {
        return "invalid native NTSC presentation cadence";
    }
    if (capacity < min_arena_capacity || capacity > max_arena_capacity || bank >= display_list_bank_count) {
        return "invalid native display-list allocation";
    }
    const uint32_t base = guest::read_u32(rdram, arena_bases_word + 4 * bank);
    const uint32_t cursor = guest::read_u32(rdram, arena_cursor_word);
    const uint64_t extent = 8ull * capacity;
    const bool base_usable = guest::direct_mapped(base) && guest::offset_of(base) + extent <= guest_memory_size;
    if (base % 8 != 0 || cursor % 8 != 0 || !base_usable || cursor < base ||
        cursor - base > extent - pacing_block_bytes) {
        return "native display-list cursor exceeds allocation";
    }
    // Inside one arena of a usable base: the block and the cursor word stay in guest memory.
    uint32_t address = cursor;
    for (const NativeGfxCommand& command : frame_pacing_block(cadence)) {
        guest::write_u32(rdram, address, command.w0);
        guest::write_u32(rdram, address + 4, command.w1);
        address += 8;
    }
    guest::write_u32(rdram, arena_cursor_word, cursor + pacing_block_bytes);
    return nullptr;
}

} // namespace

const char* try_publish_native_frame_time(uint8_t* rdram) {
    FrameWords words;
    return check_and_write(rdram, words);
}

void reset_display_list_bank(uint32_t bank) {
    std::lock_guard lock(camera_samples_mutex);
    camera_samples.at(bank).clear();
    camera_samples_complete.at(bank) = true;
    matrix_generations.at(bank).clear();
    matrix_generations_complete.at(bank) = true;
}

} // namespace dwg::enhancements

extern "C" void dwg_publish_native_frame_time(uint8_t* rdram) {
    using namespace dwg::enhancements;
    // Without guest memory there is nowhere to deliver to; the check below ends the program.
    if (rdram != nullptr) {
        dazaredovir::poll_pending_events(rdram);
    }
    FrameWords words;
    if (const char* error = check_and_write(rdram, words)) {
        dwg::game_hooks::fatal_exit("DWG native frame time: %s ticks=%d cadence=%u ntsc=%d bank=%d capacity=%d\n", error,
                                    words.interval, words.cadence, words.tv_type, words.bank, words.capacity);
    }
    dazaredovir::set_audio_activity(dwg::modernization::audio_activity(rdram));
    dwg::framebuffer_effects::begin_frame(rdram);
    // The checks accepted the bank; only this guest thread runs until the hook returns.
    reset_display_list_bank(static_cast<uint32_t>(words.bank));
}
