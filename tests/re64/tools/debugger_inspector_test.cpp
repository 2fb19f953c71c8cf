// The render debugger's panel in headless overlay frames over workloads built by hand: its controls
// and what they steer, the colouring modes, the statistics, the warnings' jumps into the tree and
// the texts of the VI, pair and operation panels.
#include "debugger_workload.hpp"
#include "imgui_frames.hpp"

#include "re64/common/color_converter.hpp"
#include "re64/tools/debugger_inspector.hpp"
#include "re64/frame/draw_call_key.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/passes/projection_processor.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/vi.hpp"

#include <SDL2/SDL_scancode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using RE64::DebuggerInspector;
using RE64::Projection;
using testing::HasSubstr;
using testing::Not;
using CallIndices = DebuggerInspector::CallIndices;

// Three pairs: a perspective projection with calls of no, unsampled and partly native-sampled tiles
// and a rectangle with all tiles native; an orthographic projection in a pair that synchronises
// with RDRAM; a triangle projection. Matrix indices 0..3 fall in groups of id 0, automatic and
// 0x1234 (twice).
struct ThreePairs : re64_test::DebuggerWorkload {
    ThreePairs() {
        pair(0x100000, 0x110000);
        projection(Projection::Type::Perspective, 1);
        call(10, 0, {});
        call(20, 1, {0, 0});
        call(30, 2, {1, 0});
        projection(Projection::Type::Rectangle);
        call(1, RE64::DrawCall::NoMinWorldIndex, {4, 5});
        pair(0x200000, 0x210000).syncRegionsTMEM = true;
        projection(Projection::Type::Orthographic, 2);
        call(2, 3, {7});
        call(3);
        pair(0x300000, 0x310000);
        projection(Projection::Type::Triangle);
        call(5);

        RE64::DrawData& d = data();
        d.transformGroups.resize(3);
        d.transformGroups[0].matrixId = 0;
        d.transformGroups[1].matrixId = RE64::TransformGroup::NoGroup;
        d.transformGroups[2].matrixId = 0x1234;
        d.transformGroupIndices = {0, 1, 2, 2};
    }
};

class DebuggerPanel : public testing::Test {
protected:
    // One overlay frame of the panel over `w`; returns its text.
    std::string inspect(re64_test::DebuggerWorkload& w) {
        return frames.frame([&] { draw(w); });
    }
    void draw(re64_test::DebuggerWorkload& w) {
        createRequested = true;
        debugger.inspect(nullptr, vi, w.workload, framebuffers, nullptr, key, createRequested, nullptr);
        EXPECT_FALSE(createRequested);
    }
    std::function<void()> body(re64_test::DebuggerWorkload& w) {
        return [this, &w] { draw(w); };
    }

    re64_test::ImGuiFrames frames;
    DebuggerInspector debugger;
    RE64::VI vi;
    RE64::FramebufferManager framebuffers;
    RE64::DrawCallKey key;
    bool createRequested = false;
};

uint32_t rgba(float r, float g, float b, float a) { return RE64::ColorConverter::RGBA32::toRGBA({r, g, b, a}); }

TEST(DebuggerRecords, DefaultsOrderAndNames) {
    const DebuggerInspector d;
    EXPECT_EQ(d.selectedLoadIndex, -1);
    EXPECT_EQ(d.selectedTileIndex, -1);
    EXPECT_EQ(d.selectedCall, (CallIndices{0, 0, 0}));
    EXPECT_FALSE(d.hoveredCall.has_value());
    EXPECT_EQ(d.renderer, (RE64::DebuggerRenderer{false, -1, 0, -1}));
    EXPECT_EQ(d.interpolationWeight, 1.0f);
    EXPECT_FALSE(d.camera.enabled);
    EXPECT_EQ(d.camera.viewMatrix, RE64::float4x4::identity());
    EXPECT_EQ(d.camera.invViewMatrix, RE64::float4x4());
    EXPECT_EQ(d.camera.projMatrix, RE64::float4x4());
    EXPECT_EQ(d.camera.nearPlane, 1.0f);
    EXPECT_EQ(d.camera.farPlane, 1000.0f);
    EXPECT_EQ(d.camera.fovRadians, 0.75f);

    // Lexicographic and unsigned.
    EXPECT_TRUE((CallIndices{0, 5, 9} < CallIndices{1, 0, 0}));
    EXPECT_TRUE((CallIndices{1, 0, 9} < CallIndices{1, 1, 0}));
    EXPECT_TRUE((CallIndices{1, 1, 1} < CallIndices{1, 1, 0x80000000u}));
    EXPECT_FALSE((CallIndices{1, 1, 1} < CallIndices{1, 1, 1}));

    EXPECT_EQ(RE64::HoverHighlightColor, rgba(1, 0, 1, 0.5f));
    EXPECT_EQ(RE64::NativeSamplerNoneColor, rgba(0.75f, 0.25f, 0.25f, 0.5f));
    EXPECT_EQ(RE64::NativeSamplerAnyColor, rgba(0.25f, 0.25f, 0.75f, 0.5f));
    EXPECT_EQ(RE64::NativeSamplerAllColor, rgba(0.25f, 0.75f, 0.25f, 0.5f));
    EXPECT_EQ(RE64::NativeSamplerIgnoredColor, rgba(0.25f, 0.25f, 0.25f, 0.5f));
    EXPECT_EQ(RE64::MatrixGroupIgnoredColor, rgba(0.25f, 0.25f, 0.25f, 0.5f));

    ThreePairs w;
    w.workload.fbPairs[0].projections[1].type = Projection::Type(9);
    EXPECT_EQ(d.framebufferPairName(w.workload, 12), "Framebuffers #12");
    EXPECT_EQ(d.projectionName(w.workload, 0, 0), "Perspective #0");
    EXPECT_EQ(d.projectionName(w.workload, 0, 1), "Unknown #1");
    EXPECT_EQ(d.projectionName(w.workload, 1, 0), "Orthographic #0");
    EXPECT_EQ(d.projectionName(w.workload, 2, 0), "Triangle #0");
    w.workload.fbPairs[2].projections[0].type = Projection::Type::Rectangle;
    EXPECT_EQ(d.projectionName(w.workload, 2, 0), "Rectangle #0");
}

