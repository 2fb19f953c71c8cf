#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/vi.hpp"
#include "events_internal.hpp"

namespace {

using namespace dazaredovir;

constexpr uint32_t mode_address = 0x80010000;

class Vi : public ::testing::Test {
protected:
    void SetUp() override {
        auto& context = detail::events_context;
        context.rdram = rdram;
        context.current_set = 0;
        context.vi_sets[0] = {};
        context.vi_sets[1] = {};
        context.vi_registers = {};
        // A mode in guest memory: the dummy mode with its own field origin and scales.
        detail::OSViMode mode = detail::dummy_mode;
        mode.comRegs.ctrl = 0x3216;
        mode.fldRegs[0].origin = 0x500;
        mode.fldRegs[0].yScale = 0x800;
        std::memcpy(guest_ptr(rdram, mode_address), &mode, sizeof(mode));
    }

    detail::ViRegisters latch() {
        std::lock_guard lock(detail::events_context.message_mutex);
        detail::latch_vi_registers_locked();
        return detail::events_context.vi_registers;
    }

    std::unique_ptr<uint8_t[]> memory{new uint8_t[0x800000]()};
    uint8_t* rdram = memory.get();
};

TEST_F(Vi, LatchGoldens) {
    osViSetMode(rdram, mode_address);
    osViSwapBuffer(rdram, 0x80200000);
    EXPECT_EQ(osViGetNextFramebuffer(), 0x80200000u);
    EXPECT_EQ(osViGetCurrentFramebuffer(), 0u);
    detail::ViRegisters plain = latch();
    EXPECT_EQ(plain, (detail::ViRegisters{0x3216, 0x200500, 320, 2, 0, 0x03E52239, 525, 0x0C15, 0x0C150C15, 0x006C02EC,
                                          0x002501FF, 0x000E0204, 0x200, 0x800}));
    EXPECT_EQ(osViGetCurrentFramebuffer(), 0x80200000u);
    EXPECT_EQ(osViGetNextFramebuffer(), 0x80200000u) << "the new pending set starts from what is shown";

    osViBlack(1);
    detail::ViRegisters black = latch();
    EXPECT_EQ(black[9], 0u) << "black: horizontal start 0";
    EXPECT_EQ(black[1], 0x200500u);

    osViBlack(0);
    osViRepeatLine(1);
    detail::ViRegisters repeat = latch();
    EXPECT_EQ(repeat[9], 0x006C02ECu);
    EXPECT_EQ(repeat[13], 0u) << "repeat line: y scale 0";
    EXPECT_EQ(repeat[1], 0x200000u) << "repeat line: origin without the field offset";

    osViRepeatLine(0);
    osViSwapBuffer(rdram, 0xA0300000);
    EXPECT_EQ(latch()[1], 0x300500u) << "an uncached framebuffer address maps to the same physical address";
}

TEST_F(Vi, SpecialFeatures) {
    osViSetMode(rdram, mode_address); // control 0x3216
    struct Case {
        uint32_t features;
        uint32_t control;
    };
    const Case cases[] = {
        {0x41, 0x1301E}, // gamma on; dither filter on: 0x300 cleared, 0x10000 set
        {0x02, 0x13016}, // gamma off
        {0x04, 0x13016}, // gamma dither on (already set)
        {0x08, 0x13012}, // gamma dither off
        {0x20, 0x13002}, // divot off
        {0x10, 0x13012}, // divot on
        {0x80, 0x03212}, // dither filter off: 0x300 back from the mode
    };
    uint32_t start = 0x3216;
    for (const Case& c : cases) {
        osViSetSpecialFeatures(c.features);
        EXPECT_EQ(latch()[0], c.control) << std::hex << c.features << " from " << start;
        start = c.control;
    }
}

TEST_F(Vi, TargetFramerateFollowsTheRefreshRateOption) {
    renderer::GraphicsConfig config;
    config.rr_manual_value = 90;
    const std::pair<renderer::RefreshRate, uint32_t> cases[] = {
        {renderer::RefreshRate::Original, 30}, {renderer::RefreshRate::Display, 60}, {renderer::RefreshRate::Manual, 90}};
    for (const auto& [option, expected] : cases) {
        config.rr_option = option;
        renderer::set_graphics_config(config);
        EXPECT_EQ(get_target_framerate(30), expected);
    }
}

// A saved VideoState that passes, and the image it is checked against.
struct SavedVideo {
    state::VideoState state{};
    std::vector<uint8_t> image = std::vector<uint8_t>(0x800000);

