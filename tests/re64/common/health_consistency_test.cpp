#include "re64/common/runtime_health.hpp"

#include "health_output.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using RE64::HealthScope;
using RE64::HealthStage;
using RE64::RuntimeHealth;

// Recorders never lock; the reporter must still neither lose nor double-count a record, however its
// snapshots interleave with them.
TEST(RuntimeHealthThreads, EveryRecordIsReportedExactlyOnce) {
    setenv("RE64_RUNTIME_HEALTH", "1", 1);
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    RuntimeHealth::ReporterOptions options;
    options.period = 1ms;
    options.output = output;
    RuntimeHealth::setReporterOptions(options);
    RuntimeHealth::start();
    ASSERT_TRUE(RuntimeHealth::enabled());

    constexpr int Threads = 8;
    constexpr int RecordsPerThread = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([t] {
            // Two threads per stage, so that records meet on the same counters.
            HealthStage stage = HealthStage(t % 4);
            for (int i = 0; i < RecordsPerThread; ++i) {
                if (i % 3 == 0) {
                    HealthScope scope(stage);
                } else if (i % 3 == 1) {
                    RuntimeHealth::event(stage);
                } else {
                    RuntimeHealth::counter(stage).record(uint64_t(i));
                }
                if (i % 500 == 0) {
                    std::this_thread::sleep_for(100us);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    RuntimeHealth::stop();
    RuntimeHealth::setReporterOptions({});
    unsetenv("RE64_RUNTIME_HEALTH");

    std::fflush(output);
    std::rewind(output);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), output)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(output);

    std::vector<std::string> lines = re64_test::splitLines(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(re64_test::field(re64_test::parseHealthLine(lines.back()), "final"), "1");
    EXPECT_EQ(re64_test::sumOfSamples(text), uint64_t(Threads) * RecordsPerThread);
}

} // namespace
