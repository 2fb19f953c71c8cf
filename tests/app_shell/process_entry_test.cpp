// The process entry, each run in a forked child (it changes the working directory, SDL's state and
// process-wide tables): the dispatch on the argument count, the ROM path made absolute where the
// user started, the application directory and its required assets, and the shutdown that follows
// the start-up sequence whatever it gave. The sequence's steps are the recording doubles; the
// shutdown's steps are the real ones, observed afterwards.

#include "app_shell/crash_reporter.hpp"
#include "app_shell/diagnostic_options.hpp"
#include "app_shell/links/modernization_link.hpp"
#include "app_shell/process_entry.hpp"
#include "audio/output.hpp"
#include "output_state.hpp"
#include "startup_doubles.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <filedialog/filedialog.hpp>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace process_entry {

using namespace startup_doubles;

const std::vector<std::string> required_assets = {
    "assets/recomp.rcss",          "assets/NotoEmoji-Regular.ttf",   "assets/LatoLatin-Regular.ttf",
    "assets/LatoLatin-Bold.ttf",   "assets/promptfont/promptfont.ttf", "assets/branding/re64.json",
    "assets/branding/duskwing-logo-v1.png",
};

// A package tree: APPDIR/usr/bin with the required assets as plain files, `broken` missing and
// `as_folder` a folder in its place.
fs::path make_package(const fs::path& appdir, const std::string& broken = "", const std::string& as_folder = "") {
    const fs::path bin = appdir / "usr" / "bin";
    for (const std::string& asset : required_assets) {
        fs::create_directories((bin / asset).parent_path());
        if (asset == as_folder) {
            fs::create_directories(bin / asset);
        } else if (asset != broken) {
            std::ofstream(bin / asset) << "asset";
        }
    }
    return bin;
}

struct EntryRun {
    std::vector<std::string> arguments = {"program"};
    std::map<std::string, std::string> environment;
    fs::path start_in; // the working directory the process starts in; the test's when empty
    // Changes the recording calls (and anything else) in the child before the entry runs.
    std::function<void(app::StartupCalls&)> prepare;
};

class ProcessEntry : public testing::Test {
protected:
    // Runs the entry in a child with APPDIR at a complete package and a fresh application folder;
    // stdout says the status, the working directory afterwards and what the shutdown left.
    dwg::test::ChildResult run(const EntryRun& spec) {
        return dwg::test::run_in_child([&] {
            app::diagnostics::reset();
            ::setenv("APPDIR", appdir.c_str(), 1);
            ::setenv("APP_FOLDER_PATH", (scratch.path() / "data").c_str(), 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [name, value] : spec.environment) ::setenv(name.c_str(), value.c_str(), 1);
            if (!spec.start_in.empty()) fs::current_path(spec.start_in);
            app::StartupCalls calls = recording_calls();
            if (spec.prepare) spec.prepare(calls);
            std::vector<char*> argv;
            for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            const int status = app::run_process(static_cast<int>(spec.arguments.size()), argv.data(),
                                                synthetic_setup(), calls);
            std::error_code no_folder;
            std::printf("status %d\ncwd %s\nsdl %s\n", status, fs::current_path(no_folder).c_str(),
                        SDL_WasInit(SDL_INIT_EVERYTHING) == 0 ? "down" : "up");
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(0);
        });
    }

    dwg::test::TempFolder scratch{"process-entry"};
    fs::path appdir = scratch.path() / "package";
    fs::path bin = make_package(appdir);
};

// The text of one "name value" line of the child's report.
std::string reported(const std::string& out, const std::string& name) {
    const auto at = out.find(name + " ");
    if (at == std::string::npos) return "(none)";
    const auto begin = at + name.size() + 1;
    return out.substr(begin, out.find('\n', begin) - begin);
}

