// The executable itself, as a user starts it, in a child process under a virtual X server of the
// test's own (no other test's window covers it or takes its keys): the real Vulkan renderer on the
// software driver with validation on, SDL's disk audio, a configuration folder of the test's own
// whose module cache already holds the cartridge's module as the module preparation stores it (the
// one the build seeded), so nothing is compiled.
#include "cart_profile.hpp"
#include "cart_run_world.hpp"
#include "first_picture_reference.hpp"
#include "frame_log.hpp"
#include "frame_list.h"
#include "frame_loop_reference.hpp"
#include "launcher_window.hpp"
#include "local_aot/files.hpp"
#include "replacement_pack.hpp"
#include "texture_packs/pack_preparation.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/private_display.hpp"
#include "test_support/run_program.hpp"
#include "test_support/sanitized_program.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace launcher_window;
using cart_run_world::lines_starting;

const fs::path program = DWG_PROGRAM_FILE;
const fs::path cartridge_image = program.parent_path() / "test-cartridge.z64";

// The configuration folder of one run: the module cache holding the seeded module with its receipt,
// as a completed preparation leaves it, and the mods folder holding `mods` (enabled, in order).
fs::path seeded_app_folder(const fs::path& folder, const std::vector<std::string>& mods) {
    const fs::path app = folder / "data";
    const fs::path cache = app / "cache" / "local-aot" / std::string(dwg::test_cartridge::cart_kit_identity());
    fs::create_directories(cache);
    fs::copy_file(fs::path(DWG_TEST_CART_DIR) / "seed" / "game.so", cache / "game.so");
    std::ofstream(cache / "receipt.txt", std::ios::binary)
        << dwg::local_aot::checksum(cache / "game.so", dwg::test_cartridge::cart_kit_identity()) << '\n';
    fs::create_directories(app / "mods");
    std::string list;
    for (const std::string& id : mods) {
        fs::copy_file(fs::path(DWG_CART_MODS_DIR) / (id + ".nrm"), app / "mods" / (id + ".nrm"));
        list += (list.empty() ? "\"" : ", \"") + id + "\"";
    }
    std::ofstream(app / "mods.json") << "{\n    \"enabled_mods\": [" << list
                                     << "],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": [" << list << "]\n}\n";
    return app;
}

using dwg::test::environment_with;

// What a run needs whatever it does: the configuration folder and SDL's disk audio into `audio`.
std::map<std::string, std::string> run_environment(const fs::path& app, const fs::path& audio) {
    return {{"APP_FOLDER_PATH", app.string()},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", audio.string()}};
}

// Runs the executable on the cartridge's image with `environment` on top of this process's.
dwg::test::ProgramResult run_cartridge(const std::map<std::string, std::string>& environment) {
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    return dwg::test::run_program({program.string(), cartridge_image.string()}, options);
}

// One preparation, which loaded the module from the cache: nothing was compiled.
void expect_module_from_the_cache(const std::string& err) {
    EXPECT_EQ(lines_starting(err, "DWG_LOCAL_AOT result=").size(), 1u) << err;
    EXPECT_EQ(lines_starting(err, "DWG_LOCAL_AOT result=cached").size(), 1u) << err;
    EXPECT_TRUE(lines_starting(err, "DWG_LOCAL_AOT stage=").empty()) << err;
}

// Every run has an X server of its own.
class ExecutableRun : public testing::Test {
    dwg::test::PrivateDisplay display_;
};

// A frame the present diagnostics captured (a 32-bit BMP, blue first), or the
// window's picture in the same form.
struct CapturedFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra; // rows top to bottom
    cart_test::Rgba8 at(uint32_t x, uint32_t y) const {
        const uint8_t* pixel = &bgra[(size_t{y} * width + x) * 4];
        return {pixel[2], pixel[1], pixel[0], pixel[3]};
    }
};

// Starts the executable without a ROM and waits for its launcher's window.
struct LauncherRun {
    std::future<dwg::test::ProgramResult> running;
    std::atomic<int> pid{0};
    unsigned long window = 0;
    // The window's picture as last read, and as a capture; each read reuses their memory.
    mutable launcher_window::WindowReader reader;
    mutable WindowPicture picture;
    mutable CapturedFrame frame;
    // A wait given up while the program runs shows the end of what it said.
    dwg::test::GiveUpNote last_words{[this] {
        const std::string err = pid.load() != 0 ? error_so_far() : std::string();
        constexpr size_t tail = 6000;
        return "the program's standard error, last " + std::to_string(std::min(err.size(), tail)) + " bytes:\n" +
               err.substr(err.size() > tail ? err.size() - tail : 0);
    }};