TEST_F(DebuggerPanel, SlidersRunOverTheWorkloadAndTheViewedImageFollowsThem) {
    ThreePairs w;
    inspect(w);
    {
        SCOPED_TRACE("View Framebuffer: -1 to the last pair");
        const ImRect slider = frames.item("View Framebuffer").rect;
        frames.pressAt(ImVec2(slider.Max.x - 2, slider.GetCenter().y), body(w));
        EXPECT_EQ(debugger.renderer.framebufferIndex, 2);
        frames.pressAt(ImVec2(slider.Min.x + 2, slider.GetCenter().y), body(w));
        EXPECT_EQ(debugger.renderer.framebufferIndex, -1);
        debugger.renderer.framebufferIndex = 7;
        inspect(w);
        EXPECT_EQ(debugger.renderer.framebufferIndex, 2);
    }
    {
        SCOPED_TRACE("View Draw Call: -1 to the call count itself");
        const ImRect slider = frames.item("View Draw Call").rect;
        frames.pressAt(ImVec2(slider.Max.x - 2, slider.GetCenter().y), body(w));
        EXPECT_EQ(debugger.renderer.drawCallIndex, 7);
        debugger.renderer.drawCallIndex = 40;
        inspect(w);
        EXPECT_EQ(debugger.renderer.drawCallIndex, 7);
    }
    {
        SCOPED_TRACE("the viewed pair's colour image, then with the depth buffer its depth image");
        inspect(w);
        EXPECT_EQ(debugger.renderer.framebufferAddress, 0x300000u);
        frames.click("View Depth Buffer", body(w));
        EXPECT_TRUE(debugger.renderer.framebufferDepth);
        EXPECT_EQ(debugger.renderer.framebufferAddress, 0x310000u);
    }
    {
        SCOPED_TRACE("no pair viewed: the depth checkbox is disabled and the address keeps its value");
        debugger.renderer.framebufferIndex = -1;
        inspect(w);
        frames.click("View Depth Buffer", body(w));
        EXPECT_TRUE(debugger.renderer.framebufferDepth);
        EXPECT_EQ(debugger.renderer.framebufferAddress, 0x310000u);
    }
    {
        SCOPED_TRACE("an empty workload: the slider runs from -1 to -1, the statistics are zero");
        re64_test::DebuggerWorkload empty;
        debugger.renderer.framebufferIndex = 3;
        const std::string text = inspect(empty);
        EXPECT_EQ(debugger.renderer.framebufferIndex, -1);
        EXPECT_THAT(text, HasSubstr("Draw calls: 0"));
        EXPECT_THAT(text, HasSubstr("Framebuffer Pairs: 0"));
        EXPECT_THAT(text, HasSubstr("RDRAM Synchronizations: 0"));
    }
}

