// The program's profiler started by its first call, in forked children whose environment names the
// settings: the lines it prints, the start-up file it publishes, and the refusals that leave it off
// and every existing file as it was.
#include "profiler_state.hpp"
#include "profiler_world.hpp"
#include "re64/performance_profiler.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>


namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

// Runs the program's first profiler call in a child with exactly these RE64_PROFILE_* settings. The
// child prints "mode=N", and the start-up file's digest when the profiler is on.
dwg::test::ChildResult startInChild(const Environment& environment) {
    return dwg::test::run_in_child([&environment] {
        RE64::ProfilerTesting::forgetStateInChild();
        profiler_test::useOnlyProfilerSettings(environment);
        const uint32_t mode = RE64::PerformanceProfiler::mode();
        std::printf("mode=%u\n", mode);
        if (mode != 0) {
            std::printf("digest=%s bytes=%llu written=%d\n", RE64::state().startupDigest.sha256.c_str(),
                        static_cast<unsigned long long>(RE64::state().startupDigest.bytes),
                        RE64::state().startupDigest.written ? 1 : 0);
        }
    });
}

std::string withSuffix(const fs::path& path, const char* suffix) {
    return path.string() + suffix;
}

uint64_t utcNow() {
    return std::stoull(dwg::test::run_program({"date", "+%s%N"}).out);
}

// Every file under the folder (links as their target text) with its content.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) {
            files[entry.path().string()] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[entry.path().string()] = dwg::test::read_file_text(entry.path());
        }
    }
    return files;
}

Environment smallDetailed(const fs::path& output) {
    return {{"RE64_PROFILE_OUTPUT", output.string()},
            {"RE64_PROFILE_MODE", "detailed"},
            {"RE64_PROFILE_MAX_EVENTS", "1000"},
            {"RE64_PROFILE_STREAM_BYTES", "23552"},
            {"RE64_PROFILE_EVENT_CAPACITY", "1024"},
            {"RE64_PROFILE_BUDGET_MS", "8.333"}};
}