    explicit LauncherRun(dwg::test::ProgramOptions options) {
        park_pointer();
        options.started = [this](int started) { pid.store(started); };
        running = std::async(std::launch::async, [options] { return dwg::test::run_program({program.string()}, options); });
        dwg::test::wait_until(
            [&] {
                window = pid.load() != 0 ? program_window(pid.load()) : 0;
                return window != 0 || ended();
            },
            "the launcher's window", std::chrono::milliseconds(50));
    }
    // Waits until the window shows the launcher's title (or the program ended); returns what it shows.
    LauncherInk wait_for_the_title() {
        LauncherInk ink;
        dwg::test::wait_until(
            [&] {
                ink = this->ink();
                return ink.title_top > 0 || ended();
            },
            "the launcher's title on the window", std::chrono::milliseconds(100));
        return ink;
    }
    // The window's picture as the X server holds it now, and its launcher ink.
    const WindowPicture& shown() const {
        reader.read(window, picture);
        return picture;
    }
    LauncherInk ink() const { return launcher_ink(shown()); }
    bool ended() const { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // What the running program has written to its standard error so far (a file, read through /proc).
    std::string error_so_far() const {
        std::ifstream err("/proc/" + std::to_string(pid.load()) + "/fd/2", std::ios::binary);
        return {std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
    }
    dwg::test::ProgramResult result() {
        dwg::test::wait_for_future(running, "the program's end");
        return running.get();
    }
};

// Presses `keys` on the window, one after another, each a little after the last.
void press_keys(const LauncherRun& launcher, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        dwg::test::run_program({"xdotool", "windowfocus", std::to_string(launcher.window), "key", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The launcher as the present diagnostics capture it in its first second (frame 30) and as the X
// server shows it (the pictures reach the window): its title in the top half of the window on its
// page, the built-in cartridge offered with "Start Game" (its image stored, which is what turns the
// first entry from "Load ROM" into "Start Game"). Its "Mods" entry then opens the settings on the
// cartridge's mod menu. Then it is closed as a user does through the window
// manager (WM_DELETE_WINDOW).
TEST_F(ExecutableRun, TheLauncherIsCapturedInItsFirstSecondAndClosingItsWindowEndsTheProgramWithStatusZero) {
    dwg::test::TempFolder folder("executable-close");
    const fs::path app = seeded_app_folder(folder.path(), {});
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["RE64_CAPTURE_FRAME_PREFIX"] = (folder.path() / "launcher").string();
    environment["RE64_CAPTURE_FRAME_START"] = "30";
    environment["RE64_CAPTURE_FRAME_COUNT"] = "1";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    // Without a ROM the launcher opens and waits for the user.
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    const LauncherInk shown = launcher.wait_for_the_title();
    ASSERT_GT(shown.title_top, 200) << launcher.result().err;
    EXPECT_EQ(shown.title_bottom, 0);
    EXPECT_GT(shown.page, shown.title_top);
    const fs::path capture = folder.path() / "launcher-re64-001.bmp";
    std::optional<LauncherInk> captured;
    dwg::test::wait_until(
        [&] {
            captured = captured_launcher_ink(capture);
            return captured.has_value() || launcher.ended();
        },
        "the launcher's captured frame", std::chrono::milliseconds(50));
    ASSERT_TRUE(captured.has_value()) << launcher.result().err;
    EXPECT_GT(captured->title_top, 200);
    EXPECT_EQ(captured->title_bottom, 0);
    EXPECT_GT(captured->page, captured->title_top);
    const std::u8string_view id = dwg::test_cartridge::kCartGameId;
    const std::string game(id.begin(), id.end());
    EXPECT_EQ(dwg::test::read_file_bytes(app / (game + ".z64")), dwg::test::read_file_bytes(cartridge_image));

    // "Mods" (three entries below "Start Game") opens the settings on the cartridge's mod menu over
    // the launcher, whose title goes from the window. The keys are pressed again until it does.
    dwg::test::wait_until(
        [&] {
            if (launcher.ended()) return true;
            press_keys(launcher, {"Down", "Down", "Down", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return launcher.ink().title_top == 0;
        },
        "the mod menu over the launcher", std::chrono::milliseconds(100));
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;

    ASSERT_TRUE(ask_to_close(launcher.window));
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(lines_starting(run.err, "RE64_CAPTURE wrote"),
              std::vector<std::string>{"RE64_CAPTURE wrote " + capture.string() + " frame=30 size=1600x900"})
        << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "X Error").empty()) << run.err;
    // The mods page was built without a failed UI frame.
    EXPECT_TRUE(lines_starting(run.err, "DWG_UI_FRAME step=").empty()) << run.err;
    // Nothing was started: no module was looked for.
    EXPECT_TRUE(lines_starting(run.err, "DWG_LOCAL_AOT").empty()) << run.err;
}

// The launcher rests while nothing happens: once its first pictures are up and no input comes, it
// prepares no UI frame (so nothing is presented) for a whole second; a key press then wakes it, and
// the very next frame takes the press (and focuses an entry, which then pulses). The frames come from the UI driver's trace; the delay from
// the press to that frame is printed, not checked.
TEST_F(ExecutableRun, TheIdleLauncherPresentsNothingForASecondAndTheNextFrameTakesAKeyPress) {
    dwg::test::TempFolder folder("executable-rest");
    const fs::path app = seeded_app_folder(folder.path(), {});
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["DWG_UI_FRAME_TRACE"] = "1";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    const auto frames = [&] { return lines_starting(launcher.error_so_far(), "DWG_UI_FRAME_TRACE "); };
    // The window takes the keyboard's focus, and the pointer moves across it: the launcher is used
    // with the mouse, so no entry holds the focus (a focused entry pulses, which is an animation).
    const std::string window = std::to_string(launcher.window);
    dwg::test::run_program({"xdotool", "windowfocus", "--sync", window, "mousemove", "--window", window, "300", "400",
                            "mousemove", "--window", window, "700", "400"});
    // Then it settles: a whole second without a frame.
    std::size_t settled = 0;
    dwg::test::wait_until(
        [&] {
            const std::size_t before = frames().size();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            settled = frames().size();
            return (settled == before && settled > 0) || launcher.ended();
        },
        "a second without a launcher frame", std::chrono::milliseconds(10));
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;

    const auto pressed = std::chrono::steady_clock::now();
    dwg::test::run_program({"xdotool", "key", "Down"});
    std::vector<std::string> after;
    dwg::test::wait_until(
        [&] {
            after = frames();
            return after.size() > settled || launcher.ended();
        },
        "a launcher frame after the key press", std::chrono::milliseconds(1));
    ASSERT_GT(after.size(), settled) << launcher.result().err;
    const std::string& woken = after[settled];
    EXPECT_EQ(woken.rfind("DWG_UI_FRAME_TRACE frame=" + std::to_string(settled + 1) + " events=", 0), 0u) << woken;
    EXPECT_EQ(woken.find(" events=0 "), std::string::npos) << "the first frame after the press took no event: " << woken;
    const std::size_t at = woken.find("steady_ns=");
    ASSERT_NE(at, std::string::npos) << woken;
    const long long shown_ns = std::stoll(woken.substr(at + 10));
    std::printf("key press to the next launcher frame: %.1f ms\n",
                (shown_ns - std::chrono::duration_cast<std::chrono::nanoseconds>(pressed.time_since_epoch()).count()) /
                    1e6);

    ASSERT_TRUE(ask_to_close(launcher.window));
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(lines_starting(run.err, "DWG_UI_FRAME step=").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
}

// The launcher's window destroyed from outside, as `xdotool windowclose` does (the virtual X server has
// no window manager that would ask first): the program notices, quits in order and ends with status 0.
TEST_F(ExecutableRun, DestroyingTheLauncherWindowEndsTheProgramInOrderWithStatusZero) {
    dwg::test::TempFolder folder("executable-destroy");
    const fs::path app = seeded_app_folder(folder.path(), {});
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, folder.path() / "audio.raw"));
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    const dwg::test::ProgramResult closed =
        dwg::test::run_program({"xdotool", "windowclose", std::to_string(launcher.window)});
    ASSERT_TRUE(closed.exited && closed.status == 0) << closed.err;
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(lines_starting(run.err, "The game window was destroyed"),
              std::vector<std::string>{"The game window was destroyed: quitting"})
        << run.err;
    // Requests that still named the window failed, and the process went on to its end.
    EXPECT_TRUE(lines_starting(run.err, "X Error").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "DWG_PRESENT_FATAL").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "DWG_LOCAL_AOT").empty()) << run.err;
}

// Presses Return on the window until `done` (the window takes keys only a little after its first
// pictures) or the program ended.
template <typename Done>
void press_return_until(LauncherRun& launcher, Done done, const std::string& what) {
    dwg::test::wait_until(
        [&] {
            if (done() || launcher.ended()) return true;
            dwg::test::run_program({"xdotool", "windowfocus", std::to_string(launcher.window), "key", "Return"});
            return false;
        },
        what, std::chrono::milliseconds(300));
}

// The launcher offers "Load ROM" where the game's ROM is not stored: here the game itself, in a
// package that lacks the test cartridge's image (with it, the cartridge comes first, stored, with
// "Start Game"). The file chooser is a stand-in desktop portal on a session bus of the test's own;
// it answers with a file that is not a ROM. The launcher shows its message (SDL's box, and the same
// text on standard output), stores nothing, and its entry still asks for a ROM: the next press
// opens the chooser again (cancelled this time) instead of starting a game.
TEST_F(ExecutableRun, AFileThatIsNotARomChosenThroughLoadRomShowsTheLaunchersMessageAndChangesNothing) {
    dwg::test::TempFolder folder("executable-load-rom");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const fs::path package = folder.path() / "package";
    fs::create_directories(package / "usr" / "bin");
    fs::create_directory_symlink(program.parent_path() / "assets", package / "usr" / "bin" / "assets");
    const fs::path not_a_rom = folder.path() / "notes.txt";
    std::ofstream(not_a_rom) << "These are notes, not a ROM.\n";
    const dwg::test::PortalBus bus;
    bus.set_answer(R"({"response": 0, "uris": ["file://)" + not_a_rom.string() + R"("]})");
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["APPDIR"] = package.string();
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    press_return_until(launcher, [&] { return !bus.last_request().empty(); }, "the file chooser's first request");
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    bus.set_answer(R"({"response": 1})");
    press_return_until(launcher, [&] { return !bus.last_request().empty(); }, "the file chooser's second request");
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    ASSERT_TRUE(ask_to_close(launcher.window));
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(lines_starting(run.err, "Test cartridge not registered"),
              std::vector<std::string>{"Test cartridge not registered: " +
                                       (package / "usr" / "bin" / "test-cartridge.z64").string() + " is missing"})
        << run.err;
    // The message, once for each time the file was chosen.
    const std::vector<std::string> messages = lines_starting(run.out, "[ERROR]");
    ASSERT_FALSE(messages.empty()) << run.out;
    for (const std::string& message : messages) {
        EXPECT_EQ(message, "[ERROR] This ROM has the wrong size. It may be truncated or modified.");
    }
    // Nothing stored, no game started, the chosen file untouched.
    for (const auto& entry : fs::directory_iterator(app)) {
        EXPECT_NE(entry.path().extension(), ".z64") << entry.path();
    }
    EXPECT_TRUE(lines_starting(run.err, "DWG_LOCAL_AOT").empty()) << run.err;
    EXPECT_EQ(dwg::test::read_file_text(not_a_rom), "These are notes, not a ROM.\n");
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
}

TEST_F(ExecutableRun, ANewUserPressingStartGameOnTheLauncherStartsTheCartridge) {
    dwg::test::TempFolder folder("executable-start");
    const fs::path app = seeded_app_folder(folder.path(), {});
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["DWG_GRACEFUL_QUIT_AFTER_VI"] = "60";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    // The launcher offers the stored cartridge with "Start Game" focused. The key reaches it through
    // the X server (XTEST) and the UI's input routing; the window takes keys only a little after its
    // first pictures, so Return is pressed until the started game's graceful quit ends the program.
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    dwg::test::wait_until(
        [&] {
            if (launcher.ended()) return true;
            dwg::test::run_program({"xdotool", "windowfocus", std::to_string(launcher.window), "key", "Return"});
            return false;
        },
        "the game's start from the launcher", std::chrono::milliseconds(300));
    // The started game's graceful quit ends the program.
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_module_from_the_cache(run.err);
    EXPECT_EQ(lines_starting(run.err, "DWG_DIAGNOSTIC "), std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=60"})
        << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
}

// Whether the renderer reported the built-in pack `pack` loaded.
bool pack_loaded(const std::string& err, const fs::path& pack) {
    const std::vector<std::string> lines =
        lines_starting(err, "DWG_GRAPHICS builtin_pack path=\"" + pack.string() + "\" ");
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.ends_with(" loaded=1"); });
}

// A new user installs the enhanced textures from the launcher with the keyboard: from "Start Game"
// (focused), Up twice wraps round past "Exit" to "Install enhanced textures"; Return asks, Left
// moves from "Not now" to "Install", Return confirms. The progress dialog covers the launcher until
// the cartridge's pack is written, verified and handed to the renderer; the pack passes Info-ZIP's
// test.
TEST_F(ExecutableRun, ANewUserInstallsEnhancedTexturesFromTheLauncher) {
    dwg::test::TempFolder folder("executable-textures");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const fs::path pack = dwg::textures::pack_path(app);
    const fs::path receipt = pack.parent_path() / "coordinate-v7.installed";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, folder.path() / "audio.raw"));
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    // The prompt over the launcher hides its title; the keys are pressed again until it shows.
    dwg::test::wait_until(
        [&] {
            if (launcher.ended()) return true;
            press_keys(launcher, {"Up", "Up", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return launcher.ink().title_top == 0;
        },
        "the install prompt over the launcher", std::chrono::milliseconds(100));
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    press_keys(launcher, {"Left", "Return"});
    dwg::test::wait_until([&] { return fs::exists(receipt) || launcher.ended(); }, "the pack's receipt",
                          std::chrono::milliseconds(100), dwg::test::long_work_limit);
    // Published: the dialog is gone and the launcher shows again.
    dwg::test::wait_until([&] { return launcher.ink().title_top > 0 || launcher.ended(); },
                          "the launcher after the install", std::chrono::milliseconds(100));
    ASSERT_TRUE(ask_to_close(launcher.window));
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(pack_loaded(run.err, pack)) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "DWG_LOCAL_AOT").empty()) << "no game started: " << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    ASSERT_TRUE(fs::is_regular_file(pack));
    ASSERT_TRUE(fs::is_regular_file(receipt));
    const dwg::test::ProgramResult unzip = dwg::test::run_program({"unzip", "-tq", pack.string()});
    EXPECT_TRUE(unzip.exited && unzip.status == 0) << unzip.out << unzip.err;
}

