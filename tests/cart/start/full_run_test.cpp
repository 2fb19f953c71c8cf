// The test cartridge run from start to quit, headless: the start request prepares the module with
// the real test kit (built on the first run, loaded from the cache on the second), the on-init hook
// loads the bootstrap section, and the recompiled game runs on the console OS layer until it has
// shown a few frames; then the quit joins every thread. The game's results are read from guest
// memory and compared against the qemu reference table.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "sync_services.hpp"

#include "dazaredovir/dazaredovir.hpp"
#include "local_aot/forwarders.hpp"
#include "local_aot/overlay_runtime.hpp"
#include "local_aot/prepare.hpp"
#include "local_aot/start_services.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game_status.hpp"
#include "recomp/rom.hpp"
#include "recomp/start.hpp"
#include "test_support/child_process.hpp"

#include "mod_registry_double.hpp"
#include "renderer_double.hpp"
#include "texture_pack_double.hpp"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cart_test;

// Set by the renderer double's creation on the game-start thread, read by the driver.
std::atomic<uint8_t*> guest_memory{nullptr};

uint32_t guest_word(uint32_t address) {
    uint32_t value = 0;
    std::memcpy(&value, guest_memory.load() + (address - 0x80000000u), sizeof value);
    return value;
}

uint32_t symbol_address(const mipself::ElfFile& elf, const char* name) {
    const mipself::Symbol* symbol = elf.find_symbol(name);
    if (symbol == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return symbol->value;
}

// Audio tasks that ended with Broke and those that did not (the task thread counts).
std::atomic<int> audio_broke{0}, audio_other{0};

// The module's recompiled audio microcode for audio tasks, as the program hands it out.
RspExitReason audio_microcode(uint8_t* rdram, uint32_t ucode_addr) {
    const RspExitReason reason = smr_audio(rdram, ucode_addr);
    ++(reason == RspExitReason::Broke ? audio_broke : audio_other);
    return reason;
}

// Threads of this process with a name of their own (the runtime's and the OS layer's).
int named_threads() {
    auto name_of = [](const std::string& task) {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string line;
        std::getline(comm, line);
        return line;
    };
    const std::string program = name_of(std::to_string(getpid()));
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.' && name_of(entry->d_name) != program) ++count;
    }
    closedir(tasks);
    return count;
}

