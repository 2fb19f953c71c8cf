// From a start request to the game's entry call with the module already cached: the test cartridge
// started headless as the full-run test starts it (recomp::start with the cartridge's game entry,
// its prepare and bootstrap hooks, doubles for the UI, texture packs, mods and renderer), each round
// a fresh process. Next to it, in the same run: the preparation's cache hit alone in a fresh
// process, the same preparation timed inside the start, and the start with the program's mod system
// loading the cartridge's test mods (a replacement with hooks, and a mod using it) next to the same
// start with an empty mods folder, and the stored-ROM load the start begins with (its check
// included) next to a plain read of the same file, each in a fresh process.
//
//   bench_cart_start [rounds]

#include "cart_bench_support.hpp"
#include "cart_profile.hpp"
#include "cart_run.hpp"

#include "dazaredovir/events.hpp"
#include "local_aot/prepare.hpp"
#include "recomp/config_path.hpp"
#include "recomp/rom.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cart_bench;

// Written on the driver and game-start threads of the child, read after the run has joined them.
Clock::time_point start_requested;
Clock::time_point preparation_started;
Clock::time_point preparation_done;
Clock::time_point entry_called;

bool timed_prepare(std::span<const uint8_t> rom) {
    preparation_started = Clock::now();
    const bool ok = dwg::local_aot::prepare(rom);
    preparation_done = Clock::now();
    return ok;
}

