// The latency a player feels: from a press of A (the scripted input's step, taken by the game's next
// controller read) to the present of the first frame that shows it. The test cartridge runs headless
// from the module the build seeded (its threads on the console OS layer, the renderer a double that
// answers its tasks and shows the VI's framebuffer on every retrace); the frame that counted the
// press is the one whose press count went up, and it is shown by the first screen update after the
// game logged it. Median and 99th percentile over the presses, in VI intervals next to the VI
// interval itself, and the median of each stage: the press taken by a frame's read, the rest of that
// frame until it logged itself, and the screen update after the log.
//
//   bench_input_to_present [presses]

#include "cart_bench_support.hpp"
#include "cart_run.hpp"
#include "frame_log.hpp"
#include "renderer_double.hpp"
#include "seeded_run.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cart_bench;
using Clock = std::chrono::steady_clock;

// The console's VI interval (NTSC, 60 fields a second), ms.
constexpr double kViMs = 1000.0 / 60.0;
constexpr uint16_t kButtonA = 0x8000;

std::atomic<int64_t> presented_at{0};

void note_screen_update() { presented_at.store(Clock::now().time_since_epoch().count()); }

void pause_briefly() {
    timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
}

// Waits (bounded) until `done`; throws when the game stops answering.
template <typename Done>
void wait_until(Done done, const char* what) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > limit) throw std::runtime_error(std::string("no ") + what);
        pause_briefly();
    }
}

// `presses` presses of A, each let go again for a few frames: each press's latency (ms).
ChildRun presses_to_present(const fs::path& folder, uint32_t presses) {
    const dwg::profile::GameProfile& profile = cart_test::seeded_cart_profile(folder / "seed-kit");
    return in_child(folder, [&]() -> std::vector<double> {
        const uint32_t next_frame = cart_test::symbol_address("cart_frame_index");
        const uint32_t press_count = cart_test::symbol_address("cart_press_count");
        const auto word = [](uint32_t address) { return cart_test::running_guest_word(address); };
        // Per press: the whole latency, then its three stages (the press taken by a frame's read,
        // the rest of that frame until it logged itself, the first screen update after the log).
        std::vector<double> latencies;
        cart_test::CartRunOptions options;
        options.profile = &profile;
        options.held_buttons = 0;
        options.while_running = [&] {
            wait_until([&] { return word(next_frame) >= 10; }, "tenth frame");
            for (uint32_t i = 0; i < presses; ++i) {
                const uint32_t counted = word(press_count);
                const Clock::time_point pressed = Clock::now();
                cart_test::set_held_buttons(kButtonA);
                wait_until([&] { return word(press_count) != counted; }, "frame counting the press");
                const Clock::time_point taken = Clock::now();
                // The frame that counted it logs itself once its picture is swapped in; the next
                // retrace shows it.
                const uint32_t frame = word(next_frame);
                wait_until([&] { return word(next_frame) != frame; }, "frame logged");
                const Clock::time_point logged = Clock::now();
                presented_at.store(0);
                renderer_double::script().on_update_screen.store(note_screen_update);
                wait_until([&] { return presented_at.load() != 0; }, "screen update");
                const Clock::time_point shown{Clock::duration(presented_at.load())};
                const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
                latencies.push_back(ms(shown - pressed));
                latencies.push_back(ms(taken - pressed));
                latencies.push_back(ms(logged - taken));
                latencies.push_back(ms(shown - logged));
                cart_test::set_held_buttons(0);
                const uint32_t released = word(next_frame);
                wait_until([&] { return word(next_frame) >= released + 3; }, "frames after the release");
            }
        };
        cart_test::run_cartridge(cart_dir(), folder / "run", options);
        return latencies;
    });
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t presses = argc > 1 ? uint32_t(std::atoi(argv[1])) : 200;
    if (presses == 0) {
        std::fprintf(stderr, "usage: bench_input_to_present [presses]\n");
        return 2;
    }
    TempFolder folder("bench_input_to_present");
    const ChildRun run = presses_to_present(folder.path(), presses);
    if (!run.ok || run.values.size() != 4u * presses) {
        std::fprintf(stderr, "the cartridge's run failed:\n%s\n", run.log.c_str());
        return 1;
    }
    std::vector<double> stages[4];
    for (size_t i = 0; i < run.values.size(); ++i) stages[i % 4].push_back(run.values[i]);
    const double median = percentile(stages[0], 0.5), p99 = percentile(stages[0], 0.99);
    std::printf("VI interval                      %8.3f ms\n", kViMs);
    std::printf("press to present, median         %8.3f ms  %5.2f VI intervals (goal: at most 2)\n", median,
                median / kViMs);
    std::printf("press to present, 99th percentile %7.3f ms  %5.2f VI intervals\n", p99, p99 / kViMs);
    static const char* const stage_names[3] = {"the press taken by a frame's read", "the rest of that frame",
                                               "the next screen update"};
    for (int stage = 1; stage < 4; ++stage) {
        const double stage_median = percentile(stages[stage], 0.5);
        std::printf("  median of %-33s %7.3f ms  %5.2f VI intervals\n", stage_names[stage - 1], stage_median,
                    stage_median / kViMs);
    }
    std::printf("presses                          %8u\n", presses);
    return 0;
}
