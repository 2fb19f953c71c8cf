// The executable from process start to the launcher's first picture on its window (started without
// a ROM, a fresh configuration folder each round, SDL's dummy audio), next to the same executable's
// "--test-small-stack-thread" run, in the same run. The picture is read back from the X server
// every 5 ms until the launcher's title shows; the window is then closed as a window manager does.
// Run it on a display (xvfb-run).
//
//   bench_launcher_start [rounds]

#include "launcher_window.hpp"
#include "program_options.hpp"

#include "bench_support/median.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "test_support/sanitized_program.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_program::program_options;

const std::string program = DWG_PROGRAM_FILE;

// One start: the milliseconds from the start to the launcher's title on the window, or a negative
// value when it never showed or the program did not then end with status 0.
double launcher_round() {
    const auto start = std::chrono::steady_clock::now();
    dwg::test::TempFolder folder("bench-launcher-start");
    dwg::test::ProgramOptions options = program_options({"APP_FOLDER_PATH=" + (folder.path() / "data").string()});
    std::atomic<int> pid{0};
    options.started = [&](int started) { pid.store(started); };
    auto running = std::async(std::launch::async, [&] { return dwg::test::run_program({program}, options); });
    const auto ended = [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double shown_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool shown = window != 0 && !ended() && launcher_window::ask_to_close(window);
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "The program did not end after its window was closed\n");
        std::_Exit(1);
    }
    const dwg::test::ProgramResult result = running.get();
    if (!shown || !result.exited || result.status != 0) {
        std::fprintf(stderr, "The launcher round failed (status %d):\n%s%s\n", result.status, result.out.c_str(),
                     result.err.c_str());
        return -1;
    }
    return shown_ms;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds, at least 1; 5 by default]\n", argv[0]);
        return 2;
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<double> shown;
    for (int round = 0; round < rounds; ++round) {
        shown.push_back(launcher_round());
        if (shown.back() < 0) return 1;
    }
    std::sort(shown.begin(), shown.end());
    const double launcher_ms = shown[shown.size() / 2];
    const double probe_ms = dwg::bench::median_ms(rounds, [] {
        const dwg::test::ProgramResult result =
            dwg::test::run_program({program, "--test-small-stack-thread"}, program_options({}));
        return result.exited && result.status == 0;
    });
    std::printf("process start to the launcher's first picture  %9.1f ms\n", launcher_ms);
    std::printf("process start to exit, --test-small-stack-thread %9.1f ms  (launcher is %.1fx)\n",
                probe_ms, launcher_ms / probe_ms);
    return 0;
}
