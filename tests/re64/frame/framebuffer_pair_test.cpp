// Framebuffer pairs, their projections and the draw status, built the way the renderer state builds
// them: projections started before draws, game calls added with their other-mode words.

#include "re64/hle/draw_call.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/frame/framebuffer_pair.hpp"
#include "re64/frame/game_call.hpp"
#include "re64/frame/projection.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using RE64::DrawAttribute;
using RE64::DrawCall;
using RE64::DrawExtendedFlags;
using RE64::DrawStatus;
using RE64::FixedRect;
using RE64::FramebufferPair;
using RE64::GameCall;
using RE64::Projection;
using Type = Projection::Type;

// Other-mode high: cycle type in bits 20..21, RGB dither in bits 6..7.
constexpr uint32_t cycle(uint32_t type) { return type << 20; }
constexpr uint32_t OneCycle = 0;
constexpr uint32_t TwoCycle = 1;
constexpr uint32_t Copy = 2;
constexpr uint32_t Fill = 3;
constexpr uint32_t dither(uint32_t mode) { return mode << 6; }

// Other-mode low: blender selectors of each cycle and the blend-always bit.
constexpr uint32_t blender1(uint32_t a, uint32_t m, uint32_t b) { return (a << 26) | (m << 22) | (b << 18); }
constexpr uint32_t blender2(uint32_t a, uint32_t m, uint32_t b) { return (a << 24) | (m << 20) | (b << 16); }
constexpr uint32_t AlwaysBlend = 1u << 14;
constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;

GameCall call(uint32_t L, uint32_t H, FixedRect rect = FixedRect()) {
    GameCall c;
    c.callDesc.otherMode.L = L;
    c.callDesc.otherMode.H = H;
    c.callDesc.rect = rect;
    return c;
}

TEST(DrawStatus, BitsPerAttribute) {
    DrawStatus status;
    EXPECT_FALSE(status.isChanged());
    status.setChanged(DrawAttribute::Extended);
    status.setChanged(DrawAttribute::Scissor);
    EXPECT_EQ(status.changed, (1u << 26) | (1u << 5));
    EXPECT_TRUE(status.isChanged(DrawAttribute::Extended));
    EXPECT_FALSE(status.isChanged(DrawAttribute::Combine));
    EXPECT_TRUE(status.isChanged());
    status.clearChange(DrawAttribute::Extended);
    EXPECT_EQ(status.changed, 1u << 5);
    status.reset();
    EXPECT_FALSE(status.isChanged());

    DrawStatus given(0x80000001u);
    EXPECT_TRUE(given.isChanged(DrawAttribute::Zero));
    // The bit index is the attribute modulo 32.
    EXPECT_TRUE(given.isChanged(static_cast<DrawAttribute>(63)));
    EXPECT_FALSE(given.isChanged(static_cast<DrawAttribute>(33)));
    given.setChanged(static_cast<DrawAttribute>(33));
    EXPECT_TRUE(given.isChanged(DrawAttribute::UID));
    given.clearChanges();
    EXPECT_EQ(given.changed, 0u);
}

TEST(DrawCall, AttributeNames) {
    const char* const names[28] = {
        "Zero",    "UID",         "Tris",         "Unknown",  "Unknown",  "Scissor",   "Unknown",
        "Combine", "Texture",     "OtherMode",    "Unknown",  "GeometryMode", "PrimColor", "EnvColor",
        "FogColor", "FillColor",  "BlendColor",   "Unknown",  "Lights",   "Unknown",   "Unknown",
        "Unknown", "Unknown",     "Unknown",      "Unknown",  "Unknown",  "Extended",  "Unknown",
    };
    for (uint32_t value = 0; value < 28; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(std::string(DrawCall::attributeName(static_cast<DrawAttribute>(value))), names[value]);
    }
    EXPECT_EQ(std::string(DrawCall::attributeName(DrawAttribute::NewFramebufferPair)), "Unknown");
    EXPECT_EQ(std::string(DrawCall::attributeName(DrawAttribute::ExtendedDrawFlags)), "Unknown");
    EXPECT_EQ(std::string(DrawCall::attributeName(DrawAttribute::Extended)), "Extended");
}