    SavedVideo() {
        state.retrace_countdown = 1;
        state.sets[0] = {0x80010000, 0x80200000, 0x80020000, 1, 0, 0x3216, 1};
        state.sets[1] = {0, 0x807FFFFF, 0, 0, 0, 0, 65535};
        state.sp_queue = 0x80020000;
        write_queue(0x80020000, 0, 0, 8, 0x80030000);
    }
    void write_queue(uint32_t address, int32_t valid, int32_t first, int32_t count, uint32_t buffer) {
        uint32_t words[6] = {0, 0, static_cast<uint32_t>(valid), static_cast<uint32_t>(first),
                             static_cast<uint32_t>(count), buffer};
        std::memcpy(image.data() + (address - 0x80000000u), words, sizeof(words));
    }
};

TEST(VideoState, ValidationRefusesEachInvalidCase) {
    SavedVideo good;
    EXPECT_NO_THROW(state::validate_video(good.state, good.image));

    struct Case {
        std::string name;
        void (*change)(SavedVideo&);
        std::string message;
    };
    const Case cases[] = {
        {"short image", [](SavedVideo& v) { v.image.resize(0x7FFFFF); }, "Invalid save-state VI counters"},
        {"set 2", [](SavedVideo& v) { v.state.current_set = 2; }, "Invalid save-state VI counters"},
        {"field 2", [](SavedVideo& v) { v.state.field_index = 2; }, "Invalid save-state VI counters"},
        {"countdown 0", [](SavedVideo& v) { v.state.retrace_countdown = 0; }, "Invalid save-state VI counters"},
        {"countdown 65536", [](SavedVideo& v) { v.state.retrace_countdown = 65536; }, "Invalid save-state VI counters"},
        {"mode past 8 MiB", [](SavedVideo& v) { v.state.sets[0].mode = 0x807FFFB8; }, "Invalid save-state VI guest address"},
        {"mode below RAM", [](SavedVideo& v) { v.state.sets[1].mode = 0x7FFFFFF0; }, "Invalid save-state VI guest address"},
        {"framebuffer past 8 MiB", [](SavedVideo& v) { v.state.sets[1].framebuffer = 0x80800000; },
         "Invalid save-state VI guest address"},
        {"retrace 0", [](SavedVideo& v) { v.state.sets[1].retrace_count = 0; }, "Invalid save-state retrace interval"},
        {"queue past 8 MiB", [](SavedVideo& v) { v.state.dp_queue = 0x807FFFEC; }, "Invalid save-state VI guest address"},
        {"first == count", [](SavedVideo& v) { v.write_queue(0x80020000, 0, 8, 8, 0x80030000); },
         "Invalid save-state VI message queue"},
        {"valid > count", [](SavedVideo& v) { v.write_queue(0x80020000, 9, 0, 8, 0x80030000); },
         "Invalid save-state VI message queue"},
        {"count 0", [](SavedVideo& v) { v.write_queue(0x80020000, 0, 0, 0, 0x80030000); },
         "Invalid save-state VI message queue"},
        {"buffer past 8 MiB", [](SavedVideo& v) { v.write_queue(0x80020000, 0, 0, 8, 0x807FFFE4); },
         "Invalid save-state VI guest address"},
        {"origin past 8 MiB", [](SavedVideo& v) { v.state.vi_registers[1] = 0x800000; },
         "Invalid save-state VI framebuffer extent"},
        {"width 4097", [](SavedVideo& v) { v.state.presented_vi_registers[2] = 4097; },
         "Invalid save-state VI framebuffer extent"},
    };
    for (const Case& c : cases) {
        SavedVideo video;
        c.change(video);
        try {
            state::validate_video(video.state, video.image);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
}

TEST(VideoState, CaptureOutsideAStateOperationIsRefused) {
    try {
        state::capture_video();
        ADD_FAILURE() << "captured";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "VI capture requires renderer checkpoint ownership");
    }
}

TEST(VideoPause, RefusedWithoutARunningViThread) {
    try {
        state::VideoPause pause(false);
        ADD_FAILURE() << "paused";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "VI owner is not running");
    }
}

} // namespace