TEST_F(DebuggerPanel, AClosedWorkloadCarriesThePanelsSettings) {
    ThreePairs w;
    inspect(w);
    const ImRect slider = frames.item("View Framebuffer").rect;
    frames.pressAt(ImVec2(slider.Max.x - 2, slider.GetCenter().y), body(w));
    frames.click("View Depth Buffer", body(w));
    frames.click("View Native Samplers", body(w));
    const ImRect weight = frames.item("Interpolation Weight").rect;
    frames.pressAt(ImVec2(weight.Min.x + 2, weight.GetCenter().y), body(w));
    EXPECT_EQ(debugger.interpolationWeight, 0.0f);
    ASSERT_EQ(w.at(0, 0, 1).highlightColor, RE64::NativeSamplerNoneColor);

    std::vector<uint8_t> rdram(RE64::RDRAM::DefaultSize);
    uint32_t mi = 0;
    RE64::State state(rdram.data(), &mi, nullptr);
    state.debuggerInspector = debugger;
    RE64::Workload closed;
    state.advanceWorkload(closed, false);
    EXPECT_EQ(closed.debuggerRenderer, (RE64::DebuggerRenderer{true, 2, 0x310000, -1}));
    EXPECT_EQ(closed.debuggerInterpolationWeight, 0.0f);
    // The highlight lives in the inspected workload's own calls.
    EXPECT_EQ(w.colors(), (std::vector<uint32_t>{RE64::NativeSamplerIgnoredColor, RE64::NativeSamplerNoneColor,
                                                 RE64::NativeSamplerAnyColor, RE64::NativeSamplerAllColor,
                                                 RE64::NativeSamplerAllColor, RE64::NativeSamplerIgnoredColor,
                                                 RE64::NativeSamplerIgnoredColor}));
}

TEST(DebuggerColoring, NativeSamplersGroupsAndHover) {
    ThreePairs w;
    DebuggerInspector debugger;
    {
        SCOPED_TRACE("no mode: every call loses its colour, the first included");
        w.at(0, 0, 0).highlightColor = 0x12345678;
        w.at(2, 0, 0).highlightColor = 0x12345678;
        debugger.colorDrawCalls(w.workload);
        EXPECT_EQ(w.colors(), std::vector<uint32_t>(7, 0u));
    }
    {
        SCOPED_TRACE("transform groups: id 0 ignored, automatic by matrix index, others by id");
        debugger.viewTransformGroups = true;
        uint32_t seed = 1;
        const float a1 = RE64::pseudoRandom(seed);
        const float a2 = RE64::pseudoRandom(seed);
        seed = 0x1234;
        const float b1 = RE64::pseudoRandom(seed);
        const float b2 = RE64::pseudoRandom(seed);
        const uint32_t automatic = rgba(0.0f, 0.25f * a2, 0.25f + 0.75f * a1, 0.5f);
        const uint32_t assigned = rgba(0.25f + 0.75f * b2, 0.25f * b1, 0.0f, 0.5f);
        const std::vector<uint32_t> want{RE64::MatrixGroupIgnoredColor, automatic, assigned, 0u,
                                         assigned, RE64::MatrixGroupIgnoredColor, 0u};
        debugger.colorDrawCalls(w.workload);
        EXPECT_EQ(w.colors(), want);
        debugger.colorDrawCalls(w.workload);
        EXPECT_EQ(w.colors(), want) << "the same colours in the next frame";
        EXPECT_NE(automatic, assigned);
    }
    {
        SCOPED_TRACE("native samplers win over groups: none, some, all, no tiles");
        debugger.viewNativeSamplers = true;
        debugger.hoveredCall = CallIndices{0, 0, 2};
        w.at(0, 0, 2).highlightColor = RE64::HoverHighlightColor;
        const RE64::DebuggerInspector::FrameStats stats = debugger.colorDrawCalls(w.workload);
        EXPECT_EQ(w.colors(), (std::vector<uint32_t>{RE64::NativeSamplerIgnoredColor, RE64::NativeSamplerNoneColor,
                                                     RE64::HoverHighlightColor, RE64::NativeSamplerAllColor,
                                                     RE64::NativeSamplerAllColor, RE64::NativeSamplerIgnoredColor,
                                                     RE64::NativeSamplerIgnoredColor}));
        EXPECT_EQ(stats, (DebuggerInspector::FrameStats{7, 71, 3, 2}));
        debugger.hoveredCall.reset();
        debugger.colorDrawCalls(w.workload);
        EXPECT_EQ(w.at(0, 0, 2).highlightColor, RE64::NativeSamplerAnyColor);
    }
}