// The mods folder for a start with the program's mod system: the named packages, all enabled.
std::function<void(const fs::path&)> mods_folder_with(std::vector<std::string> packages) {
    return [packages](const fs::path& mods) {
        std::string list;
        for (const std::string& package : packages) {
            fs::copy_file(fs::path(DWG_CART_MODS_DIR) / (package + ".nrm"), mods / (package + ".nrm"),
                          fs::copy_options::overwrite_existing);
            list += (list.empty() ? "\"" : ", \"") + package + "\"";
        }
        std::ofstream(mods.parent_path() / "mods.json")
            << "{\n    \"enabled_mods\": [" << list << "],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": ["
            << list << "]\n}\n";
    };
}

ChildRun start_round(const fs::path& folder, bool timed, std::function<void(const fs::path&)> fill_mods = {}) {
    return in_child(folder, [&]() -> std::vector<double> {
        cart_test::CartRunOptions options;
        options.fill_mods = fill_mods;
        if (timed) {
            // Let the OS layer come up completely first (the VI thread starts before the timers,
            // audio and the thread cleaner), so the request measures the start itself.
            options.before_start_request = [] {
                while (dazaredovir::get_total_vis() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                start_requested = Clock::now();
            };
            options.prepare_rom = timed_prepare;
            options.on_entry = [](uint8_t*) { entry_called = Clock::now(); };
        }
        cart_test::run_cartridge(cart_dir(), folder, options);
        if (timed && !(start_requested < preparation_started && preparation_done < entry_called)) {
            throw std::runtime_error("the start did not pass the preparation and the entry in order");
        }
        return {milliseconds(entry_called - start_requested), milliseconds(preparation_started - start_requested),
                milliseconds(preparation_done - preparation_started), milliseconds(entry_called - preparation_done)};
    });
}

// The stored ROM as the start loads it (recomp::load_stored_rom, digest check included), or the same
// file read whole with plain read calls into fresh memory: the time in ms.
ChildRun stored_rom_round(const fs::path& folder, bool plain_read) {
    return in_child(folder, [&]() -> std::vector<double> {
        recomp::register_config_path(folder / "config");
        dwg::test_cartridge::register_cart_start_entry(&dwg::local_aot::prepare, nullptr, "");
        const std::u8string name = std::u8string(dwg::test_cartridge::kCartGameId) + u8".z64";
        const fs::path stored = folder / "config" / name;
        const Clock::time_point start = Clock::now();
        if (plain_read) {
            std::vector<uint8_t> bytes(fs::file_size(stored));
            const int file = open(stored.c_str(), O_RDONLY | O_CLOEXEC);
            size_t done = 0;
            while (file >= 0 && done < bytes.size()) {
                const ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
                if (got <= 0) break;
                done += static_cast<size_t>(got);
            }
            if (file >= 0) close(file);
            if (done != bytes.size()) throw std::runtime_error("cannot read the stored ROM");
        } else if (!recomp::load_stored_rom(dwg::test_cartridge::kCartGameId)) {
            throw std::runtime_error("the stored ROM did not load");
        }
        return {milliseconds(Clock::now() - start)};
    });
}

bool clean_start(const ChildRun& run, bool cached) {
    return run.ok && run.log.find("box ") == std::string::npos &&
           run.log.find(cached ? "DWG_LOCAL_AOT result=cached" : "DWG_LOCAL_AOT result=compiled") != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    TempFolder folder("bench_cart_start");
    std::printf("first start: building the test cartridge's module (real test kit)...\n");
    std::fflush(stdout);
    const ChildRun first = start_round(folder.path(), false);
    if (!clean_start(first, false)) {
        std::fprintf(stderr, "the first start failed:\n%s\n", first.log.c_str());
        return 1;
    }

    std::vector<double> starts, before, inside, after, hits, loads, reads;
    for (int i = 0; i < rounds; ++i) {
        const ChildRun start = start_round(folder.path(), true);
        if (!clean_start(start, true)) {
            std::fprintf(stderr, "start round %d failed:\n%s\n", i, start.log.c_str());
            return 1;
        }
        starts.push_back(start.values.at(0));
        before.push_back(start.values.at(1));
        inside.push_back(start.values.at(2));
        after.push_back(start.values.at(3));
        const ChildRun hit = prepare_cache_hit(folder.path(), folder.path() / "app");
        if (!hit.ok) {
            std::fprintf(stderr, "cache hit round %d failed:\n%s\n", i, hit.log.c_str());
            return 1;
        }
        hits.push_back(hit.values.at(0));
        for (bool plain_read : {false, true}) {
            const ChildRun load = stored_rom_round(folder.path(), plain_read);
            if (!load.ok) {
                std::fprintf(stderr, "stored ROM round %d failed:\n%s\n", i, load.log.c_str());
                return 1;
            }
            (plain_read ? reads : loads).push_back(load.values.at(0));
        }
    }

    // With the mod system: the mods set, then an empty mods folder, alternating.
    std::vector<double> with_mods, without_mods;
    for (int i = 0; i < rounds; ++i) {
        for (bool mods : {true, false}) {
            fs::remove_all(folder.path() / "config" / "mods");
            fs::create_directories(folder.path() / "config" / "mods");
            const ChildRun start = start_round(folder.path(), true,
                                               mods_folder_with(mods ? std::vector<std::string>{"cart_mod", "cart_friend"}
                                                                     : std::vector<std::string>{}));
            if (!clean_start(start, true) || (mods && start.log.find("Loading mod cart_friend") == std::string::npos)) {
                std::fprintf(stderr, "mods start round %d failed:\n%s\n", i, start.log.c_str());
                return 1;
            }
            (mods ? with_mods : without_mods).push_back(start.values.at(0));
        }
    }

    const double hit = median(hits);
    std::printf("rounds: %d (fresh process each)\n", rounds);
    std::printf("cache hit, prepare() alone                     median %8.2f ms\n", hit);
    std::printf("start request -> entry call, module cached     median %8.2f ms  (%5.2fx cache hit)\n",
                median(starts), median(starts) / hit);
    std::printf("  request -> preparation (stored ROM loaded)   median %8.2f ms\n", median(before));
    std::printf("  the preparation, a cache hit                 median %8.2f ms\n", median(inside));
    std::printf("  preparation -> entry (shader, boot, hooks)   median %8.2f ms\n", median(after));
    std::printf("start request -> entry call                    min %8.2f ms, max %8.2f ms\n",
                *std::min_element(starts.begin(), starts.end()), *std::max_element(starts.begin(), starts.end()));
    std::printf("with the mod system, empty mods folder         median %8.2f ms\n", median(without_mods));
    std::printf("with the mod system, two code mods loaded      median %8.2f ms  (%5.2fx empty folder)\n",
                median(with_mods), median(with_mods) / median(without_mods));
    std::printf("stored ROM load (checked), alone               median %8.2f ms  (%5.2fx plain read)\n",
                median(loads), median(loads) / median(reads));
    std::printf("plain read of the stored ROM's bytes           median %8.2f ms\n", median(reads));
    return 0;
}
