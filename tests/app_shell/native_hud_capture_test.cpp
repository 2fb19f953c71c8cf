// The shell's link to the native HUD: its null installs nothing; the native HUD's own capture, which
// the start-up lends, makes the capture of the CPU framebuffer effects the provider behind the
// completion's calls, started afresh; the recording double logs the call.

#include "app_shell/links/native_hud_link.hpp"
#include "native_hud/effects_capture.hpp"
#include "native_hud/framebuffer_effects.hpp"

#include "recording_links.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fx = dwg::framebuffer_effects;
namespace app = dwg::app;

constexpr uint32_t Frame = 0x80200000;

// Guest memory with video mode 0 at 16 x 8 and the frame being finished at `Frame`.
std::vector<uint8_t> guest_memory() {
    std::vector<uint8_t> rdram(0x800000);
    const auto set_word = [&](uint32_t address, uint32_t value) {
        std::memcpy(rdram.data() + (address & 0x1FFFFFFF), &value, 4);
    };
    set_word(0x800A392C, 16);
    set_word(0x800A3930, 8);
    set_word(0x800FECB0, Frame);
    return rdram;
}

std::string frame_address_error() {
    try {
        fx::frame_address();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

class NativeHudSlots : public testing::Test {
protected:
    void TearDown() override {
        fx::set_provider(nullptr);
        fx::reset_capture();
        app::lend_null<app::NativeHudLink>();
    }
};

TEST_F(NativeHudSlots, TheNullInstallsNoCapture) {
    app::lend_null<app::NativeHudLink>();
    app::linked<app::NativeHudLink>().install_framebuffer_effects();
    EXPECT_EQ(frame_address_error(), "No framebuffer effect frame is open");
}

TEST_F(NativeHudSlots, TheNativeHudsCaptureIsInstalledAfresh) {
    std::vector<uint8_t> rdram = guest_memory();
    fx::reset_capture();
    fx::begin_frame(rdram.data()); // a frame left open by an earlier run
    app::NativeHudCapture capture;
    app::lend<app::NativeHudLink>(capture);
    app::linked<app::NativeHudLink>().install_framebuffer_effects();

    EXPECT_EQ(frame_address_error(), "Rendered framebuffer has no frame owner");
    fx::begin_frame(rdram.data());
    EXPECT_EQ(fx::frame_address(), Frame & 0x1FFFFFFFu);
    EXPECT_TRUE(fx::pending(Frame).empty()) << "no effect image was drawn";
    fx::completed();
    EXPECT_EQ(frame_address_error(), "Rendered framebuffer has no frame owner");
}

TEST_F(NativeHudSlots, TheRecordingDoubleLogsTheInstallation) {
    dwg::test::RecordingLinks links;
    links.install();
    app::linked<app::NativeHudLink>().install_framebuffer_effects();
    EXPECT_EQ(links.take(), std::vector<std::string>{"native_hud.install_framebuffer_effects"});
    EXPECT_EQ(frame_address_error(), "No framebuffer effect frame is open") << "the double installs nothing";
    dwg::test::RecordingLinks::uninstall();
}

} // namespace
