// Where a frame of the test cartridge's loop spends its time, each figure next to the VI interval it
// has to fit in: the recompiled game (its threads on the console OS layer, the renderer a double
// that only answers its tasks) over a fixed number of its frames, from the module the build seeded;
// then the frames it sent, drawn again and again by the renderer without a window on the software
// rasteriser: the display-list processing on the calling thread (the graphics thread's part) and the
// render thread's recording and submission ("RE64 Workload"). CPU times, from the kernel's
// per-thread accounting.
//
//   bench_cart_frame [game frames] [replayed frames]

#include "cart_bench_support.hpp"
#include "cart_profile.hpp"
#include "cart_run.hpp"
#include "frame_log.hpp"
#include "headless_renderer.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"

#include "game_profile/microcode.hpp"
#include "re64/gbi/gbi.hpp"

#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cart_bench;

// The console's VI interval (NTSC, 60 fields a second), ms.
constexpr double kViMs = 1000.0 / 60.0;

double cpu_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of this process's thread named `name` so far (ms); -1 when there is none.
double thread_cpu_ms(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    double found = -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name) continue;
        double nanoseconds = 0;
        std::ifstream(task + "/schedstat") >> nanoseconds;
        found = nanoseconds / 1e6;
    }
    closedir(tasks);
    return found;
}

uint32_t frame_index_address() {
    static const uint32_t address = cart_test::symbol_address("cart_frame_index");
    return address;
}

void wait_for_frame(uint32_t frame) {
    while (cart_test::running_guest_word(frame_index_address()) < frame) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// The game played for `frames` frames after its first ten: the process's CPU time a frame (ms).
ChildRun game_frames(const fs::path& folder, uint32_t frames) {
    const dwg::profile::GameProfile& profile = cart_test::seeded_cart_profile(folder / "seed-kit");
    return in_child(folder, [&]() -> std::vector<double> {
        std::vector<double> values;
        cart_test::CartRunOptions options;
        options.profile = &profile;
        options.stick_x = 1.0f;
        options.while_running = [&] {
            wait_for_frame(10);
            const uint32_t first = cart_test::running_guest_word(frame_index_address());
            const double start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
            wait_for_frame(first + frames);
            const uint32_t last = cart_test::running_guest_word(frame_index_address());
            values = {(cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - start) / double(last - first)};
        };
        cart_test::run_cartridge(cart_dir(), folder / "run", options);
        return values;
    });
}

// The loop's frames of a seeded run, each drawn `frames` / count times in turn: the calling thread's
// and the render thread's CPU time a frame (ms).
ChildRun replayed_frames(const fs::path& folder, uint32_t frames) {
    return in_child(folder, [&]() -> std::vector<double> {
        const cart_test::SavedRun run = cart_test::run_cartridge_saving_run(folder / "saving", 1.0f);
        if (run.tasks.size() < 3) throw std::runtime_error("the run sent no frame of its loop");
        std::vector<renderer_double::SavedTask> loop;
        for (size_t i = 2; i < run.tasks.size(); ++i) loop.push_back(renderer_double::load_saved_task(run.tasks[i]));
        static RE64::GBIDatabase database = RE64::withMicrocodeRows(
            RE64::productionGBIDatabase(), dwg::profile::microcode_rows(dwg::test_cartridge::cart_profile()));
        re64_test::HeadlessRenderer renderer(database);
        const auto draw = [&](uint32_t n) {
            const renderer_double::SavedTask& saved = loop[n % loop.size()];
            re64_test::HeadlessRenderer::GraphicsTask task;
            task.ucodeTextAddress = saved.task.ucode;
            task.ucodeDataAddress = saved.task.ucode_data;
            task.dataAddress = saved.task.data_ptr;
            task.displayList = saved.display_list;
            // Guest memory once per distinct frame, as the game leaves it; then only the list.
            if (n < loop.size()) task.rdram = saved.rdram;
            renderer.runTask(task);
        };
        // Warm: pipelines built and textures uploaded before anything is measured.
        for (uint32_t n = 0; n < loop.size(); ++n) draw(n);
        const double caller = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        const double render = thread_cpu_ms("RE64 Workload");
        for (uint32_t n = 0; n < frames; ++n) draw(uint32_t(loop.size()) + n);
        return {(cpu_ms(CLOCK_THREAD_CPUTIME_ID) - caller) / frames, (thread_cpu_ms("RE64 Workload") - render) / frames};
    });
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t game = argc > 1 ? uint32_t(std::atoi(argv[1])) : 240;
    const uint32_t replayed = argc > 2 ? uint32_t(std::atoi(argv[2])) : 200;
    if (game == 0 || replayed == 0) {
        std::fprintf(stderr, "usage: bench_cart_frame [game frames] [replayed frames]\n");
        return 2;
    }
    TempFolder folder("bench_cart_frame");
    const ChildRun played = game_frames(folder.path() / "game", game);
    if (!played.ok || played.values.size() != 1) {
        std::fprintf(stderr, "the cartridge's run failed:\n%s\n", played.log.c_str());
        return 1;
    }
    const ChildRun drawn = replayed_frames(folder.path() / "replay", replayed);
    if (!drawn.ok || drawn.values.size() != 2) {
        std::fprintf(stderr, "the frames' replay failed:\n%s\n", drawn.log.c_str());
        return 1;
    }
    std::printf("VI interval                           %8.3f ms\n", kViMs);
    const auto line = [](const char* what, double ms) {
        std::printf("%-37s %8.3f ms a frame  %6.1f %% of the VI interval\n", what, ms, 100.0 * ms / kViMs);
    };
    line("recompiled game (all its threads)", played.values[0]);
    line("display-list processing (caller)", drawn.values[0]);
    line("GPU submission (render thread)", drawn.values[1]);
    return 0;
}