TEST_F(DebuggerPanel, StatisticsPauseAndHoverHighlights) {
    ThreePairs w;
    std::string text = inspect(w);
    EXPECT_THAT(text, HasSubstr("Frame stats\nDraw calls: 7\nTriangles: 71\nFramebuffer Pairs: 3\n"
                                "RDRAM Synchronizations: 2"));
    EXPECT_THAT(text, HasSubstr("Pause (F4)"));
    EXPECT_THAT(text, Not(HasSubstr("Warnings")));
    EXPECT_THAT(text, Not(HasSubstr("S2D Commands")));
    EXPECT_THAT(text, Not(HasSubstr("Fog")));

    frames.click("Pause (F4)", body(w));
    EXPECT_TRUE(debugger.paused);
    EXPECT_THAT(inspect(w), HasSubstr("Resume (F4)"));
    // F4 as the overlay sees it, key repeat allowed: each press toggles.
    frames.frameWithKey(SDL_SCANCODE_F4, body(w));
    EXPECT_FALSE(debugger.paused);
    EXPECT_THAT(inspect(w), HasSubstr("Pause (F4)"));
    frames.frameWithKey(SDL_SCANCODE_F4, body(w));
    EXPECT_TRUE(debugger.paused);

    // A closed pair header under the mouse highlights all of its calls and no other.
    frames.hover(frames.item("Framebuffers #1"));
    inspect(w);
    EXPECT_EQ(w.colors(), (std::vector<uint32_t>{0, 0, 0, 0, RE64::HoverHighlightColor, RE64::HoverHighlightColor, 0}));

    // Sprite commands: the header highlights every command's calls, a command header its own.
    w.workload.spriteCommands = {{0, 0, 1, 2, 0xAB}, {2, 0, 0, 1, 0xCD}};
    inspect(w);
    frames.hover(frames.item("S2D Commands"));
    inspect(w);
    EXPECT_EQ(w.colors(), (std::vector<uint32_t>{0, RE64::HoverHighlightColor, RE64::HoverHighlightColor, 0, 0, 0,
                                                 RE64::HoverHighlightColor}));
    frames.click("S2D Commands", body(w));
    frames.hover(frames.item("Command #1"));
    inspect(w);
    EXPECT_EQ(w.colors(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, RE64::HoverHighlightColor}));
}

TEST_F(DebuggerPanel, WarningsSelectAndTheTreeOpensExactlyAtTheSelection) {
    ThreePairs w;
    // Load operations 0..3 belong to call (0,0,1), 2..3 to call (1,0,0); tiles as the builder gave.
    w.at(0, 0, 1).callDesc.loadOperations = {0, 4};
    w.at(1, 0, 0).callDesc.loadOperations = {2, 2};
    for (int i = 0; i < 40; ++i) {
        w.workload.fbPairs[1].addGameCall(RE64::GameCall{});
    }
    const auto warning = [](int32_t kind, uint32_t a, uint32_t b, uint32_t c) {
        RE64::CommandWarning made;
        made.kind = kind;
        made.indices[0] = a;
        made.indices[1] = b;
        made.indices[2] = c;
        return made;
    };
    w.workload.commandWarnings = {warning(0, 3, 0, 0), warning(1, 4, 0, 0), warning(2, 2, 0, 0),
                                  warning(2, 1, 0, 5), warning(7, 0, 0, 0)};
    for (size_t i = 0; i < w.workload.commandWarnings.size(); ++i) {
        w.workload.commandWarnings[i].message = "warning " + std::to_string(i);
    }
    EXPECT_THAT(inspect(w), HasSubstr("Warnings"));
    frames.click("Warnings", body(w));
    const auto choose = [&](size_t index) {
        frames.click("warning " + std::to_string(index), body(w));
    };
    {
        SCOPED_TRACE("a load operation: the last call holding it, the tile selection kept");
        debugger.selectedTileIndex = 9;
        choose(0);
        EXPECT_EQ(debugger.selectedCall, (CallIndices{1, 0, 0}));
        EXPECT_EQ(debugger.selectedLoadIndex, 3);
        EXPECT_EQ(debugger.selectedTileIndex, 9);
        EXPECT_FALSE(debugger.jumpToSelection) << "cleared by the inspect that jumped";
        EXPECT_TRUE(frames.isOpen("Framebuffers #1"));
        EXPECT_FALSE(frames.isOpen("Framebuffers #0"));
        EXPECT_FALSE(frames.isOpen("Framebuffers #2"));
        EXPECT_TRUE(frames.isOpen("Orthographic #0"));
        EXPECT_TRUE(frames.isOpen("Call #0"));
        EXPECT_FALSE(frames.isOpen("Call #1"));
    }
    {
        SCOPED_TRACE("a tile: the call whose tiles hold it, the load selection kept");
        choose(1);
        EXPECT_EQ(debugger.selectedCall, (CallIndices{0, 1, 0}));
        EXPECT_EQ(debugger.selectedTileIndex, 4);
        EXPECT_EQ(debugger.selectedLoadIndex, 3);
        EXPECT_TRUE(frames.isOpen("Framebuffers #0"));
        EXPECT_FALSE(frames.isOpen("Framebuffers #1"));
        EXPECT_FALSE(frames.isOpen("Perspective #0"));
        EXPECT_TRUE(frames.isOpen("Rectangle #1"));
        EXPECT_TRUE(frames.isOpen("Call #0"));
    }
    {
        SCOPED_TRACE("a pair the workload lacks opens nothing; an unknown kind changes nothing");
        choose(2);
        EXPECT_EQ(debugger.selectedCall, (CallIndices{2, 0, 0}));
        EXPECT_TRUE(frames.isOpen("Framebuffers #2"));
        debugger.selectedCall = {5, 0, 0};
        debugger.jumpToSelection = true;
        inspect(w);
        for (const char* pair : {"Framebuffers #0", "Framebuffers #1", "Framebuffers #2"}) {
            EXPECT_FALSE(frames.isOpen(pair)) << pair;
        }
        choose(4);
        EXPECT_EQ(debugger.selectedCall, (CallIndices{5, 0, 0}));
        EXPECT_FALSE(frames.isOpen("Framebuffers #0"));
    }
    {
        SCOPED_TRACE("a draw call: its indices, both other selections cleared, scrolled to the top");
        ImGui::GetIO().DisplaySize = ImVec2(1280, 700); // short enough for the tree to scroll
        choose(3);
        EXPECT_EQ(debugger.selectedCall, (CallIndices{1, 0, 5}));
        EXPECT_EQ(debugger.selectedLoadIndex, -1);
        EXPECT_EQ(debugger.selectedTileIndex, -1);
        EXPECT_TRUE(frames.isOpen("Call #5"));
        EXPECT_FALSE(frames.isOpen("Call #4"));
        inspect(w); // the scroll asked for lands in the next frame
        const re64_test::ImGuiFrames::Item target = frames.item("Call #5");
        EXPECT_GT(target.window->Scroll.y, 0.0f);
        EXPECT_NEAR(target.rect.Min.y, target.window->InnerRect.Min.y, target.rect.GetHeight());
    }
}

