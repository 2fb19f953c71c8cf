// Save states on the recompiled test cartridge: how long the VI stays parked for a save and for a
// restore of the manual slot, next to filebytes::replace_file of the same file's bytes and a memcpy
// of them, measured in the same run. The cartridge runs headless as its tests run it (renderer
// double, SDL's disk audio, fixed sidecars); the first run builds its module with the real test kit.
//
//   bench_cart_save_state [rounds]

#include "cart_bench_support.hpp"
#include "cart_run.hpp"
#include "cart_save_states.hpp"

#include "filebytes/replace_file.hpp"
#include "save_states/save_states.hpp"
#include "test_support/files.hpp"
#include "transaction_seams.hpp"
#include "vi_park_timer.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cart_bench;

// Per round: VI parked for the save, for the restore, replace_file and memcpy of the slot file's
// bytes (ms); then the file's size in MiB.
std::vector<double> rounds_in_game(int rounds) {
    std::vector<double> save, restore, replace, copy;
    double mib = 0;
    dwg::state::detail::set_step_observer(vi_park_timer::observe);
    for (int i = 0; i < rounds; ++i) {
        if (!dwg::state::save(dwg::state::Slot::manual)) throw std::runtime_error("save refused");
        cart_test::print_notice("Saved to the manual slot");
        save.push_back(vi_park_timer::parked_ms());

        const fs::path slot = dwg::state::slot_file(dwg::state::Slot::manual);
        const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(slot);
        mib = static_cast<double>(bytes.size()) / (1 << 20);
        auto start = Clock::now();
        if (filebytes::replace_file(slot.parent_path() / "plain.bin", bytes) == filebytes::ReplaceResult::failed) {
            throw std::runtime_error("replace_file failed");
        }
        replace.push_back(milliseconds(Clock::now() - start));
        std::vector<uint8_t> target(bytes.size());
        start = Clock::now();
        std::memcpy(target.data(), bytes.data(), bytes.size());
        copy.push_back(milliseconds(Clock::now() - start));
        if (target.back() != bytes.back()) throw std::runtime_error("memcpy lost bytes");

        if (!dwg::state::restore(dwg::state::Slot::manual)) throw std::runtime_error("restore refused");
        cart_test::print_notice("Restored the manual slot");
        restore.push_back(vi_park_timer::parked_ms());
    }
    dwg::state::detail::set_step_observer(nullptr);
    return {median(save), median(restore), median(replace), median(copy), mib};
}

ChildRun run(const fs::path& folder, int rounds) {
    return in_child(folder, [&]() -> std::vector<double> {
        std::vector<double> values;
        cart_test::CartRunOptions options;
        options.host_audio = true;
        options.before_start_request = [&] { cart_test::install_cart_save_states(folder / "states"); };
        if (rounds > 0) options.while_running = [&] { values = rounds_in_game(rounds); };
        cart_test::run_cartridge(cart_dir(), folder, options);
        return values;
    });
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    TempFolder folder("bench_cart_save_state");
    std::printf("first start: building the test cartridge's module (real test kit)...\n");
    std::fflush(stdout);
    if (!run(folder.path() / "first", 0).ok) {
        std::fprintf(stderr, "the first start failed\n");
        return 1;
    }
    const ChildRun timed = run(folder.path() / "first", rounds);
    if (!timed.ok || timed.values.size() != 5) {
        std::fprintf(stderr, "the timed run failed:\n%s\n", timed.log.c_str());
        return 1;
    }
    std::printf("slot file %.1f MiB, %d rounds, medians:\n", timed.values[4], rounds);
    std::printf("  VI parked for a save:    %8.2f ms\n", timed.values[0]);
    std::printf("  VI parked for a restore: %8.2f ms\n", timed.values[1]);
    std::printf("  replace_file of the file: %7.2f ms\n", timed.values[2]);
    std::printf("  memcpy of its bytes:     %8.3f ms\n", timed.values[3]);
    return 0;
}
