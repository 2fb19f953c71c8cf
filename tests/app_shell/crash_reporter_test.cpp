// The crash reporter: each crash runs in a forked child that installs the reporter, and the parent
// reads the report the child left. The program exports its symbols, so the report's backtrace names
// the crashing function.

#include "app_shell/crash_report_text.hpp"
#include "app_shell/crash_reporter.hpp"
#include "app_shell/identity.hpp"
#include "recomp/overlays.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <vector>

// Exported (not static, C linkage) so that backtrace_symbols_fd can name it.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void crash_reporter_test_write_through_null() {
    int* volatile target = nullptr;
    *target = 1;
}

namespace {

namespace fs = std::filesystem;
using dwg::crash_reporter::NumberBase;

static_assert(std::is_convertible_v<decltype(&dwg::crash_reporter::set_function_lookup_failure),
                                    recomp::overlays::FunctionLookupFailureCallback>);

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The header lines every report starts with, up to the lookup fields.
std::vector<std::string> identity_lines() {
    return {"DWG_CRASH version=0.3.176", "main_commit=" + std::string(dwg::app::commit_identifier()),
            "source_fingerprint=" + std::string(dwg::app::source_fingerprint()), "platform=linux"};
}

void throw_on_worker(const std::function<void()>& thrower) {
    std::thread worker(thrower);
    worker.join();
}

class CrashReporter : public ::testing::Test {
protected:
    dwg::test::TempFolder folder{"dwg-crash"};
    fs::path report() const { return folder.path() / "crash-last.txt"; }

    dwg::test::ChildResult crash_in_child(const std::function<void()>& crash) const {
        return dwg::test::run_in_child([&] {
            dwg::crash_reporter::install(folder.path());
            crash();
        });
    }

    std::string report_text() const { return dwg::test::read_file_text(report()); }
};

TEST_F(CrashReporter, ANullWriteLeavesAFullReport) {
    const auto result = crash_in_child(crash_reporter_test_write_through_null);
    EXPECT_FALSE(result.exited) << result.err;
    EXPECT_EQ(result.status, SIGSEGV) << result.err;

    struct stat info {};
    ASSERT_EQ(stat(report().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const std::vector<std::string> lines = lines_of(report_text());
    std::vector<std::string> expected = identity_lines();
    expected.insert(expected.end(), {"vi=0", "signal=11", "address=0x0", "function_lookup_target=0x0",
                                     "function_lookup_caller=none", "backtrace:"});
    ASSERT_GT(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    bool names_crashing_function = false;
    for (std::size_t i = expected.size(); i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_NE(lines[i].find("[0x"), std::string::npos) << "a frame line in the system's format";
        names_crashing_function |= lines[i].find("crash_reporter_test_write_through_null+0x") != std::string::npos;
    }
    EXPECT_TRUE(names_crashing_function) << report_text();
}

TEST_F(CrashReporter, AFailedFunctionLookupEndsInAReportNamingIt) {
    const auto result = crash_in_child([] {
        dwg::crash_reporter::set_vi(1234);
        recomp::overlays::register_function_lookup_failure_callback(dwg::crash_reporter::set_function_lookup_failure);
        get_function_with_caller(static_cast<std::int32_t>(0x80123450u), "test caller");
    });
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.status, SIGABRT);
    EXPECT_EQ(result.err, "DWG_FUNCTION_LOOKUP_FAILURE target=0x80123450 caller=test caller loaded_sections=0\n");

    const std::vector<std::string> lines = lines_of(report_text());
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[4], "vi=1234");
    EXPECT_EQ(lines[5], "signal=6");
    EXPECT_EQ(lines[7], "function_lookup_target=0x80123450");
    EXPECT_EQ(lines[8], "function_lookup_caller=test caller");
    EXPECT_EQ(lines[9], "backtrace:");
}

struct AbortCase {
    const char* name;
    std::function<void()> crash;
    const char* stderr_text;
    const char* target_line;
    const char* caller_line;
};

TEST_F(CrashReporter, AbortsAndEscapedExceptionsReportSignalSix) {
    const AbortCase cases[] = {
        {"abort", [] { std::abort(); }, "", "function_lookup_target=0x0", "function_lookup_caller=none"},
        {"lookup failure with a null caller",
         [] {
             dwg::crash_reporter::set_function_lookup_failure(5, nullptr);
             std::abort();
         },
         "", "function_lookup_target=0x5", "function_lookup_caller=unknown"},
        {"standard exception on a worker thread",
         [] { throw_on_worker([] { throw std::runtime_error("worker gave up"); }); },
         "Fatal unhandled exception: worker gave up\n", "function_lookup_target=0x0", "function_lookup_caller=none"},
        {"non-standard exception on a worker thread", [] { throw_on_worker([] { throw 42; }); },
         "Fatal unhandled non-standard exception\n", "function_lookup_target=0x0", "function_lookup_caller=none"},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = crash_in_child(c.crash);
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(result.status, SIGABRT);
        EXPECT_EQ(result.err, c.stderr_text);
        const std::vector<std::string> lines = lines_of(report_text());
        ASSERT_GE(lines.size(), 10u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), identity_lines());
        EXPECT_EQ(lines[4], "vi=0");
        EXPECT_EQ(lines[5], "signal=6");
        EXPECT_EQ(lines[7], c.target_line);
        EXPECT_EQ(lines[8], c.caller_line);
        EXPECT_EQ(lines[9], "backtrace:");
    }
}

TEST_F(CrashReporter, ALongCallerCutsTheHeaderAndASecondCrashReplacesTheReport) {
    static const std::string long_caller(3000, 'c');
    auto result = crash_in_child([] {
        dwg::crash_reporter::set_function_lookup_failure(0x1000, long_caller.c_str());
        std::abort();
    });
    EXPECT_EQ(result.status, SIGABRT);
    const std::string first = report_text();
    std::string header;
    for (const std::string& line : identity_lines()) {
        header += line + "\n";
    }
    header += "vi=0\nsignal=6\naddress=0x";
    ASSERT_GT(first.size(), dwg::crash_reporter::report_text_capacity);
    const std::string cut = first.substr(0, dwg::crash_reporter::report_text_capacity);
    ASSERT_EQ(cut.substr(0, header.size()), header);
    const std::size_t target_at = cut.find("\nfunction_lookup_target=0x1000\nfunction_lookup_caller=ccc");
    ASSERT_NE(target_at, std::string::npos) << cut;
    EXPECT_EQ(cut.find_first_not_of('c', cut.find("caller=") + 7), std::string::npos)
        << "the caller text runs to the cut";
    const std::string frames = first.substr(dwg::crash_reporter::report_text_capacity);
    EXPECT_NE(frames.find("[0x"), std::string::npos) << frames;
    EXPECT_EQ(frames.find("backtrace:"), std::string::npos);

    result = crash_in_child(crash_reporter_test_write_through_null);
    EXPECT_EQ(result.status, SIGSEGV);
    const std::string second = report_text();
    EXPECT_LT(second.size(), first.size());
    // The header's commit identifier may hold a short run of c's by chance; the caller's text may not.
    EXPECT_NE(second.find("\nfunction_lookup_caller=none\n"), std::string::npos) << second;
    EXPECT_EQ(second.find(std::string(16, 'c')), std::string::npos) << second;
    EXPECT_NE(second.find("\nsignal=11\n"), std::string::npos) << second;
}

TEST_F(CrashReporter, AMissingReportFolderLeavesNoFileAndTheSignalStillEndsTheProcess) {
    const fs::path missing = folder.path() / "missing";
    const auto result = dwg::test::run_in_child([&] {
        dwg::crash_reporter::install(missing);
        crash_reporter_test_write_through_null();
    });
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.status, SIGSEGV);
    EXPECT_FALSE(fs::exists(missing));
}

