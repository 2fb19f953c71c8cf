// The audio save-state section at its largest: capture plus prepare of a full 480 s output queue,
// next to one memcpy of the same 92,160,000 bytes measured in the same run, and the process's peak
// memory against the ring's size.
//
//   bench_audio_save_state [rounds]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio/save_state.hpp"
#include "dazaredovir/audio.hpp"
#include "output_state.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t ring_bytes = dwg::audio::OutputQueue::capacity * sizeof(int16_t);

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds >= 1]\n", argv[0]);
        return 1;
    }
    dwg::audio::set_frequency(32000);
    dazaredovir::state::restore_audio({32000, 0.5f});
    if (!dwg::audio::initialize_audio()) {
        std::fprintf(stderr, "audio output did not start\n");
        return 1;
    }
    std::vector<double> section_times, copy_times;
    double before_sections = 0;
    double after_sections = 0;
    {
        dwg::state::AudioPlaybackPause hold; // nothing consumes the queue
        std::vector<int16_t> chunk(48000 * 2);
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<int16_t>(i * 31);
        }
        for (uint64_t queued = 0; queued < dwg::audio::OutputQueue::capacity; queued += chunk.size()) {
            dwg::audio::audio_output.append(chunk.data(), chunk.size());
        }
        before_sections = peak_megabytes();

        for (int round = 0; round < rounds; ++round) {
            dwg::state::AudioPause pause;
            auto start = Clock::now();
            std::vector<uint8_t> section = pause.capture();
            pause.prepare(section);
            section_times.push_back(milliseconds(Clock::now() - start));
        }
        after_sections = peak_megabytes();

        std::vector<uint8_t> source(ring_bytes, 1), target(ring_bytes, 2);
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            std::memcpy(target.data(), source.data(), ring_bytes);
            copy_times.push_back(milliseconds(Clock::now() - start));
            source[static_cast<size_t>(round)] = target[ring_bytes - 1];
        }
    }
    dwg::audio::shutdown_audio();

    std::printf("capture + prepare, 480 s queued: %8.1f ms   memcpy of %zu bytes: %8.1f ms   ratio %.2f\n",
                median(section_times), ring_bytes, median(copy_times), median(section_times) / median(copy_times));
    double ring = static_cast<double>(ring_bytes) / (1024.0 * 1024.0);
    std::printf("peak memory: %.0f MB with the ring filled, %.0f MB after capture + prepare: %.2f rings more "
                "(the ring is %.0f MB)\n",
                before_sections, after_sections, (after_sections - before_sections) / ring, ring);
    return 0;
}
