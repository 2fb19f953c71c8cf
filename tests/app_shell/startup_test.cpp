// The start-up sequence, each run in a forked child (it registers games and sets process-wide
// values): every step recorded on stderr as it happens, so one text shows the order of the steps
// and of the sequence's own lines; the command-line ROM through the real ROM check with a synthetic
// game entry and synthetic files.

#include "app_shell/diagnostic_options.hpp"
#include "app_shell/gfx_callbacks.hpp"
#include "app_shell/identity.hpp"
#include "app_shell/runtime_handover.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/startup.hpp"
#include "startup_doubles.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "message_internal.hpp"
#include "re64/performance_profiler.hpp"
#include "recorder_double.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace startup_sequence {

namespace app = dwg::app;
namespace fs = std::filesystem;

using namespace startup_doubles;

struct StartupRun {
    std::vector<std::string> arguments = {"program"};
    fs::path rom;
    std::map<std::string, std::string> environment;
    bool metadata_opens = true;
    bool with_digest = true;
};

// Runs the sequence in a child over a fresh application folder (APP_FOLDER_PATH) with SDL's dummy
// audio unless the run says otherwise; the child's stdout carries the status and `startup_game`.
dwg::test::ChildResult run(const StartupRun& spec, const fs::path& app_folder) {
    return dwg::test::run_in_child([&] {
        // A fresh process reads the diagnostics with every value off.
        app::diagnostics::reset();
        ::setenv("APP_FOLDER_PATH", app_folder.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& [name, value] : spec.environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int status = app::run_application(static_cast<int>(spec.arguments.size()), argv.data(), spec.rom,
                                                synthetic_setup(spec.with_digest), recording_calls(spec.metadata_opens));
        std::printf("status %d startup_game '%s'\n", status,
                    std::string(app::startup_game.begin(), app::startup_game.end()).c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    });
}

std::string identity_lines() {
    const std::string label(app::build_label);
    const std::string source(app::source_fingerprint());
    return "DWG_BUILD version=" + label + " config_schema=10 source=" + source + "\n" +
           "step program_identity\n" + "DWG_UI settings_build=" + label + "\n" + "DWG_BUILD_IDENTITY main=" +
           std::string(app::commit_identifier()) + " source=" + source + "\n";
}

const std::string registration_steps = "step crash_reporter\n"
                                       "step save_metadata\n"
                                       "step save_states\n"
                                       "step fonts\n"
                                       "step texture_launcher production\n"
                                       "step options\n"
                                       "step single_player\n"
                                       "step ui_exports\n";

TEST(StartupSequence, RunsEveryStepInOrderAndReturnsAfterTheRuntime) {
    dwg::test::TempFolder folder;
    const auto result = run({}, folder.path() / "nested" / "data");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.err, "step diagnostic_capture_request\n" + identity_lines() + registration_steps +
                              "step host_audio\nstep runtime_services\nstep start_runtime\nstep texture_launcher_destroyed\n");
    EXPECT_EQ(result.out, "status 0 startup_game ''\n");
    EXPECT_TRUE(fs::is_directory(folder.path() / "nested" / "data"));
}

TEST(StartupSequence, ExtraArgumentsEndInTheUsageAfterRegistration) {
    dwg::test::TempFolder folder;
    const auto result = run({.arguments = {"./prog", "a", "b"}}, folder.path());
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.err, "step diagnostic_capture_request\n" + identity_lines() + registration_steps +
                              "Usage: ./prog [path-to-supported-rom]\nstep texture_launcher_destroyed\n");
    EXPECT_EQ(result.out, "status 1 startup_game ''\n");
}

TEST(StartupSequence, AFolderUnderARegularFileStopsBeforeTheCrashReporter) {
    dwg::test::TempFolder folder;
    std::ofstream(folder.path() / "file") << "x";
    const auto result = run({}, folder.path() / "file" / "data");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "status 1 startup_game ''\n");
    const std::string expected_start = "step diagnostic_capture_request\n" + identity_lines() +
                                       "Failed to create config directory: ";
    EXPECT_EQ(result.err.substr(0, expected_start.size()), expected_start) << result.err;
    EXPECT_EQ(result.err.find("step crash_reporter"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 6) << result.err;
}

TEST(StartupSequence, UnopenedSaveMetadataStopsWithoutAFurtherLine) {
    dwg::test::TempFolder folder;
    const auto result = run({.metadata_opens = false}, folder.path());
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.err,
              "step diagnostic_capture_request\n" + identity_lines() + "step crash_reporter\nstep save_metadata\n");
    EXPECT_EQ(result.out, "status 1 startup_game ''\n");
}

