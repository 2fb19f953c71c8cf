// The crash reporter's fields are written on the VI thread and on guest threads while a crash on
// any thread may read them: the writers and a reader at once, also under ThreadSanitizer.

#include "app_shell/crash_report_text.hpp"
#include "app_shell/crash_reporter.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CrashReporterThreads, FieldsWrittenOnSeveralThreadsReadCleanly) {
    constexpr int rounds = 2000;
    constexpr int writers = 3;
    static const char* const callers[] = {"first caller", "second caller", "third caller"};
    std::latch start(writers + 1);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&start, w] {
            start.arrive_and_wait();
            for (int i = 1; i <= rounds; ++i) {
                dwg::crash_reporter::set_vi(static_cast<std::uint64_t>(i));
                dwg::crash_reporter::set_function_lookup_failure(0x80000000 + i, callers[w]);
            }
        });
    }
    start.arrive_and_wait();
    for (int i = 0; i < rounds; ++i) {
        dwg::crash_reporter::ReportText text;
        dwg::crash_reporter::append_report_header(text, SIGSEGV, 0);
        const std::string_view header = text.view();
        ASSERT_TRUE(header.starts_with("DWG_CRASH version=")) << header;
        ASSERT_TRUE(header.ends_with("\nbacktrace:\n")) << header;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    dwg::crash_reporter::ReportText text;
    dwg::crash_reporter::append_report_header(text, SIGSEGV, 0);
    const std::string header(text.view());
    EXPECT_NE(header.find("\nvi=2000\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\nfunction_lookup_target=0x800007D0\n"), std::string::npos) << header;
}

} // namespace
