// A draw call's render flags: table over combiner, other-mode and setting inputs, and the tile
// fields for plain, LOD and mismatched LOD tiles.

#include "re64/frame/render_flags.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace RE64;
namespace F = RenderFlag;
using Upscale = RenderFlagInputs::Upscale2D;

constexpr uint32_t FlagTwoCycle = 1u << 20;
constexpr uint32_t FlagCopy = 2u << 20;
constexpr uint32_t FlagFill = 3u << 20;
constexpr uint32_t FlagLOD = 1u << 16;

TEST(RenderFlags, TableOverWordsAndSettings) {
    struct Case {
        const char* name;
        std::function<void(RenderFlagInputs&)> edit;
        uint32_t mask;
        uint32_t expected;
    };
    const Case cases[] = {
        {"viewport projection: geometry decides", [](RenderFlagInputs& in) {
             in.NoN = 1;
             in.geometryMode = 0x3000;
             in.cullBothMask = 0x1000;
             in.shadingSmoothMask = 0x200;
         }, F::NoN | F::Cull | F::SmoothShading | F::Rectangle, F::NoN | F::Cull},
        {"screen-space projection", [](RenderFlagInputs& in) {
             in.usesViewport = false;
             in.geometryMode = 0xFFFFFFFF;
             in.cullBothMask = 0x1000;
         }, F::NoN | F::Cull | F::SmoothShading, F::NoN | F::SmoothShading},
        {"one cycle reads the second cycle's texel 1", [](RenderFlagInputs& in) { in.ccW0 = 2u << 5; },
         F::Texel0 | F::Texel1, F::Texel1},
        {"two cycles swap the second cycle's texels", [](RenderFlagInputs& in) {
             in.ccW0 = 2u << 5;
             in.omH = FlagTwoCycle;
         }, F::Texel0 | F::Texel1, F::Texel0},
        {"copy uses texel 0 only", [](RenderFlagInputs& in) {
             in.ccW0 = 2u << 5;
             in.omH = FlagCopy;
         }, F::Texel0 | F::Texel1, F::Texel0},
        {"fill uses no texel", [](RenderFlagInputs& in) {
             in.ccW0 = 0xFFFFFFFF;
             in.omH = FlagFill;
         }, F::Texel0 | F::Texel1, 0},
        {"blender class 1 in bits 5..6", [](RenderFlagInputs& in) {
             in.omH = FlagTwoCycle;
             in.omL = (1u << 22) | (1u << 20) | (1u << 14);
         }, 3u << 5, 1u << 5},
        {"true bilinear forced", [](RenderFlagInputs& in) { in.extendedFlags = DrawExtendedFlags(2u << 1); },
         F::TrueBilinear, F::TrueBilinear},
        {"true bilinear only when bilinear, three-point on", [](RenderFlagInputs& in) {
             in.extendedFlags = DrawExtendedFlags(1u << 1);
         }, F::TrueBilinear, 0},
        {"true bilinear when bilinear", [](RenderFlagInputs& in) {
             in.extendedFlags = DrawExtendedFlags(1u << 1);
             in.omH = 2u << 12;
         }, F::TrueBilinear, F::TrueBilinear},
        {"no true bilinear by default with three-point", [](RenderFlagInputs&) {}, F::TrueBilinear, 0},
        {"true bilinear without three-point", [](RenderFlagInputs& in) { in.threePointFiltering = false; },
         F::TrueBilinear, F::TrueBilinear},
        {"3D always upscales", [](RenderFlagInputs& in) { in.upscale2D = Upscale::Original; }, F::Upscale, F::Upscale},
        {"rectangle, Original", [](RenderFlagInputs& in) {
             in.rectangleProjection = true;
             in.upscale2D = Upscale::Original;
             in.identityRectScale = false;
         }, F::Upscale | F::Rectangle, F::Rectangle},
        {"rectangle, Original, forced by the call", [](RenderFlagInputs& in) {
             in.rectangleProjection = true;
             in.upscale2D = Upscale::Original;
             in.extendedFlags = DrawExtendedFlags(1);
         }, F::Upscale, F::Upscale},
        {"rectangle, ScaledOnly, identity scale", [](RenderFlagInputs& in) {
             in.rectangleProjection = true;
             in.upscale2D = Upscale::ScaledOnly;
         }, F::Upscale, 0},
        {"rectangle, ScaledOnly, scaled", [](RenderFlagInputs& in) {
             in.rectangleProjection = true;
             in.upscale2D = Upscale::ScaledOnly;
             in.identityRectScale = false;
         }, F::Upscale, F::Upscale},
        {"rectangle, All", [](RenderFlagInputs& in) {
             in.rectangleProjection = true;
             in.upscale2D = Upscale::All;
         }, F::Upscale, F::Upscale},
        {"LOD scaling needs texture LOD", [](RenderFlagInputs& in) { in.scaleLOD = true; }, F::ScaleLOD, 0},
        {"LOD scaled by setting", [](RenderFlagInputs& in) {
             in.scaleLOD = true;
             in.omH = FlagLOD;
         }, F::ScaleLOD, F::ScaleLOD},
        {"LOD scaled by the call", [](RenderFlagInputs& in) {
             in.extendedFlags = DrawExtendedFlags(8);
             in.omH = FlagLOD;
         }, F::ScaleLOD, F::ScaleLOD},
        {"HDR and sample count", [](RenderFlagInputs& in) {
             in.hdr = true;
             in.sampleCount = 3;
         }, F::HDR | (3u << F::SampleCountShift), F::HDR | (3u << F::SampleCountShift)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderFlagInputs in;
        c.edit(in);
        EXPECT_EQ(renderFlags(in).flags & c.mask, c.expected);
    }
}

class RenderFlagTiles : public ::testing::Test {
protected:
    RenderFlagTiles() {
        rdp[0].cms = 1;
        rdp[0].cmt = 2;
        rdp[0].nativeSampler = 6;
        rdp[1].cms = 2;
        rdp[1].cmt = 0;
        rdp[1].nativeSampler = 7;
        in.callTiles = calls;
        in.rdpTiles = rdp;
        in.tileCount = 2;
    }
    static constexpr uint32_t TileBits = (0xFFu << 9) | (0xFFu << 19);
    DrawCallTile calls[2];
    interop::RDPTile rdp[2];
    RenderFlagInputs in;
};

TEST_F(RenderFlagTiles, PlainTilesGiveTheirOwnFields) {
    const uint32_t flags = renderFlags(in).flags;
    EXPECT_EQ(flags & TileBits, (1u << 9) | (2u << 11) | (2u << 13) | (0u << 15) | (6u << 19) | (7u << 23));
    EXPECT_EQ(flags & F::DifferentLODTiles, 0u);
    in.tileCount = 1;
    EXPECT_EQ(renderFlags(in).flags & TileBits, (1u << 9) | (2u << 11) | (1u << 13) | (2u << 15) | (6u << 19) | (6u << 23));
    in.tileCount = 0;
    calls[0].exceedsTMEM = true;
    EXPECT_EQ(renderFlags(in).flags & (TileBits | F::ExceedsTMEM), 0u);
}

TEST_F(RenderFlagTiles, LODOverDifferentTilesSetsBit7AndClearsTheFields) {
    in.omH = FlagLOD;
    rdp[1] = rdp[0];
    EXPECT_EQ(renderFlags(in).flags & (TileBits | F::DifferentLODTiles),
              (1u << 9) | (2u << 11) | (1u << 13) | (2u << 15) | (6u << 19) | (6u << 23));
    rdp[1].siz = 1;
    EXPECT_EQ(renderFlags(in).flags & (TileBits | F::DifferentLODTiles), F::DifferentLODTiles);
}

TEST_F(RenderFlagTiles, ExceedingAndUnsynchronisedTiles) {
    calls[1].exceedsTMEM = true;
    calls[0].syncTMEM = true;
    calls[0].fromFramebuffer = true;
    RenderFlagResult result = renderFlags(in);
    EXPECT_NE(result.flags & F::ExceedsTMEM, 0u);
    EXPECT_FALSE(result.needsTMEMSync);
    calls[0].fromFramebuffer = false;
    EXPECT_TRUE(renderFlags(in).needsTMEMSync);
}

} // namespace