// The probe owns the rendezvous: every step runs but the save states' own set-up, which would
// replace the probe's callbacks.
TEST(StartupSequence, TheRendezvousProbeRunsEveryStepButTheSaveStatesSetUp) {
    dwg::test::TempFolder folder;
    const auto result = run({.environment = {{"DWG_STATE_RENDEZVOUS_VI", "30"}}}, folder.path());
    ASSERT_TRUE(result.exited) << result.err;
    std::string without_save_states = registration_steps;
    without_save_states.erase(without_save_states.find("step save_states\n"), std::string("step save_states\n").size());
    EXPECT_EQ(result.err, "step diagnostic_capture_request\n" + identity_lines() + without_save_states +
                              "step host_audio\nstep runtime_services\nstep start_runtime\nstep texture_launcher_destroyed\n");
    EXPECT_EQ(result.out, "status 0 startup_game ''\n");
}

TEST(StartupSequence, ABadDiagnosticValueLeavesAsAnException) {
    dwg::test::TempFolder folder;
    const auto result = run({.environment = {{"DWG_EXIT_AFTER_VI", "soon"}}}, folder.path());
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 125) << result.err;
    EXPECT_NE(result.err.find("DWG_EXIT_AFTER_VI"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("step program_identity"), std::string::npos) << result.err;
}

TEST(StartupSequence, AnUnavailableAudioDriverOnlyDisablesSound) {
    dwg::test::TempFolder folder;
    const auto result = run({.environment = {{"SDL_AUDIODRIVER", "no-such-driver"}}}, folder.path());
    ASSERT_TRUE(result.exited) << result.err;
    const std::string tail_start = registration_steps + "Audio disabled: ";
    const auto audio = result.err.find(tail_start);
    ASSERT_NE(audio, std::string::npos) << result.err;
    const std::string reason = result.err.substr(audio + tail_start.size());
    EXPECT_EQ(reason.substr(reason.find('\n')), "\nstep runtime_services\nstep start_runtime\nstep texture_launcher_destroyed\n");
    EXPECT_GT(reason.find('\n'), 0u) << "SDL's error text is missing";
    EXPECT_EQ(result.out, "status 0 startup_game ''\n");
}

TEST(StartupSequence, ReasonTableCoversEveryCode) {
    const std::vector<std::pair<int, std::string>> table = {
        {0, "none: valid and stored"},
        {1, "the file could not be opened"},
        {2, "the selected file is not an N64 ROM"},
        {3, "the ROM must be exactly 33,554,432 bytes; it may be truncated or modified"},
        {4, "the ROM byte order is unsupported; use a valid .z64, .v64 or .n64 image"},
        {5, "the ROM is not Starmoor"},
        {6, "this ROM revision is not supported yet"},
        {7, "the ROM content does not match the supported US revision 0 image; modified images are unsupported"},
        {8, "the ROM could not be validated"},
        {9, "the ROM could not be validated"},
        {-1, "the ROM could not be validated"},
    };
    for (const auto& [code, reason] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(app::rom_failure_reason(code), reason);
    }
}

TEST(StartupSequence, RefusedRomsGiveTheirReasonWhateverTheRomOnlyValue) {
    dwg::test::TempFolder folder;
    std::vector<std::uint8_t> little_endian = synthetic_rom();
    for (std::size_t at = 0; at < little_endian.size(); at += 4) {
        std::swap(little_endian[at], little_endian[at + 3]);
        std::swap(little_endian[at + 1], little_endian[at + 2]);
    }
    std::vector<std::uint8_t> other_game = synthetic_rom();
    other_game[0x20] = 'X';
    std::vector<std::uint8_t> truncated = synthetic_rom();
    truncated.resize(synthetic_rom_size / 2);
    struct Case {
        std::string name;
        std::optional<std::vector<std::uint8_t>> bytes; // none: the file does not exist
        int code;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 1},
        {"not-a-rom", std::vector<std::uint8_t>(synthetic_rom_size, 0x11), 2},
        {"truncated", truncated, 3},
        {"little-endian", little_endian, 4},
        {"other-game", other_game, 5},
        {"modified", synthetic_rom(1), 7},
    };
    for (const Case& rom_case : cases) {
        for (const char* rom_only : {"1", "0"}) {
            SCOPED_TRACE(rom_case.name + " DWG_VALIDATE_ROM_ONLY=" + rom_only);
            const fs::path rom = folder.path() / (rom_case.name + ".z64");
            if (rom_case.bytes) write_file(rom, *rom_case.bytes);
            const fs::path app_folder = folder.path() / (rom_case.name + rom_only);
            const auto result = run({.arguments = {"program", rom.string()},
                                     .rom = rom,
                                     .environment = {{"DWG_VALIDATE_ROM_ONLY", rom_only}}},
                                    app_folder);
            ASSERT_TRUE(result.exited) << result.err;
            EXPECT_EQ(result.out, "status 1 startup_game ''\n");
            const std::string expected_tail = registration_steps + "ROM validation failed: " +
                                              std::string(app::rom_failure_reason(rom_case.code)) +
                                              "\nstep texture_launcher_destroyed\n";
            ASSERT_GE(result.err.size(), expected_tail.size()) << result.err;
            EXPECT_EQ(result.err.substr(result.err.size() - expected_tail.size()), expected_tail);
            EXPECT_FALSE(fs::exists(app_folder / "synthetic-us-rev0.z64"));
        }
    }
}

