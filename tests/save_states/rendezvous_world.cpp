#include "rendezvous_world.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <cstdlib>

#include "audio/output.hpp"
#include "recomp/start.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"
#include "output_state.hpp"
#include "renderer_double.hpp"
#include "save_states/save_states.hpp"
#include "save_states/links/sidecar_links.hpp"
#include "test_support/bounded_wait.hpp"

extern "C" {
void osFlashInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashWriteBuffer_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashWriteArray_recomp(uint8_t* rdram, recomp_context* ctx);
void osAiSetFrequency_recomp(uint8_t* rdram, recomp_context* ctx);
void osAiSetNextBuffer_recomp(uint8_t* rdram, recomp_context* ctx);
}

namespace rendezvous_world {

std::atomic<int64_t> fake_clock_ms{0};
std::atomic<int> clock_reads{0};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
    return text;
}

namespace {

namespace rd = renderer_double;
using dwg::state::Action;

constexpr uint32_t audio_root = 0x80200000, scheduler_root = 0x80200040, blocked_thread = 0x80200080;
constexpr uint32_t root_queues[dwg::state::root_count] = {0x80200100, 0x80200120, 0x80200140};
constexpr uint32_t tick_queue = 0x80200160, blocked_queue = 0x80200180;
constexpr uint32_t timer_queue = 0x802001A0, flash_queue = 0x802001C0, timer_ring = 0x80240000;
constexpr uint32_t flash_page = 0x80210000, audio_samples = 0x80220000;
constexpr uint32_t rings = 0x80200400; // 0x40 bytes each
constexpr uint32_t thread_stacks = 0x80300000;

std::mutex log_mutex;
std::vector<std::string> lines; // guarded by log_mutex
std::counting_semaphore<16> waiting{0}; // each root and the blocked thread, once they wait
Scenario scenario;

void create_queue(uint8_t* rdram, uint32_t queue, int32_t count) {
    osCreateMesgQueue(rdram, queue, rings + (queue - root_queues[0]) * 2, count);
}

uint64_t marker(uint32_t root) {
    return 0x5EED0000u + root;
}

// What a root expects of its record at its root point: what it set, or what a restore reloaded.
struct RootView {
    uint64_t sp;
    uint64_t marker;
    std::array<uint64_t, 4> locals;
    uint32_t rounding;