TEST(ProfilerStartup, AnInvalidModeIsReportedEvenWithoutAnOutputAndNoOutputIsSilence) {
    dwg::test::TempFolder folder("profiler-mode");
    const fs::path output = folder.path() / "trace.json";
    const struct {
        Environment environment;
        std::string err;
    } cases[] = {
        {{{"RE64_PROFILE_MODE", "bogus"}}, "RE64_PROFILE error=invalid_mode\n"},
        {{{"RE64_PROFILE_MODE", "Detailed"}, {"RE64_PROFILE_OUTPUT", output.string()}},
         "RE64_PROFILE error=invalid_mode\n"},
        {{}, ""},
        {{{"RE64_PROFILE_OUTPUT", ""}, {"RE64_PROFILE_MODE", "detailed"}}, ""},
        {{{"RE64_PROFILE_OUTPUT", output.string() + "\xC0\x80"}}, "RE64_PROFILE invalid_output_path_encoding=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const dwg::test::ChildResult child = startInChild(c.environment);
        ASSERT_TRUE(child.exited && child.status == 0) << child.err;
        EXPECT_EQ(child.out, "mode=0\n");
        EXPECT_EQ(child.err, c.err);
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

TEST(ProfilerStartup, TheFirstCallPrintsTheEnabledLineAndPublishesAStrictDigestProtectedStartupFile) {
    dwg::test::TempFolder folder("profiler-startup");
    const fs::path output = folder.path() / "runs" / "trace.json";
    const uint64_t before = utcNow();
    const dwg::test::ChildResult child = startInChild(smallDetailed(output));
    const uint64_t after = utcNow();
    ASSERT_TRUE(child.exited && child.status == 0) << child.err;
    const std::string o = output.string();
    EXPECT_EQ(child.err, "RE64_PROFILE enabled=1 mode=detailed output=" + o + " summary=" + o +
                             ".summary.json journal=" + o +
                             ".journal.jsonl budget_ms=8.333 max_events=1000 warmup_frames=120 cooldown_frames=30 "
                             "min_duration_us=250 slow_duration_us=12499 duration_interval=16 counter_interval=16 "
                             "low_overhead_min_duration_us=500 gpu_instrumentation=0 journal_interval_ms=250 "
                             "checkpoint_interval_ms=5000\n");
    ASSERT_EQ(child.out.rfind("mode=3\n", 0), 0u) << child.out;

    const fs::path startup = withSuffix(output, ".startup.json");
    EXPECT_TRUE(fs::is_directory(withSuffix(output, ".owner")));
    EXPECT_TRUE(fs::is_directory(withSuffix(output, ".summary.json.owner")));
    EXPECT_FALSE(fs::exists(withSuffix(startup, ".tmp")));
    // The child's own pid is the one that fork returned; the file names it.
    const std::string text = dwg::test::read_file_text(startup);
    const size_t pidAt = text.find("\"process_id\":\"") + 14;
    const std::string pid = text.substr(pidAt, text.find('"', pidAt) - pidAt);
    EXPECT_NE(pid, std::to_string(getpid()));
    const dwg::test::ProgramResult check =
        dwg::test::run_program({DWG_PYTHON3, DWG_STARTUP_CHECKER, startup.string(), DWG_STARTUP_SCHEMA, pid,
                                std::to_string(before), std::to_string(after)});
    EXPECT_EQ(check.out, "ok\n") << check.err << text;

    const std::string sha256sum = dwg::test::run_program({"sha256sum", startup.string()}).out.substr(0, 64);
    EXPECT_NE(child.out.find("digest=" + sha256sum + " bytes=" + std::to_string(text.size()) + " written=1\n"),
              std::string::npos)
        << child.out << sha256sum;
}

// One refusal: what is on disk before the run, the line it prints.
struct Refusal {
    const char* label;
    std::function<void(const fs::path& output, Environment& environment)> prepare;
    std::string line; // "%s" stands for the output path
};

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ProfilerStartup, EachRefusalPrintsItsLineLeavesTheProfilerOffAndChangesNoExistingFile) {
    const std::string unavailable = "RE64_PROFILE capture_path_unavailable=1 output=%s\n";
    const Refusal refusals[] = {
        {"the output is a file", [](const fs::path& o, Environment&) { write(o, "old trace"); }, unavailable},
        {"the start-up file is a dangling link",
         [](const fs::path& o, Environment&) { fs::create_symlink(o.parent_path() / "nowhere", withSuffix(o, ".startup.json")); },
         unavailable},
        {"the journal is a file", [](const fs::path& o, Environment&) { write(withSuffix(o, ".journal.jsonl"), "{}\n"); },
         unavailable},
        {"the summary is a file",
         [](const fs::path& o, Environment&) { write(withSuffix(o, ".summary.json"), "{\"old\":1}"); }, unavailable},
        {"the summary is the output",
         [](const fs::path& o, Environment& e) { e["RE64_PROFILE_SUMMARY"] = o.string(); }, unavailable},
        {"the output was claimed", [](const fs::path& o, Environment&) { fs::create_directory(withSuffix(o, ".owner")); },
         unavailable},
        {"a completion report is there",
         [](const fs::path& o, Environment&) { write(withSuffix(o, ".completion.json"), "{\"done\":true}"); },
         unavailable},
        {"the live checkpoint's name is a folder",
         [](const fs::path& o, Environment&) { fs::create_directory(withSuffix(o, ".live.json")); }, unavailable},
        {"the summary was claimed",
         [](const fs::path& o, Environment& e) {
             e["RE64_PROFILE_SUMMARY"] = (o.parent_path() / "elsewhere" / "summary.json").string();
             fs::create_directories(o.parent_path() / "elsewhere" / "summary.json.owner");
         },
         "RE64_PROFILE summary_path_reserved=1\n"},
        {"the start-up file's temporary name is a planted link",
         [](const fs::path& o, Environment&) {
             write(o.parent_path() / "precious.txt", "precious");
             fs::create_symlink(o.parent_path() / "precious.txt", withSuffix(o, ".startup.json.tmp"));
         },
         "RE64_PROFILE startup_metadata_publication_failed=1\n"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.label);
        dwg::test::TempFolder folder("profiler-refusal");
        const fs::path output = folder.path() / "trace.json";
        Environment environment = smallDetailed(output);
        refusal.prepare(output, environment);
        const auto before = filesUnder(folder.path());
        const dwg::test::ChildResult child = startInChild(environment);
        ASSERT_TRUE(child.exited && child.status == 0) << child.err;
        EXPECT_EQ(child.out, "mode=0\n");
        std::string line = refusal.line;
        if (const size_t at = line.find("%s"); at != std::string::npos) {
            line.replace(at, 2, output.string());
        }
        EXPECT_EQ(child.err, line);
        EXPECT_EQ(filesUnder(folder.path()), before) << "a file changed, or a new one was written";
    }
}

TEST(ProfilerStartup, ASecondRunOnTheSameOutputIsRefused) {
    dwg::test::TempFolder folder("profiler-second-run");
    const fs::path output = folder.path() / "trace.json";
    const dwg::test::ChildResult first = startInChild(smallDetailed(output));
    ASSERT_EQ(first.out.rfind("mode=3\n", 0), 0u) << first.err;
    const std::string startup = dwg::test::read_file_text(withSuffix(output, ".startup.json"));
    const dwg::test::ChildResult second = startInChild(smallDetailed(output));
    EXPECT_EQ(second.out, "mode=0\n");
    EXPECT_EQ(second.err, "RE64_PROFILE capture_path_unavailable=1 output=" + output.string() + "\n");
    EXPECT_EQ(dwg::test::read_file_text(withSuffix(output, ".startup.json")), startup);
}

} // namespace