TEST(StartupSequence, AValidRomIsStoredAndOnlyExactlyOneStopsBeforeAudio) {
    dwg::test::TempFolder folder;
    const fs::path rom = folder.path() / "good.z64";
    write_file(rom, synthetic_rom());
    const std::vector<std::pair<std::optional<std::string>, bool>> values = {
        {"1", true}, {"true", false}, {"0", false}, {"11", false}, {"", false}, {std::nullopt, false}};
    int index = 0;
    for (const auto& [value, stops] : values) {
        SCOPED_TRACE(value.value_or("(unset)"));
        StartupRun spec{.arguments = {"program", rom.string()}, .rom = rom};
        if (value) spec.environment["DWG_VALIDATE_ROM_ONLY"] = *value;
        const fs::path app_folder = folder.path() / ("app" + std::to_string(index++));
        const auto result = run(spec, app_folder);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.out, "status 0 startup_game 'synthetic-us-rev0'\n");
        const std::string tail = stops ? "step texture_launcher_destroyed\n"
                                       : "step host_audio\nstep runtime_services\nstep start_runtime\nstep texture_launcher_destroyed\n";
        EXPECT_EQ(result.err, "step diagnostic_capture_request\n" + identity_lines() + registration_steps + tail);
        EXPECT_EQ(dwg::test::read_file_bytes(app_folder / "synthetic-us-rev0.z64"), synthetic_rom());
    }
}

TEST(StartupSequence, AnEntryWithoutDigestRefusesEveryCommandLineRom) {
    dwg::test::TempFolder folder;
    const fs::path rom = folder.path() / "good.z64";
    write_file(rom, synthetic_rom());
    const auto result = run({.arguments = {"program", rom.string()}, .rom = rom, .with_digest = false},
                            folder.path() / "app");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "status 1 startup_game ''\n");
    EXPECT_NE(result.err.find(registration_steps +
                              "ROM validation failed: game profile 'synthetic' lacks the ROM digest\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(folder.path() / "app" / "synthetic-us-rev0.z64"));
}

} // namespace startup_sequence

// The hand-over to the runtime core, recorded in a child: what recomp::start would have received.
namespace runtime_handover {

namespace app = dwg::app;

void record_start(const recomp::Version& version, SDL_Window* window, const app::CallbackTables& tables) {
    // Marks, among the profiler's records, where the start came.
    RE64::PerformanceProfiler::setMetadata("test.runtime_start", "1");
    std::printf("start %s window %s\n", version.to_string().c_str(), window == nullptr ? "none" : "some");
    // One slot of each table, in recomp::start's order, is the shell's own function.
    std::printf("rsp %d renderer %d audio %d input %d gfx %d events %d errors %d threads %d\n",
                tables.rsp.get_rsp_microcode == app::rsp_microcode,
                tables.renderer.create_render_context == app::create_render_context,
                tables.audio.queue_samples == app::queue_samples, tables.input.poll_inputs == app::poll_inputs,
                tables.gfx.create_window == app::gfx_callbacks().create_window,
                tables.events.on_rsp_task_event == app::on_rsp_task_event,
                tables.error_handling.message_box != nullptr, tables.threads.game_thread_name != nullptr);
}

// Hands over under a recorder of `mode`, then fires one VI trace event: it reaches the recorder only
// through an installed observer.
dwg::test::ChildResult hand_over(std::uint32_t mode) {
    return dwg::test::run_in_child([mode] {
        RecorderDouble recorder{mode, true};
        RE64::PerformanceProfiler::installRecorder(&recorder);
        app::install_runtime_start(record_start);
        app::start_runtime();
        dazaredovir::detail::vi_trace_generate(0x80001000);
        RE64::PerformanceProfiler::installRecorder(nullptr);
        for (const std::string& line : recorder.lines()) {
            if (line.rfind("metadata", 0) == 0 || line.rfind("guest vi", 0) == 0) std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
        std::_Exit(0);
    });
}

TEST(RuntimeHandover, GivesTheVersionNoWindowAndTheShellsTables) {
    const auto result = hand_over(0);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "start 0.3.176 window none\n"
                          "rsp 1 renderer 1 audio 1 input 1 gfx 1 events 1 errors 1 threads 1\n"
                          "metadata test.runtime_start=1\n");
}

TEST(RuntimeHandover, ARecordingProfilerGetsTheGuestViMetadataAndObserver) {
    const auto result = hand_over(1);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "start 0.3.176 window none\n"
                          "rsp 1 renderer 1 audio 1 input 1 gfx 1 events 1 errors 1 threads 1\n"
                          "metadata producer.guest_vi.supported=1\n"
                          "metadata producer.guest_vi.enabled=1\n"
                          "metadata producer.guest_vi.owner=guest_retrace_consumption\n"
                          "metadata test.runtime_start=1\n"
                          "guest vi 1 1 80001000 0 0\n");
}

} // namespace runtime_handover
