// The save transaction from request to completion with 16 MiB of audio output queued, next to
// filebytes::replace_file of a file of the same size in the same folder; the restore of that file
// from request to completion next to a plain read of it; measured in the same run, with how long
// the VI stayed parked in each. Runs the save tests' game (the runtime's host-C
// game world with the renderer context double and SDL's disk audio driver) in a child process.
//
//   bench_save_transaction [saves]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "filebytes/replace_file.hpp"
#include "output_state.hpp"
#include "rendezvous_world.hpp"
#include "save_states/save_states.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "transaction_seams.hpp"
#include "vi_park_timer.hpp"

namespace {

namespace rw = rendezvous_world;
using Clock = std::chrono::steady_clock;

constexpr size_t queued_samples = 8 * 1024 * 1024; // 16 MiB of int16 samples
int saves = 10;

double median_ms(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void queue_audio() {
    const std::vector<int16_t> samples(queued_samples, 1234);
    dwg::audio::audio_output.append(samples.data(), samples.size() - dwg::audio::audio_output.queued());
}

void drive() {
    dwg::state::detail::set_step_observer(vi_park_timer::observe);
    std::vector<double> save_ms, replace_ms, parked_ms;
    for (int i = 0; i < saves; ++i) {
        queue_audio();
        const auto start = Clock::now();
        dwg::state::save(dwg::state::Slot::manual);
        rw::arrive_in_turn();
        std::string title, message;
        dwg::test::wait_until([&] { return dwg::state::take_notification(title, message); }, "the save's notice",
                              std::chrono::milliseconds(0));
        save_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        parked_ms.push_back(vi_park_timer::parked_ms());
        if (message != "Saved to the manual slot") {
            rw::print("save failed: " + message);
            rw::print_log();
            return;
        }
        rw::wait_for_roots_back();

        const auto path = dwg::state::slot_file(dwg::state::Slot::manual);
        const std::vector<uint8_t> bytes(std::filesystem::file_size(path), 0x5A);
        const auto plain = Clock::now();
        if (filebytes::replace_file(path.parent_path() / "plain.bin", bytes) == filebytes::ReplaceResult::failed) {
            rw::print("replace_file failed");
            return;
        }
        replace_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - plain).count());
        if (i == 0) {
            char line[160];
            std::snprintf(line, sizeof(line), "state file %.1f MiB", static_cast<double>(bytes.size()) / (1 << 20));
            rw::print(line);
        }
    }
    char line[256];
    std::snprintf(line, sizeof(line),
                  "save, request to completion: median %.2f ms; replace_file of the same size: median %.2f ms; "
                  "ratio %.2f; VI parked: median %.2f ms",
                  median_ms(save_ms), median_ms(replace_ms), median_ms(save_ms) / median_ms(replace_ms),
                  median_ms(parked_ms));
    rw::print(line);

    std::vector<double> restore_ms, read_ms, restore_parked_ms;
    const auto path = dwg::state::slot_file(dwg::state::Slot::manual);
    for (int i = 0; i < saves; ++i) {
        queue_audio();
        const auto start = Clock::now();
        if (!dwg::state::restore(dwg::state::Slot::manual)) {
            rw::print("restore refused");
            return;
        }
        rw::arrive_in_turn();
        std::string title, message;
        dwg::test::wait_until([&] { return dwg::state::take_notification(title, message); }, "the restore's notice",
                              std::chrono::milliseconds(0));
        restore_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        restore_parked_ms.push_back(vi_park_timer::parked_ms());
        if (message != "Restored the manual slot") {
            rw::print("restore failed: " + message);
            return;
        }
        rw::wait_for_roots_back();
        const auto plain = Clock::now();
        const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(path);
        read_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - plain).count());
    }
    std::snprintf(line, sizeof(line),
                  "restore, request to completion: median %.2f ms; plain read of the same file: median %.2f ms; "
                  "ratio %.2f; VI parked: median %.2f ms",
                  median_ms(restore_ms), median_ms(read_ms), median_ms(restore_ms) / median_ms(read_ms),
                  median_ms(restore_parked_ms));
    rw::print(line);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        saves = std::max(3, std::atoi(argv[1]));
    }
    dwg::test::TempFolder folder{"dwg-bench-save"};
    rw::Scenario scenario;
    scenario.state_folder = folder.path();
    scenario.drive = drive;
    const game_world::Result result = rw::run(std::move(scenario));
    for (const auto& line : result.lines) {
        if (line.rfind("rendezvous", 0) == 0 || line.rfind("state file", 0) == 0 || line.rfind("save", 0) == 0 ||
            line.rfind("restore", 0) == 0) {
            std::printf("%s\n", line.c_str());
        }
    }
    if (!result.child.exited || result.child.status != 0) {
        std::printf("the game ended badly (%d):\n%s\n", result.child.status, result.child.err.c_str());
        return 1;
    }
    return 0;
}