TEST_F(ProcessEntry, TheArgumentCountDecidesWhatRuns) {
    const std::string start = "step diagnostic_capture_request\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool starts_up;       // the start-up sequence ran (its first step is on stderr)
        std::string err_part; // a line stderr must hold
    };
    const std::vector<Case> cases = {
        // A switch with its argument runs alone: the production profile has no ROM digest to check.
        {{"program", "--verify-native-mappings", "missing.z64"}, 1, false, "Native mapping check failed: "},
        // A self test's switch too, before SDL and the directory change: the package folder exists.
        {{"program", "--test-frontend-files", bin.string()}, 1, false, "Refusing existing frontend file fixture\n"},
        // Alone, a switch is a ROM path.
        {{"program", "--verify-native-mappings"}, 1, true,
         "ROM validation failed: the file could not be opened\n"},
        {{"program", "--test-small-stack-thread"}, 0, false, ""},
        {{"program", "--test-small-stack-thread", "more"}, 1, true, "Usage: program [path-to-supported-rom]\n"},
        {{"program", "a", "b", "c"}, 1, true, "Usage: program [path-to-supported-rom]\n"},
        {{"program"}, 0, true, "step start_runtime\n"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.arguments.size() > 1 ? entry.arguments[1] : "(none)");
        const auto result = run({.arguments = entry.arguments});
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(reported(result.out, "status"), std::to_string(entry.status)) << result.err;
        EXPECT_EQ(result.err.find(start) != std::string::npos, entry.starts_up) << result.err;
        EXPECT_NE(result.err.find(entry.err_part), std::string::npos) << result.err;
        // Only an application start changes the working directory.
        EXPECT_EQ(reported(result.out, "cwd") == bin.string(), entry.starts_up) << result.out;
    }
}

TEST_F(ProcessEntry, ARelativeRomPathNamesAFileWhereTheUserStarted) {
    const fs::path start = scratch.path() / "downloads";
    fs::create_directories(start);
    write_file(start / "game.z64", synthetic_rom());
    const auto result = run({.arguments = {"program", "game.z64"},
                             .environment = {{"DWG_VALIDATE_ROM_ONLY", "1"}},
                             .start_in = start});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(reported(result.out, "status"), "0") << result.err;
    EXPECT_EQ(dwg::test::read_file_bytes(scratch.path() / "data" / "synthetic-us-rev0.z64"), synthetic_rom());
}

