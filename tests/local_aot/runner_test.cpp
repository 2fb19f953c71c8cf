#include "local_aot/runner.hpp"

#include "fake_services.hpp"
#include "test_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using dwg::local_aot::execute;
using dwg::local_aot::Progress;
using dwg::local_aot::tool_environment;
using dwg::local_aot::test::error_of;
using dwg::local_aot::test::FakeServices;
using dwg::local_aot::test::read_file;
using dwg::local_aot::test::TempDir;
using dwg::local_aot::test::write_file;
using testing::ElementsAreArray;

// Sets or clears an environment variable for the length of a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

void write_script(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> the_four(const fs::path& work) {
    return {"ZIG_GLOBAL_CACHE_DIR=" + (work / "zig-global").string(),
            "ZIG_LOCAL_CACHE_DIR=" + (work / "zig-local").string(), "PATH=",
            "TMPDIR=" + (work / "temporary").string()};
}

class Runner : public testing::Test {
protected:
    TempDir dir;
    fs::path work = dir / "pending";
    fs::path kit = dir / "tools";
    FakeServices ui;
    std::optional<Progress> progress;

    void SetUp() override {
        fs::create_directories(work);
        fs::create_directories(kit);
        progress.emplace(ui);
    }

    void run(std::vector<std::string> arguments) { execute(std::move(arguments), work, *progress, kit); }
    std::string log() { return read_file(work / "compiler.log"); }
};

TEST(ToolEnvironment, RemovesExactlyTheFifteenNamesAndAppendsTheFourEntries) {
    const char* input[] = {
        "PATH=/usr/bin", "TMP=/t", "TEMP=/t", "TMPDIR=/t", "CPATH=/i", "C_INCLUDE_PATH=/i", "CPLUS_INCLUDE_PATH=/i",
        "LIBRARY_PATH=/l", "COMPILER_PATH=/c", "LD_LIBRARY_PATH=/l", "LD_PRELOAD=x.so", "LD_AUDIT=a.so",
        "ZIG_LIB_DIR=/z", "ZIG_GLOBAL_CACHE_DIR=/z", "ZIG_LOCAL_CACHE_DIR=/z",
        // These stay: other letter case, longer names, odd but harmless entries.
        "path=/keep", "Tmp=keep", "PATHX=keep", "LD_PRELOAD_EXTRA=keep", "TMPDIR_OLD=keep", "HOME=/root",
        "", "A=B=C", "=value",
        // A bare name without "=" is removed like one with a value.
        "TMP", "PATH", "HOME2",
        nullptr,
    };
    const fs::path work = "/cache/pending";
    std::vector<std::string> expected = {"path=/keep", "Tmp=keep", "PATHX=keep", "LD_PRELOAD_EXTRA=keep",
                                         "TMPDIR_OLD=keep", "HOME=/root", "", "A=B=C", "=value", "HOME2"};
    for (const std::string& entry : the_four(work)) {
        expected.push_back(entry);
    }
    EXPECT_THAT(tool_environment(input, work), ElementsAreArray(expected));
}

TEST_F(Runner, ToolSeesExactlyTheScrubbedEnvironment) {
    ScopedVariable tmpdir("TMPDIR", "/elsewhere");
    ScopedVariable lower("tmpdir", "keep-lower");
    ScopedVariable longer("LD_PRELOAD_ME", "keep-longer");
    ScopedVariable preload("LD_LIBRARY_PATH", "/should/go");
    run({"/usr/bin/env", "-0"});

    std::vector<std::string> seen;
    std::string text = log();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        seen.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::vector<std::string> removed = {"PATH", "TMP", "TEMP", "TMPDIR", "CPATH", "C_INCLUDE_PATH",
                                              "CPLUS_INCLUDE_PATH", "LIBRARY_PATH", "COMPILER_PATH",
                                              "LD_LIBRARY_PATH", "LD_PRELOAD", "LD_AUDIT", "ZIG_LIB_DIR",
                                              "ZIG_GLOBAL_CACHE_DIR", "ZIG_LOCAL_CACHE_DIR"};
    std::vector<std::string> expected;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text_entry = *entry;
        std::string name = text_entry.substr(0, text_entry.find('='));
        if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
            expected.push_back(text_entry);
        }
    }
    for (const std::string& entry : the_four(work)) {
        expected.push_back(entry);
    }
    EXPECT_THAT(seen, ElementsAreArray(expected));
    EXPECT_THAT(seen, testing::Contains("tmpdir=keep-lower"));
    EXPECT_THAT(seen, testing::Contains("LD_PRELOAD_ME=keep-longer"));
    EXPECT_TRUE(fs::is_directory(work / "temporary"));
}

TEST_F(Runner, ExitStatusesBecomeMessagesNamingTheTool) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "exit 0"}, "(no error)"},
        {{"/bin/sh", "-c", "exit 3"}, "Offline tool sh exited with status 3"},
        {{"/nonexistent/dwg-missing-tool"}, "Offline tool dwg-missing-tool exited with status 127"},
        {{"/bin/sh", "-c", "kill -KILL $$"}, "Offline tool sh exited with status 137"},
        {{"/bin/sh", "-c", "kill -TERM $$"}, "Offline tool sh exited with status 143"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { run(c.arguments); }), c.message) << c.arguments.back();
    }
}

TEST_F(Runner, WaitingPulsesTheProgress) {
    ui.drain(); // the prompt is shown
    // The first pulse of a Progress always reaches the UI; later ones at most once a second.
    run({"/bin/sleep", "0.2"});
    ui.drain();
    EXPECT_THAT(ui.events(), testing::Contains("update 1"));
    EXPECT_THAT(ui.shown()->body, testing::EndsWith(
        " seconds elapsed. First setup runs offline; later launches reuse the native module."));
}