std::string line(const std::string& text) { return "\n" + text + "\n"; }

TEST_F(DebuggerPanel, VIRegistersFieldByField) {
    struct Row {
        RE64::VI vi;
        std::vector<std::string> lines;
    };
    RE64::VI first;
    first.status = 0x1A657;
    first.origin = 0x100280;
    first.width = 320;
    first.intr = 2;
    first.current = 0x1F0;
    first.burst = 0x3E52239;
    first.v_sync = 0x20D;
    first.h_sync = 0x15C52;
    first.leap = 0x0C150C1A;
    first.h_start = 0x006C02EC;
    first.v_start = 0x002501FF;
    first.v_burst = 0x000E0204;
    first.x_scale = 0x200;
    first.y_scale = 0x00400400;
    RE64::VI second;
    second.status = 0x300;
    second.x_scale = 0x400;
    second.y_scale = 0x400;
    const Row rows[] = {
        {first,
         {"Status:", "Type: TYPE_32_BIT", "Gamma Dither Enable: 1", "Gamma Correction Enable: 0", "Divot Enable: 1",
          "V Bus Clock Enable: 0", "Serrate: 1", "Test Mode: 0", "Anti-Aliasing Mode: RESAMP_ONLY", "Reserved: 1",
          "Diagnostics: 0", "Pixel Advance: 10", "Dither Filter: 1", "Origin: 1049216 / 0x100280", "Width: 320",
          "Intr: 2", "V Current Line: 496", "Burst:", "H Sync Width: 57", "Color Width: 34", "V Sync Width: 5",
          "Color Start: 62", "V Sync: 525", "H Sync:", "H Sync: 3154", "Leap: 1", "Leap:", "Leap A: 3093",
          "Leap B: 3098", "H Region:", "H Start: 108", "H End: 748", "V Region:", "V Start: 37", "V End: 511",
          "V Burst:", "H Sync Width: 4", "Color Width: 2", "V Sync Width: 14", "Color Start: 0", "X Transform:",
          "X Scale: 2.000000", "X Offset: 0.000000", "Y Transform:", "Y Scale: 1.000000", "Y Offset: 0.062500"}},
        {second, {"Type: BLANK", "Anti-Aliasing Mode: Unknown", "Dither Filter: 0", "X Scale: 1.000000"}},
    };
    ThreePairs w;
    inspect(w);
    frames.click("VI", body(w));
    for (const Row& row : rows) {
        vi = row.vi;
        const std::string text = inspect(w);
        for (const std::string& expected : row.lines) {
            EXPECT_THAT(text, HasSubstr(line(expected)));
        }
    }
    vi = {};
    vi.status = 1;
    EXPECT_THAT(inspect(w), HasSubstr(line("Type: RESERVED")));
    vi.status = 2;
    EXPECT_THAT(inspect(w), HasSubstr(line("Type: 16_BIT")));
}