// With the cartridge's pack installed (the one the build made, recorded as an install records it)
// and enhanced textures off, "Start Game" runs the cartridge with one diagnostic quick toggle:
// enhanced textures turn on from the built-in pack and are saved.
TEST_F(ExecutableRun, WithThePackInstalledStartGamePlaysWithEnhancedTexturesTurnedOn) {
    dwg::test::TempFolder folder("executable-textures-on");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const fs::path pack = dwg::textures::pack_path(app);
    fs::create_directories(pack.parent_path());
    fs::copy_file(fs::path(DWG_TEST_CART_DIR) / "texture_pack.rtz", pack);
    dwg::textures::record_pack_installation(dwg::test_cartridge::cart_profile(), app);
    // As the installing run leaves it: that run started without a pack, so enhanced textures were off.
    std::ofstream(app / "graphics.json") << R"({"texture_option": "Off"})";

    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["DWG_DIAGNOSTIC_VISUAL_TOGGLE"] = "1";
    environment["DWG_GRACEFUL_QUIT_AFTER_VI"] = "240";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    press_return_until(launcher, [&] { return launcher.ink().title_top == 0; },
                       "the launcher to give way to the started game");
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_module_from_the_cache(run.err);
    EXPECT_EQ(lines_starting(run.err, "DWG_GRAPHICS quick_toggle="),
              std::vector<std::string>{"DWG_GRAPHICS quick_toggle=enhanced-textures saved=1"})
        << run.err;
    EXPECT_TRUE(pack_loaded(run.err, pack)) << run.err;
    const nlohmann::json graphics = nlohmann::json::parse(dwg::test::read_file_text(app / "graphics.json"));
    EXPECT_EQ(graphics.at("texture_option"), "On") << graphics.dump();
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
}

CapturedFrame read_captured_frame(const fs::path& file) {
    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(file);
    if (bytes.size() < 54) throw std::runtime_error("Not a BMP file: " + file.string());
    const auto word = [&bytes](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    const uint32_t offset = word(10);
    const auto height = static_cast<int32_t>(word(22));
    CapturedFrame frame;
    frame.width = word(18);
    frame.height = static_cast<uint32_t>(height < 0 ? -height : height);
    const size_t row = size_t{frame.width} * 4;
    if ((word(28) & 0xFFFF) != 32 || bytes.size() < offset + row * frame.height) {
        throw std::runtime_error("Not a 32-bit capture: " + file.string());
    }
    frame.bgra.resize(row * frame.height);
    for (uint32_t y = 0; y < frame.height; ++y) {
        // A positive height stores the rows bottom to top.
        const uint32_t stored = height < 0 ? y : frame.height - 1 - y;
        std::memcpy(&frame.bgra[row * y], &bytes[offset + row * stored], row);
    }
    return frame;
}

// The files the capture switches below wrote under `prefix`, in capture order.
std::vector<fs::path> captured_frames(const fs::path& prefix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(prefix.parent_path())) {
        if (entry.path().filename().string().rfind(prefix.filename().string() + "-re64-", 0) == 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The most captures the switches take in one run.
constexpr size_t kCaptureLimit = 64;

// Capture every presented frame, as many as the switches allow, from the first workload on: the
// host's own empty frames before the game runs are workloads too, so the start's black frames come
// first however the switches are set.
void capture_every_frame(std::map<std::string, std::string>& environment, const fs::path& prefix) {
    environment["RE64_CAPTURE_FRAME_PREFIX"] = prefix.string();
    environment["RE64_CAPTURE_FRAME_START"] = "1";
    environment["RE64_CAPTURE_FRAME_INTERVAL"] = "1";
    environment["RE64_CAPTURE_WORKLOAD_START"] = "1";
    environment["RE64_CAPTURE_FRAME_COUNT"] = std::to_string(kCaptureLimit);
}

// Regions of the first picture in picture pixels, [x0, x1) x [y0, y1), each where it is not drawn
// over: the background below the panel and left of the rectangle, the panel left of the rectangle,
// the rectangle whole.
struct PictureRegion {
    const char* name;
    uint32_t x0, y0, x1, y1;
    cart_test::Rgba8 colour;
};

const PictureRegion kPictureRegions[] = {
    {"background fill", 0, (CART_PICTURE_PANEL_LRY | 3) / 4 + 1, CART_PICTURE_RECT_ULX / 4, cart_test::kPictureHeight,
     cart_test::widen_5551(CART_PICTURE_BACKGROUND)},
    {"panel fill", CART_PICTURE_PANEL_ULX / 4, CART_PICTURE_PANEL_ULY / 4, CART_PICTURE_RECT_ULX / 4,
     (CART_PICTURE_PANEL_LRY | 3) / 4 + 1, cart_test::widen_5551(CART_PICTURE_PANEL)},
    {"rectangle", CART_PICTURE_RECT_ULX / 4, CART_PICTURE_RECT_ULY / 4, CART_PICTURE_RECT_LRX / 4,
     CART_PICTURE_RECT_LRY / 4, cart_test::rgba_of(CART_PICTURE_PRIMITIVE)},
};

// A frame of the start: the screen before the game runs, or the game's framebuffer before its first
// picture is drawn in it.
bool entirely_black(const CapturedFrame& frame) {
    for (size_t at = 0; at < frame.bgra.size(); at += 4) {
        if (frame.bgra[at] != 0 || frame.bgra[at + 1] != 0 || frame.bgra[at + 2] != 0) return false;
    }
    return true;
}

// The picture fitted into the frame keeping its shape, centred; each region's centre pixel shows the
// colour the reference predicts there, which is the region's own.
void expect_first_picture_in(const CapturedFrame& frame) {
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    const double scale = std::min(double(frame.width) / cart_test::kPictureWidth,
                                  double(frame.height) / cart_test::kPictureHeight);
    const double left = (frame.width - scale * cart_test::kPictureWidth) / 2;
    const double top = (frame.height - scale * cart_test::kPictureHeight) / 2;
    const auto rgb = [](cart_test::Rgba8 pixel) { return std::vector<int>{pixel.r, pixel.g, pixel.b}; };
    for (const PictureRegion& region : kPictureRegions) {
        SCOPED_TRACE(region.name);
        const uint32_t x = (region.x0 + region.x1) / 2, y = (region.y0 + region.y1) / 2;
        const cart_test::Rgba8 expected = reference[size_t{y} * cart_test::kPictureWidth + x];
        ASSERT_EQ(rgb(expected), rgb(region.colour)) << "the reference at (" << x << ", " << y << ")";
        const auto shown_x = static_cast<uint32_t>(left + (x + 0.5) * scale);
        const auto shown_y = static_cast<uint32_t>(top + (y + 0.5) * scale);
        EXPECT_EQ(rgb(frame.at(shown_x, shown_y)), rgb(expected)) << "at (" << shown_x << ", " << shown_y << ")";
    }
}

// The shape's turn on a frame, in the game's steps (whole on a frame the game drew): the circular
// mean of its four triangles' turns, each read from where that triangle's colour gathers around the
// shape's centre (the picture is fitted into the frame keeping its shape, so turns are kept). None
// when a triangle is missing.
std::optional<double> shape_turn(const CapturedFrame& frame) {
    const double scale = std::min(double(frame.width) / cart_test::kPictureWidth,
                                  double(frame.height) / cart_test::kPictureHeight);
    const double left = (frame.width - scale * cart_test::kPictureWidth) / 2;
    const double top = (frame.height - scale * cart_test::kPictureHeight) / 2;
    const auto points = cart_test::shape_on_screen(0);
    const double cx = left + points[0].x * scale, cy = top + points[0].y * scale;
    const double reach = 1.5 * std::hypot(points[1].x - points[0].x, points[1].y - points[0].y) * scale;
    double sum_x[CART_SHAPE_TRIANGLES] = {}, sum_y[CART_SHAPE_TRIANGLES] = {};
    uint32_t count[CART_SHAPE_TRIANGLES] = {};
    for (auto y = uint32_t(std::max(0.0, cy - reach)); y < uint32_t(std::min(double(frame.height), cy + reach)); ++y) {
        for (auto x = uint32_t(std::max(0.0, cx - reach)); x < uint32_t(std::min(double(frame.width), cx + reach));
             ++x) {
            const cart_test::Rgba8 pixel = frame.at(x, y);
            for (uint32_t t = 0; t < CART_SHAPE_TRIANGLES; ++t) {
                const cart_test::Rgba8 colour = cart_test::rgba_of(cart_shape_colour(t));
                if (std::abs(pixel.r - colour.r) < 40 && std::abs(pixel.g - colour.g) < 40 &&
                    std::abs(pixel.b - colour.b) < 40) {
                    sum_x[t] += x, sum_y[t] += y, ++count[t];
                }
            }
        }
    }
    constexpr double pi = 3.14159265358979323846, step = 2 * pi / CART_SHAPE_STEPS;
    double mean_x = 0, mean_y = 0;
    for (uint32_t t = 0; t < CART_SHAPE_TRIANGLES; ++t) {
        if (count[t] < 16) return std::nullopt;
        // Triangle t spans corners t and t + 1 of the unturned shape, a quarter turn apart from +x;
        // the view's y axis points up the screen.
        const double turn = std::atan2(cy - sum_y[t] / count[t], sum_x[t] / count[t] - cx) - pi / 4 - t * pi / 2;
        mean_x += std::cos(turn), mean_y += std::sin(turn);
    }
    const double steps = std::atan2(mean_y, mean_x) / step;
    return steps < 0 ? steps + CART_SHAPE_STEPS : steps;
}

TEST_F(ExecutableRun, TheCartridgeRunsWithItsModFromTheCachedModuleAndQuitsGracefully) {
    dwg::test::TempFolder folder("executable-run");
    const fs::path app = seeded_app_folder(folder.path(), {"cart_mod"});
    const fs::path audio = folder.path() / "audio.raw";
    const fs::path capture_prefix = folder.path() / "frame";
    auto environment = run_environment(app, audio);
    // Ten seconds of VIs: on a loaded machine the software renderer presents a few frames a second.
    environment["DWG_GRACEFUL_QUIT_AFTER_VI"] = "600";
    capture_every_frame(environment, capture_prefix);
    // The profiler in passive mode for the whole run: its reports are written as the program ends.
    const fs::path profile = folder.path() / "profile" / "trace.json";
    environment["RE64_PROFILE_OUTPUT"] = profile.string();
    environment["RE64_PROFILE_MODE"] = "passive";
    // A ring of 65,536 events bounds the trace the end of the run writes and reads back, and holds
    // every event of the run's ten seconds.
    environment["RE64_PROFILE_EVENT_CAPACITY"] = "65536";
    // Frame interpolation at twice the console's rate (the software display reports no rate).
    std::ofstream(app / "graphics.json") << R"({"rr_option": "Manual", "rr_manual_value": 120})";
    const dwg::test::ProgramResult run = run_cartridge(environment);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    expect_module_from_the_cache(run.err);
    // The real renderer on the software driver.
    EXPECT_EQ(lines_starting(run.err, "RE64_GRAPHICS backend=Vulkan").size(), 1u) << run.err;
    // The mod through the real mod system: opened by the scan, loaded with the game, no message box.
    EXPECT_EQ(lines_starting(run.out, "Opening mod cart_mod"), std::vector<std::string>{"Opening mod cart_mod"})
        << run.out;
    EXPECT_EQ(lines_starting(run.out, "Loading mod cart_mod"), std::vector<std::string>{"Loading mod cart_mod"})
        << run.out;
    EXPECT_TRUE(lines_starting(run.out, "Error").empty()) << run.out;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    EXPECT_EQ(lines_starting(run.err, "DWG_DIAGNOSTIC "), std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=600"})
        << run.err;
    // After the graceful quit the profiler's start-up file, trace, summary and completion report all
    // parse strictly, and its enabled and status lines were printed once each.
    EXPECT_EQ(lines_starting(run.err, "RE64_PROFILE enabled=1 mode=passive output=" + profile.string() + " ").size(), 1u)
        << run.err;
    const std::vector<std::string> status = lines_starting(run.err, "RE64_PROFILE finished=1 trace_written=1 summary_written=1 ");
    ASSERT_EQ(status.size(), 1u) << run.err;
    EXPECT_NE(status[0].find(" trace=" + profile.string() + " summary=" + profile.string() + ".summary.json"),
              std::string::npos)
        << status[0];
    for (const char* suffix : {"", ".startup.json", ".summary.json", ".completion.json"}) {
        SCOPED_TRACE(suffix);
        const dwg::test::ProgramResult check =
            dwg::test::run_program({DWG_PYTHON3, DWG_PROFILER_REPORTS_CHECKER, "parse", profile.string() + suffix});
        EXPECT_EQ(check.out, "ok\n") << check.err;
    }
    // The summary of the real program's run: its keys in order with three decimals, and every key
    // against its schema, the verdict's included; no key is left empty.
    std::vector<std::string> summary_checks = {DWG_PYTHON3, DWG_PROFILER_REPORTS_CHECKER, "summary",
                                               profile.string() + ".summary.json"};
    for (const char* schema : {"diagnosis", "presentation", "vi_pacing", "interpolation", "host_correlation",
                               "slow_frames", "summary_statistics"}) {
        summary_checks.insert(summary_checks.end(), {"keys", profile.string() + ".summary.json",
                                                     std::string(DWG_PROFILER_SCHEMA_DIR) + "/" + schema + "_schema.json"});
    }
    const dwg::test::ProgramResult summary_check = dwg::test::run_program(summary_checks);
    std::string every_key_ok;
    for (int schema = 0; schema < 7; ++schema) every_key_ok += "ok\n";
    EXPECT_EQ(summary_check.out, "ok\nALL_RECORDED_EVENTS\n" + every_key_ok) << summary_check.err;
    // The audio device was opened and fed through SDL's disk driver with the game's sound: samples
    // that are not silence.
    ASSERT_TRUE(fs::is_regular_file(audio));
    const std::vector<uint8_t> samples = dwg::test::read_file_bytes(audio);
    EXPECT_GT(samples.size(), 0u);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](uint8_t byte) { return byte != 0; }))
        << "only silence in " << samples.size() << " bytes";
    // The game's save and the stored cartridge image.
    const std::u8string_view id = dwg::test_cartridge::kCartGameId;
    const std::string game(id.begin(), id.end());
    EXPECT_TRUE(fs::is_regular_file(app / "saves" / (game + ".bin")));
    EXPECT_EQ(dwg::test::read_file_bytes(app / (game + ".z64")), dwg::test::read_file_bytes(cartridge_image));
    // The renderer showed the game's pictures, fitted into the window: after the start's black frames,
    // every capture holds the backdrop, as the game draws a frame every VI over its first picture.
    const std::vector<fs::path> frames = captured_frames(capture_prefix);
    size_t first_picture = 0;
    while (first_picture < frames.size() && entirely_black(read_captured_frame(frames[first_picture]))) {
        ++first_picture;
    }
    ASSERT_LT(first_picture, frames.size()) << "no capture shows the game's picture\n" << run.err;
    for (size_t i = first_picture; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].filename().string());
        expect_first_picture_in(read_captured_frame(frames[i]));
    }
    // Interpolation: between two of the game's frames the shape shows at turns between theirs. From
    // the loop's first frame on (the first picture has no shape), each capture's turn is taken nearest
    // the one before (the shape comes round every 64 steps). A run of captures between the same two of
    // the game's frames rises, and what follows it is not behind the step it rose to (a batch cut
    // short when the game's next frame arrives leaves out its last, whole, frame).
    size_t first_loop = first_picture;
    while (first_loop < frames.size() && !shape_turn(read_captured_frame(frames[first_loop]))) ++first_loop;
    std::vector<double> turns;
    for (size_t i = first_loop; i < frames.size(); ++i) {
        const std::optional<double> turn = shape_turn(read_captured_frame(frames[i]));
        ASSERT_TRUE(turn.has_value()) << frames[i].filename().string() << " shows no shape";
        const double last = turns.empty() ? *turn : turns.back();
        turns.push_back(*turn + CART_SHAPE_STEPS * std::round((last - *turn) / CART_SHAPE_STEPS));
    }
    const auto whole = [](double turn) { return std::abs(turn - std::round(turn)) < 0.05; };
    size_t between = 0;
    for (size_t i = 0; i < turns.size();) {
        if (whole(turns[i])) {
            ++i;
            continue;
        }
        SCOPED_TRACE(frames[first_loop + i].filename().string() + " at " + std::to_string(turns[i]));
        const double step = std::floor(turns[i]);
        size_t next = i + 1;
        for (; next < turns.size() && !whole(turns[next]) && std::floor(turns[next]) == step; ++next) {
            EXPECT_GT(turns[next], turns[next - 1]) << "rising between two game frames";
        }
        if (next < turns.size()) EXPECT_GT(turns[next], step + 1 - 0.05) << "behind the run";
        between += next - i;
        i = next;
    }
    EXPECT_GE(between, 2u) << "frames between the game's in " << turns.size() << " captures";
}