TEST_F(Runner, CompilerLogIsAppendedPrivateAndNeverALink) {
    run({"/bin/sh", "-c", "echo first out; echo first err >&2"});
    run({"/bin/sh", "-c", "echo second; pwd"});
    EXPECT_EQ(log(), "first out\nfirst err\nsecond\n" + work.string() + "\n");
    EXPECT_EQ(fs::status(work / "compiler.log").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(work / "compiler.log");
    write_file(dir / "elsewhere.txt", "untouched");
    fs::create_symlink(dir / "elsewhere.txt", work / "compiler.log");
    EXPECT_EQ(error_of([&] { run({"/bin/sh", "-c", "echo planted"}); }), "Cannot open offline compiler output");
    EXPECT_EQ(read_file(dir / "elsewhere.txt"), "untouched");
}

TEST_F(Runner, TemporaryFolderMustNotBeALink) {
    fs::create_directory(dir / "other");
    fs::create_directory_symlink(dir / "other", work / "temporary");
    EXPECT_EQ(error_of([&] { run({"/bin/sh", "-c", "exit 0"}); }), "Local compilation cache contains a symbolic link");
}

TEST_F(Runner, AStopBeforeTheStartRunsNothing) {
    ui.request_shutdown();
    EXPECT_THROW(run({"/bin/sh", "-c", "echo ran"}), dwg::local_aot::Cancelled);
    EXPECT_FALSE(fs::exists(work / "compiler.log"));
}

TEST_F(Runner, DeveloperLoaderOnlyForTheKitsOwnToolsAndOnlyWithBothVariables) {
    const fs::path loader = dir / "fake-loader";
    write_script(loader, "echo loader \"$@\"\n");
    fs::create_directories(dir / "libs");
    const std::string libs = (dir / "libs").string();
    for (const char* tool : {"generators/MipsXlat", "shader/bin/dxc", "compiler/zig"}) {
        write_script(kit / tool, "echo direct \"$@\"\n");
    }

    struct Case {
        const char* loader;
        const char* libraries;
        const char* tool;
        std::string log;
    };
    const std::string L = loader.string();
    const Case cases[] = {
        {L.c_str(), libs.c_str(), "generators/MipsXlat",
         "loader --library-path " + libs + " " + (kit / "generators/MipsXlat").string() + " arg\n"},
        {L.c_str(), libs.c_str(), "shader/bin/dxc",
         "loader --library-path " + libs + " " + (kit / "shader/bin/dxc").string() + " arg\n"},
        {L.c_str(), libs.c_str(), "compiler/zig", "direct arg\n"},
        {L.c_str(), nullptr, "generators/MipsXlat", "direct arg\n"},
        {nullptr, libs.c_str(), "generators/MipsXlat", "direct arg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ScopedVariable a("DWG_AOT_LOADER", c.loader);
        ScopedVariable b("DWG_AOT_LIBRARY_PATH", c.libraries);
        fs::remove(work / "compiler.log");
        testing::internal::CaptureStderr();
        run({(kit / c.tool).string(), "arg"});
        std::string announced = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log(), c.log);
        bool through_loader = c.log.starts_with("loader");
        EXPECT_EQ(announced, through_loader ? "DWG_LOCAL_AOT loader=" + L + " tool=" +
                                                  fs::path(c.tool).filename().string() + "\n"
                                            : "");
    }
}

TEST_F(Runner, DeveloperLoaderIsNotFooledByAFolderNamedGeneratorsAboveTheKit) {
    const fs::path outer = dir / "generators/cache/tools";
    write_script(outer / "compiler/zig", "echo direct\n");
    write_script(dir / "fake-loader", "echo loader\n");
    ScopedVariable a("DWG_AOT_LOADER", (dir / "fake-loader").c_str());
    ScopedVariable b("DWG_AOT_LIBRARY_PATH", dir.path().c_str());
    execute({(outer / "compiler/zig").string()}, work, *progress, outer);
    EXPECT_EQ(log(), "direct\n");
}

TEST_F(Runner, DeveloperLoaderMustBeAnAbsoluteExistingFileAndNamedOnFailure) {
    write_script(kit / "generators/MipsXlat", "echo direct\n");
    write_script(dir / "failing-loader", "exit 5\n");
    const std::string tool = (kit / "generators/MipsXlat").string();
    {
        ScopedVariable a("DWG_AOT_LOADER", "ld-linux-x86-64.so.2");
        ScopedVariable b("DWG_AOT_LIBRARY_PATH", dir.path().c_str());
        EXPECT_EQ(error_of([&] { run({tool}); }),
                  "DWG_AOT_LOADER must name an existing file by its absolute path: ld-linux-x86-64.so.2");
    }
    for (std::string libraries : {std::string("relative/libs"), dir.path().string() + ":", std::string(""),
                                  dir.path().string() + ":/nonexistent/libs"}) {
        ScopedVariable a("DWG_AOT_LOADER", (dir / "failing-loader").c_str());
        ScopedVariable b("DWG_AOT_LIBRARY_PATH", libraries.c_str());
        EXPECT_EQ(error_of([&] { run({tool}); }),
                  "DWG_AOT_LIBRARY_PATH must list existing folders by their absolute paths: " + libraries);
    }
    {
        ScopedVariable a("DWG_AOT_LOADER", (dir / "failing-loader").c_str());
        ScopedVariable b("DWG_AOT_LIBRARY_PATH", (dir.path().string() + ":/usr/lib").c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(error_of([&] { run({tool}); }), "Offline tool failing-loader exited with status 5");
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(fs::exists(work / "compiler.log") && read_file(work / "compiler.log").find("direct") != std::string::npos);
}

} // namespace
