#include "re64/common/emulation_switches.hpp"
#include "re64/common/render_hooks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using namespace RE64;

auto fields(const EmulatorConfiguration& c) {
    return std::make_tuple(c.postBlendNoise, c.postBlendNoiseNegative, c.renderToRAM, c.copyWithGPU);
}

auto fields(const EnhancementConfiguration& c) {
    return std::make_tuple(c.reinterpretFixULS, static_cast<uint32_t>(c.presentationMode), c.removeBlackBorders,
                           c.fixRectLR, c.forceBranch, c.fixBilerpMismatch, c.framebufferFastPath, c.scaleLOD);
}

TEST(EmulationSwitches, Defaults) {
    EXPECT_EQ(fields(EmulatorConfiguration()), std::make_tuple(true, false, true, true));
    EXPECT_EQ(fields(EnhancementConfiguration()), std::make_tuple(true, 1u, true, true, false, true, true, false));
    EXPECT_EQ(static_cast<uint32_t>(PresentationMode::Console), 0u);
    EXPECT_EQ(static_cast<uint32_t>(PresentationMode::SkipBuffering), 1u);
    EXPECT_EQ(static_cast<uint32_t>(PresentationMode::PresentEarly), 2u);
    EXPECT_STREQ(PresentationModeLabels[0], "Console");
    EXPECT_STREQ(PresentationModeLabels[1], "Skip Buffering");
    EXPECT_STREQ(PresentationModeLabels[2], "Present Early");
    EXPECT_STREQ(EmulatorConfigurationHeading, "Emulator Configuration (not persistent)");
    EXPECT_STREQ(EnhancementConfigurationHeading, "Enhancement Configuration (not persistent)");
}

// Each inspector row names its section and label and edits exactly the field listed beside it.
TEST(EmulationSwitches, InspectorRowsEditTheirOwnField) {
    struct Row {
        const char* section;
        const char* label;
    };
    const Row emulator[] = {{"Dither", "Post Blend Noise"},
                            {"Dither", "Post Blend Noise Negative"},
                            {"Framebuffer", "Render to RAM"},
                            {"Framebuffer", "Copy with GPU"}};
    ASSERT_EQ(EmulatorSwitches.size(), std::size(emulator));
    for (size_t i = 0; i < EmulatorSwitches.size(); ++i) {
        SCOPED_TRACE(emulator[i].label);
        EXPECT_STREQ(EmulatorSwitches[i].section, emulator[i].section);
        EXPECT_STREQ(EmulatorSwitches[i].label, emulator[i].label);
        EmulatorConfiguration c;
        c.*(EmulatorSwitches[i].flag) = !(c.*(EmulatorSwitches[i].flag));
        // Field i (in declaration order) is the one that changed.
        bool before[] = {true, false, true, true};
        before[i] = !before[i];
        EXPECT_EQ(fields(c), std::make_tuple(before[0], before[1], before[2], before[3]));
    }

    const Row enhancement[] = {{"Framebuffer", "Reinterpretation Fix ULS"}, {"Presentation", "Mode##Presentation"},
                               {"Presentation", "Remove Black Borders"},    {"Rect", "Fix LR with Scissor"},
                               {"F3DEX", "Force Branch"},                   {"S2DEX", "Fix Bilerp Mismatch"},
                               {"S2DEX", "Framebuffer Fast Path"},          {"Textures", "Scale LOD"}};
    ASSERT_EQ(EnhancementSwitches.size(), std::size(enhancement));
    for (size_t i = 0; i < EnhancementSwitches.size(); ++i) {
        SCOPED_TRACE(enhancement[i].label);
        EXPECT_STREQ(EnhancementSwitches[i].section, enhancement[i].section);
        EXPECT_STREQ(EnhancementSwitches[i].label, enhancement[i].label);
        EnhancementConfiguration c;
        if (i == 1) {
            EXPECT_EQ(EnhancementSwitches[i].flag, nullptr);
            continue;
        }
        ASSERT_NE(EnhancementSwitches[i].flag, nullptr);
        c.*(EnhancementSwitches[i].flag) = !(c.*(EnhancementSwitches[i].flag));
        bool b[] = {true, false, true, true, false, true, true, false};
        b[i] = !b[i];
        EXPECT_EQ(fields(c), std::make_tuple(b[0], 1u, b[2], b[3], b[4], b[5], b[6], b[7]));
    }
}

std::string calls;
void initA(rhi::RenderInterface*, rhi::RenderDevice*) { calls += "initA "; }
void initB(rhi::RenderInterface*, rhi::RenderDevice*) { calls += "initB "; }
bool drawA(rhi::RenderCommandList*, rhi::RenderFramebuffer*) {
    calls += "drawA ";
    return true;
}
void deinitA() { calls += "deinitA "; }
void prepareA(uint32_t width, uint32_t height) { calls += "prepareA " + std::to_string(width) + "x" + std::to_string(height) + " "; }

TEST(RenderHooks, SetReplacesAllFourAndAnyMayBeAbsent) {
    SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetRenderHookInit(), nullptr);
    EXPECT_EQ(GetRenderHookDraw(), nullptr);
    EXPECT_EQ(GetRenderHookDeinit(), nullptr);
    EXPECT_EQ(GetRenderHookPrepare(), nullptr);

    SetRenderHooks(initA, drawA, deinitA, prepareA);
    calls.clear();
    GetRenderHookInit()(nullptr, nullptr);
    EXPECT_TRUE(GetRenderHookDraw()(nullptr, nullptr));
    GetRenderHookPrepare()(640, 480);
    GetRenderHookDeinit()();
    EXPECT_EQ(calls, "initA drawA prepareA 640x480 deinitA ");

    // A second registration replaces every hook, including with absent ones.
    SetRenderHooks(initB, nullptr, nullptr, prepareA);
    EXPECT_EQ(GetRenderHookInit(), &initB);
    EXPECT_EQ(GetRenderHookDraw(), nullptr);
    EXPECT_EQ(GetRenderHookDeinit(), nullptr);
    EXPECT_EQ(GetRenderHookPrepare(), &prepareA);

    SetRenderHooks(nullptr, drawA, deinitA, nullptr);
    EXPECT_EQ(GetRenderHookInit(), nullptr);
    EXPECT_EQ(GetRenderHookDraw(), &drawA);
    EXPECT_EQ(GetRenderHookDeinit(), &deinitA);
    EXPECT_EQ(GetRenderHookPrepare(), nullptr);
    SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
}

} // namespace