// One start of the cartridge in this (child) process; prints what the parent checks.
void run_cartridge(const std::filesystem::path& folder) {
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const uint32_t log_address = symbol_address(elf, "cart_log");
    const uint32_t count_address = symbol_address(elf, "cart_result_count");
    const uint32_t results_address = symbol_address(elf, "cart_results");

    recomp::register_config_path(folder / "config");
    std::filesystem::create_directories(folder / "config" / "mods");
    mod_double::install();
    static SyncServices services;
    dwg::local_aot::configure_preparation({&cart_profile(), &services, folder / "app", {}});
    static dwg::local_aot::test::TexturePackDouble texture_packs(folder / "app");
    dwg::local_aot::install_start_services(&services, &texture_packs);
    register_cart_start_entry(&dwg::local_aot::prepare);
    std::printf("select %d\n", static_cast<int>(recomp::select_rom(cart_dir() / "cart.z64", kCartGameId)));

    std::thread driver;
    recomp::rsp::callbacks_t rsp{[](const dazaredovir::OSTask* task) -> RspUcodeFunc* {
        return task->type == 2 ? audio_microcode : nullptr;
    }};
    dazaredovir::renderer::callbacks_t renderer{
        [](uint8_t* rdram, SDL_Window* window, bool developer_mode) {
            guest_memory.store(rdram);
            return renderer_double::create(rdram, window, developer_mode);
        },
        nullptr};
    dazaredovir::audio_callbacks_t audio{};
    audio.queue_samples = [](int16_t*, size_t) {};
    audio.set_audio_activity = [](dazaredovir::AudioActivity) {};
    audio.shutdown_audio = [] {};
    dazaredovir::input::callbacks_t input{};
    input.connected_device = [](int channel) {
        return dazaredovir::input::connected_device_info_t{channel == 0 ? 1u : 0u, 0};
    };
    input.get_input = [](int, uint16_t* buttons, float* x, float* y) {
        *buttons = 0x8000;
        *x = 0;
        *y = 0;
        return true;
    };
    dazaredovir::gfx_callbacks_t gfx{};
    static std::function<void()> drive;
    // Written by the driver before it quits, read after it is joined.
    static std::string snapshot;
    // The game reports done once it has waited for a few VI frames (the frame counter in its log).
    drive = [log_address, count_address, results_address] {
        recomp::start_game(kCartGameId, "");
        // Guest memory is not zero before the boot code clears .bss: a sane count only.
        auto frames = [log_address] { return guest_word(log_address + 18 * 4); };
        while (guest_memory.load() == nullptr || frames() < 3 || frames() > 0x10000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Guest memory goes away with the quit: the results are read first.
        char line[64];
        for (uint32_t i = 0; i < 32; ++i) {
            std::snprintf(line, sizeof line, "log %u %08X\n", i, guest_word(log_address + i * 4));
            snapshot += line;
        }
        const uint32_t count = guest_word(count_address);
        for (uint32_t i = 0; i < count && i < 1024; ++i) {
            std::snprintf(line, sizeof line, "result %08X\n", guest_word(results_address + i * 4));
            snapshot += line;
        }
        std::snprintf(line, sizeof line, "overlays mapped %zu\n", dwg::overlay_runtime::loaded_overlays.size());
        snapshot += line;
        dazaredovir::quit();
    };
    static std::thread* driver_slot = &driver;
    gfx.create_gfx = []() -> void* {
        *driver_slot = std::thread(drive);
        return nullptr;
    };
    gfx.create_window = [](void*) -> SDL_Window* { return nullptr; };
    dazaredovir::events::callbacks_t events{};
    dazaredovir::error_handling::callbacks_t errors{[](const char* text) { std::printf("box %s\n", text); }};
    dazaredovir::threads::callbacks_t threads{};

    recomp::start(recomp::Version{0, 1, 0, ""}, nullptr, rsp, renderer, audio, input, gfx, events, errors, threads);
    driver.join();
    std::printf("prompts %zu\n", services.prompts.size());
    for (const auto& list : texture_packs.queued_lists()) {
        std::printf("packs %zu %s\n", list.size(), list.empty() ? "" : list.front().string().c_str());
    }
    std::printf("threads left %d\n", named_threads());
    std::printf("audio broke %d other %d\n", audio_broke.load(), audio_other.load());
    std::fputs(snapshot.c_str(), stdout);
    std::fflush(stdout);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CartFullRun, RunsTheRecompiledGameFromStartToQuitBuildingThenReusingTheModule) {
    TempFolder folder;
    // The compute table's values, in report order ("label=VALUE" lines).
    std::vector<std::string> expected;
    for (const auto& line : lines_of(read_text(cart_dir() / "compute.table"))) {
        expected.push_back(line.substr(line.find('=') + 1));
    }
    ASSERT_FALSE(expected.empty());

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run (module built)" : "second run (module cached)");
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] { run_cartridge(folder.path()); });
        ASSERT_TRUE(child.exited) << child.err;
        ASSERT_EQ(child.status, 0) << child.out << child.err;
        const std::vector<std::string> lines = lines_of(child.out);
        EXPECT_EQ(with_prefix(lines, "select "), std::vector<std::string>{"0"});
        EXPECT_TRUE(with_prefix(lines, "box ").empty()) << child.out;
        // The build shows its progress; the cached module needs no prompt.
        const std::vector<std::string> prompts = with_prefix(lines, "prompts ");
        ASSERT_EQ(prompts.size(), 1u) << child.out;
        if (run == 0) {
            EXPECT_NE(prompts[0], "0");
        } else {
            EXPECT_EQ(prompts[0], "0");
        }
        EXPECT_EQ(with_prefix(lines, "threads left "), std::vector<std::string>{"0"});
        EXPECT_EQ(with_prefix(lines, "audio "), std::vector<std::string>{"broke 1 other 0"});
        EXPECT_EQ(with_prefix(lines, "packs "), std::vector<std::string>{"2 assets/branding"});
        EXPECT_EQ(occurrences(child.err, "DWG_GAME_HEAP mode=extended end=0x80600000 rdram_bytes=8388608\n"), 1u)
            << child.err;

        std::vector<uint32_t> log;
        for (const auto& line : with_prefix(lines, "log ")) {
            log.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.find(' ') + 1), nullptr, 16)));
        }
        ASSERT_EQ(log.size(), 32u) << child.out;
        // The overlay: loaded, called, suspended and resumed (at a new base), freed, loaded again,
        // unloaded; the host's map of loaded modules follows the game's own table to empty.
        EXPECT_NE(log[0], 0u) << "first load base";
        EXPECT_NE(log[3], 0u) << "base after resume";
        EXPECT_NE(log[5], 0u) << "second load base";
        EXPECT_EQ(log[7], 0u) << "base after unload";
        EXPECT_EQ(log[8], 0u) << "runlink errors";
        EXPECT_EQ(with_prefix(lines, "overlays mapped "), std::vector<std::string>{"0"});
        EXPECT_EQ(log[12], 2u) << "display list done (DP event)";
        EXPECT_EQ(log[13], 1u) << "controller pattern: one pad on channel 0";
        EXPECT_EQ(log[14], 0x8000u) << "buttons from the input callback";
        EXPECT_EQ(log[15], 0x80600000u) << "extended heap end";
        EXPECT_EQ(log[9], 128u) << "save media bytes read back";
        EXPECT_EQ(log[16], 7u) << "timer message";
        EXPECT_EQ(log[19], 2u) << "patched instruction";
        EXPECT_EQ(log[20], 42u) << "fallthrough: (20 + 1) * 2";
        EXPECT_EQ(log[21], 0x5EED5EEDu) << "store hook";
        EXPECT_GE(log[18], 3u) << "VI frames";

        const std::vector<std::string> results = with_prefix(lines, "result ");
        ASSERT_EQ(results.size(), expected.size() + 42) << child.out;
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(results[i], expected[i]) << "result " << i;
    }
}

} // namespace
