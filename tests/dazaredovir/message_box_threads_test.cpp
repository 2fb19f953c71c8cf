#include "dazaredovir/error_handling.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> shown{0};

// message_box may be called from any thread while the host installs its table.
TEST(ErrorHandlingThreads, MessageBoxFromManyThreadsWhileTheTableChanges) {
    testing::internal::CaptureStderr();
    dazaredovir::error_handling::callbacks_t counting{[](const char*) { shown.fetch_add(1); }};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                dazaredovir::error_handling::message_box("x");
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        dazaredovir::error_handling::set_callbacks(i % 2 ? counting : dazaredovir::error_handling::callbacks_t{});
    }
    dazaredovir::error_handling::set_callbacks(counting);
    for (auto& thread : threads) {
        thread.join();
    }
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.size(), 400u * 2); // every call printed "x\n"
    dazaredovir::error_handling::set_callbacks({});
}

} // namespace