    bool operator==(const RootView&) const = default;
};

RootView view_of(const recomp_context& frame, const uint64_t* locals) {
    return {frame.r29, frame.r16, {locals[0], locals[1], locals[2], locals[3]}, get_cop1_cs()};
}

std::string describe(const RootView& view) {
    return hex(view.sp) + "/" + hex(view.marker) + "/" + hex(view.locals[0]) + "," + hex(view.locals[1]) + "," +
           hex(view.locals[2]) + "," + hex(view.locals[3]) + "/" + std::to_string(view.rounding);
}

// Logged when a root's loop unwinds (shutdown).
struct RootEnd {
    uint32_t root;
    ~RootEnd() { log("root " + std::to_string(root) + " ends"); }
};

// The root's loop: wait for its turn, ask, maybe park, check what came back.
[[noreturn]] void root_loop(uint8_t* rdram, const recomp_context* ctx, uint32_t root) {
    RootEnd end{root};
    recomp_context frame = *ctx;
    frame.f_odd = &frame.f0.u32h;
    frame.r29 = root_sp(root);
    frame.r16 = marker(root);
    uint64_t locals[4] = {0x10 + root, 0x20 + root, 0x30 + root, root};
    set_cop1_cs(root);
    RootView expected = view_of(frame, locals);
    const std::string name = "root " + std::to_string(root);
    waiting.release();
    for (;;) {
        osRecvMesg(rdram, root_queues[root], 0, dazaredovir::OS_MESG_BLOCK);
        log(name + " arrives");
        if (dwg_state_requested() != 0) {
            dwg_state_root(rdram, &frame, root, locals);
        }
        const RootView now = view_of(frame, locals);
        if (frame.f_odd != &frame.f0.u32h) {
            log(name + " lost its odd-float pointer");
        }
        if (now == expected) {
            log(name + " goes on");
        } else {
            log(name + " reloaded " + describe(now));
            expected = now;
        }
    }
}

void audio_manager(uint8_t* rdram, recomp_context* ctx) {
    root_loop(rdram, ctx, 1);
}

void scheduler(uint8_t* rdram, recomp_context* ctx) {
    root_loop(rdram, ctx, 2);
}

void blocked(uint8_t* rdram, recomp_context*) {
    waiting.release();
    for (;;) {
        osRecvMesg(rdram, blocked_queue, 0, dazaredovir::OS_MESG_BLOCK);
        if (!scenario.relay) {
            log("blocked thread woke");
            return;
        }
        scenario.relay();
        for (uint32_t root = 0; root < dwg::state::root_count; ++root) {
            osSendMesg(rdram, root_queues[root], root, dazaredovir::OS_MESG_NOBLOCK);
        }
    }
}

// What the save scenarios add before the roots start: FlashRAM page 2 written through the game's
// entry points, audio output set up, and a periodic timer (every 16 ms).
void start_save_media_and_timer(uint8_t* rdram, recomp_context* ctx) {
    create_queue(rdram, flash_queue, 1);
    // Room for a minute of the timer's messages, which nobody takes: the game keeps the five threads
    // a restore expects.
    osCreateMesgQueue(rdram, timer_queue, timer_ring, 0x1000);
    for (uint32_t i = 0; i < 128; ++i) {
        rdram[((flash_page + i) ^ 3) - 0x80000000u] = flash_pattern(i); // guest byte order
    }
    recomp_context call = *ctx;
    osFlashInit_recomp(rdram, &call);
    call.r4 = 0;
    call.r5 = 0;
    call.r6 = flash_page;
    call.r7 = flash_queue;
    osFlashWriteBuffer_recomp(rdram, &call);
    osRecvMesg(rdram, flash_queue, 0, dazaredovir::OS_MESG_BLOCK);
    call.r4 = 2;
    osFlashWriteArray_recomp(rdram, &call);
    // Audio at 32 kHz with one buffer queued, so the audio section has a rate and a queue.
    call.r4 = 32000;
    osAiSetFrequency_recomp(rdram, &call);
    call.r4 = audio_samples;
    call.r5 = 0x400;
    osAiSetNextBuffer_recomp(rdram, &call);
    constexpr uint64_t ticks_per_ms = 46875;
    osSetTimer(rdram, periodic_timer, ticks_per_ms, 16 * ticks_per_ms, timer_queue, 7);
}

void main_thread(uint8_t* rdram, recomp_context* ctx) {
    if (!scenario.state_folder.empty()) {
        start_save_media_and_timer(rdram, ctx);
    }
    for (uint32_t queue : root_queues) {
        create_queue(rdram, queue, 4);
    }
    create_queue(rdram, tick_queue, 1);
    create_queue(rdram, blocked_queue, 1);
    osViSetEvent(rdram, tick_queue, 0, 1); // nobody reads it: the idle loop turns at every VI
    osCreateThread(rdram, audio_root, 31, game_world::function_address(0), 0, thread_stacks, 12);
    osCreateThread(rdram, scheduler_root, 32, game_world::function_address(1), 0, thread_stacks + 0x10000, 14);
    osCreateThread(rdram, blocked_thread, 33, game_world::function_address(2), 0, thread_stacks + 0x20000, 5);
    osStartThread(rdram, audio_root);
    osStartThread(rdram, scheduler_root);
    osStartThread(rdram, blocked_thread);
    root_loop(rdram, ctx, 0);
}

std::vector<uint8_t> capture(const char* name, bool fail, std::vector<uint8_t> bytes) {
    log(std::string("capture ") + name);
    if (fail) {
        throw std::runtime_error(std::string(name) + " sidecar refused");
    }
    return bytes;
}

std::atomic<int> sidecar_handles{0};

// A prepared sidecar that logs its life.
class RecordingSidecar : public dwg::state::PreparedSidecar {
public:
    RecordingSidecar(const char* kind, std::span<const uint8_t> payload)
        : name_(std::string(kind) + " #" + std::to_string(sidecar_handles.fetch_add(1) + 1)) {
        log("prepare " + name_ + " from " + std::to_string(payload.size()) + " bytes");
    }
    ~RecordingSidecar() override { log("destroy " + name_); }
    void commit() noexcept override { log("commit " + name_); }

private:
    std::string name_;
};

// The two sidecar links as the scenario wants them: captures that log and may throw, preparations
// that hand out recording handles (the modernization's may refuse).
class ScenarioEnhancements final : public dwg::state::EnhancementsSidecarLink {
public:
    std::vector<uint8_t> capture() override {
        return rendezvous_world::capture("enhancements", scenario.enhancements_throw, {1, 2, 3});
    }
    std::unique_ptr<dwg::state::PreparedSidecar> prepare(std::span<const uint8_t> payload) override {
        return std::make_unique<RecordingSidecar>("enhancements", payload);
    }
};

class ScenarioModernization final : public dwg::state::ModernizationSidecarLink {
public:
    std::vector<uint8_t> capture() override {
        return rendezvous_world::capture("modernization",
                                         scenario.modernization_throw || (scenario.modernization_throw_flag != nullptr &&
                                                                          scenario.modernization_throw_flag->load()),
                                         {4, 5});
    }
    std::unique_ptr<dwg::state::PreparedSidecar> prepare(std::span<const uint8_t> payload) override {
        if (scenario.modernization_prepare_throws ||
            (scenario.modernization_prepare_flag != nullptr && scenario.modernization_prepare_flag->load())) {
            throw std::runtime_error("modernization payload refused");
        }
        return std::make_unique<RecordingSidecar>("modernization", payload);
    }
};

void complete(Action action, const std::optional<std::string>& error) {
    log("completion " + action_name(action) + " " + error.value_or("none") + " pauses " +
        std::to_string(playback_pauses()));
}

void drive() {
    for (int i = 0; i < 4; ++i) {
        if (!waiting.try_acquire_for(dwg::test::wait_limit)) {
            dwg::test::give_up_waiting("the roots and the blocked thread to wait");
        }
    }
    scenario.drive();
    dazaredovir::quit();
}

} // namespace

