// Start and quit latency of recomp::start: the time from a start request to the game's entry call,
// and from a quit request to recomp::start returning while guest threads are blocked, periodic
// timers are armed and the VI thread is parked. Each round is a fresh process (the runtime starts
// once per process); the reference is the main loop's own 1 ms sleep, measured in the same rounds.
//
//   bench_start_quit [rounds]

#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/time.hpp"
#include "dazaredovir/vi.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game_status.hpp"
#include "recomp/os_entry_points.h"
#include "recomp/overlays.hpp"
#include "recomp/rom.hpp"
#include "recomp/thread_function.hpp"
#include "recomp/start.hpp"

#include "mod_registry_double.hpp"
#include "renderer_double.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr size_t rom_size = 0x102000;
constexpr uint32_t entry_address = 0x80000400;
constexpr int blocked_workers = 4;
constexpr int armed_timers = 4;

Clock::time_point entry_called;
std::binary_semaphore game_ready{0};

uint32_t& word(uint8_t* rdram, uint32_t address) {
    return *reinterpret_cast<uint32_t*>(rdram + (address & 0x1FFFFFFFu));
}

gpr call(uint8_t* rdram, const recomp_context* frame, recomp_func_t* function, std::vector<uint32_t> registers,
         std::vector<uint32_t> stack = {}) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    ctx.r29 = frame->r29 - 0x100;
    gpr* argument_registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7};
    for (size_t i = 0; i < registers.size(); ++i) {
        *argument_registers[i] = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(registers[i])));
    }
    for (size_t i = 0; i < stack.size(); ++i) {
        word(rdram, static_cast<uint32_t>(ctx.r29) + 16 + 4 * static_cast<uint32_t>(i)) = stack[i];
    }
    function(rdram, &ctx);
    return ctx.r2;
}

void receive_forever(uint8_t* rdram, recomp_context* ctx, uint32_t queue) {
    call(rdram, ctx, osCreateMesgQueue_recomp, {queue, queue + 0x400, 1});
    call(rdram, ctx, osRecvMesg_recomp, {queue, 0x80040000, 1});
}

void worker(uint8_t* rdram, recomp_context* ctx) {
    receive_forever(rdram, ctx, 0x80030000 + 0x20 * static_cast<uint32_t>(ctx->r4));
}

void main_thread(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < blocked_workers; ++i) {
        uint32_t thread = 0x80011000 + 0x40 * i;
        call(rdram, ctx, osCreateThread_recomp, {thread, 10 + i, 0x80000700, i}, {0x80050000 + 0x1000 * i, 20});
        call(rdram, ctx, osStartThread_recomp, {thread});
    }
    call(rdram, ctx, osCreateMesgQueue_recomp, {0x80032000, 0x80032400, 16});
    for (uint32_t i = 0; i < armed_timers; ++i) {
        uint32_t period = 46875 * (5 + i);
        call(rdram, ctx, osSetTimer_recomp, {0x80033000 + 0x40 * i, 0, 0, period}, {0, period, 0x80032000, i});
    }
    game_ready.release();
    receive_forever(rdram, ctx, 0x80034000);
}

void idle(uint8_t* rdram, recomp_context* ctx) {
    call(rdram, ctx, osCreateThread_recomp, {0x80010040, 3, 0x80000600, 0}, {0x8002F000, 10});
    call(rdram, ctx, osStartThread_recomp, {0x80010040});
    pause_self(rdram);
}

void boot(uint8_t* rdram, recomp_context* ctx) {
    entry_called = Clock::now();
    call(rdram, ctx, osCreateThread_recomp, {0x80010000, 1, 0x80000500, 0}, {0x80028000, 1});
    call(rdram, ctx, osStartThread_recomp, {0x80010000});
}

FuncEntry functions[] = {{boot, 0x000, 0x100}, {idle, 0x100, 0x100}, {main_thread, 0x200, 0x100}, {worker, 0x300, 0x100}};
SectionTableEntry sections[] = {{0x1000, entry_address, 0x1000, functions, 4, nullptr, 0, 0}};

