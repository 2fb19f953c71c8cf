#include "local_aot/files.hpp"
#include "local_aot/kit.hpp"

#include "fake_services.hpp"
#include "test_files.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dwg::local_aot::Cancelled;
using dwg::local_aot::Progress;
using dwg::local_aot::test::FakeServices;
using dwg::local_aot::test::read_file;
using dwg::local_aot::test::snapshot;
using dwg::local_aot::test::TempDir;

// The build runs on its own thread and the test thread plays the UI: it drains the queue until
// the prompt shows, presses Cancel, and keeps draining until the build has given up.
TEST(KitArchiveThreads, CancelFromTheUiThreadStopsTheBuildBetweenEntries) {
    TempDir dir;
    FakeServices ui;
    const std::string text = read_file(fs::path(DWG_KIT_FIXTURES) / "many.zip");
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const std::string identity = dwg::local_aot::digest(bytes);

    std::atomic<bool> cancelled{false};
    std::atomic<int> rounds{0};
    std::thread build([&] {
        Progress progress(ui);
        try {
            // Extract again and again until the stop arrives.
            for (;;) {
                fs::create_directories(dir / "tools");
                dwg::local_aot::extract(dir / "tools", progress, bytes, identity);
                rounds.fetch_add(1);
                dwg::local_aot::clear_tree(dir / "tools", progress, false); // stops only inside extract
            }
        } catch (const Cancelled&) {
            cancelled.store(true);
        }
    });
    bool pressed = false;
    dwg::test::wait_until(
        [&] {
            ui.drain();
            if (!pressed && rounds.load() > 0) {
                pressed = ui.press_button();
            }
            return cancelled.load();
        },
        "the build to give up after Cancel", std::chrono::milliseconds(0));
    build.join();
    ui.drain();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(ui.shown().has_value());
    // Whatever was left is a whole prefix of the archive's entries, each complete.
    auto tree = snapshot(dir / "tools");
    int index = 0;
    for (const auto& [name, data] : tree) {
        char expected[16];
        std::snprintf(expected, sizeof(expected), "f%03d", index);
        EXPECT_EQ(name, expected);
        EXPECT_EQ(data, "file " + std::to_string(index) + "\n");
        ++index;
    }
}

} // namespace