// Where picture pixel (x, y)'s centre lies in a frame the picture is fitted into, keeping its shape.
std::array<uint32_t, 2> shown_at(const CapturedFrame& frame, double x, double y) {
    const double scale = std::min(double(frame.width) / cart_test::kPictureWidth,
                                  double(frame.height) / cart_test::kPictureHeight);
    const double left = (frame.width - scale * cart_test::kPictureWidth) / 2;
    const double top = (frame.height - scale * cart_test::kPictureHeight) / 2;
    return {static_cast<uint32_t>(left + (x + 0.5) * scale), static_cast<uint32_t>(top + (y + 0.5) * scale)};
}

bool near(cart_test::Rgba8 a, cart_test::Rgba8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The game's backdrop on the window: its panel where the reference has it.
bool shows_backdrop(const CapturedFrame& frame) {
    if (frame.width == 0) return false;
    const auto [x, y] = shown_at(frame, 70, 90);
    return near(frame.at(x, y), cart_test::widen_5551(CART_PICTURE_PANEL), 0);
}

// The sprite's texels whose centres differ from what the window shows there, for the sprite at
// (sprite_x, sprite_y); the texels' centres are compared, a little filtering allowed.
int sprite_mismatches(const CapturedFrame& frame, uint32_t sprite_x, uint32_t sprite_y) {
    int mismatches = 0;
    for (uint32_t y = 0; y < CART_SPRITE_SIDE; ++y) {
        for (uint32_t x = 0; x < CART_SPRITE_SIDE; ++x) {
            const auto [wx, wy] = shown_at(frame, sprite_x + x, sprite_y + y);
            mismatches += !near(frame.at(wx, wy), cart_test::widen_5551(cart_sprite_texel(x, y)), 12);
        }
    }
    return mismatches;
}

// The shape's neighbourhood as the window shows it: every picture pixel within its radius of its
// centre.
std::vector<uint32_t> shape_pixels(const CapturedFrame& frame) {
    std::vector<uint32_t> pixels;
    for (int y = 30; y <= 70; ++y) {
        for (int x = 220; x <= 260; ++x) {
            const auto [wx, wy] = shown_at(frame, x, y);
            const cart_test::Rgba8 pixel = frame.at(wx, wy);
            pixels.push_back(uint32_t(pixel.r) << 16 | uint32_t(pixel.g) << 8 | pixel.b);
        }
    }
    return pixels;
}

// The left channel of SDL's disk audio (16-bit stereo at the output's 48,000 Hz) with its silence
// left out, cut into windows of 10 ms, each counted in sign changes: 8 for the steady 400 Hz wave,
// 20 while the 1,000 Hz press tone sounds over it.
std::vector<int> sign_changes_per_window(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        const auto sample = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
        if (sample != 0) left.push_back(sample);
    }
    constexpr size_t window = 480;
    std::vector<int> counts;
    for (size_t start = 0; start + window <= left.size(); start += window) {
        int changes = 0;
        for (size_t i = start + 1; i < start + window; ++i) changes += (left[i] < 0) != (left[i - 1] < 0);
        counts.push_back(changes);
    }
    return counts;
}

// The window's picture as a capture, taken through the X server (pixels outside its visible part
// are black). The frame is the run's own, refilled by the next read: the tests poll the window.
const CapturedFrame& window_frame(const LauncherRun& launcher) {
    const WindowPicture& picture = launcher.shown();
    launcher.frame.width = static_cast<uint32_t>(picture.width);
    launcher.frame.height = static_cast<uint32_t>(picture.height);
    picture.bgra(launcher.frame.bgra);
    return launcher.frame;
}