struct Round {
    double start_to_entry_us;
    double quit_to_return_us;
    double main_loop_sleep_us;
};

// One round in this (child) process.
Round run_round(const fs::path& folder) {
    std::vector<uint8_t> image(rom_size);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7);
    }
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(mark, mark + 4, image.begin());
    std::ofstream(folder / "rom.z64", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                              static_cast<std::streamsize>(image.size()));

    recomp::register_config_path(folder);
    mod_double::install();
    recomp::GameEntry entry;
    entry.rom_digest = XXH3_64bits(image.data(), image.size());
    entry.display_name = "Bench";
    entry.game_id = u8"bench";
    entry.save_type = recomp::SaveType::Flashram;
    entry.entrypoint_address = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(entry_address)));
    entry.entrypoint = boot;
    recomp::register_game(entry);
    if (recomp::select_rom(folder / "rom.z64", u8"bench") != recomp::RomCheck::accepted) {
        std::fprintf(stderr, "the bench ROM was refused\n");
        std::exit(2);
    }
    recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
    static int ids[] = {0};
    recomp::overlays::register_overlays({sections, 1, 1}, {ids, 0});

    static Round round{};
    static std::thread driver;
    static Clock::time_point quit_requested;
    // Held until recomp::start has returned, so the VI thread stays parked through the shutdown.
    static std::unique_ptr<dazaredovir::state::VideoPause> parked;
    dazaredovir::gfx_callbacks_t gfx{};
    gfx.create_gfx = []() -> void* {
        driver = std::thread([] {
            // Let the layer come up completely first (the VI thread starts before the timers, audio
            // and the thread cleaner), so the start request measures the start itself.
            while (dazaredovir::get_total_vis() < 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            auto requested = Clock::now();
            recomp::start_game(u8"bench", "");
            game_ready.acquire();
            round.start_to_entry_us = std::chrono::duration<double, std::micro>(entry_called - requested).count();
            auto before = Clock::now();
            dazaredovir::sleep_milliseconds(1);
            round.main_loop_sleep_us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
            parked = std::make_unique<dazaredovir::state::VideoPause>(false);
            quit_requested = Clock::now();
            dazaredovir::quit();
        });
        return nullptr;
    };
    dazaredovir::renderer::callbacks_t renderer{renderer_double::create, nullptr};
    recomp::start(recomp::Version{0, 3, 176, ""}, nullptr, {}, renderer, {}, {}, gfx, {}, {}, {});
    auto returned = Clock::now();
    driver.join();
    parked.reset();
    round.quit_to_return_us = std::chrono::duration<double, std::micro>(returned - quit_requested).count();
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    std::vector<double> starts, quits, sleeps;
    for (int i = 0; i < rounds; ++i) {
        char pattern[] = "/tmp/bench_start_quit.XXXXXX";
        fs::path folder = mkdtemp(pattern);
        int fds[2];
        if (pipe(fds) != 0) {
            return 1;
        }
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            Round round = run_round(folder);
            (void)!write(fds[1], &round, sizeof(round));
            std::_Exit(0);
        }
        close(fds[1]);
        Round round{};
        bool complete = read(fds[0], &round, sizeof(round)) == static_cast<ssize_t>(sizeof(round));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        fs::remove_all(folder);
        if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "round %d failed\n", i);
            return 1;
        }
        starts.push_back(round.start_to_entry_us);
        quits.push_back(round.quit_to_return_us);
        sleeps.push_back(round.main_loop_sleep_us);
    }
    double reference = median(sleeps);
    std::printf("rounds: %d (%d blocked workers, %d armed periodic timers, VI parked at the quit)\n", rounds,
                blocked_workers, armed_timers);
    std::printf("reference: main loop sleep of 1 ms        median %9.1f us\n", reference);
    std::printf("start request -> entry call                 median %9.1f us  (%5.2fx reference)\n", median(starts),
                median(starts) / reference);
    std::printf("quit request -> recomp::start returned      median %9.1f us  (%5.2fx reference)\n", median(quits),
                median(quits) / reference);
    return 0;
}