TEST(DrawCall, IdentityRectScale) {
    struct Row {
        const char* name;
        int16_t dsdx;
        int16_t dtdy;
        uint32_t drawScale;
        bool identity;
    };
    const Row rows[] = {
        {"flipped s, no draw scale", -1024, 1024, 0, true},
        {"half scale, flipped t", 512, -512, 128, true},
        {"t at half a texel", 1024, 512, 0, false},
        {"scale 256 is one texel", 1024, 1024, 256, true},
        {"one texel under half scale", 1024, 1024, 128, false},
        {"both flipped, scale 511", -2044, -2044, 511, true},
        {"s only", 1024, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DrawCall c;
        c.rectDsdx = row.dsdx;
        c.rectDtdy = row.dtdy;
        c.extendedFlags = DrawExtendedFlags::withDrawScale(row.drawScale, 0x800, 1);
        EXPECT_EQ(c.identityRectScale(), row.identity);
    }
}

TEST(FramebufferPair, ProjectionsNumberFromZeroAndKeepStorage) {
    FramebufferPair pair;
    pair.reset();
    EXPECT_FALSE(pair.inProjection(0, Type::None));

    EXPECT_EQ(pair.changeProjection(7, Type::Perspective), 0u);
    EXPECT_GE(pair.projections.capacity(), 2u);
    EXPECT_TRUE(pair.inProjection(7, Type::Perspective));
    EXPECT_FALSE(pair.inProjection(7, Type::Orthographic));
    EXPECT_FALSE(pair.inProjection(8, Type::Perspective));

    pair.addGameCall(call(0, 0));
    pair.addGameCall(call(0, 0));
    EXPECT_EQ(pair.changeProjection(0, Type::Rectangle), 1u);
    EXPECT_EQ(pair.changeProjection(0, Type::Triangle), 2u);
    EXPECT_GE(pair.projections.capacity(), 6u);
    EXPECT_TRUE(pair.inProjection(0, Type::Triangle));
    EXPECT_FALSE(pair.inProjection(0, Type::Rectangle)); // only the last projection counts
    EXPECT_EQ(pair.projections[0].gameCallCount, 2u);
    const size_t keptCalls = pair.projections[0].gameCalls.capacity();

    pair.reset();
    EXPECT_EQ(pair.projectionCount, 0u);
    EXPECT_FALSE(pair.inProjection(0, Type::Triangle));
    EXPECT_EQ(pair.projections.size(), 3u); // storage stays for the next frame
    EXPECT_EQ(pair.changeProjection(3, Type::Orthographic), 0u);
    const Projection& reused = pair.projections[0];
    EXPECT_EQ(reused.type, Type::Orthographic);
    EXPECT_EQ(reused.transformIndex, 3u);
    EXPECT_EQ(reused.gameCallCount, 0u);
    EXPECT_EQ(reused.gameCalls.capacity(), keptCalls);
    EXPECT_TRUE(reused.rect.isNull());
}

TEST(FramebufferPair, GameCallsGoToTheLastProjection) {
    FramebufferPair pair;
    pair.reset();
    EXPECT_THROW(pair.addGameCall(call(0, 0)), std::logic_error);

    pair.changeProjection(1, Type::Perspective);
    pair.addGameCall(call(ZCompare, dither(1), FixedRect(0, 0, 40, 40)));
    pair.changeProjection(2, Type::Rectangle);
    pair.addGameCall(call(0, dither(3), FixedRect(100, 20, 140, 60)));
    pair.addGameCall(call(ZUpdate, dither(3), FixedRect())); // a null rectangle is not merged
    pair.addGameCall(call(0, dither(3), FixedRect(80, 30, 120, 100)));

    EXPECT_EQ(pair.gameCallCount, 4u);
    EXPECT_EQ(pair.projections[0].gameCallCount, 1u);
    EXPECT_EQ(pair.projections[1].gameCallCount, 3u);
    EXPECT_EQ(pair.projections[0].rect, FixedRect(0, 0, 40, 40));
    EXPECT_EQ(pair.projections[1].rect, FixedRect(80, 20, 140, 100));
    EXPECT_EQ(pair.projections[1].gameCalls[1].callDesc.otherMode.L, ZUpdate);
    EXPECT_TRUE(pair.depthRead);
    EXPECT_TRUE(pair.depthWrite);
    EXPECT_EQ(pair.ditherCounts, (std::array<uint32_t, 4>{0, 1, 0, 3}));
}

// Fill and copy mode never dither: their draws leave the pattern to the one- and two-cycle ones.
TEST(FramebufferPair, OnlyOneAndTwoCycleDrawsCountTowardsTheDitherPattern) {
    FramebufferPair pair;
    pair.reset();
    pair.changeProjection(1, Type::Rectangle);
    const uint32_t cycleOne = 0u << 20, cycleTwo = 1u << 20, copy = 2u << 20, fill = 3u << 20;
    pair.addGameCall(call(0, fill | dither(0), FixedRect(0, 0, 40, 40)));
    pair.addGameCall(call(0, fill | dither(0), FixedRect(0, 0, 40, 40)));
    pair.addGameCall(call(0, copy | dither(1), FixedRect(0, 0, 40, 40)));
    pair.addGameCall(call(0, cycleOne | dither(3), FixedRect(0, 0, 40, 40)));
    pair.addGameCall(call(0, cycleTwo | dither(2), FixedRect(0, 0, 40, 40)));
    EXPECT_EQ(pair.gameCallCount, 5u);
    EXPECT_EQ(pair.ditherCounts, (std::array<uint32_t, 4>{0, 0, 1, 1}));
}

TEST(FramebufferPair, DepthFlagsTable) {
    struct Row {
        const char* name;
        uint32_t L;
        bool read;
        bool write;
    };
    const Row rows[] = {
        {"neither", 0, false, false},
        {"compare", ZCompare, true, false},
        {"update", ZUpdate, false, true},
        {"both", ZCompare | ZUpdate, true, true},
        {"other bits only", ~(ZCompare | ZUpdate), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FramebufferPair pair;
        pair.changeProjection(0, Type::Triangle);
        pair.addGameCall(call(row.L, 0));
        pair.addGameCall(call(0, 0)); // later calls never clear them
        EXPECT_EQ(pair.depthRead, row.read);
        EXPECT_EQ(pair.depthWrite, row.write);
    }
}

TEST(FramebufferPair, FillRectsOnlyTable) {
    struct Row {
        const char* name;
        Type firstType;
        uint32_t firstCycle;
        Type secondType;
        uint32_t secondCycle;
        bool afterFirst;
        bool afterSecond;
    };
    const Row rows[] = {
        {"fill rectangles", Type::Rectangle, Fill, Type::Rectangle, Fill, true, true},
        {"then a copy rectangle", Type::Rectangle, Fill, Type::Rectangle, Copy, true, false},
        {"then a fill triangle", Type::Rectangle, Fill, Type::Triangle, Fill, true, false},
        {"a copy rectangle first", Type::Rectangle, Copy, Type::Rectangle, Fill, false, false},
        {"a perspective draw first", Type::Perspective, Fill, Type::Rectangle, Fill, false, false},
        {"1-cycle rectangle", Type::Rectangle, OneCycle, Type::Rectangle, Fill, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FramebufferPair pair;
        pair.reset();
        EXPECT_TRUE(pair.fillRectsOnly);
        pair.changeProjection(0, row.firstType);
        pair.addGameCall(call(0, cycle(row.firstCycle)));
        EXPECT_EQ(pair.fillRectsOnly, row.afterFirst);
        pair.changeProjection(1, row.secondType);
        pair.addGameCall(call(0, cycle(row.secondCycle)));
        EXPECT_EQ(pair.fillRectsOnly, row.afterSecond);
    }
}

TEST(FramebufferPair, IsEmptyIgnoresStartDiscards) {
    FramebufferPair pair;
    pair.reset();
    EXPECT_TRUE(pair.isEmpty());
    pair.startDiscards.push_back(0x100000);
    EXPECT_TRUE(pair.isEmpty());
    // A projection without calls is still empty.
    pair.changeProjection(0, Type::Perspective);
    EXPECT_TRUE(pair.isEmpty());

    FramebufferPair withStart;
    withStart.startOperations.emplace_back();
    EXPECT_FALSE(withStart.isEmpty());
    FramebufferPair withEnd;
    withEnd.endOperations.emplace_back();
    EXPECT_FALSE(withEnd.isEmpty());

    pair.addGameCall(call(0, 0));
    EXPECT_FALSE(pair.isEmpty());
}

TEST(FramebufferPair, EarlyPresentTable) {
    // A = 3 (zero), M = 2 (blend colour), B = 1 (memory alpha): the blend-colour output.
    const uint32_t colourOut1 = blender1(3, 2, 1);
    const uint32_t colourOut2 = blender2(3, 2, 1);
    struct Row {
        const char* name;
        Type type;
        uint32_t L;
        uint32_t H;
        int calls;
        uint8_t flags;
        bool candidate;
    };
    const Row rows[] = {
        {"1-cycle, always blend, colour output", Type::Rectangle, colourOut1 | AlwaysBlend, cycle(OneCycle), 1, 0,
         false},
        {"1-cycle without always blend", Type::Rectangle, colourOut1, cycle(OneCycle), 1, 0, true},
        {"1-cycle, second cycle only", Type::Rectangle, colourOut2 | AlwaysBlend, cycle(OneCycle), 1, 0, true},
        {"1-cycle, M is 1", Type::Rectangle, blender1(3, 1, 1) | AlwaysBlend, cycle(OneCycle), 1, 0, true},
        {"1-cycle, B is 0", Type::Rectangle, blender1(3, 2, 0) | AlwaysBlend, cycle(OneCycle), 1, 0, true},
        {"1-cycle, A is 2", Type::Rectangle, blender1(2, 2, 1) | AlwaysBlend, cycle(OneCycle), 1, 0, true},
        {"2-cycle, first cycle without always blend", Type::Rectangle, colourOut1, cycle(TwoCycle), 1, 0, false},
        {"2-cycle, second cycle with always blend", Type::Rectangle, colourOut2 | AlwaysBlend, cycle(TwoCycle), 1, 0,
         false},
        {"2-cycle, second cycle without always blend", Type::Rectangle, colourOut2, cycle(TwoCycle), 1, 0, true},
        {"copy never blends", Type::Rectangle, colourOut1 | colourOut2 | AlwaysBlend, cycle(Copy), 1, 0, true},
        {"fill never blends", Type::Rectangle, colourOut1 | colourOut2 | AlwaysBlend, cycle(Fill), 1, 0, true},
        {"not a rectangle", Type::Triangle, colourOut1 | AlwaysBlend, cycle(OneCycle), 1, 0, true},
        {"two calls", Type::Rectangle, colourOut1 | AlwaysBlend, cycle(OneCycle), 2, 0, true},
        {"no calls", Type::Rectangle, colourOut1 | AlwaysBlend, cycle(OneCycle), 0, 0, true},
        {"two calls of a depth clear", Type::Rectangle, 0, cycle(Fill), 2, FramebufferPair::FlagDepthClear, false},
        {"one call of a depth clear", Type::Rectangle, 0, cycle(Fill), 1, FramebufferPair::FlagDepthClear, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FramebufferPair pair;
        pair.reset();
        pair.flags = row.flags;
        pair.changeProjection(0, row.type);
        for (int i = 0; i < row.calls; ++i) {
            pair.addGameCall(call(row.L, row.H));
        }
        EXPECT_EQ(pair.earlyPresentCandidate(), row.candidate);
    }

    // The one call may sit in a later projection, after an empty one.
    FramebufferPair pair;
    pair.changeProjection(0, Type::Perspective);
    pair.changeProjection(1, Type::Rectangle);
    pair.addGameCall(call(colourOut1 | AlwaysBlend, cycle(OneCycle)));
    EXPECT_FALSE(pair.earlyPresentCandidate());
}

TEST(FramebufferPair, ResetEmptiesAllButTheImages) {
    FramebufferPair pair;
    pair.colorAddress = 0x100000;
    pair.colorFmt = 2;
    pair.colorSiz = 1;
    pair.colorWidth = 320;
    pair.colorChanged = true;
    pair.depthAddress = 0x200000;
    pair.depthChanged = true;
    pair.flags = FramebufferPair::FlagDepthClear;
    pair.displayListAddress = 0x80001000;
    pair.displayListCounter = 77;
    pair.syncRegionsTMEM = true;
    pair.changeProjection(0, Type::Rectangle);
    pair.addGameCall(call(ZCompare | ZUpdate, cycle(OneCycle) | dither(2)));
    pair.startDiscards.push_back(1);
    pair.startOperations.emplace_back();
    pair.endOperations.emplace_back();
    pair.scissorRect = FixedRect(0, 0, 4, 4);
    pair.drawColorRect = FixedRect(0, 0, 4, 4);
    pair.drawDepthRect = FixedRect(0, 0, 4, 4);
    pair.viewportRect = FixedRect(0, 0, 4, 4);
    pair.flushReason = FramebufferPair::FlushReason::ColorImageChanged;

    pair.reset();
    EXPECT_EQ(pair.gameCallCount, 0u);
    EXPECT_EQ(pair.projectionCount, 0u);
    EXPECT_FALSE(pair.depthRead);
    EXPECT_FALSE(pair.depthWrite);
    EXPECT_FALSE(pair.syncRegionsTMEM);
    EXPECT_TRUE(pair.fillRectsOnly);
    EXPECT_EQ(pair.flags, 0);
    EXPECT_EQ(pair.displayListAddress, 0u);
    EXPECT_EQ(pair.displayListCounter, 0u);
    EXPECT_EQ(pair.ditherCounts, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(pair.flushReason, FramebufferPair::FlushReason::None);
    EXPECT_TRUE(pair.startDiscards.empty());
    EXPECT_TRUE(pair.startOperations.empty());
    EXPECT_TRUE(pair.endOperations.empty());
    EXPECT_TRUE(pair.scissorRect.isNull());
    EXPECT_TRUE(pair.drawColorRect.isNull());
    EXPECT_TRUE(pair.drawDepthRect.isNull());
    EXPECT_TRUE(pair.viewportRect.isNull());
    EXPECT_TRUE(pair.isEmpty());
    // The caller sets the images.
    EXPECT_EQ(pair.colorAddress, 0x100000u);
    EXPECT_EQ(pair.colorFmt, 2);
    EXPECT_EQ(pair.colorSiz, 1);
    EXPECT_EQ(pair.colorWidth, 320);
    EXPECT_TRUE(pair.colorChanged);
    EXPECT_EQ(pair.depthAddress, 0x200000u);
    EXPECT_TRUE(pair.depthChanged);
}

TEST(FramebufferPair, FlushReasonTexts) {
    using Reason = FramebufferPair::FlushReason;
    const std::pair<Reason, const char*> rows[] = {
        {Reason::None, "No valid reason provided."},
        {Reason::SamplingColorImage, "The next framebuffer pair samples from this color image."},
        {Reason::SamplingDepthImage, "The next framebuffer pair samples from this depth image."},
        {Reason::ColorImageChanged, "The color image was changed."},
        {Reason::DepthImageChanged, "The depth image was changed."},
        {Reason::ProcessDisplayListsEnd, "All display lists were processed."},
        {static_cast<Reason>(9), "No valid reason provided."},
    };
    for (const auto& [reason, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(std::string(FramebufferPair::flushReasonText(reason)), text);
    }
}

TEST(Projection, ViewportsPointLightsAndReset) {
    const std::pair<Type, bool> kinds[] = {{Type::None, false},        {Type::Perspective, true},
                                           {Type::Orthographic, true}, {Type::Rectangle, false},
                                           {Type::Triangle, false}};
    for (const auto& [type, viewport] : kinds) {
        SCOPED_TRACE(static_cast<int>(type));
        Projection projection;
        projection.type = type;
        EXPECT_EQ(projection.usesViewport(), viewport);
    }

    Projection projection;
    RE64::interop::PointLight light;
    light.pointRadius = 3.0f;
    projection.addPointLight(light);
    light.pointRadius = 5.0f;
    projection.addPointLight(light);
    EXPECT_EQ(projection.pointLightCount, 2u);
    EXPECT_EQ(projection.pointLights[1].pointRadius, 5.0f);
    EXPECT_GE(projection.pointLights.capacity(), 2u);

    projection.type = Type::Perspective;
    projection.transformIndex = 4;
    projection.flag = true;
    projection.addGameCall(call(0, 0, FixedRect(0, 0, 8, 8)));
    projection.lightManager.ambientCount = 1;
    projection.reset();
    EXPECT_EQ(projection.type, Type::None);
    EXPECT_EQ(projection.transformIndex, 0u);
    EXPECT_EQ(projection.gameCallCount, 0u);
    EXPECT_EQ(projection.pointLightCount, 0u);
    EXPECT_TRUE(projection.rect.isNull());
    EXPECT_FALSE(projection.flag);
    EXPECT_EQ(projection.lightManager.ambientCount, 0);
    EXPECT_EQ(projection.pointLights.size(), 2u); // storage kept

    projection.addPointLight(light);
    EXPECT_EQ(projection.pointLightCount, 1u);
    EXPECT_EQ(projection.pointLights[0].pointRadius, 5.0f);
}

} // namespace