// The window shows the sprite on its row past its own width from its start.
bool shows_sprite_past_its_width(const CapturedFrame& frame) {
    if (frame.width == 0) return false;
    for (uint32_t x = CART_SPRITE_START_X + CART_SPRITE_SIDE; x <= CART_SPRITE_MAX_X; x += CART_SPRITE_STEP) {
        if (sprite_mismatches(frame, x, CART_SPRITE_START_Y) == 0) return true;
    }
    return false;
}

// What the window shows at the centre of the press counter's block `block`.
cart_test::Rgba8 counter_block_centre(const CapturedFrame& frame, uint32_t block) {
    const double centre = (CART_COUNTER_SIDE - 1) / 2.0;
    const auto [x, y] = shown_at(frame, CART_COUNTER_X + block * CART_COUNTER_PITCH + centre, CART_COUNTER_Y + centre);
    return frame.at(x, y);
}

// Holds `key` down on the window as a player does, until `done` or the program ended, then lets it go.
template <typename Done>
void hold_key_until(LauncherRun& launcher, const std::string& key, Done done, const std::string& what) {
    const std::string window = std::to_string(launcher.window);
    dwg::test::run_program({"xdotool", "windowfocus", window, "keydown", key});
    dwg::test::wait_until([&] { return launcher.ended() || done(); }, what, std::chrono::milliseconds(20));
    dwg::test::run_program({"xdotool", "windowfocus", window, "keyup", key});
}

// A player starts the cartridge from the launcher and plays it with the keyboard, which stands for
// player 0's controller: D (the stick to the right) held until the window shows the sprite past its
// own width, then E (A) held until the press counter shows its block, then F6 saves the game's
// memory. The window, read through the X server, shows the sprite moved from its start by what the
// frame log says, on the unchanged backdrop, and the shape's pixels change between two reads. SDL's
// disk audio holds the steady wave, then the press tone from where the game queued it (after the A
// press), then the steady wave again. Destroying the window ends the program in order.
TEST_F(ExecutableRun, APlayerMovesTheSpriteWithTheControllerAndHearsTheToneOnA) {
    dwg::test::TempFolder folder("executable-play");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const fs::path audio = folder.path() / "audio.raw";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, audio));
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    press_return_until(launcher, [&] { return shows_backdrop(window_frame(launcher)); },
                       "the game's picture on the window");
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    hold_key_until(launcher, "d", [&] { return shows_sprite_past_its_width(window_frame(launcher)); },
                   "the sprite past its width on the window");
    const auto shows_the_press = [&] {
        const CapturedFrame& frame = window_frame(launcher);
        return frame.width != 0 && near(counter_block_centre(frame, 0), cart_test::widen_5551(CART_COUNTER_COLOUR), 12);
    };
    hold_key_until(launcher, "e", shows_the_press, "the press counter's block on the window");
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;

    const std::u8string_view id = dwg::test_cartridge::kCartGameId;
    const fs::path slot = app / "states" / (std::string(id.begin(), id.end()) + "-manual.state");
    // F6 is taken only while the game takes input: pressed until the save's slot file is there.
    dwg::test::wait_until(
        [&] {
            if (fs::is_regular_file(slot) || launcher.ended()) return true;
            dwg::test::run_program({"xdotool", "windowfocus", std::to_string(launcher.window), "key", "F6"});
            return false;
        },
        "the slot file of the save on F6", std::chrono::milliseconds(300));
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    const std::vector<uint8_t> memory = cart_test::guest_memory_of(slot, folder.path());
    const uint32_t next_frame = cart_test::word_at(memory, cart_test::symbol_address("cart_frame_index"));
    const std::map<uint32_t, cart_test::FrameEntry> log =
        cart_test::frame_log(memory, cart_test::symbol_address("cart_frame_log"), next_frame);
    ASSERT_TRUE(log.contains(next_frame - 1)) << next_frame;
    const cart_test::FrameEntry last = log.at(next_frame - 1);
    // Right moves the sprite a step a frame, along its row; the log's entries never go back.
    EXPECT_GE(last.sprite_x, CART_SPRITE_START_X + CART_SPRITE_SIDE) << "moved past its own width";
    EXPECT_EQ((last.sprite_x - CART_SPRITE_START_X) % CART_SPRITE_STEP, 0u);
    EXPECT_EQ(last.sprite_y, CART_SPRITE_START_Y);
    uint32_t previous_x = CART_SPRITE_START_X;
    for (const auto& [index, entry] : log) {
        EXPECT_GE(entry.sprite_x, previous_x) << "frame " << index;
        if (log.contains(index - 1)) {
            EXPECT_LE(entry.sprite_x - previous_x, CART_SPRITE_STEP) << "frame " << index;
        }
        EXPECT_EQ(entry.shape_angle, (index + 1) % CART_SHAPE_STEPS) << "frame " << index;
        previous_x = entry.sprite_x;
    }
    EXPECT_EQ(cart_test::word_at(memory, cart_test::symbol_address("cart_press_count")), 1u) << "A held is one press";
    const uint32_t tone_frame = cart_test::word_at(memory, cart_test::symbol_address("cart_tone_first_frame"));
    EXPECT_GT(tone_frame, 0u);

    // The window: the sprite where the log says, nothing of it at its start, the backdrop around.
    const CapturedFrame first = window_frame(launcher);
    ASSERT_GT(first.width, 0u) << launcher.result().err;
    expect_first_picture_in(first);
    EXPECT_EQ(sprite_mismatches(first, last.sprite_x, last.sprite_y), 0);
    EXPECT_GT(sprite_mismatches(first, CART_SPRITE_START_X, CART_SPRITE_START_Y), 200) << "the sprite left its start";
    // The counter: one block for the one press, the place of a second one still the backdrop's.
    const std::vector<cart_test::Rgba8> backdrop = cart_test::first_picture_reference();
    const uint32_t second_x = CART_COUNTER_X + CART_COUNTER_PITCH + (CART_COUNTER_SIDE - 1) / 2;
    const uint32_t second_y = CART_COUNTER_Y + (CART_COUNTER_SIDE - 1) / 2;
    EXPECT_TRUE(near(counter_block_centre(first, 0), cart_test::widen_5551(CART_COUNTER_COLOUR), 12)) << "block 0";
    EXPECT_TRUE(near(counter_block_centre(first, 1), backdrop[size_t{second_y} * cart_test::kPictureWidth + second_x], 12))
        << "block 1";
    const std::vector<uint32_t> shape = shape_pixels(first);
    std::optional<CapturedFrame> later;
    dwg::test::wait_until(
        [&] {
            later = window_frame(launcher);
            return later->width == 0 || shape_pixels(*later) != shape;
        },
        "the shape to turn on the window", std::chrono::milliseconds(20));
    EXPECT_NE(shape_pixels(*later), shape);
    EXPECT_EQ(sprite_mismatches(*later, last.sprite_x, last.sprite_y), 0) << "the sprite stays";

    // Closing the window while a game runs asks first; destroying it ends the program in order.
    const dwg::test::ProgramResult closed =
        dwg::test::run_program({"xdotool", "windowclose", std::to_string(launcher.window)});
    EXPECT_TRUE(closed.exited && closed.status == 0) << closed.err;
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_module_from_the_cache(run.err);
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;

    // One burst of the tone, where the game queued it: 1.5 output samples a game frame of audio.
    const std::vector<int> windows = sign_changes_per_window(dwg::test::read_file_bytes(audio));
    const auto is_tone = [](int changes) { return changes >= 16 && changes <= 24; };
    const auto is_steady = [](int changes) { return changes >= 6 && changes <= 10; };
    const auto tone_start = std::find_if(windows.begin(), windows.end(), is_tone);
    ASSERT_NE(tone_start, windows.end()) << "no press tone in " << windows.size() << " windows";
    const auto tone_end = std::find_if_not(tone_start, windows.end(), is_tone);
    // Only the steady wave before the press, but for the window at the tone's edge, which may hold both.
    const auto before_edge = tone_start == windows.begin() ? tone_start : tone_start - 1;
    EXPECT_TRUE(std::all_of(windows.begin(), before_edge, is_steady)) << "only the steady wave before the press";
    const long start_window = tone_start - windows.begin();
    const long expected_window = long(tone_frame) * 3 / 2 / 480;
    EXPECT_LE(std::abs(start_window - expected_window), 4) << "the tone starts at window " << start_window
                                                            << ", the game queued it at " << expected_window;
    // A quarter second is 25 windows.
    EXPECT_GE(tone_end - tone_start, 23);
    EXPECT_LE(tone_end - tone_start, 25);
    ASSERT_NE(tone_end, windows.end());
    EXPECT_EQ(std::find_if(tone_end + 1, windows.end(), is_tone), windows.end()) << "one press, one tone";
}

// A save of the running game as its slot file holds it: guest memory, the next frame and the log.
struct SavedGame {
    std::vector<uint8_t> memory;
    uint32_t next_frame = 0;
    std::map<uint32_t, cart_test::FrameEntry> log;
    cart_test::SavedAudio audio;
    uint32_t word(const char* symbol) const { return cart_test::word_at(memory, cart_test::symbol_address(symbol)); }
};

// Presses `key` on the window every 300 ms until `done` or the program ended.
template <typename Done>
void press_key_until(LauncherRun& launcher, const std::string& key, Done done, const std::string& what) {
    dwg::test::wait_until(
        [&] {
            if (done() || launcher.ended()) return true;
            dwg::test::run_program({"xdotool", "windowfocus", std::to_string(launcher.window), "key", key});
            return false;
        },
        what, std::chrono::milliseconds(300));
}

// Waits until the program's save-state notices stop for a second and a half: a press of F6 or F9
// made while an earlier one was being answered has then been answered too.
void settle_state_notices(LauncherRun& launcher) {
    size_t count = lines_starting(launcher.error_so_far(), "DWG_STATE notice").size();
    auto since = std::chrono::steady_clock::now();
    dwg::test::wait_until(
        [&] {
            const size_t now = lines_starting(launcher.error_so_far(), "DWG_STATE notice").size();
            if (now != count) {
                count = now;
                since = std::chrono::steady_clock::now();
            }
            return launcher.ended() || std::chrono::steady_clock::now() - since > std::chrono::milliseconds(1500);
        },
        "the save-state notices to settle", std::chrono::milliseconds(100));
}

