// VI pacing and graphics-queue hand-over on two cores: the distribution of intervals between VI
// ticks (deviation from 1/60 s, p50/p99), and the latency from queueing a graphics action to the
// Gfx thread handling it, against a plain condition-variable hand-over measured in the same run.
//
//   bench_vi_pacing [ticks]

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "events_internal.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"

namespace {

using namespace dazaredovir;
using Clock = std::chrono::steady_clock;

constexpr int handovers = 2000;

std::vector<Clock::time_point> tick_times;     // VI thread, read after the join
std::vector<Clock::time_point> handled(handovers); // Gfx thread, read after `all_handled`
std::counting_semaphore<1 << 20> each_handled{0};
int wanted_ticks = 600;
std::binary_semaphore enough_ticks{0};

class QuietRenderer : public renderer::RendererContext {
public:
    bool valid() override { return true; }
    bool update_config(const renderer::GraphicsConfig&, const renderer::GraphicsConfig&) override { return false; }
    renderer::GraphicsConfig get_applied_config() const override { return {}; }
    void enable_instant_present() override {}
    void enable_cpu_framebuffer_completion() override {}
    void install_cpu_framebuffer_shader(std::span<const uint8_t>, std::span<const uint8_t>) override {}
    void complete_cpu_framebuffer(uint32_t, std::span<const uint32_t>) override {}
    bool cpu_framebuffer_pending() const override { return false; }
    bool prepare_render_admission(bool) override { return true; }
    void send_dl(const OSTask*, const uint8_t*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint32_t, uint32_t,
                 uint64_t, uint64_t, bool, uint32_t, const renderer::GraphicsTaskMetadata&, void (*)(void*),
                 void*) override {}
    void send_dummy_workload(uint32_t index) override {
        handled[index] = Clock::now();
        each_handled.release();
    }
    void update_screen(bool) override {}
    void run_state_operation(void (*function)(void*), void* user) override { function(user); }
    std::vector<uint8_t> capture_state() override { return {}; }
    std::unique_ptr<renderer::PreparedRendererState> prepare_state(const std::vector<uint8_t>&) override {
        return nullptr;
    }
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};

void report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-44s p50 %9.1f us   p99 %9.1f us   max %9.1f us\n", what, values[values.size() / 2],
                values[values.size() * 99 / 100], values.back());
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The reference: one thread hands an item to another through a mutex and condition variable.
std::vector<double> reference_handover() {
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<Clock::time_point> sent(handovers);
    std::vector<double> latency;
    int next = 0; // guarded by mutex: items queued so far
    int taken = 0;
    std::thread consumer([&] {
        for (int i = 0; i < handovers; ++i) {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return next > taken; });
            latency.push_back(micros(Clock::now() - sent[taken]));
            ++taken;
        }
    });
    for (int i = 0; i < handovers; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        {
            std::lock_guard lock(mutex);
            sent[next] = Clock::now();
            ++next;
        }
        ready.notify_one();
    }
    consumer.join();
    return latency;
}

} // namespace

int main(int argc, char** argv) {
    wanted_ticks = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    sched_setaffinity(0, sizeof(cores), &cores);

    auto memory = std::make_unique<uint8_t[]>(0x800000);
    // A game "runs", so the VI thread queues only screen updates (no dummy workloads).
    recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
    renderer::set_callbacks({[](uint8_t*, SDL_Window*, bool) -> std::unique_ptr<renderer::RendererContext> {
                                 return std::make_unique<QuietRenderer>();
                             },
                             nullptr});
    events::callbacks_t hooks{};
    hooks.on_vi = [] {
        tick_times.push_back(Clock::now());
        if (static_cast<int>(tick_times.size()) == wanted_ticks) {
            enough_ticks.release();
        }
    };
    events::set_callbacks(hooks);
    init_events(memory.get(), nullptr);

    std::vector<Clock::time_point> sent(handovers);
    for (int i = 0; i < handovers; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        sent[i] = Clock::now();
        detail::push_gfx_action(detail::DummyWorkloadAction{static_cast<uint32_t>(i)});
        each_handled.acquire();
    }
    enough_ticks.acquire();
    quit();
    recomp::graphics_shutdown_ready.signal();
    join_event_threads();

    std::vector<double> deviation;
    for (size_t i = 1; i < tick_times.size(); ++i) {
        deviation.push_back(std::abs(micros(tick_times[i] - tick_times[i - 1]) - 1e6 / 60.0));
    }
    std::vector<double> latency;
    for (int i = 0; i < handovers; ++i) {
        latency.push_back(micros(handled[i] - sent[i]));
    }
    std::vector<double> reference = reference_handover();

    std::printf("%zu VI ticks and %d graphics hand-overs on 2 cores\n", tick_times.size(), handovers);
    report("VI interval deviation from 16666.7 us", deviation);
    report("graphics action queue hand-over", latency);
    report("reference: condition-variable hand-over", reference);
    std::sort(latency.begin(), latency.end());
    std::sort(reference.begin(), reference.end());
    std::printf("hand-over p50 ratio against the reference: %.2f\n", latency[latency.size() / 2] / reference[reference.size() / 2]);
    return 0;
}