TEST_F(ProcessEntry, ARomPathThatCannotBeResolvedStopsBeforeSdl) {
    const fs::path gone = scratch.path() / "removed-while-running";
    fs::create_directories(gone);
    const auto result = run({.arguments = {"program", "game.z64"},
                             .start_in = gone,
                             .prepare = [&](app::StartupCalls&) { fs::remove(gone); }});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(reported(result.out, "status"), "1");
    EXPECT_EQ(result.err.rfind("Failed to resolve ROM path: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("step "), std::string::npos) << result.err;
}

TEST_F(ProcessEntry, AnEmptyAppdirMeansTheProgramsOwnFolder) {
    const auto result = run({.environment = {{"APPDIR", ""}}});
    ASSERT_TRUE(result.exited) << result.err;
    // The test program's folder is no package: its first asset is missing there.
    EXPECT_EQ(reported(result.out, "status"), "1");
    EXPECT_EQ(reported(result.out, "cwd"), fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(result.err, "Required application asset is missing: assets/recomp.rcss. Launch the complete "
                          "application package, not the standalone binary.\n");
}

TEST_F(ProcessEntry, TheFirstMissingAssetIsNamedAlone) {
    for (const std::string& asset : required_assets) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(asset + (folder ? " as a folder" : " missing"));
            const fs::path broken = scratch.path() / (folder ? "folder-package" : "missing-package");
            fs::remove_all(broken);
            make_package(broken, folder ? "" : asset, folder ? asset : "");
            // A later asset missing too is not named.
            if (asset != required_assets.back()) fs::remove(broken / "usr" / "bin" / required_assets.back());
            const auto result = run({.environment = {{"APPDIR", broken.string()}}});
            ASSERT_TRUE(result.exited) << result.err;
            EXPECT_EQ(reported(result.out, "status"), "1");
            EXPECT_EQ(reported(result.out, "sdl"), "down");
            EXPECT_EQ(result.err, "Required application asset is missing: " + asset +
                                      ". Launch the complete application package, not the standalone binary.\n");
        }
    }
}

TEST_F(ProcessEntry, AnUnenterableApplicationDirectoryStopsBeforeTheAssets) {
    const auto result = run({.environment = {{"APPDIR", (scratch.path() / "no-such-package").string()}}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(reported(result.out, "status"), "1");
    EXPECT_EQ(reported(result.out, "sdl"), "down");
    EXPECT_EQ(result.err.rfind("Failed to open application directory: ", 0), 0u) << result.err;
}

// A modernization whose metadata flush fails at shutdown.
class FailingFlush final : public app::ModernizationLink {
public:
    void set_settings_open_request(void (*)()) override {}
    void set_save_metadata_error_reporter(void (*)(const char*)) override {}
    bool initialize_save_metadata(const std::filesystem::path&) override { return true; }
    void flush_save_metadata() override { throw std::runtime_error("the metadata file is read-only"); }
};

// The shutdown after a run: each failure turns the status to 1, and every later step still runs
// (audio closed, dialogs closed, SDL down).
TEST_F(ProcessEntry, TheShutdownRunsWholeWhateverTheRunGave) {
    struct Case {
        std::string name;
        std::function<void(app::StartupCalls&)> prepare;
        int status;
        std::string err_tail;
    };
    const auto open_audio = [](app::StartupCalls& calls) {
        calls.open_host_audio = [] {
            step("host_audio");
            return dwg::audio::initialize_audio();
        };
    };
    const std::vector<Case> cases = {
        {"clean", open_audio, 0, "step start_runtime\nstep texture_launcher_destroyed\n"},
        {"metadata flush throws",
         [&](app::StartupCalls& calls) {
             open_audio(calls);
             static FailingFlush modernization;
             app::lend<app::ModernizationLink>(modernization);
         },
         1, "step texture_launcher_destroyed\nQoL save did not complete: the metadata file is read-only\n"},
        {"audio output failed",
         [&](app::StartupCalls& calls) {
             open_audio(calls);
             calls.start_runtime = [] {
                 step("start_runtime");
                 std::lock_guard lock(dwg::audio::audio_mutex);
                 dwg::audio::audio_failed = true;
             };
         },
         1, "step start_runtime\nstep texture_launcher_destroyed\n"},
        {"run throws",
         [&](app::StartupCalls& calls) {
             open_audio(calls);
             calls.start_runtime = [] { throw std::runtime_error("the renderer could not start"); };
         },
         1, "step texture_launcher_destroyed\nFatal error: the renderer could not start\n"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto result = run({.prepare = entry.prepare});
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(reported(result.out, "status"), std::to_string(entry.status)) << result.err;
        EXPECT_EQ(reported(result.out, "sdl"), "down");
        ASSERT_GE(result.err.size(), entry.err_tail.size());
        EXPECT_EQ(result.err.substr(result.err.size() - entry.err_tail.size()), entry.err_tail) << result.err;
    }
}

TEST_F(ProcessEntry, ShutdownClosesAudioAndTheDialogs) {
    const auto result = dwg::test::run_in_child([&] {
        app::diagnostics::reset();
        ::setenv("APPDIR", appdir.c_str(), 1);
        ::setenv("APP_FOLDER_PATH", (scratch.path() / "data").c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        app::StartupCalls calls = recording_calls();
        calls.open_host_audio = [] { return dwg::audio::initialize_audio(); };
        calls.start_runtime = [] {
            std::lock_guard lock(dwg::audio::audio_mutex);
            std::printf("device during the run %s\n", dwg::audio::audio_device != 0 ? "open" : "closed");
        };
        char program[] = "program";
        char* argv[] = {program, nullptr};
        app::run_process(1, argv, synthetic_setup(), calls);
        {
            std::lock_guard lock(dwg::audio::audio_mutex);
            std::printf("device afterwards %s\n", dwg::audio::audio_device != 0 ? "open" : "closed");
        }
        std::printf("dialog opens %s\n", filedialog::open_file().chosen ? "yes" : filedialog::last_error().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "device during the run open\n"
                          "device afterwards closed\n"
                          "dialog opens The file dialogs are not initialised: call filedialog::init first\n");
}

TEST_F(ProcessEntry, AnExceptionOutsideTheStandardFamilyEndsThroughTheCrashReporter) {
    const fs::path reports = scratch.path() / "reports";
    fs::create_directories(reports);
    const auto result = dwg::test::run_in_child([&] {
        app::diagnostics::reset();
        ::setenv("APPDIR", appdir.c_str(), 1);
        ::setenv("APP_FOLDER_PATH", (scratch.path() / "data").c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        app::StartupCalls calls = recording_calls();
        calls.install_crash_reporter = [&](const fs::path&) { dwg::crash_reporter::install(reports); };
        calls.start_runtime = [] { throw 42; };
        char program[] = "program";
        char* argv[] = {program, nullptr};
        // As from main: nothing above the entry catches it.
        [&]() noexcept { app::run_process(1, argv, synthetic_setup(), calls); }();
        std::_Exit(0);
    });
    EXPECT_FALSE(result.exited) << result.err;
    EXPECT_EQ(result.status, SIGABRT);
    EXPECT_TRUE(fs::exists(reports / "crash-last.txt"));
    EXPECT_EQ(result.err.find("Fatal error"), std::string::npos) << result.err;
}

} // namespace process_entry