// F6 until the manual slot's file is there, written after the first press; once every press has been
// answered, the file is moved to `copy`, so that the next F6 writes a new one. On a busy machine a
// save can outlast the presses' interval, so an earlier call's extra press may have written the slot
// again since: such a file is older than this call and is not taken for its save.
SavedGame save_with_f6(LauncherRun& launcher, const fs::path& slot, const fs::path& copy, const fs::path& scratch) {
    const fs::file_time_type asked = fs::file_time_type::clock::now();
    const auto written_since_asked = [&] {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(slot, error);
        return !error && written >= asked;
    };
    press_key_until(launcher, "F6", written_since_asked, "the slot file of a save on F6");
    settle_state_notices(launcher);
    if (launcher.ended()) return {};
    fs::rename(slot, copy);
    SavedGame game;
    game.memory = cart_test::guest_memory_of(copy, scratch);
    game.next_frame = game.word("cart_frame_index");
    game.log = cart_test::frame_log(game.memory, cart_test::symbol_address("cart_frame_log"), game.next_frame);
    game.audio = cart_test::saved_audio_of(copy, scratch);
    return game;
}

// Stereo frames as one word each (left in the low half), the silent ones (both channels zero: the
// device's fill while nothing is queued) left out.
std::vector<uint32_t> audible_frames(const int16_t* samples, size_t count) {
    std::vector<uint32_t> frames;
    for (size_t at = 0; at + 2 <= count; at += 2) {
        const uint32_t frame = uint16_t(samples[at]) | uint32_t(uint16_t(samples[at + 1])) << 16;
        if (frame != 0) frames.push_back(frame);
    }
    return frames;
}

// Where `part` starts in `whole`, every place.
std::vector<size_t> places_of(const std::vector<uint32_t>& whole, const std::vector<uint32_t>& part) {
    std::vector<size_t> places;
    for (auto at = whole.begin(); !part.empty();) {
        at = std::search(at, whole.end(), part.begin(), part.end());
        if (at == whole.end()) break;
        places.push_back(size_t(at - whole.begin()));
        ++at;
    }
    return places;
}

uint32_t next_prng(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The player saves with F6 (S), moves the sprite with D and presses A with E, saves again (U, to see
// what the play changed), then restores S with F9 and saves once more (T). The window, read through
// the X server, shows the sprite back at S's place and no block on the counter; T's game went on
// from S: the sprite, the presses and the log's entries before S are S's, the frames after S follow
// S's PRNG, the shape's turn and the module's two bases in S's rhythm, the audio manager's timer
// ticks and the guest clock went on from S's, and disk audio went on from S's queue.
TEST_F(ExecutableRun, AStateSavedWithF6IsRestoredWithF9AfterPlayAndTheGameGoesOnFromIt) {
    dwg::test::TempFolder folder("executable-states");
    const fs::path app = seeded_app_folder(folder.path(), {});
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, folder.path() / "audio.raw"));
    LauncherRun launcher(options);
    // A check that stops the test early still ends the program, which the launcher's future waits for.
    struct CloseOnExit {
        LauncherRun& run;
        ~CloseOnExit() {
            if (run.window != 0 && run.running.valid() && !run.ended()) {
                dwg::test::run_program({"xdotool", "windowclose", std::to_string(run.window)});
            }
        }
    } close_on_exit{launcher};
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    press_return_until(launcher, [&] { return shows_backdrop(window_frame(launcher)); },
                       "the game's picture on the window");
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;

    const std::u8string_view id = dwg::test_cartridge::kCartGameId;
    const fs::path slot = app / "states" / (std::string(id.begin(), id.end()) + "-manual.state");
    const SavedGame s = save_with_f6(launcher, slot, folder.path() / "s.state", folder.path());
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    const uint32_t saved_x = s.word("cart_sprite_x"), saved_y = s.word("cart_sprite_y");
    EXPECT_EQ(s.word("cart_press_count"), 0u);

    hold_key_until(launcher, "d", [&] { return shows_sprite_past_its_width(window_frame(launcher)); },
                   "the sprite past its width on the window");
    hold_key_until(
        launcher, "e",
        [&] {
            const CapturedFrame& frame = window_frame(launcher);
            return frame.width != 0 && near(counter_block_centre(frame, 0), cart_test::widen_5551(CART_COUNTER_COLOUR), 12);
        },
        "the press counter's block on the window");
    // The game plays on a while, so that what it played from S to U outlasts what it plays between
    // the restore and T.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const SavedGame u = save_with_f6(launcher, slot, folder.path() / "u.state", folder.path());
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    EXPECT_EQ(u.word("cart_press_count"), 1u);
    EXPECT_GE(u.word("cart_sprite_x"), saved_x + CART_SPRITE_SIDE);

    fs::copy_file(folder.path() / "s.state", slot, fs::copy_options::overwrite_existing);
    const std::vector<cart_test::Rgba8> backdrop = cart_test::first_picture_reference();
    const uint32_t block_x = CART_COUNTER_X + (CART_COUNTER_SIDE - 1) / 2, block_y = CART_COUNTER_Y + (CART_COUNTER_SIDE - 1) / 2;
    const auto shows_s = [&] {
        const CapturedFrame& frame = window_frame(launcher);
        return frame.width != 0 && sprite_mismatches(frame, saved_x, saved_y) == 0 &&
               near(counter_block_centre(frame, 0), backdrop[size_t{block_y} * cart_test::kPictureWidth + block_x], 12);
    };
    press_key_until(launcher, "F9", shows_s, "the sprite back at its saved place on the window");
    settle_state_notices(launcher);
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;
    fs::remove(slot);
    const SavedGame t = save_with_f6(launcher, slot, folder.path() / "t.state", folder.path());
    ASSERT_FALSE(launcher.ended()) << launcher.result().err;

    EXPECT_EQ(t.word("cart_sprite_x"), saved_x);
    EXPECT_EQ(t.word("cart_sprite_y"), saved_y);
    EXPECT_EQ(t.word("cart_press_count"), 0u);
    ASSERT_GT(t.next_frame, s.next_frame);
    uint32_t before_s = 0, after_s = 0;
    for (const auto& [index, entry] : t.log) {
        SCOPED_TRACE("frame " + std::to_string(index));
        if (index < s.next_frame) {
            // Only S's own entries.
            if (s.log.contains(index)) {
                EXPECT_EQ(entry, s.log.at(index));
                ++before_s;
            }
            continue;
        }
        ++after_s;
        EXPECT_EQ(entry.sprite_x, saved_x);
        EXPECT_EQ(entry.sprite_y, saved_y);
        EXPECT_EQ(entry.shape_angle, (index + 1) % CART_SHAPE_STEPS);
        uint32_t prng = s.word("cart_prng");
        for (uint32_t frame = s.next_frame; frame <= index; ++frame) prng = next_prng(prng);
        EXPECT_EQ(entry.prng, prng);
        for (uint32_t earlier = index; earlier >= 16 && earlier + 64 > index; earlier -= 16) {
            if (s.log.contains(earlier - 16)) {
                EXPECT_EQ(entry.overlay_base, s.log.at(earlier - 16).overlay_base);
                break;
            }
        }
    }
    EXPECT_GT(after_s, 0u);
    EXPECT_EQ(before_s + after_s, t.log.size()) << "every entry is S's or played after S";
    // The guest clock went on from S's: it never goes back along T's log, and T's frames after S read
    // it between S's last frame and U's, a time the clock had passed before the restore.
    ASSERT_FALSE(s.log.empty());
    ASSERT_FALSE(u.log.empty());
    const uint64_t s_clock = s.log.rbegin()->second.clock(), u_clock = u.log.rbegin()->second.clock();
    uint64_t previous_clock = 0;
    for (const auto& [index, entry] : t.log) {
        SCOPED_TRACE("frame " + std::to_string(index));
        EXPECT_GT(entry.clock(), previous_clock);
        previous_clock = entry.clock();
        if (index >= s.next_frame) {
            EXPECT_GT(entry.clock(), s_clock);
            EXPECT_LT(entry.clock(), u_clock);
        }
    }
    // The audio manager's timer went on from S's ticks: the timer never goes back, so without the
    // restore T would count more than U.
    const uint32_t s_ticks = s.word("cart_audio_ticks"), t_ticks = t.word("cart_audio_ticks");
    EXPECT_GT(t_ticks, s_ticks);
    EXPECT_LT(t_ticks, u.word("cart_audio_ticks"))
        << "S: frame " << s.next_frame << " ticks " << s_ticks << "; U: frame " << u.next_frame << "; T: frame "
        << t.next_frame;
    // Every thread the game started is in each save.
    uint32_t threads = 0;
    cart_test::guest_memory_of(folder.path() / "t.state", folder.path(), &threads);
    EXPECT_EQ(threads, t.word("cart_threads_started"));

    dwg::test::run_program({"xdotool", "windowclose", std::to_string(launcher.window)});
    const dwg::test::ProgramResult run = launcher.result();
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;

    // Disk audio after F9 went on from S's queue. The wave's half periods each have a height of their
    // own, so a queue a few of them long is heard only where the game's stream reached it: S's as
    // saved, then once from each restore (F9 may have been taken more than once), never twice in a
    // row; T's once after the last restore (the play from S to U may have reached it too). From the
    // last restore's on to T's, the output holds what the game queued from S to T, to within half a
    // VI: a block the restore lost or played twice moves T's queue by a whole one.
    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(folder.path() / "audio.raw");
    const std::vector<uint32_t> heard =
        audible_frames(reinterpret_cast<const int16_t*>(bytes.data()), bytes.size() / sizeof(int16_t));
    const std::vector<uint32_t> s_queue = audible_frames(s.audio.queued.data(), s.audio.queued.size());
    const std::vector<uint32_t> t_queue = audible_frames(t.audio.queued.data(), t.audio.queued.size());
    ASSERT_GE(s_queue.size(), 240u) << "S's queue is a few half periods";
    ASSERT_GE(t_queue.size(), 240u) << "T's queue is a few half periods";
    const std::vector<size_t> s_places = places_of(heard, s_queue);
    std::string s_heard;
    for (size_t place : s_places) s_heard += " " + std::to_string(place);
    ASSERT_GE(s_places.size(), 2u) << "S's queue as saved, then from the restore, in " << heard.size() << " frames";
    for (size_t i = 1; i < s_places.size(); ++i) {
        EXPECT_GT(s_places[i] - s_places[i - 1], s_queue.size() + s.audio.output_rate / 60) << "S's queue at" << s_heard;
    }
    std::vector<size_t> t_places = places_of(heard, t_queue);
    std::erase_if(t_places, [&](size_t place) { return place < s_places.back(); });
    ASSERT_EQ(t_places.size(), 1u) << "T's queue after the restore's; S's queue at" << s_heard;
    const double ratio = double(s.audio.output_rate) / s.audio.input_rate;
    const double made = ratio * (double(t.word("cart_audio_frames_queued")) - s.word("cart_audio_frames_queued") -
                                 (double(t.audio.staging_samples) - s.audio.staging_samples) / 2);
    EXPECT_NEAR(double(t_places[0] - s_places.back()), double(s_queue.size()) + made - double(t_queue.size()),
                s.audio.output_rate / 120.0)
        << "output frames from the restore's queue to T's; S's queue at" << s_heard << ", T's at " << t_places[0];
}

