#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "capture_double.hpp"
#include "native_hud/framebuffer_effects.hpp"
#include "native_hud/options.hpp"

namespace {

namespace effects = dwg::framebuffer_effects;

// Without a capture no frame is ever open.
TEST(FramebufferEffects, WithoutACaptureNothingIsPendingAndNoFrameIsOpen) {
    effects::set_provider(nullptr);
    EXPECT_TRUE(effects::pending(0x80200000).empty());
    try {
        effects::frame_address();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No framebuffer effect frame is open");
    }
    effects::completed();
}

TEST(FramebufferEffects, CallsReachTheInstalledCapture) {
    capture_double::install();
    capture_double::open_frame(0x80300000);
    capture_double::seal(0x80200000, {7, 8, 9});
    EXPECT_TRUE(effects::pending(0x80200400).empty()) << "another image";
    auto packet = effects::pending(0x80200000);
    EXPECT_EQ(std::vector<uint32_t>(packet.begin(), packet.end()), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(effects::frame_address(), 0x80300000u);
    effects::completed();
    EXPECT_FALSE(capture_double::frame_open());
    EXPECT_THROW(effects::frame_address(), std::runtime_error);
    EXPECT_EQ(capture_double::log_lines(),
              (std::vector<std::string>{"pending 80200400 empty", "pending 80200000 packet 3", "frame_address 80300000",
                                        "completed", "frame_address none"}));
    effects::set_provider(nullptr);
}

TEST(FramebufferEffects, AnIncompleteProviderIsRefusedAndTheInstalledOneStays) {
    capture_double::install();
    capture_double::open_frame(0x80300000);
    auto pending = [](uint32_t) { return std::span<const uint32_t>{}; };
    auto frame = []() -> uint32_t { return 1; };
    const effects::Provider incomplete[] = {{nullptr, frame, [] {}}, {pending, nullptr, [] {}}, {pending, frame, nullptr}};
    for (const auto& provider : incomplete) {
        try {
            effects::set_provider(&provider);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Framebuffer effect provider is incomplete");
        }
    }
    EXPECT_EQ(effects::frame_address(), 0x80300000u);
    effects::set_provider(nullptr);
}

TEST(HudOptions, EachSetterStoresItsOwnOption) {
    using dwg::hud::Options;
    EXPECT_EQ(dwg::hud::options(), (Options{false, true, false, true}))
        << "before the first push the room counters and the weapon shortcuts are on";
    dwg::hud::set_room_counters(false);
    dwg::hud::set_weapon_shortcuts(false);
    EXPECT_EQ(dwg::hud::options(), Options{});
    EXPECT_FALSE(dwg::branding::original_title());
    struct Case {
        void (*set)(bool);
        Options expected;
    };
    const Case cases[] = {
        {dwg::hud::set_modern_health, {true, false, false, false}},
        {dwg::hud::set_room_counters, {false, true, false, false}},
        {dwg::hud::set_area_pickups, {false, false, true, false}},
        {dwg::hud::set_weapon_shortcuts, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        c.set(true);
        EXPECT_EQ(dwg::hud::options(), c.expected);
        c.set(false);
    }
    EXPECT_EQ(dwg::hud::options(), Options{});
    dwg::branding::use_original_title(true);
    EXPECT_TRUE(dwg::branding::original_title());
    EXPECT_EQ(dwg::hud::options(), Options{}) << "the title option is separate";
    dwg::branding::use_original_title(false);
    EXPECT_FALSE(dwg::branding::original_title());
}

} // namespace
