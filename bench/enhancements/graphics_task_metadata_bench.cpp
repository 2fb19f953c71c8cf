// Prints the median time of taking one graphics task's metadata with 200 camera samples and 200
// matrix generations in each bank, next to copying the same two vectors directly, and their ratio:
// the query's own cost (checks, bank lookups, three critical sections) over the bare copies. Then
// the same for a task with 200 matrix generations and 500 texture scroll records (made by the
// scroll hook over one allocated lifetime), next to copying those two vectors.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/median.hpp"
#include "enhancements/allocation_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/texture_scroll_hooks.hpp"

namespace {

constexpr long calls = 20'000;
constexpr uint32_t per_bank = 200;
constexpr uint32_t scrolls = 500;
constexpr uint32_t task = 0x80100010u;

void store(std::vector<uint8_t>& rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram.data() + (address & 0x1FFFFFFFu), &value, sizeof value);
}

} // namespace

int main() {
    using namespace dwg::enhancements;
    std::vector<uint8_t> rdram(0x800000);
    store(rdram, arena_bases_word, 0x80200000u);
    store(rdram, arena_bases_word + 4, 0x80300000u);
    store(rdram, arena_capacity_word, 0x4000);
    store(rdram, task - 16 + 8, 0x23);
    store(rdram, task + 48, 0x80300000u); // bank 1, the second one looked at
    {
        std::lock_guard lock(camera_samples_mutex);
        for (uint32_t bank = 0; bank < display_list_bank_count; ++bank) {
            for (uint32_t i = 0; i < per_bank; ++i) {
                CameraSample sample{};
                sample.matrix_address = 0x100000u + 64 * i;
                sample.camera_id = i + 1;
                sample.generation = 1;
                camera_samples[bank].push_back(sample);
                matrix_generations[bank].push_back({0x200000u + 64 * i, i + 1});
            }
        }
    }

    uint64_t taken = 0;
    const double metadata_ns = dwg::bench::median_ns_per_call(calls, [&] {
        const GraphicsTaskMetadata metadata = graphics_task_metadata(rdram.data(), task);
        taken += metadata.camera_samples.size() + metadata.matrix_generations.size();
    });

    const std::vector<CameraSample> samples = camera_samples[1];
    const std::vector<MatrixGeneration> generations = matrix_generations[1];
    uint64_t copied = 0;
    const double copy_ns = dwg::bench::median_ns_per_call(calls, [&] {
        const std::vector<CameraSample> sample_copy = samples;
        const std::vector<MatrixGeneration> generation_copy = generations;
        copied += sample_copy.size() + generation_copy.size();
    });

    std::printf("graphics task metadata with %u samples and %u generations %.1f ns, copying the two vectors %.1f ns, "
                "ratio %.2f (checksums %llu %llu)\n",
                per_bank, per_bank, metadata_ns, copy_ns, metadata_ns / copy_ns,
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(copied));

    // The scrolls: one lifetime over 500 ranges of 8 vertices, each scrolled once.
    {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[1].clear();
    }
    dwg_record_effect_birth(0x80400000u, scrolls * 128);
    for (uint32_t i = 0; i < scrolls; ++i) {
        dwg_record_texture_scroll(0x80400000u + 128 * i, 8, 64, 64, 1, -1);
    }
    const std::vector<TextureScrollRange> scroll_records = texture_scrolls;
    taken = 0;
    const double scroll_metadata_ns = dwg::bench::median_ns_per_call(calls, [&] {
        const GraphicsTaskMetadata metadata = graphics_task_metadata(rdram.data(), task);
        taken += metadata.matrix_generations.size() + metadata.texture_scrolls.size();
    });
    copied = 0;
    const double scroll_copy_ns = dwg::bench::median_ns_per_call(calls, [&] {
        const std::vector<MatrixGeneration> generation_copy = generations;
        const std::vector<TextureScrollRange> scroll_copy = scroll_records;
        copied += generation_copy.size() + scroll_copy.size();
    });
    std::printf("graphics task metadata with %u generations and %zu scrolls %.1f ns, copying the two vectors %.1f ns, "
                "ratio %.2f (checksums %llu %llu)\n",
                per_bank, scroll_records.size(), scroll_metadata_ns, scroll_copy_ns, scroll_metadata_ns / scroll_copy_ns,
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(copied));
    return 0;
}
