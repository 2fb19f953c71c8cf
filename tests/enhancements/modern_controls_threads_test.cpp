// The input thread feeding mouse motion and actions while the game thread routes its joypad reads:
// every bit of motion is taken by exactly one read, and the shared words are only touched
// atomically (this program also runs under ThreadSanitizer).

#include <gtest/gtest.h>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace modern_controls_threads_test {

using namespace dwg::enhancements;

constexpr uint32_t kPlayer = 0x80200000u;
constexpr uint32_t kObject = 0x80210000u;

// The game's camera selector, keeping the attached camera.
void keep_attached_camera(uint8_t*, recomp_context* ctx) { ctx->r2 = 1; }

TEST(ModernControlsThreads, MouseMotionFedWhileTheGameRoutesIsTakenExactlyOnce) {
    std::vector<uint8_t> rdram(0x800000);
    const uint32_t player = kPlayer;
    std::memcpy(&rdram[(kObject + 0x68) & 0x1FFFFFFFu], &player, sizeof player);
    dwg::camera::set_camera_selector(keep_attached_camera);
    set_mouse_acceleration(false);
    set_modern_controls(true);

    // The input thread samples for as long as the game thread routes its fixed number of reads.
    constexpr int reads = 3000;
    std::atomic<bool> routing{true};
    int samples = 0;
    std::thread input([&] {
        for (int i = 0; routing.load(); ++i, ++samples) {
            sample_aim(0, 0.5f, 0.0f, 1.0f, -1.0f); // gain 2
            sample_direct_actions(0, (i & 64) != 0, false);
            if (i % 500 == 0) set_joystick_sensitivity(50 + i % 50, 100, 100);
        }
    });

    recomp_context ctx{};
    ctx.r16 = 0;
    double taken_x = 0, taken_y = 0;
    const auto read = [&] {
        ModernPlayerScope& scope = modern_player_scopes[0];
        scope = {};
        scope.player = kPlayer;
        scope.object = kObject;
        scope.active = scope.armed = true;
        dwg_route_modern_input(rdram.data(), &ctx);
        taken_x += aims[0].consumed_mouse_x.load();
        taken_y += aims[0].consumed_mouse_y.load();
        EXPECT_LE(aims[0].aim_x.load(), 80.0f);
    };
    for (int i = 0; i < reads; ++i) read();
    routing.store(false);
    input.join();
    read();
    EXPECT_EQ(taken_x, 2.0 * samples);
    EXPECT_EQ(taken_y, -2.0 * samples);
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 0.0f);
    modern_player_scopes = {};
    active_modern_input_controller = -1;
    set_modern_controls(true);
}

} // namespace modern_controls_threads_test