TEST_F(DebuggerPanel, PairsProjectionsOperationsAndTables) {
    ThreePairs w;
    RE64::FramebufferPair& pair = w.workload.fbPairs[0];
    pair.colorFmt = 1;
    pair.colorSiz = 7;
    pair.colorWidth = 320;
    pair.depthWrite = true;
    pair.drawColorRect = {4, 8, 1280, 960};
    RE64::FramebufferOperation write;
    write.type = RE64::FramebufferOperation::Type::WriteChanges;
    write.writeChanges = {0x100000, 42};
    RE64::FramebufferOperation copy;
    copy.type = RE64::FramebufferOperation::Type::CreateTileCopy;
    copy.createTileCopy.address = 0x100000;
    copy.createTileCopy.id = 7;
    copy.createTileCopy.tile.address = 0x100000;
    copy.createTileCopy.tile.siz = 2;
    copy.createTileCopy.tile.fmt = 3;
    copy.createTileCopy.tile.right = 64;
    RE64::FramebufferOperation reinterpret;
    reinterpret.type = RE64::FramebufferOperation::Type::ReinterpretTile;
    reinterpret.reinterpretTile.srcId = 7;
    reinterpret.reinterpretTile.srcSiz = 2;
    reinterpret.reinterpretTile.dstSiz = 1;
    reinterpret.reinterpretTile.dstFmt = 2;
    reinterpret.reinterpretTile.texelMask = {0xF, 0x1F};
    reinterpret.reinterpretTile.tlutHash = 0xABCDEF;
    pair.startOperations = {write, copy, reinterpret};
    RE64::FramebufferOperation odd;
    odd.type = RE64::FramebufferOperation::Type(9);
    pair.endOperations = {odd};

    RE64::DrawData& d = w.data();
    w.workload.fbPairs[0].projections[0].rect = {-4, 0, 1276, 956};
    d.viewports.resize(2);
    d.clipRatios.resize(2);
    d.viewTransforms.resize(2);
    d.projTransforms.resize(2);
    d.viewProjTransforms.resize(2);
    d.viewports[1] = {{160, 120, 511}, {160, 120, 511}};
    d.clipRatios[1] = {-2, -2, 2, 2};
    d.projTransforms[1] = RE64::toInterop(RE64::float4x4::identity());
    d.projectionGroupIndices = {0, 2};
    d.rspFogs = {{1.5f, -2.0f}};
    d.rspLights.resize(2);
    d.rspLights[1].kq = 9;
    d.rspLookAts.resize(1);
    d.positionOverrides = {5, 1, 0x00100020, 0, 6, 2, 0, 0x7FFF};

    std::string text = inspect(w);
    frames.click("Framebuffers #0", body(w));
    frames.click("Perspective #0", body(w));
    for (const char* header : {"Fog", "Lights", "LookAt", "Modify"}) {
        frames.click(header, body(w));
    }
    frames.click("Framebuffer Operations(Start)", body(w));
    frames.click("Framebuffer Operations(End)", body(w));
    for (size_t o = 0; o < 3; ++o) {
        frames.click("Operation #" + std::to_string(o), body(w));
    }
    frames.click("Operation #0", body(w), 1);
    text = inspect(w);
    for (const char* expected :
         {"Display List Address: 0x80100000", "Display List Counter: 0", "Flush Reason: No valid reason provided.",
          "Address: 1048576 / 0x100000", "Color format: Unknown (1)", "Pixel size: Unknown (7)", "Width: 320",
          "Address: 1114112 / 0x110000", "Read: 0", "Write: 1", "Draw Color Area: 4 8 1280 960",
          "WriteChanges", "Address: 0x00100000", "Tile ID: 42", "CreateTileCopy", "Address (Operation): 0x00100000",
          "Tile ID: 7", "Address (Tile): 0x00100000", "Right: 64", "Pixel Size: G_IM_SIZ_16b",
          "Pixel Format: G_IM_FMT_IA", "ReinterpretTile", "Source Tile ID: 7", "Source Pixel Size: G_IM_SIZ_16b",
          "Source Pixel Format: G_IM_FMT_RGBA", "Destination Pixel Size: G_IM_SIZ_8b",
          "Destination Pixel Format: G_IM_FMT_CI", "UL Scale S: 0", "Texel Mask: 0xF 0x1F",
          "TLUT Hash: 0x0000000000abcdef", "Unknown", "Scissor: -4 0 1276 956", "Viewport Scale: 160.000000 120.000000 511.000000",
          "Viewport Clip Ratios: -2 -2 2 2", "Viewport Rect: -640 -480 1920 1440", "Matrix group:",
          "0x00001234 (POS", "View (estimate):", "Projection (estimate):", "Merged projection (RSP):",
          "1.000000 0.000000 0.000000 0.000000", "Fog #0: Mul 1.500000 Offset -2.000000",
          "Light #1: DirPos 0.000000 0.000000 0.000000 COL 0.000000 0.000000 0.000000 COLC 0.000000 0.000000 "
          "0.000000 KC 0 KL 0 KQ 9",
          "LookAt #0: X 0.000000 0.000000 0.000000 Y 0.000000 0.000000 0.000000",
          "Position override #5: mask 1, XY 1048608, Z 0 (Raw values)",
          "Position override #6: mask 2, XY 0, Z 32767 (Raw values)"}) {
        EXPECT_THAT(text, HasSubstr(expected));
    }
    EXPECT_TRUE(frames.has("Framebuffer Operations(Start)"));
    EXPECT_TRUE(frames.has("Framebuffer Operations(End)"));

    const std::pair<int32_t, const char*> reasons[] = {
        {0, "No valid reason provided."},
        {1, "The next framebuffer pair samples from this color image."},
        {2, "The next framebuffer pair samples from this depth image."},
        {3, "The color image was changed."},
        {4, "The depth image was changed."},
        {5, "All display lists were processed."},
        {6, "No valid reason provided."},
    };
    for (const auto& [reason, expected] : reasons) {
        pair.flushReason = RE64::FramebufferPair::FlushReason(reason);
        EXPECT_THAT(inspect(w), HasSubstr(std::string("Flush Reason: ") + expected)) << reason;
    }
    EXPECT_EQ(RE64::debuggerFormatName(4), "G_IM_FMT_I");
    EXPECT_EQ(RE64::debuggerFormatName(0xFFFFFFFF), "Unknown (-1)");
    EXPECT_EQ(RE64::debuggerSizeName(3), "G_IM_SIZ_32b");
    EXPECT_EQ(RE64::debuggerSizeName(4), "Unknown (4)");
}