uint8_t flash_pattern(uint32_t i) {
    return static_cast<uint8_t>(i * 5 + 3);
}

uint64_t root_sp(uint32_t root) {
    return 0xFFFFFFFF80280000ull + 0x1000 * root;
}

void log(const std::string& line) {
    std::lock_guard lock(log_mutex);
    lines.push_back(line);
}

std::vector<std::string> log_lines() {
    std::lock_guard lock(log_mutex);
    return lines;
}

void wait_for(const std::string& line, int count) {
    dwg::test::wait_until(
        [&] {
            auto now = log_lines();
            return std::count(now.begin(), now.end(), line) >= count;
        },
        "\"" + line + "\" x" + std::to_string(count));
}

void wait_for_prefix(const std::string& prefix, int count) {
    dwg::test::wait_until(
        [&] {
            auto now = log_lines();
            return std::count_if(now.begin(), now.end(), [&](const std::string& line) {
                       return line.rfind(prefix, 0) == 0;
                   }) >= count;
        },
        "\"" + prefix + "...\" x" + std::to_string(count));
}

void wait_for_roots_back() {
    for (uint32_t root = 0; root < dwg::state::root_count; ++root) {
        const std::string name = "root " + std::to_string(root) + " ";
        dwg::test::wait_until(
            [&] {
                int arrivals = 0, returns = 0;
                for (const auto& line : log_lines()) {
                    if (line == name + "arrives") {
                        ++arrivals;
                    } else if (line.rfind(name, 0) == 0) {
                        ++returns;
                    }
                }
                return returns == arrivals;
            },
            name + "back from every arrival");
    }
}

void arrive(uint32_t root) {
    dazaredovir::enqueue_external_message(root_queues[root], root, false, true);
}

