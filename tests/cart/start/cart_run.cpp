#include "cart_run.hpp"

#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "host_code.hpp"
#include "sync_services.hpp"

#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "dazaredovir/dazaredovir.hpp"
#include "local_aot/forwarders.hpp"
#include "local_aot/overlay_runtime.hpp"
#include "local_aot/prepare.hpp"
#include "local_aot/start_services.hpp"
#include "mipself/elf_file.hpp"
#include "native_hud/effects_capture.hpp"
#include "recomp/config_path.hpp"
#include "recomp/mods/mod_system.hpp"
#include "recomp/game_status.hpp"
#include "recomp/rom.hpp"
#include "recomp/start.hpp"
#include "texture_packs/font_pack.hpp"

#include "mod_registry_double.hpp"
#include "renderer_double.hpp"
#include "texture_pack_double.hpp"
#include "test_support/bounded_wait.hpp"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace cart_test {

using namespace dwg::test_cartridge;

namespace {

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

// Set by the message-box callback: a refused start never runs the game.
std::atomic<bool> box_shown{false};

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

// "patched <name> <jump>" for each compiled function of the game that no longer matches its file.
std::string patched_lines(const mipself::ElfFile& elf) {
    std::string lines;
    for (const ChangedFunction& function : changed_host_functions(elf)) {
        lines += "patched " + function.name + " " + function.jump + "\n";
    }
    return lines;
}

} // namespace

uint32_t running_guest_word(uint32_t address) {
    if (guest_memory.load() == nullptr) throw std::logic_error("The cartridge game is not running");
    return guest_word(address);
}

std::filesystem::path saved_tasks_folder(const std::filesystem::path& folder) { return folder / "tasks"; }

// Player 0's buttons, read by the input callback on the game's threads.
static std::atomic<uint16_t> cart_run_buttons{0x8000};

void set_held_buttons(uint16_t buttons) { cart_run_buttons.store(buttons); }

