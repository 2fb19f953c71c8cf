// Prints the median time of one frame hook call with 200 camera samples and 200 matrix generations
// in each bank (the bank being built, which the hook empties, refilled before each call), next to delivering the host's
// pending messages alone (nothing pending, as in most frames) and to the refill alone, and the
// ratio of the hook's own cost (the call less the refill) to the delivery.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/median.hpp"
#include "dazaredovir/message_queues.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/frame_time_hooks.hpp"
#include "enhancements/render_metadata.hpp"
#include "native_hud/effects_capture.hpp"

namespace {

constexpr long calls = 20'000;
constexpr uint32_t per_bank = 200;
constexpr uint32_t arena = 0x80200000u;

void store(std::vector<uint8_t>& rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram.data() + (address & 0x1FFFFFFFu), &value, sizeof value);
}

} // namespace

int main() {
    using namespace dwg::enhancements;
    std::vector<uint8_t> rdram(0x800000);
    store(rdram, frame_time_words::frame_interval, 2);
    store(rdram, frame_time_words::tv_type, 1);
    rdram[(frame_time_words::cadence & 0x1FFFFFFFu) ^ 3u] = 2;
    store(rdram, arena_bases_word, arena);
    store(rdram, arena_bases_word + 4, 0x80300000u);
    store(rdram, arena_capacity_word, 0x4000);
    store(rdram, 0x800A392Cu, 320); // the captured frame: video mode 0, 320 x 240
    store(rdram, 0x800A3930u, 240);
    store(rdram, 0x800FECB0u, 0x80400000u);

    std::vector<CameraSample> samples;
    std::vector<MatrixGeneration> generations;
    for (uint32_t i = 0; i < per_bank; ++i) {
        CameraSample sample{};
        sample.matrix_address = 0x100000u + 64 * i;
        sample.camera_id = i + 1;
        sample.generation = 1;
        samples.push_back(sample);
        generations.push_back({0x200000u + 64 * i, i + 1});
    }
    {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[1] = samples;
        matrix_generations[1] = generations;
    }
    // Bank 0 is the one being built, emptied by every call.
    const auto refill = [&] {
        std::lock_guard lock(camera_samples_mutex);
        camera_samples[0] = samples;
        matrix_generations[0] = generations;
    };

    const double frame_ns = dwg::bench::median_ns_per_call(calls, [&] {
        refill();
        store(rdram, arena_cursor_word, arena);
        dwg_publish_native_frame_time(rdram.data());
        dwg::framebuffer_effects::capture_provider().completed();
    });
    const double refill_ns = dwg::bench::median_ns_per_call(calls, refill);
    const double poll_ns =
        dwg::bench::median_ns_per_call(calls, [&] { dazaredovir::poll_pending_events(rdram.data()); });

    std::printf("frame hook with %u samples and %u generations a bank %.1f ns (refill %.1f ns), "
                "poll_pending_events alone %.1f ns, ratio %.2f\n",
                per_bank, per_bank, frame_ns, refill_ns, poll_ns, (frame_ns - refill_ns) / poll_ns);
    return 0;
}
