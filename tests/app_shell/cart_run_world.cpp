#include "cart_run_world.hpp"

#include "app_shell/callback_tables.hpp"
#include "app_shell/process_entry.hpp"
#include "app_shell/program_startup.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/vi_callback.hpp"
#include "cart_start.hpp"
#include "local_aot/prepare.hpp"
#include "native_hud/effects_capture.hpp"
#include "recomp/start.hpp"
#include "renderer_double.hpp"
#include "seeded_run.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_state.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <uikit/recording_render.hpp>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cart_run_world {

namespace fs = std::filesystem;

namespace {

// Set before the entry runs; the preparation reads it on the game-start thread.
const dwg::profile::GameProfile* seeded_profile = nullptr;

// The program's cartridge preparation, turned to the seeded module.
bool prepare_seeded(std::span<const std::uint8_t> rom) {
    dwg::local_aot::configure_preparation({seeded_profile, dwg::local_aot::preparation_services(),
                                           dwg::local_aot::preparation_application_folder(), {},
                                           dwg::test_cartridge::cart_forwarders()});
    return dwg::local_aot::prepare(rom);
}

// The UI's drawing goes nowhere but into this recording; it outlives every UI state.
uikit::testing::RecordingRenderInterface& ui_recording() {
    static auto* recording = new uikit::testing::RecordingRenderInterface;
    return *recording;
}

// As the real renderer's UI hooks do: the UI state on the game window while the renderer lives (the
// shell shows its save-state notices in a UI context), taken down when the renderer shuts down.
std::unique_ptr<dazaredovir::renderer::RendererContext> make_double(std::uint8_t* rdram, SDL_Window* window,
                                                                    dazaredovir::renderer::PresentationMode,
                                                                    bool developer_mode) {
    vorezadi::install_ui_state(std::make_unique<vorezadi::UIState>(window, &ui_recording()));
    renderer_double::script().on_shutdown = [] {
        vorezadi::destroy_all_contexts();
        vorezadi::reset_ui_state();
    };
    return renderer_double::create(rdram, window, developer_mode);
}

void print_line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// At the game's entry, once the program's start-up has run: the frame that the game's frame hook
// opens (here on guest memory of its own: video mode 0 at 16 x 8, the frame at 0x80200000) must have
// its framebuffer owner for the CPU framebuffer completion, which asks the installed provider.
void print_the_effects_frame() {
    namespace fx = dwg::framebuffer_effects;
    std::vector<std::uint8_t> memory(0x800000);
    const auto set_word = [&](std::uint32_t address, std::uint32_t value) {
        std::memcpy(memory.data() + (address & 0x1FFFFFFFu), &value, 4);
    };
    set_word(0x800A392C, 16);
    set_word(0x800A3930, 8);
    set_word(0x800FECB0, 0x80200000);
    try {
        fx::begin_frame(memory.data());
        char text[32];
        std::snprintf(text, sizeof text, "effects frame %08X", fx::frame_address());
        print_line(text);
        fx::completed();
    } catch (const std::exception& error) {
        print_line(std::string("effects frame: ") + error.what());
    }
}

void on_entry(std::uint8_t*) {
    print_line("entry");
    print_the_effects_frame();
}

// Threads of this process with a name of their own (the runtime's, the OS layer's, the audio's).
std::string named_threads() {
    auto name_of = [](const std::string& task) {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string line;
        std::getline(comm, line);
        return line;
    };
    const std::string program = name_of(std::to_string(::getpid()));
    int count = 0;
    std::string names;
    DIR* tasks = ::opendir("/proc/self/task");
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string name = name_of(entry->d_name);
        if (name != program) {
            ++count;
            names += " '" + name + "'";
        }
    }
    ::closedir(tasks);
    return std::to_string(count) + names;
}

} // namespace

const fs::path& installed_package() {
    auto install = [] {
        auto prefix = std::make_unique<dwg::test::TempFolder>("cart-run-package");
        const dwg::test::ProgramResult result =
            dwg::test::run_program({DWG_CMAKE, "--install", DWG_BUILD_ROOT, "--prefix", prefix->path().string()});
        if (!result.exited || result.status != 0) {
            throw std::runtime_error("The package install failed:\n" + result.out + result.err);
        }
        return prefix;
    };
    // Removed by the process that made it only: the runs' children end through exit().
    struct Install {
        dwg::test::TempFolder* prefix;
        pid_t owner;
        ~Install() {
            if (::getpid() == owner) delete prefix;
        }
    };
    static const Install installed{install().release(), ::getpid()};
    return installed.prefix->path();
}

fs::path packaged_cartridge_image() { return installed_package() / "usr" / "bin" / "test-cartridge.z64"; }

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

fs::path app_folder(const fs::path& folder) { return folder / "data"; }
fs::path disk_audio(const fs::path& folder) { return folder / "audio.raw"; }

dwg::test::ChildResult run_whole_program(const fs::path& folder, const WholeRunOptions& options) {
    const fs::path package = installed_package();
    const dwg::profile::GameProfile& profile = cart_test::seeded_cart_profile(folder / "seed-kit");
    std::vector<std::string> words = {(package / "usr" / "bin" / "program").string()};
    if (options.arguments.empty()) {
        words.push_back(packaged_cartridge_image().string());
    } else {
        words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    }
    std::map<std::string, std::string> environment = {
        {"APPDIR", package.string()},
        {"APP_FOLDER_PATH", app_folder(folder).string()},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", disk_audio(folder).string()},
        {"DWG_GRACEFUL_QUIT_AFTER_VI", "120"},
    };
    for (const auto& [name, value] : options.environment) environment[name] = value;

    return dwg::test::run_in_child([&] {
        for (const auto& [name, value] : environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // Registered before the program makes its own static objects, so it runs after their
        // destructors, as the last thing of the process's exit.
        std::atexit([] { print_line("threads left " + named_threads()); });
        // As the executable returns from main.
        std::exit(run_entry_on_seeded_module(static_cast<int>(words.size()), argv.data(), profile));
    });
}

int run_entry_on_seeded_module(int argc, char** argv, const dwg::profile::GameProfile& seeded) {
    seeded_profile = &seeded;
    dwg::app::install_render_context_maker(make_double);
    // The shell's VI callback asks for the start; the request is recorded on its way.
    dwg::app::install_vi_calls({nullptr,
                                [](const std::u8string& game_id, const std::string& mode) {
                                    print_line("start requested '" + std::string(game_id.begin(), game_id.end()) +
                                               "' vi " + std::to_string(dwg::app::vi_number.load()));
                                    recomp::start_game(game_id, mode);
                                },
                                nullptr});
    dwg::app::GameSetup setup = dwg::app::production_setup();
    if (!setup.built_in_game) throw std::logic_error("the program's setup carries no test cartridge");
    setup.built_in_game->entry = dwg::test_cartridge::cart_start_entry(prepare_seeded, on_entry);
    return dwg::app::main(argc, argv, setup);
}

} // namespace cart_run_world
