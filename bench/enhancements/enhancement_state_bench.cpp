// Prints the median times of capturing the enhancements' save-state payload and of preparing a
// handle from it, with 1,000 camera samples per bank and 10,000 allocation intervals, next to the
// time of copying a payload of the same size, and their ratios.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "bench_support/median.hpp"
#include "enhancements/allocation_hooks.hpp"
#include "enhancements/enhancement_state.hpp"
#include "enhancements/render_metadata.hpp"

namespace {

constexpr uint32_t samples_per_bank = 1'000;
constexpr uint32_t intervals = 10'000;

void fill_tables() {
    using namespace dwg::enhancements;
    std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
    camera_generation = 2;
    for (uint32_t k = 0; k < display_list_bank_count; ++k) {
        camera_samples[k].clear();
        for (uint32_t i = 0; i < samples_per_bank; ++i) {
            CameraSample sample{};
            sample.matrix_address = 0x40 * (i + 1) + 0x100000 * k;
            sample.camera_id = i + 1;
            sample.generation = 1;
            sample.view[0] = sample.view[5] = sample.view[10] = sample.view[15] = 1.0f;
            camera_samples[k].push_back(sample);
        }
    }
    for (uint32_t i = 0; i < intervals; ++i) allocation_generations.replace(i * 0x200, 0x100, true);
}

} // namespace

int main() {
    fill_tables();
    std::vector<uint8_t> payload = dwg::state::capture_enhancements();
    size_t sink = 0;
    const double capture_ms = dwg::bench::median_ms(9, [&] {
        payload = dwg::state::capture_enhancements();
        return !payload.empty();
    });
    const double prepare_ms = dwg::bench::median_ms(9, [&] {
        dwg::state::PreparedEnhancements prepared(payload);
        return true;
    });
    const double copy_ms = dwg::bench::median_ms(9, [&] {
        std::vector<uint8_t> copy(payload);
        sink += copy[copy.size() / 2];
        return copy.size() == payload.size();
    });
    std::printf("%zu-byte payload (1,000 samples per bank, 10,000 intervals): capture %.3f ms, prepare %.3f ms, "
                "copy %.3f ms; ratios %.1f and %.1f (checksum %zu)\n",
                payload.size(), capture_ms, prepare_ms, copy_ms, capture_ms / copy_ms, prepare_ms / copy_ms, sink);
    return 0;
}