TEST_F(DebuggerPanel, TheFreeCameraComesFromTheLastPairWithAPerspective) {
    re64_test::DebuggerWorkload w;
    RE64::DrawData& d = w.data();
    d.viewTransforms.resize(4);
    d.projTransforms.resize(4);
    const auto placeCamera = [&](uint32_t t, float x, float nearPlane, float farPlane, float fovy) {
        d.viewTransforms[t] = RE64::toInterop(RE64::matrixTranslation({x, 0, 0}));
        const float f = 1.0f / std::tan(fovy / 2.0f);
        RE64::float4x4 p;
        p[0].x = f;
        p[1].y = f;
        p[2].z = -(farPlane + nearPlane) / (farPlane - nearPlane);
        p[2].w = -1.0f;
        p[3].z = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
        d.projTransforms[t] = RE64::toInterop(p);
    };
    placeCamera(1, 5.0f, 2.0f, 200.0f, 1.0f);
    placeCamera(2, -3.0f, 4.0f, 400.0f, 0.5f);
    placeCamera(3, 9.0f, 8.0f, 800.0f, 0.25f);
    w.pair(0x100000, 0);
    w.projection(Projection::Type::Perspective, 1);
    w.pair(0x200000, 0);
    w.projection(Projection::Type::Orthographic, 0);
    w.pair(0x300000, 0);
    w.projection(Projection::Type::Rectangle, 0);
    w.pair(0x400000, 0);
    w.projection(Projection::Type::Orthographic, 0);
    w.projection(Projection::Type::Perspective, 2);
    w.projection(Projection::Type::Perspective, 3);

    debugger.camera.sceneIndex = 4;
    inspect(w);
    frames.click("Free Camera Enabled", body(w));
    EXPECT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.sceneIndex, 0u);
    EXPECT_EQ(debugger.camera.viewMatrix[3].x, -3.0f);
    EXPECT_EQ(debugger.camera.invViewMatrix[3].x, 3.0f);
    EXPECT_NEAR(debugger.camera.nearPlane, 4.0f, 1e-3f);
    EXPECT_NEAR(debugger.camera.farPlane, 400.0f, 0.5f);
    EXPECT_NEAR(debugger.camera.fovRadians, 0.5f, 1e-5f);

    // Off only clears the flag.
    frames.click("Free Camera Enabled", body(w));
    EXPECT_FALSE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.viewMatrix[3].x, -3.0f);
}

