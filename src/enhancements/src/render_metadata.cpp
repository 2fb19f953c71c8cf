#include "enhancements/render_metadata.hpp"

#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

std::mutex camera_samples_mutex;
PerBank<std::vector<CameraSample>> camera_samples;
PerBank<bool> camera_samples_complete{true, true};
PerBank<std::vector<MatrixGeneration>> matrix_generations;
PerBank<bool> matrix_generations_complete{true, true};
uint64_t camera_generation = 1;
std::vector<TextureScrollRange> texture_scrolls;
uint64_t texture_scroll_serial = 0;

std::optional<uint32_t> display_list_bank_of(const uint8_t* rdram, uint32_t data) {
    // Arena addresses may come as KSEG0, KSEG1 or physical: 26 bits reach every one of them.
    constexpr uint32_t mask = 0x3FFFFFFu;
    const uint64_t extent = 8ull * guest::read_u32(rdram, arena_capacity_word);
    const uint64_t at = data & mask;
    for (uint32_t bank = 0; bank < display_list_bank_count; ++bank) {
        const uint64_t base = guest::read_u32(rdram, arena_bases_word + 4 * bank) & mask;
        if (base <= at && at < base + extent) {
            return bank;
        }
    }
    return std::nullopt;
}

} // namespace dwg::enhancements
