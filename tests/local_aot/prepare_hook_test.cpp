// The prepare hook's shader half against the real Gfx and VI threads of the console OS layer and the
// renderer double. Each scenario runs in a child process: the layer starts once per process.

#include <gtest/gtest.h>

#include "dazaredovir/events.hpp"
#include "dazaredovir/renderer.hpp"
#include "fake_services.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/prepare_hook.hpp"
#include "local_aot/start_services.hpp"
#include "recomp/cartridge.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "renderer_double.hpp"
#include "test_support/child_process.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace rd = renderer_double;
using dwg::local_aot::ButtonStyle;
using dwg::local_aot::test::FakeServices;

void game_function(uint8_t*, recomp_context*) {}
recomp_func_t* const functions[] = {game_function};
const uint8_t spirv[] = {0x03, 0x02, 0x23, 0x07, 0xAA, 0x55};

std::atomic<int> prepare_calls{0};
std::atomic<bool> accept_rom{true};

// Stands in for the module preparation: it must be handed the runtime core's ROM.
bool prepare_rom(std::span<const uint8_t> rom) {
    ++prepare_calls;
    if (rom.data() != recomp::get_rom().data() || rom.size() != 0x1000) {
        std::printf("prepare got another ROM\n");
        return false;
    }
    return accept_rom.load();
}

// A loaded module with an effect shader and no DXIL, a ROM, and the UI double.
FakeServices& set_up_game() {
    static FakeServices ui;
    dwg::local_aot::loaded = {};
    dwg::local_aot::loaded.functions = functions;
    dwg::local_aot::loaded.function_count = 1;
    dwg::local_aot::loaded.effect_spirv = spirv;
    dwg::local_aot::loaded.effect_spirv_size = sizeof(spirv);
    recomp::set_rom_contents(std::vector<uint8_t>(0x1000, 0x5A));
    dwg::local_aot::install_start_services(&ui, nullptr);
    return ui;
}

std::unique_ptr<uint8_t[]> start_layer() {
    dazaredovir::renderer::set_callbacks({rd::create, nullptr});
    std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
    dazaredovir::init_events(memory.get(), nullptr);
    return memory;
}

void stop_layer() {
    dazaredovir::quit();
    recomp::graphics_shutdown_ready.signal();
    dazaredovir::join_event_threads();
}

void print_installs() {
    for (const auto& line : rd::log_lines()) {
        if (line.rfind("install_shader", 0) == 0) {
            std::printf("%s\n", line.c_str());
        }
    }
}

void print_prompt(FakeServices& ui) {
    std::printf("queued %zu\n", ui.queued());
    ui.drain();
    if (auto prompt = ui.shown()) {
        std::printf("prompt [%s] [%s] [%s] style %u\n", prompt->header.c_str(), prompt->body.c_str(),
                    prompt->button.c_str(), static_cast<unsigned>(prompt->style));
        std::printf("pressed %d\n", ui.press_button());
    }
}

// The start phases the calls went through, without their times, and the rest of the error stream.
struct SplitErr {
    std::string phases, rest;
};
SplitErr split_err(const std::string& err) {
    SplitErr split;
    size_t at = 0;
    while (at < err.size()) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? err.size() : end + 1;
        if (line.rfind("DWG_START phase=", 0) == 0) {
            split.phases += line.substr(16, line.find(" ms=") - 16) + " ";
        } else {
            split.rest += line;
        }
    }
    return split;
}

void print_call(const char* label) {
    const bool result = dwg::local_aot::prepare_and_install_shader(prepare_rom);
    std::printf("%s: %s\n", label, result ? "true" : "false");
    std::fflush(stdout);
}

TEST(PrepareHook, InstallsTheModuleShaderWhileTheViIsParkedAndAgainOnTheNextCall) {
    auto child = dwg::test::run_in_child([] {
        FakeServices& ui = set_up_game();
        auto memory = start_layer();
        print_call("first");
        // The VI thread ticks again: a screen update arrives after the hook returned.
        while (rd::script().screen_updates.try_acquire()) {
        }
        std::printf("vi resumed %d\n", rd::script().screen_updates.try_acquire_for(std::chrono::seconds(20)));
        print_call("second");
        std::printf("prepare calls %d\n", prepare_calls.load());
        print_prompt(ui);
        stop_layer();
        print_installs();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "first: true\n"
                         "vi resumed 1\n"
                         "second: true\n"
                         "prepare calls 2\n"
                         "queued 0\n"
                         "install_shader spirv 03022307AA55 dxil 0\n"
                         "install_shader spirv 03022307AA55 dxil 0\n");
    // Each call went through the module and pipeline phases into the shader's (which the game's
    // start would end); the second call's line ends the first's shader phase.
    const SplitErr err = split_err(child.err);
    EXPECT_EQ(err.phases, "module pipelines effect_shader module pipelines ");
    EXPECT_EQ(err.rest, "");
}

TEST(PrepareHook, AShaderFailureGivesTheLineThePromptAndFalseAndTheModuleStays) {
    struct Case {
        const char* name;
        bool layer;  // false: the VI thread is not running
        const char* reason;
    };
    const Case cases[] = {
        {"renderer refuses", true, "shader refused"},
        {"no VI thread", false, "VI owner is not running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = dwg::test::run_in_child([&c] {
            FakeServices& ui = set_up_game();
            std::unique_ptr<uint8_t[]> memory;
            if (c.layer) {
                memory = start_layer();
                rd::script().refuse_shader.store(true);
            }
            print_call("failing");
            print_prompt(ui);
            std::printf("module kept %d\n", dwg::local_aot::module().effect_spirv == spirv);
            if (c.layer) {
                // Once the renderer takes the shader, the next call installs it.
                rd::script().refuse_shader.store(false);
                print_call("again");
                stop_layer();
                print_installs();
            }
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0) << child.err;
        const std::string text =
            std::string("Cannot prepare native framebuffer rendering: ") + c.reason + " (start phase effect_shader)";
        std::string expected = "failing: false\n"
                               "queued 1\n"
                               "prompt [Native shader setup failed] [" + text + "] [OK] style 5\n"
                               "pressed 1\n"
                               "module kept 1\n";
        if (c.layer) {
            expected += "again: true\n"
                        "install_shader spirv 03022307AA55 dxil 0\n"
                        "install_shader spirv 03022307AA55 dxil 0\n";
        }
        EXPECT_EQ(child.out, expected);
        // The failed start ended its shader phase and dropped the start (no total).
        const SplitErr err = split_err(child.err);
        EXPECT_EQ(err.phases, c.layer ? "module pipelines effect_shader module pipelines "
                                      : "module pipelines effect_shader ");
        EXPECT_EQ(err.rest, text + "\n");
    }
}

TEST(PrepareHook, ARefusedPreparationInstallsNothing) {
    auto child = dwg::test::run_in_child([] {
        FakeServices& ui = set_up_game();
        auto memory = start_layer();
        accept_rom.store(false);
        print_call("refused");
        std::printf("prepare calls %d\n", prepare_calls.load());
        print_prompt(ui);
        stop_layer();
        print_installs();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "refused: false\nprepare calls 1\nqueued 0\n");
}

} // namespace