// The camera taken from pair 3 travels in the next workload the state starts, and the projection
// processor draws the perspective projections of the camera's scene with it, in a game frame built
// by hand: scene 0 holds pair 0's projection, scene 1 pair 3's.
TEST_F(DebuggerPanel, TheWorkloadCarriesTheFreeCameraToItsScene) {
    re64_test::DebuggerWorkload w;
    RE64::DrawData& d = w.data();
    const auto perspective = [](float fovy, float nearPlane, float farPlane) {
        const float f = 1.0f / std::tan(fovy / 2.0f);
        RE64::float4x4 p;
        p[0].x = f;
        p[1].y = f;
        p[2].z = -(farPlane + nearPlane) / (farPlane - nearPlane);
        p[2].w = -1.0f;
        p[3].z = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
        return p;
    };
    const RE64::float4x4 views[] = {RE64::matrixTranslation({0, 1, 0}), RE64::matrixTranslation({5, 0, 0}),
                                    RE64::matrixTranslation({-3, 0, 2}), RE64::matrixTranslation({9, 0, 0})};
    const RE64::float4x4 projections[] = {RE64::float4x4::identity(), perspective(1.0f, 2.0f, 200.0f),
                                          perspective(0.5f, 4.0f, 400.0f), perspective(0.25f, 8.0f, 800.0f)};
    // The workload starts with an entry 0 in each list; these four replace it.
    d.viewTransforms.resize(4);
    d.projTransforms.resize(4);
    d.viewProjTransforms.resize(4);
    for (uint32_t t = 0; t < 4; ++t) {
        d.viewTransforms[t] = RE64::toInterop(views[t]);
        d.projTransforms[t] = RE64::toInterop(projections[t]);
        d.viewProjTransforms[t] = RE64::toInterop(RE64::mul(views[t], projections[t]));
    }
    const RE64::FixedRect whole{0, 0, 1280, 960};
    w.pair(0x100000, 0);
    w.projection(Projection::Type::Perspective, 1);
    w.pair(0x200000, 0);
    w.pair(0x300000, 0);
    w.pair(0x400000, 0);
    w.projection(Projection::Type::Orthographic, 0);
    w.projection(Projection::Type::Perspective, 2);
    w.projection(Projection::Type::Perspective, 3);
    for (const auto& [i, j] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{0, 0}, {3, 0}, {3, 1}, {3, 2}}) {
        w.workload.fbPairs[i].projections[j].rect = whole;
    }

    inspect(w);
    frames.click("Free Camera Enabled", body(w));
    ASSERT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.viewMatrix, views[2]);
    EXPECT_EQ(debugger.camera.projMatrix, projections[2]);

    std::vector<uint8_t> rdram(RE64::RDRAM::DefaultSize);
    uint32_t mi = 0;
    RE64::State state(rdram.data(), &mi, nullptr);
    struct Row {
        uint32_t sceneIndex;
        std::vector<uint32_t> replaced; // view-projection indices drawn with the camera
    };
    for (const Row& row : {Row{0, {1}}, Row{1, {2, 3}}, Row{2, {}}}) {
        SCOPED_TRACE(row.sceneIndex);
        debugger.camera.sceneIndex = row.sceneIndex;
        state.debuggerInspector = debugger;
        state.advanceWorkload(w.workload, false);
        const RE64::DebuggerCamera& carried = w.workload.debuggerCamera;
        EXPECT_TRUE(carried.enabled);
        EXPECT_EQ(carried.sceneIndex, row.sceneIndex);
        EXPECT_EQ(carried.viewMatrix, views[2]);
        EXPECT_EQ(carried.invViewMatrix, debugger.camera.invViewMatrix);
        EXPECT_EQ(carried.projMatrix, projections[2]);

        RE64::Workload* records[] = {&w.workload};
        RE64::GameFrame frame;
        frame.workloadIndices = {0};
        frame.sceneLists[0] = {{{0, 0, 0}}, {{0, 3, 0}, {0, 3, 1}, {0, 3, 2}}};
        RE64::ProjectionProcessor::ProcessParams params;
        params.workloads = records;
        params.gameFrame = &frame;
        RE64::ProjectionProcessor().process(params);
        for (uint32_t u = 0; u < 4; ++u) {
            SCOPED_TRACE(u);
            const bool replaced = std::find(row.replaced.begin(), row.replaced.end(), u) != row.replaced.end();
            const RE64::float4x4 view = replaced ? views[2] : views[u];
            const RE64::float4x4 projection = replaced ? projections[2] : projections[u];
            EXPECT_EQ(RE64::fromInterop(d.drawnViewTransforms[u]), view);
            EXPECT_EQ(RE64::fromInterop(d.drawnProjTransforms[u]), projection);
            EXPECT_EQ(RE64::fromInterop(d.drawnViewProjTransforms[u]), RE64::mul(view, projection));
        }
    }
    // Off: every projection keeps the game's own view.
    debugger.camera.enabled = false;
    state.debuggerInspector = debugger;
    state.advanceWorkload(w.workload, false);
    RE64::Workload* records[] = {&w.workload};
    RE64::GameFrame frame;
    frame.workloadIndices = {0};
    frame.sceneLists[0] = {{{0, 0, 0}}, {{0, 3, 0}, {0, 3, 1}, {0, 3, 2}}};
    RE64::ProjectionProcessor::ProcessParams params;
    params.workloads = records;
    params.gameFrame = &frame;
    RE64::ProjectionProcessor().process(params);
    EXPECT_EQ(RE64::fromInterop(d.drawnViewTransforms[1]), views[1]);
}

} // namespace
