// The launcher's CPU use while it rests (no input, nothing moving) next to the same launcher with a
// moving element (the focused entry's pulse after a key press), in the same run: CPU-seconds of the
// whole process per second of wall time, and the UI frames it prepared per second (from the UI
// driver's frame trace). Started without a ROM, a fresh configuration folder, SDL's dummy audio.
// Run it on a display (xvfb-run).
//
//   bench_launcher_idle [seconds per phase]

#include "launcher_window.hpp"
#include "program_options.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_program::program_options;

const std::string program = DWG_PROGRAM_FILE;

// User plus system CPU seconds of the process so far.
double cpu_seconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::size_t frame_count(int pid) {
    std::ifstream err("/proc/" + std::to_string(pid) + "/fd/2", std::ios::binary);
    std::size_t count = 0;
    for (std::string line; std::getline(err, line);) {
        count += line.rfind("DWG_UI_FRAME_TRACE ", 0) == 0;
    }
    return count;
}

struct Phase {
    double cpu_per_second = 0;
    double frames_per_second = 0;
};

Phase measure(int pid, double seconds) {
    const std::size_t frames = frame_count(pid);
    const double cpu = cpu_seconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {(cpu_seconds(pid) - cpu) / wall, static_cast<double>(frame_count(pid) - frames) / wall};
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    dwg::test::TempFolder folder("bench-launcher-idle");
    dwg::test::ProgramOptions options = program_options(
        {"APP_FOLDER_PATH=" + (folder.path() / "data").string(), "DWG_UI_FRAME_TRACE=1"});
    std::atomic<int> pid{0};
    options.started = [&](int started) { pid.store(started); };
    launcher_window::park_pointer();
    auto running = std::async(std::launch::async, [&] { return dwg::test::run_program({program}, options); });
    const auto ended = [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    unsigned long window = 0;
    launcher_window::WindowReader reader;
    launcher_window::WindowPicture picture;
    const auto shows_the_title = [&] {
        reader.read(window, picture);
        return launcher_window::launcher_ink(picture).title_top > 0;
    };
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
        if (window == 0 && pid.load() != 0) window = launcher_window::program_window(pid.load());
        if (window != 0 && shows_the_title()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window == 0 || ended()) fail("The launcher did not show");
    // The window takes the keyboard's focus and the pointer crosses it: used with the mouse, no entry
    // holds the focus, so nothing pulses.
    const std::string id = std::to_string(window);
    dwg::test::run_program({"xdotool", "windowfocus", "--sync", id, "mousemove", "--window", id, "300", "400",
                            "mousemove", "--window", id, "700", "400"});
    // Settled: a second without a frame (the pipelines and first pictures are done).
    for (std::size_t before = ~std::size_t{0}; before != frame_count(pid.load());) {
        if (std::chrono::steady_clock::now() > deadline) fail("The launcher never settled");
        before = frame_count(pid.load());
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const Phase idle = measure(pid.load(), seconds);
    // A key press goes back to the keyboard: an entry takes the focus, and its colour pulses.
    dwg::test::run_program({"xdotool", "key", "Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Phase moving = measure(pid.load(), seconds);

    if (!launcher_window::ask_to_close(window)) fail("The window could not be closed");
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) fail("The program did not end");
    const dwg::test::ProgramResult result = running.get();
    if (!result.exited || result.status != 0) {
        std::fprintf(stderr, "The program failed (status %d):\n%s\n", result.status, result.err.c_str());
        return 1;
    }
    std::printf("cores: %u, %.0f s per phase\n", std::thread::hardware_concurrency(), seconds);
    std::printf("launcher idle:                 %.3f CPU-s/s, %.1f frames/s\n", idle.cpu_per_second,
                idle.frames_per_second);
    std::printf("launcher with a moving element: %.3f CPU-s/s, %.1f frames/s\n", moving.cpu_per_second,
                moving.frames_per_second);
    std::printf("idle / moving: %.3f\n", moving.cpu_per_second > 0 ? idle.cpu_per_second / moving.cpu_per_second : 0.0);
    return 0;
}
