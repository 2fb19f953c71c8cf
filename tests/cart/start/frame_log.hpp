#pragma once

// The test game's frame log as a save state holds it: guest memory (section 1) taken out of a slot
// file by the file's own Python reader, and the log's entries read from it at the addresses the
// game's ELF symbols give. For the tests that compare the frames played after a save or a restore.

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace cart_test {

inline constexpr uint32_t kFrameLogEntries = 64;

// One entry of cart_frame_log (main.c's struct cart_frame_entry).
struct FrameEntry {
    uint32_t index, prng, dma_sum, flash_sum, overlay_base, overlay_answer, sprite_x, sprite_y, shape_angle;
    uint32_t clock_high, clock_low;
    // The guest clock (osGetTime) as the frame ended.
    uint64_t clock() const { return uint64_t{clock_high} << 32 | clock_low; }
    // The entry without its clock: what the frame played, which a replay of the same frame repeats
    // at another time.
    FrameEntry played() const {
        FrameEntry entry = *this;
        entry.clock_high = entry.clock_low = 0;
        return entry;
    }
    bool operator==(const FrameEntry&) const = default;
};

// The guest address of a symbol of the game's ELF file; throws std::runtime_error when it has none.
uint32_t symbol_address(const char* name);

// Guest memory (section 1's last 8 MiB) of a slot file, through the file's Python reader, which
// writes the section into `scratch`; the section's count of bound guest threads (the word after its
// schema word) in `threads` when asked. Throws std::runtime_error when the reader refuses the file.
std::vector<uint8_t> guest_memory_of(const std::filesystem::path& state, const std::filesystem::path& scratch,
                                     uint32_t* threads = nullptr);

// What a slot file's audio section (id 6) holds of the output: the resampler's two rates, the guest
// samples its staging held back, and the queued output in playing order (16-bit stereo samples at
// the output rate, as the device would have taken them next). Throws std::runtime_error when the
// reader refuses the file or the section is cut short.
struct SavedAudio {
    uint32_t input_rate = 0, output_rate = 0;
    uint32_t staging_samples = 0;
    std::vector<int16_t> queued;
};
SavedAudio saved_audio_of(const std::filesystem::path& state, const std::filesystem::path& scratch);

// The little-endian word at a KSEG0 guest address of a guest memory image.
uint32_t word_at(const std::vector<uint8_t>& memory, uint32_t address);

// The frame log's entries by frame index (entries never written are left out), for a game whose
// next frame is `next_frame`.
std::map<uint32_t, FrameEntry> frame_log(const std::vector<uint8_t>& memory, uint32_t log_address, uint32_t next_frame);

// A slot file's frame log with the game's next frame index (cart_frame_index).
struct SavedFrames {
    uint32_t next_frame = 0;
    std::map<uint32_t, FrameEntry> log;
};
SavedFrames saved_frames(const std::filesystem::path& state, const std::filesystem::path& scratch);

} // namespace cart_test
