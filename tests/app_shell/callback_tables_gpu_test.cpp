// The shell's callback tables as recomp::start takes them: the real game window, the headless game,
// the renderer double and SDL's disk audio, one child process.

#include "app_shell/callback_tables.hpp"
#include "app_shell/diagnostic_options.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/vi_callback.hpp"
#include "audio/output.hpp"
#include "audio_world.hpp"
#include "renderer_double.hpp"
#include "shell_world.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "vorezadi/message_box.hpp"
#include "vorezadi/programconfig.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace {

std::unique_ptr<dazaredovir::renderer::RendererContext> make_double(std::uint8_t* rdram, SDL_Window* window,
                                                                    dazaredovir::renderer::PresentationMode,
                                                                    bool developer_mode) {
    return renderer_double::create(rdram, window, developer_mode);
}

void print_box(const char*, const char* text) { game_world::print_line(std::string("box ") + text); }

// Set by the child's driver once the game's script is done.
std::atomic<bool> game_finished{false};

// The shell's VI callback, which starts the game and counts its first tick (VI 1); the further
// ticks are handed on only once the game's script is done, so that the graceful quit comes after it
// however the machine schedules the game's threads.
void on_vi_after_the_script() {
    if (dwg::app::vi_number.load() >= 1 && !game_finished.load()) {
        return;
    }
    dwg::app::on_vi();
}

std::vector<std::string> lines_of(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        start = end + 1;
    }
    return found;
}

TEST(CallbackTablesWiring, TheGameRunsOnTheShellsTablesUntilTheGracefulQuit) {
    dwg::test::TempFolder folder("dwg-shell-tables");
    const std::filesystem::path disk_file = folder.path() / "audio.raw";
    const dwg::app::CallbackTables tables = dwg::app::callback_tables();

    game_world::Options options = shell_world::options();
    options.rsp = tables.rsp;
    options.renderer = tables.renderer;
    options.audio = tables.audio;
    options.input = tables.input;
    options.gfx = tables.gfx;
    options.events = tables.events;
    options.events->on_vi = on_vi_after_the_script;
    options.errors = tables.error_handling;
    options.threads = tables.threads;
    // Every frame: left 0x1000 in the upper half of its word, right 0x2000 in the lower.
    options.audio_frames.assign(4096, 0x10002000u); // more than the resampler holds back
    options.driver = [] {
        if (!game_world::game_done().try_acquire_for(dwg::test::wait_limit)) {
            dwg::test::give_up_waiting("the game's script");
        }
        game_finished = true;
    };
    const auto base_before = options.before_start;
    options.before_start = [base_before, disk_file] {
        base_before();
        const std::map<std::string, std::string> environment = {
            {"DWG_INPUT_SCRIPT", "1-100000:1234:0:0"},
            {"DWG_GRACEFUL_QUIT_AFTER_VI", "8"},
        };
        dwg::app::diagnostics::read_remaining_options([&environment](const char* name) -> const char* {
            auto found = environment.find(name);
            return found != environment.end() ? found->second.c_str() : nullptr;
        });
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::set_message_box_sink(print_box);
        dwg::app::install_render_context_maker(make_double);
        audio_world::write_disk_audio_to(disk_file);
        static audio_world::SdlAudio sdl{"disk"};
        if (!dwg::audio::initialize_audio()) {
            game_world::print_line("audio failed");
        }
    };

    const auto result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.out << result.child.err;
    EXPECT_EQ(lines_of(result.child.err, "DWG_DIAGNOSTIC"),
              std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=8"})
        << result.child.err;
    EXPECT_FALSE(result.has("audio failed"));
    EXPECT_TRUE(result.has("start returned, threads left 0")) << result.child.out;
    EXPECT_TRUE(result.starting_with("box ").empty()) << result.child.out;
    // The game saw three VI messages, and player 0's scripted buttons through the shell's read.
    EXPECT_EQ(result.starting_with("trace vi ").size(), 1u) << result.child.out;
    EXPECT_TRUE(result.has("trace controller pattern 1 si 33 button 1234")) << result.child.out;

    // Left first and halved at full volume, then resampled from 32 kHz: a constant frame stays that
    // frame.
    const std::vector<std::int16_t> played = audio_world::read_samples(disk_file);
    bool found = false;
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
        found = found || (played[i] == 0x0800 && played[i + 1] == 0x1000);
    }
    EXPECT_TRUE(found) << played.size() << " samples played";
}

} // namespace