// Whether the X server shows the game's picture in the window: each region's centre in the colour
// the reference predicts there, the picture fitted into the window as the renderer fits it.
bool picture_on_screen(unsigned long window) {
    constexpr double window_width = 1600, window_height = 900;
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    const double scale = std::min(window_width / cart_test::kPictureWidth, window_height / cart_test::kPictureHeight);
    const double left = (window_width - scale * cart_test::kPictureWidth) / 2;
    const double top = (window_height - scale * cart_test::kPictureHeight) / 2;
    for (const PictureRegion& region : kPictureRegions) {
        const uint32_t x = (region.x0 + region.x1) / 2, y = (region.y0 + region.y1) / 2;
        const cart_test::Rgba8 expected = reference[size_t{y} * cart_test::kPictureWidth + x];
        const std::optional<Rgb8> shown = window_pixel(window,
                                                       static_cast<int>(left + (x + 0.5) * scale),
                                                       static_cast<int>(top + (y + 0.5) * scale));
        if (shown != Rgb8{expected.r, expected.g, expected.b}) return false;
    }
    return true;
}

// The cores this process may run on: the machine's, or fewer when the run is pinned to some
// (`taskset`), where the machine's count would put several spinners on each allowed core.
unsigned usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Keeps every core busy while it lives, as a build or a second program beside the game would: a
// spinner on each core the test may use.
class BusyCores {
public:
    BusyCores() {
        for (unsigned i = 0; i < usable_cores(); ++i) {
            spinners_.emplace_back([this] {
                volatile uint64_t work = 0;
                while (!stop_.load(std::memory_order_relaxed)) work = work + 1;
            });
        }
    }
    ~BusyCores() {
        stop_.store(true);
        for (std::thread& spinner : spinners_) spinner.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// The phases a start went through, in order, without their times.
std::vector<std::string> start_phases(const std::string& err) {
    std::vector<std::string> phases;
    for (const std::string& line : lines_starting(err, "DWG_START phase=")) {
        phases.push_back(line.substr(16, line.find(" ms=") - 16));
    }
    return phases;
}

// How long one start may take here: a first start builds the module, which a loaded machine with
// the sanitizers makes slow. Past it the test fails naming what it waited for.
constexpr std::chrono::minutes kStartLimit{4};

// From the launcher of the program on the configuration folder `app`: Start Game pressed (Return,
// until the launcher is gone: a later press would reach the start's own prompts), then the game's
// picture awaited on the screen; then two quit requests through `ask_to_quit`. The game asks before
// it quits, so the second, sent once the program has opened its question, ends the program. A third
// would find the shutdown under way with the system's default handlers back, and end it by a signal.
dwg::test::ProgramResult start_until_the_picture(const fs::path& app, const fs::path& audio,
                                                 const std::function<void(LauncherRun&)>& ask_to_quit) {
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, audio));
    LauncherRun launcher(options);
    EXPECT_NE(launcher.window, 0u);
    if (launcher.window == 0) return launcher.result();
    EXPECT_GT(launcher.wait_for_the_title().title_top, 0);
    press_return_until(launcher, [&] { return launcher.ink().title_top == 0; },
                       "the launcher to give way to the started game");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    bool shown = false;
    while (!launcher.ended() && !(shown = picture_on_screen(launcher.window))) {
        if (std::chrono::steady_clock::now() > deadline) dwg::test::give_up_waiting("the game's picture on the screen");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shown) << "the program ended before its picture was shown";
    if (!launcher.ended()) ask_to_quit(launcher);
    dwg::test::wait_until(
        [&] {
            return launcher.ended() || !lines_starting(launcher.error_so_far(), "DWG_QUIT asked").empty();
        },
        "the program's quit question", std::chrono::milliseconds(100));
    if (!launcher.ended()) ask_to_quit(launcher);
    return launcher.result();
}

// A finished start: status 0 after the second quit request, every phase in order, nothing fatal.
void expect_started_and_quit(const dwg::test::ProgramResult& run) {
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(start_phases(run.err), (std::vector<std::string>{"module", "pipelines", "effect_shader", "game_init",
                                                               "first_frame", "total"}))
        << run.err;
    EXPECT_EQ(lines_starting(run.err, "DWG_QUIT second request"),
              std::vector<std::string>{"DWG_QUIT second request: quitting"})
        << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Cannot prepare").empty()) << run.err;
    // The phases' times, for whoever reads the test's log.
    for (const std::string& line : lines_starting(run.err, "DWG_START ")) std::printf("%s\n", line.c_str());
}

// A new user's first start: the configuration folder does not exist, Start Game builds the module
// in the run, and the cartridge's picture reaches the screen; the window's close button, pressed
// twice, ends the game (the first press asks).
TEST_F(ExecutableRun, AFirstStartFromNoConfigurationFolderBuildsTheModuleAndShowsThePicture) {
    dwg::test::TempFolder folder("executable-first-start");
    const dwg::test::ProgramResult first =
        start_until_the_picture(folder.path() / "data", folder.path() / "audio.raw",
                                [](LauncherRun& launcher) { ask_to_close(launcher.window); });
    expect_started_and_quit(first);
    EXPECT_EQ(lines_starting(first.err, "DWG_LOCAL_AOT result=compiled").size(), 1u) << first.err;
}

// A start from a module already in the cache while every core is kept busy: the picture arrives, and
// two SIGTERMs end the game (the first asks).
TEST_F(ExecutableRun, AStartUnderLoadTakesTheModuleFromTheCacheAndShowsThePicture) {
    dwg::test::TempFolder folder("executable-busy-start");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const BusyCores busy;
    const dwg::test::ProgramResult later = start_until_the_picture(
        app, folder.path() / "audio.raw", [](LauncherRun& launcher) { ::kill(launcher.pid.load(), SIGTERM); });
    expect_started_and_quit(later);
    expect_module_from_the_cache(later.err);
}

TEST_F(ExecutableRun, AGivenRomThatIsNotTheCartridgeIsRefusedWithStatusOneAndNothingIsStored) {
    dwg::test::TempFolder folder("executable-refusal");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const fs::path zeros = folder.path() / "zeros.z64";
    {
        std::ofstream out(zeros, std::ios::binary);
        const std::vector<char> bytes(0x2000000, 0);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.flush());
    }
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, folder.path() / "audio.raw"));
    const dwg::test::ProgramResult run = dwg::test::run_program({program.string(), zeros.string()}, options);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(lines_starting(run.err, "ROM validation failed"),
              std::vector<std::string>{"ROM validation failed: game profile 'production' lacks the ROM digest"})
        << run.err;
    // No ROM stored, no module looked for.
    for (const auto& entry : fs::directory_iterator(app)) {
        EXPECT_NE(entry.path().extension(), ".z64") << entry.path();
    }
    EXPECT_TRUE(lines_starting(run.err, "DWG_LOCAL_AOT").empty()) << run.err;
}