void wake_relay() {
    dazaredovir::enqueue_external_message(blocked_queue, 0, false, true);
}

void arrive_in_turn() {
    for (uint32_t root = 0; root < dwg::state::root_count; ++root) {
        const std::string line = "root " + std::to_string(root) + " arrives";
        const auto now = log_lines();
        const int before = static_cast<int>(std::count(now.begin(), now.end(), line));
        arrive(root);
        wait_for(line, before + 1);
    }
}

uint32_t playback_pauses() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    return dwg::audio::audio_playback_pauses;
}

std::string action_name(Action action) {
    switch (action) {
    case Action::save: return "save";
    case Action::restore: return "restore";
    case Action::pause: return "pause";
    }
    return "unknown";
}

void log_transaction(Action action, uint8_t* rdram, const dwg::state::ParkedRoots& roots) {
    std::string line = "transaction " + action_name(action) + " on " +
                       (dazaredovir::this_thread() == game_world::idle_thread ? "idle" : "another thread");
    for (const auto& root : roots) {
        line += " " + std::to_string(root.root) + "@" + hex(root.registers.r29) + "/" + hex(root.registers.r16) +
                "/" + std::to_string(root.rounding_mode);
    }
    line += " pauses " + std::to_string(playback_pauses());
    // No guest code may run now, however long the transaction takes: let three VIs pass.
    const size_t logged = log_lines().size();
    while (rd::script().screen_updates.try_acquire()) {
    }
    for (int i = 0; i < 3; ++i) {
        if (!rd::script().screen_updates.try_acquire_for(dwg::test::wait_limit)) {
            dwg::test::give_up_waiting("screen updates during the transaction");
        }
    }
    const bool quiet = log_lines().size() == logged &&
                       dazaredovir::thread_queue_empty(rdram, dazaredovir::running_queue) &&
                       dazaredovir::thread_record(rdram, blocked_thread)->queue == blocked_queue;
    log(line + (quiet ? " quiet" : " while guest code ran"));
}

std::chrono::steady_clock::time_point fake_clock() {
    clock_reads.fetch_add(1);
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(fake_clock_ms.load()));
}

std::vector<std::string> logged(const game_world::Result& result) {
    const std::string prefix = "rendezvous ";
    std::vector<std::string> found;
    for (const auto& line : result.starting_with(prefix)) {
        found.push_back(line.substr(prefix.size()));
    }
    return found;
}

void expect_clean_end(const game_world::Result& result) {
    ASSERT_TRUE(result.child.exited) << result.child.err;
    EXPECT_EQ(result.child.status, 0) << result.child.err << result.child.out;
}

void print(const std::string& line) {
    game_world::print_line(line);
}

void print_log() {
    for (const auto& line : log_lines()) {
        game_world::print_line("rendezvous " + line);
    }
}

game_world::Result run(Scenario chosen) {
    scenario = std::move(chosen);
    game_world::Options options;
    options.main_body = main_thread;
    options.functions = {audio_manager, scheduler, blocked};
    options.before_start = [] {
        if (!scenario.state_folder.empty()) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", (scenario.state_folder / "audio.raw").c_str(), 1);
        }
        if (SDL_Init(SDL_INIT_AUDIO) != 0 || !dwg::audio::initialize_audio()) {
            throw std::runtime_error("audio output did not start");
        }
        // Lent for the rest of the child process, which the world's run is.
        static ScenarioEnhancements enhancements;
        static ScenarioModernization modernization;
        dwg::state::lend<dwg::state::EnhancementsSidecarLink>(enhancements);
        dwg::state::lend<dwg::state::ModernizationSidecarLink>(modernization);
        if (scenario.state_folder.empty()) {
            dwg::state::initialize_rendezvous(scenario.transaction, complete);
        } else {
            dwg::state::initialize(scenario.state_folder);
        }
        if (scenario.before_start) {
            scenario.before_start();
        }
    };
    options.driver = drive;
    return game_world::run(options);
}

} // namespace rendezvous_world