void run_cartridge(const std::filesystem::path& cart, const std::filesystem::path& folder,
                   const CartRunOptions& options) {
    const mipself::ElfFile elf = mipself::ElfFile::load(cart / "game.elf");
    const uint32_t log_address = symbol_address(elf, "cart_log");
    const uint32_t count_address = symbol_address(elf, "cart_result_count");
    const uint32_t results_address = symbol_address(elf, "cart_results");

    recomp::register_config_path(folder / "config");
    std::filesystem::create_directories(folder / "config" / "mods");
    if (options.fill_mods) {
        recomp::mods::install_mod_system(recomp::mods::make_mod_system());
        options.fill_mods(folder / "config" / "mods");
    } else {
        mod_double::install();
    }
    static SyncServices services;
    dwg::local_aot::configure_preparation(
        {options.profile != nullptr ? options.profile : &cart_profile(), &services, folder / "app", {}, cart_forwarders()});
    static dwg::local_aot::test::TexturePackDouble texture_packs(folder / "app");
    texture_packs.prepare_with(options.native_font_pack ? dwg::textures::prepare_font_pack : nullptr);
    dwg::local_aot::install_start_services(&services, &texture_packs);
    const dwg::local_aot::PrepareRom prepare_rom = &dwg::local_aot::prepare;
    register_cart_start_entry(options.prepare_rom != nullptr ? options.prepare_rom : prepare_rom, options.on_entry,
                              options.fill_mods ? "cart" : "");
    std::printf("select %d\n", static_cast<int>(recomp::select_rom(cart / "cart.z64", kCartGameId)));
    renderer_double::script().save_tasks_to = saved_tasks_folder(folder);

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
    if (options.host_audio) {
        audio.queue_samples = [](int16_t* samples, size_t count) { dwg::audio::queue_audio_samples(samples, count, 100.0); };
        audio.set_frequency = dwg::audio::set_frequency;
        audio.set_audio_activity = dwg::audio::set_audio_activity;
        audio.shutdown_audio = dwg::audio::shutdown_audio;
    }
    static float stick_x = 0.0f;
    stick_x = options.stick_x;
    cart_run_buttons.store(options.held_buttons);
    dazaredovir::input::callbacks_t input{};
    input.connected_device = [](int channel) {
        return dazaredovir::input::connected_device_info_t{channel == 0 ? 1u : 0u, 0};
    };
    input.get_input = [](int, uint16_t* buttons, float* x, float* y) {
        *buttons = cart_run_buttons.load();
        *x = stick_x;
        *y = 0;
        return true;
    };
    dazaredovir::gfx_callbacks_t gfx{};
    static std::function<void()> drive;
    static std::function<void()> before_start_request;
    before_start_request = options.before_start_request;
    static std::function<void()> while_running;
    while_running = options.while_running;
    static std::function<bool()> on_refused;
    on_refused = options.on_refused;
    static std::vector<uint32_t> watched_words;
    watched_words = options.watched_words;
    // Written by the driver before it quits, read after it is joined.
    static std::string snapshot;
    static const mipself::ElfFile* game_elf = &elf;
    // The game reports done once it has waited for a few VI frames (the frame counter in its log).
    drive = [log_address, count_address, results_address] {
        if (before_start_request) before_start_request();
        recomp::start_game(kCartGameId, "");
        // Guest memory is not zero before the boot code clears .bss: a sane count only.
        auto frames = [log_address] { return guest_word(log_address + 18 * 4); };
        bool refused_for_good = false;
        dwg::test::wait_until(
            [&] {
                if (guest_memory.load() != nullptr && frames() >= 3 && frames() <= 0x10000) return true;
                if (!box_shown.load()) return false;
                snapshot += "start refused\n";
                // The refused start hands the status back before a new request is taken.
                dwg::test::wait_until(
                    [] {
                        return recomp::game_status.load() != static_cast<int32_t>(recomp::GameStatus::StartRequested);
                    },
                    "the refused start to hand the game status back");
                box_shown.store(false);
                snapshot += patched_lines(*game_elf);
                if (!on_refused || !on_refused()) {
                    refused_for_good = true;
                    return true;
                }
                recomp::start_game(kCartGameId, "");
                return false;
            },
            "the cartridge game to run three frames", std::chrono::milliseconds(5));
        if (refused_for_good) {
            dazaredovir::quit();
            return;
        }
        if (while_running) while_running();
        snapshot += patched_lines(*game_elf);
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
        for (uint32_t address : watched_words) {
            std::snprintf(line, sizeof line, "word %08X %08X\n", address, guest_word(address));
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
    dazaredovir::events::callbacks_t events = options.events;
    dazaredovir::error_handling::callbacks_t errors{[](const char* text) {
        std::printf("box %s\n", text);
        box_shown.store(true);
    }};
    dazaredovir::threads::callbacks_t threads{};

    // The game's frames hand their finished images over through the effect capture, as the program
    // installs it before any game starts.
    dwg::framebuffer_effects::install_capture();
    recomp::start(recomp::Version{0, 1, 0, ""}, nullptr, rsp, renderer, audio, input, gfx, events, errors, threads);
    driver.join();
    std::printf("prompts %zu\n", services.prompts.size());
    const auto pack_lists = texture_packs.queued_lists();
    for (const auto& list : pack_lists) {
        std::printf("packs %zu %s\n", list.size(), list.empty() ? "" : list.front().string().c_str());
    }
    for (size_t i = 0; i < pack_lists.size(); ++i) {
        for (const auto& path : pack_lists[i]) {
            std::printf("pack %zu %s\n", i, path.string().c_str());
        }
    }
    std::printf("threads left %d\n", named_threads());
    std::printf("audio broke %d other %d\n", audio_broke.load(), audio_other.load());
    std::fputs(snapshot.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace cart_test