// A folder mod that carries a texture pack replacing the cartridge's texture, enabled beside a second
// such mod whose folder is deleted once the launcher is up (the mods folder was scanned at the
// start): Start Game loads both mods with the game, the deleted one's pack is left out with its line,
// and the window, read through the X server, shows the pack's image in place of the texture. The
// window is then destroyed, which ends the program in order.
TEST_F(ExecutableRun, AModsTexturePackReplacesTheCartridgesTextureOnScreenBesideAnEnabledModSinceDeleted) {
    dwg::test::TempFolder folder("executable-pack");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const uint64_t key = cart_test::cart_texture_key();
    for (const std::string id : {"cart_hd", "cart_gone"}) {
        cart_test::write_replacement_pack(app / "mods" / id, key);
        cart_test::write_text(app / "mods" / id / "mod.json",
                              R"({"id": ")" + id + R"(", "game_id": "cart", "display_name": ")" + id +
                                  R"(", "version": "1.0.0", "authors": ["Tester"], "minimum_recomp_version": "0.1.0"})");
    }
    cart_test::write_text(app / "mods.json", R"({"enabled_mods": ["cart_gone", "cart_hd"], "latest_game_mode": "", )"
                                             R"("mod_order": ["cart_gone", "cart_hd"]})");
    dwg::test::ProgramOptions options;
    options.environment = environment_with(run_environment(app, folder.path() / "audio.raw"));
    LauncherRun launcher(options);
    ASSERT_NE(launcher.window, 0u) << launcher.result().err;
    ASSERT_GT(launcher.wait_for_the_title().title_top, 0) << launcher.result().err;
    fs::remove_all(app / "mods" / "cart_gone");

    // Each texel of the texture rectangle whose centre lies on the screen (the picture fitted into
    // the window keeping its shape, centred) shows a colour nearer the replacement's than the
    // cartridge's own texel (the window's scaling filters between neighbouring texels).
    size_t texels_seen = 0;
    std::string native;
    const auto replaced_on_screen = [&] {
        const WindowPicture& shown = launcher.shown();
        const double scale = std::min(double(shown.width) / cart_test::kPictureWidth,
                                      double(shown.height) / cart_test::kPictureHeight);
        const double left = (shown.width - scale * cart_test::kPictureWidth) / 2;
        const double top = (shown.height - scale * cart_test::kPictureHeight) / 2;
        const auto distance = [](std::uint32_t pixel, cart_test::Rgba8 colour) {
            const int r = int(pixel >> 16) - colour.r, g = int((pixel >> 8) & 0xFF) - colour.g,
                      b = int(pixel & 0xFF) - colour.b;
            return r * r + g * g + b * b;
        };
        texels_seen = 0;
        native.clear();
        for (uint32_t y = 0; y < CART_TEXTURE_SIDE; ++y) {
            for (uint32_t x = 0; x < CART_TEXTURE_SIDE; ++x) {
                const int wx = static_cast<int>(left + (CART_PICTURE_TEXTURE_X + x + 0.5) * scale);
                const int wy = static_cast<int>(top + (CART_PICTURE_TEXTURE_Y + y + 0.5) * scale);
                if (!shown.shows(wx, wy)) continue;
                ++texels_seen;
                const std::uint32_t got = shown.at(wx, wy);
                if (native.empty() && distance(got, cart_test::replacement_texel(x, y)) >=
                                          distance(got, cart_test::widen_5551(cart_picture_texel(x, y)))) {
                    char text[96];
                    std::snprintf(text, sizeof text, "texel (%u, %u) shows %06X", x, y, got);
                    native = text;
                }
            }
        }
        return texels_seen >= 16 && native.empty();
    };
    press_return_until(launcher, replaced_on_screen, "the pack's image in place of the cartridge's texture");
    const bool replaced = replaced_on_screen();
    const dwg::test::ProgramResult closed =
        dwg::test::run_program({"xdotool", "windowclose", std::to_string(launcher.window)});
    EXPECT_TRUE(closed.exited && closed.status == 0) << closed.err;
    const dwg::test::ProgramResult run = launcher.result();
    EXPECT_TRUE(replaced) << texels_seen << " texels on the screen; " << native << "\n" << run.err;
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_module_from_the_cache(run.err);
    std::vector<std::string> loaded = lines_starting(run.out, "Loading mod");
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"Loading mod cart_gone", "Loading mod cart_hd"})) << run.out;
    EXPECT_EQ(lines_starting(run.err, "Texture pack of mod"),
              std::vector<std::string>{"Texture pack of mod cart_gone left out: its file is gone"})
        << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Failed to load configured texture packs").empty()) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
}

} // namespace

// The profiler switched on by its settings: the program's first profiler call starts it, which
// prints the enabled line once and publishes the start-up file naming this process; the game runs
// to its graceful quit with the profiler recording.
TEST_F(ExecutableRun, TheProfilerSettingsStartTheProfilerForTheWholeRun) {
    dwg::test::TempFolder folder("executable-profiler");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const fs::path output = folder.path() / "profile" / "trace.json";
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["DWG_GRACEFUL_QUIT_AFTER_VI"] = "60";
    environment["RE64_PROFILE_OUTPUT"] = output.string();
    environment["RE64_PROFILE_MODE"] = "detailed";
    environment["RE64_PROFILE_MAX_EVENTS"] = "4096";
    environment["RE64_PROFILE_STREAM_BYTES"] = "1048576";
    environment["RE64_PROFILE_EVENT_CAPACITY"] = "4096";
    environment["RE64_PROFILE_SESSION_ID"] = "executable-test";
    dwg::test::ProgramOptions options;
    options.environment = environment_with(environment);
    std::atomic<int> pid{0};
    options.started = [&pid](int started) { pid.store(started); };
    const dwg::test::ProgramResult run = dwg::test::run_program({program.string(), cartridge_image.string()}, options);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(lines_starting(run.err, "DWG_DIAGNOSTIC "), std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=60"})
        << run.err;

    const std::vector<std::string> enabled = lines_starting(run.err, "RE64_PROFILE enabled=1 ");
    ASSERT_EQ(enabled.size(), 1u) << run.err;
    EXPECT_EQ(enabled[0].rfind("RE64_PROFILE enabled=1 mode=detailed output=" + output.string() + " summary=", 0), 0u)
        << enabled[0];
    EXPECT_TRUE(lines_starting(run.err, "RE64_PROFILE capture_path_unavailable").empty()) << run.err;
    EXPECT_TRUE(fs::is_directory(output.string() + ".owner"));
    const std::string startup = dwg::test::read_file_text(output.string() + ".startup.json");
    EXPECT_NE(startup.find("\"process_id\":\"" + std::to_string(pid.load()) + "\""), std::string::npos) << startup;
    EXPECT_NE(startup.find("\"session_id\":\"executable-test\""), std::string::npos) << startup;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    // The journal, drained by the end of the run, holds the runtime's VI ticks and the guest's VI
    // messages; the live checkpoint was published beside it.
    const std::string journal = dwg::test::read_file_text(output.string() + ".journal.jsonl");
    EXPECT_EQ(journal.rfind("{\"record\":\"header\",\"schema\":\"re64-performance-journal-v1\"", 0), 0u);
    EXPECT_NE(journal.find("{\"record\":\"event\",\"name\":\"FrameProduction.RuntimeVI\""), std::string::npos);
    EXPECT_NE(journal.find("{\"record\":\"event\",\"name\":\"GuestVI.Generated\""), std::string::npos);
    EXPECT_NE(dwg::test::read_file_text(output.string() + ".live.json").find("\"schema\": \"re64-performance-live-v1\""),
              std::string::npos);
}

namespace {

// A run that ended by itself without a fatal error, the settings menu opened once.
void expect_clean_run_with_the_menu_opened_once(const dwg::test::ProgramResult& run) {
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
    EXPECT_EQ(lines_starting(run.err, "DWG_CONTROLLER R4 menu="),
              std::vector<std::string>{"DWG_CONTROLLER R4 menu=open"})
        << run.err;
}

// DWG_DIAGNOSTIC_CONFIG_TAB opens the settings modal on that tab once the game runs: the input
// layer's menu toggle reaches the real modal, which writes the tab's configuration as it opens on it
// and covers the game's picture.
TEST_F(ExecutableRun, TheDiagnosticConfigTabOpensTheSettingsModalOnTheSoundTabDuringTheCartridge) {
    dwg::test::TempFolder folder("executable-run");
    const fs::path app = seeded_app_folder(folder.path(), {});
    // A hand-written file: rewritten in the store's own form, its value kept.
    const std::string written = "{\"main_volume\":70}";
    std::ofstream(app / "sound.json") << written;
    const fs::path capture_prefix = folder.path() / "frame";
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["DWG_DIAGNOSTIC_CONFIG_TAB"] = "sound";
    environment["DWG_GRACEFUL_QUIT_AFTER_VI"] = "240";
    capture_every_frame(environment, capture_prefix);
    const dwg::test::ProgramResult run = run_cartridge(environment);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run_with_the_menu_opened_once(run));

    const std::string sound = dwg::test::read_file_text((app / "sound.json").string());
    EXPECT_NE(sound, written);
    EXPECT_NE(sound.find("\"main_volume\": 70"), std::string::npos) << sound;

    // The last frame presented shows the modal over the game: its overlay dims the picture, so no
    // region of the picture keeps its colour.
    const std::vector<fs::path> frames = captured_frames(capture_prefix);
    ASSERT_FALSE(frames.empty()) << run.err;
    const CapturedFrame frame = read_captured_frame(frames.back());
    SCOPED_TRACE(frames.back().filename().string());
    const double scale = std::min(double(frame.width) / cart_test::kPictureWidth,
                                  double(frame.height) / cart_test::kPictureHeight);
    const double left = (frame.width - scale * cart_test::kPictureWidth) / 2;
    const double top = (frame.height - scale * cart_test::kPictureHeight) / 2;
    for (const PictureRegion& region : kPictureRegions) {
        SCOPED_TRACE(region.name);
        const auto x = static_cast<uint32_t>(left + ((region.x0 + region.x1) / 2 + 0.5) * scale);
        const auto y = static_cast<uint32_t>(top + ((region.y0 + region.y1) / 2 + 0.5) * scale);
        const cart_test::Rgba8 shown = frame.at(x, y);
        EXPECT_LT(int(shown.r) + shown.g + shown.b, int(region.colour.r) + region.colour.g + region.colour.b)
            << "at (" << x << ", " << y << ")";
    }
}

// The launcher's "Controls" entry and the shell's "Bindings" tab reach the bindings page; opened on
// it, the modal writes the controls file, here rewritten in the store's own form.
TEST_F(ExecutableRun, TheDiagnosticConfigTabOpensTheControlsTabAndRewritesTheControlsFile) {
    dwg::test::TempFolder folder("executable-run");
    const fs::path app = seeded_app_folder(folder.path(), {});
    const std::string written = "{\"version\":4,\"profiles\":[],\"controllers\":[],\"binding_schema\":10}";
    std::ofstream(app / "controls.json") << written;
    auto environment = run_environment(app, folder.path() / "audio.raw");
    environment["DWG_DIAGNOSTIC_CONFIG_TAB"] = "controls";
    environment["DWG_GRACEFUL_QUIT_AFTER_VI"] = "120";
    const dwg::test::ProgramResult run = run_cartridge(environment);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run_with_the_menu_opened_once(run));

    const std::string controls = dwg::test::read_file_text((app / "controls.json").string());
    EXPECT_NE(controls, written);
    EXPECT_NE(controls.find("\"binding_schema\": 10"), std::string::npos) << controls;
    EXPECT_NE(controls.find("\"key\": \"controller_sp\""), std::string::npos) << controls;
}

} // namespace
