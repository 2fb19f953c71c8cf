// The graphics tab's enhanced-texture status from the three threads that reach it in the program:
// the main thread toggles and refreshes, the present thread applies the tab and reports whether the
// pack is installed, the graphics thread applies requests, reports failures and refresh rates. The
// renderer is a recording double of the console OS layer's requested and applied records.

#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"

#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace {

namespace dr = dazaredovir::renderer;
namespace ids = vorezadi::config::graphics::options;
using vorezadi::config::ConfigRegistry;
using vorezadi::config::GraphicsTab;

// The requested and applied records as the console OS layer keeps them, under one mutex.
class RecordingRenderer {
public:
    vorezadi::config::GraphicsRenderer link() {
        vorezadi::config::GraphicsRenderer renderer;
        renderer.set_graphics_config = [this](const dr::GraphicsConfig& config) {
            std::lock_guard lock(mutex_);
            const uint64_t changes =
                requested_.texture_option_changes + (requested_.texture_option != config.texture_option ? 1 : 0);
            requested_ = config;
            requested_.texture_option_changes = changes;
            ++sets_;
        };
        renderer.get_graphics_config = [this] { return requested(); };
        renderer.get_applied_graphics_config = [this] {
            std::lock_guard lock(mutex_);
            return applied_;
        };
        renderer.max_msaa = [] { return 2; };
        renderer.is_steam_deck = [] { return false; };
        return renderer;
    }
    dr::GraphicsConfig requested() {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // The graphics thread applied `config`, or kept the texture mode it had.
    void applied(const dr::GraphicsConfig& config) {
        std::lock_guard lock(mutex_);
        applied_ = config;
    }
    dr::TextureMode applied_texture() {
        std::lock_guard lock(mutex_);
        return applied_.texture_option;
    }

private:
    std::mutex mutex_;
    dr::GraphicsConfig requested_; // guarded by mutex_
    dr::GraphicsConfig applied_;   // guarded by mutex_
    size_t sets_ = 0;              // guarded by mutex_
};

TEST(TextureStatusThreads, TogglesReportsAndAppliesFromThreeThreadsSettleWithoutRaceOrDeadlock) {
    dwg::test::TempFolder folder("dwg-texture-status-threads");
    recomp::register_config_path(folder.path());
    RecordingRenderer renderer;
    ConfigRegistry registry;
    GraphicsTab& tab = registry.graphics_tab();
    tab.set_renderer(renderer.link());
    tab.set_enhanced_textures_available(true);
    recomp::config::Config& config = tab.create("Graphics", {}, {});
    config.load_config();
    renderer.applied(renderer.requested());

    constexpr int main_rounds = 300;
    constexpr int present_rounds = 60;
    std::atomic<bool> main_done{false};
    std::atomic<bool> present_done{false};
    std::atomic<bool> graphics_done{false};
    std::atomic<int> failures_reported{0};
    std::mutex messages_mutex;
    std::map<std::string, dr::TextureMode> messages; // guarded by messages_mutex

    // Every third request the graphics thread cannot switch the textures and keeps the old mode.
    std::thread graphics([&] {
        uint64_t seen = 0;
        uint32_t rate = 60;
        while (!main_done.load() || !present_done.load()) {
            const dr::GraphicsConfig requested = renderer.requested();
            if (requested.texture_option_changes != seen) {
                seen = requested.texture_option_changes;
                if (seen % 3 == 0) {
                    dr::GraphicsConfig kept = requested;
                    kept.texture_option = renderer.applied_texture();
                    renderer.applied(kept);
                    const std::string message = "failure " + std::to_string(seen);
                    {
                        std::lock_guard lock(messages_mutex);
                        messages[message] = kept.texture_option;
                    }
                    tab.report_texture_activation_failure(seen, kept.texture_option, message);
                    ++failures_reported;
                } else {
                    renderer.applied(requested);
                }
            } else {
                renderer.applied(requested); // other settings only
            }
            tab.update_refresh_rate(rate);
            rate = rate == 240 ? 60 : rate + 1;
            std::this_thread::yield();
        }
        graphics_done.store(true);
    });

    // The tab's Apply, and the launcher's availability reports (an operation runs, then ends).
    std::thread present([&] {
        for (int round = 0; round < present_rounds; ++round) {
            config.set_option_value(ids::hr_option, static_cast<uint32_t>(round % 3));
            config.save_config();
            if (round % 10 == 5) {
                tab.set_enhanced_textures_available(false);
                tab.set_enhanced_textures_available(true);
            }
            std::this_thread::yield();
        }
        present_done.store(true);
    });

    testing::internal::CaptureStderr();
    for (int round = 0; round < main_rounds; ++round) {
        if (tab.visual_enhancements_ready()) {
            tab.toggle_visual_enhancements();
        }
        tab.refresh_visual_enhancement_status();
        tab.toggle_fullscreen();
        std::this_thread::yield();
    }
    main_done.store(true);
    dwg::test::wait_until([&] { return present_done.load() && graphics_done.load(); },
                          "the present and graphics threads to finish");
    present.join();
    graphics.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DWG_GRAPHICS quick_toggle="), std::string::npos);
    EXPECT_GT(failures_reported.load(), 0);

    // Settled: a failure still recorded is corrected or dropped, the graphics thread applies the
    // outcome, and the next refresh shows it.
    tab.refresh_visual_enhancement_status();
    renderer.applied(renderer.requested());
    tab.refresh_visual_enhancement_status();
    const std::string details = [&] {
        for (size_t index = 0; index < config.get_option_count(); ++index) {
            if (config.get_option(index).id == ids::texture_option) {
                return config.get_enum_option_details(index);
            }
        }
        return std::string("absent");
    }();
    const uint32_t stored = std::get<uint32_t>(config.get_option_value(ids::texture_option));
    const auto shown = messages.find(details);
    if (shown != messages.end()) {
        // A failure shown is one the graphics thread reported, its mode now the preference.
        EXPECT_EQ(stored, static_cast<uint32_t>(shown->second)) << details;
    } else {
        EXPECT_EQ(details, std::string("Active: ") + (stored == 1 ? "On" : "Off"));
    }
    EXPECT_EQ(static_cast<uint32_t>(renderer.requested().texture_option), stored);
    EXPECT_TRUE(tab.visual_enhancements_ready());
    recomp::register_config_path({});
}

} // namespace