// A folder under `base` whose report path is exactly `length` bytes, from nested short names.
fs::path folder_for_report_length(const fs::path& base, std::size_t length) {
    const std::size_t report_name = std::string("/crash-last.txt").size();
    std::string folder = base.string();
    std::size_t remaining = length - report_name - folder.size();
    char letter = 'a';
    while (remaining > 0) {
        std::size_t name = std::min<std::size_t>(200, remaining - 1);
        if (remaining - (name + 1) == 1) {
            --name; // never leave room for a "/" alone
        }
        folder += "/" + std::string(name, letter++);
        remaining -= name + 1;
    }
    return folder;
}

TEST_F(CrashReporter, TheReportPathMayUseThePlatformLimitAndNoMore) {
    const fs::path longest = folder_for_report_length(folder.path(), 4095);
    ASSERT_EQ((longest / "crash-last.txt").string().size(), 4095u);
    fs::create_directories(longest);
    const auto result = dwg::test::run_in_child([&] {
        dwg::crash_reporter::install(longest);
        std::abort();
    });
    EXPECT_EQ(result.status, SIGABRT) << result.err;
    EXPECT_EQ(lines_of(dwg::test::read_file_text(longest / "crash-last.txt")).at(5), "signal=6");

    // Refused before anything is installed, so this process is left as it was.
    const fs::path too_long = folder_for_report_length(folder.path(), 4096);
    ASSERT_EQ((too_long / "crash-last.txt").string().size(), 4096u);
    try {
        dwg::crash_reporter::install(too_long);
        FAIL() << "a 4,096-byte report path installed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Crash report path exceeds platform limit");
    }
}

TEST(CrashReportText, AppendUnsignedWritesDigitsWithoutLeadingZeros) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::uint64_t value;
        NumberBase base;
        const char* digits;
    } cases[] = {
        {0, NumberBase::decimal, "0"},
        {0, NumberBase::hexadecimal, "0"},
        {9, NumberBase::decimal, "9"},
        {10, NumberBase::decimal, "10"},
        {10, NumberBase::hexadecimal, "A"},
        {0xDEADBEEF, NumberBase::hexadecimal, "DEADBEEF"},
        {max, NumberBase::decimal, "18446744073709551615"},
        {max, NumberBase::hexadecimal, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        dwg::crash_reporter::ReportText text;
        text.append("n=");
        dwg::crash_reporter::append_unsigned(text, c.value, c.base);
        EXPECT_EQ(text.view(), std::string("n=") + c.digits);
    }
}

TEST(CrashReportText, AppendsStopAtTheCapacity) {
    dwg::crash_reporter::ReportText text;
    const std::string filler(dwg::crash_reporter::report_text_capacity - 3, 'x');
    text.append(filler);
    dwg::crash_reporter::append_unsigned(text, 0xDEADBEEF, NumberBase::hexadecimal);
    EXPECT_EQ(text.view(), filler + "DEA");
    text.append("more");
    EXPECT_EQ(text.view().size(), dwg::crash_reporter::report_text_capacity);
}

} // namespace
