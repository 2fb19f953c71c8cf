// The body of an open game call in the render debugger's tree, in headless overlay frames over
// workloads built by hand: the preset key it makes, the geometry, load-operation and tile lines,
// the combiner, the other modes with the blender analysis, the colours and the dump files.
#include "debugger_workload.hpp"
#include "imgui_frames.hpp"

#include "re64/tools/debugger_call_details.hpp"

#include "re64/tools/debugger_inspector.hpp"
#include "re64/frame/draw_call_key.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/passes/raster_shader.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/vi.hpp"

#include "texture_cache_support.hpp"
#include "texture_reads_support.hpp"

#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/scoped_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RE64::DebuggerInspector;
using RE64::Projection;
using testing::HasSubstr;
using testing::Not;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The frame's text with every line's indentation removed.
std::string flat(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == ' ') {
            continue;
        }
        lineStart = c == '\n';
        out += c;
    }
    return out;
}

class CallDetails : public testing::Test {
protected:
    // Opens call `call` of projection `projection` of pair 0 through a jump; returns the frame's text.
    std::string open(re64_test::DebuggerWorkload& w, uint32_t projection, uint32_t call = 0) {
        debugger.selectedCall = {0, projection, call};
        debugger.jumpToSelection = true;
        return inspect(w);
    }
    std::string inspect(re64_test::DebuggerWorkload& w) { return flat(frames.frame(body(w))); }
    // Clicks the item and returns the text of a frame after it.
    std::string click(re64_test::DebuggerWorkload& w, const std::string& label, size_t occurrence = 0) {
        frames.click(label, body(w), occurrence);
        return inspect(w);
    }
    std::function<void()> body(re64_test::DebuggerWorkload& w) {
        return [this, &w] {
            bool requested = false;
            debugger.inspect(nullptr, vi, w.workload, framebuffers, nullptr, key, requested, nullptr);
            createRequests += requested ? 1 : 0;
        };
    }

    re64_test::ImGuiFrames frames;
    DebuggerInspector debugger;
    RE64::VI vi;
    RE64::FramebufferManager framebuffers;
    RE64::DrawCallKey key;
    int createRequests = 0;
};

// One pair: a rectangle call (projection 0), a perspective call with two triangles over three
// vertices (projection 1) and a triangle call (projection 2).
struct DetailsWorkload : re64_test::DebuggerWorkload {
    DetailsWorkload() {
        pair(0x100000, 0x110000);
        projection(Projection::Type::Rectangle);
        call(2);
        projection(Projection::Type::Perspective, 0);
        call(2, 1);
        projection(Projection::Type::Triangle);
        call(1);

        RE64::DrawData& d = data();
        RE64::GameCall& perspective = at(0, 1, 0);
        perspective.callDesc.maxWorldIndex = 2;
        perspective.faceIndicesStart = 1;
        d.faceIndices = {9, 0, 1, 2, 2, 1, 0};
        d.positions = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
        d.texcoords = {0.5f, 0.25f, 1.0f, 2.0f, 3.0f, 4.0f};
        d.colors = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        d.viewProjIndices = {1, 1, 1};
        d.worldIndices = {2, 2, 2};
        d.fogIndices = {3, 3, 3};
        d.lightIndices = {4, 4, 4};
        d.lightCounts = {5, 5, 5};
        d.lookAtIndices = {6, 6, 6};
        d.clipPositions = {{1.5f, 2.5f, 3.5f, 4.5f}, {}, {}};
        d.screenPositions = {{100.0f, 50.0f, 0.125f}, {}, {}};
        d.transformAddresses = {0, 0x06000040u, 0x06000080u};
        d.transformPhysicalAddresses = {0, 0x00123440u, 0x00123480u};
        d.worldTransforms.resize(3);
        for (int i = 0; i < 16; ++i) {
            d.worldTransforms[1].m[i] = float(i);
            d.worldTransforms[2].m[i] = float(-i);
        }
        d.transformGroups.resize(2);
        d.transformGroups[1].matrixId = 0x4321;
        d.transformGroupIndices = {0, 1, 0};

        RE64::GameCall& triangles = at(0, 2, 0);
        triangles.rdpVertexStart = 1;
        d.rdpPositions.assign(16, 0.0f);
        d.rdpPositions[4] = 10.0f;
        d.rdpPositions[7] = 1.0f;
        d.rdpTexcoords.assign(8, 0.0f);
        d.rdpTexcoords[2] = 0.5f;
        d.rdpColors.assign(16, 1.0f);
    }
};

TEST_F(CallDetails, RectangleStepsAndChangedAttributes) {
    DetailsWorkload w;
    RE64::DrawCall& rect = w.at(0, 0, 0).callDesc;
    rect.rect = {4, 8, 400, 200};
    rect.rectDsdx = -1024;
    rect.rectDtdy = 512;
    RE64::DrawStatus status;
    status.setChanged(RE64::DrawAttribute::Combine);
    status.setChanged(RE64::DrawAttribute::ExtendedDrawFlags);
    rect.drawStatus = status.changed;

    const std::string text = open(w, 0);
    EXPECT_THAT(text, HasSubstr("Create draw call mod"));
    EXPECT_THAT(text, HasSubstr("Draw Attributes Changed\n"));
    EXPECT_THAT(text, HasSubstr(std::string(RE64::DrawCall::attributeName(RE64::DrawAttribute::Combine)) + "\n" +
                                RE64::DrawCall::attributeName(RE64::DrawAttribute::ExtendedDrawFlags) + "\n"));
    EXPECT_THAT(text, HasSubstr("Rect: 4 8 400 200 (1.00 2.00 100.00 50.00)\n"));
    EXPECT_THAT(text, HasSubstr("Dsdx: 4294966272 (-1.000000)\n"));
    EXPECT_THAT(text, HasSubstr("Dtdy: 512 (0.500000)\n"));
    EXPECT_THAT(text, HasSubstr("Triangle count: 2\n"));
    EXPECT_THAT(text, Not(HasSubstr("Face Indices Start")));
    EXPECT_TRUE(frames.has("Triangle contents"));

    rect.drawStatus = 0;
    EXPECT_THAT(inspect(w), Not(HasSubstr("Draw Attributes Changed")));
}

TEST_F(CallDetails, VerticesMatricesAndScreenTriangles) {
    DetailsWorkload w;
    std::string text = open(w, 1);
    EXPECT_THAT(text, HasSubstr("Face Indices Start: 1\n"));
    EXPECT_THAT(text, Not(HasSubstr("\nRect:")));
    EXPECT_FALSE(frames.has("Triangle contents"));

    text = click(w, "Vertex contents");
    EXPECT_THAT(text, HasSubstr("#1: INDEX 0 POS 1.00 2.00 3.00 TC 0.50 0.25 NORM/COL 10 20 30 40 VIEWPROJ 1 WORLD 2 "
                                "FOG 3 LIGHT 4/5 LOOKAT 6 POS_TF 1.50 2.50 3.50 4.50 POS_SCR 100.00 50.00 0.1250\n"));
    EXPECT_THAT(text, HasSubstr("#6: INDEX 0 "));
    EXPECT_THAT(text, Not(HasSubstr("#7: ")));
    EXPECT_THAT(text, Not(HasSubstr("#0: ")));

    text = click(w, "Min/Max model matrix");
    EXPECT_THAT(text, HasSubstr("Min/Max model matrix: 1/2"));
    EXPECT_THAT(text, HasSubstr("Min matrix segmented address: 0x06000040\nMin matrix physical address: 0x00123440\n"
                                "Min matrix group:\n"));
    EXPECT_THAT(text, HasSubstr("Max matrix segmented address: 0x06000080\nMax matrix physical address: 0x00123480\n"
                                "Max matrix group:\n"));
    EXPECT_THAT(text, HasSubstr("Min matrix:\n0.000000 1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000 "
                                "7.000000\n8.000000 9.000000 10.000000 11.000000\n12.000000 13.000000 14.000000 "
                                "15.000000\n"));
    EXPECT_THAT(text, HasSubstr("Max matrix:\n0.000000 -1.000000 -2.000000 -3.000000\n"));

    open(w, 2);
    text = click(w, "Triangle contents");
    EXPECT_THAT(text, HasSubstr("#1: POS 10.000 0.000 0.000 1.000 TC 0.500 0.000 COL 1.000 1.000 1.000 1.000\n"));
    EXPECT_THAT(text, HasSubstr("#3: POS "));
    EXPECT_THAT(text, Not(HasSubstr("#4: POS")));
}

TEST_F(CallDetails, LoadOperationsByType) {
    DetailsWorkload w;
    RE64::DrawCall& call = w.at(0, 0, 0).callDesc;
    call.loadOperations = {1, 3};
    std::vector<RE64::LoadOperation>& loads = w.data().loadOperations;
    loads.resize(4);
    loads[1].type = RE64::LoadOperation::Type::Block;
    loads[1].texture = {0x00345600u, 3, 2, 320};
    loads[1].tile.cms = 7;
    loads[1].tile.cmt = 3;
    loads[1].tile.masks = 5;
    loads[1].tile.uls = 6;
    loads[1].tile.fmt = 3;
    loads[1].tile.siz = 1;
    loads[1].tile.line = 4;
    loads[1].tile.tmem = 256;
    loads[1].tileIndex = 7;
    loads[1].uls = 8;
    loads[1].lrs = 1023;
    loads[1].lrt = 205;
    loads[2].type = RE64::LoadOperation::Type::TLUT;
    loads[2].tileIndex = 5;
    loads[2].lrs = 1020;
    loads[3].type = RE64::LoadOperation::Type(9);

    // A jump opens the selected operation only.
    debugger.selectedLoadIndex = 1;
    std::string text = open(w, 0);
    EXPECT_TRUE(frames.isOpen("Load operation", 0));
    EXPECT_FALSE(frames.isOpen("Load operation", 1));
    EXPECT_THAT(text, HasSubstr("Load operation #0:"));
    EXPECT_THAT(text, HasSubstr("Load operation #2:"));
    EXPECT_THAT(text, HasSubstr("Texture\nAddress: 0x00345600\nColor format: " + RE64::debuggerFormatName(3) +
                                "\nPixel size: " + RE64::debuggerSizeName(2) + "\nWidth: 320\n"));
    EXPECT_THAT(text, HasSubstr("Tile\nAddressing S Unknown (7)\nAddressing T G_TX_MIRROR | G_TX_CLAMP\nMask S 5\n"
                                "Mask T 0\nShift S 0\nShift T 0\nUpper left S 6 (1.50)\n"));
    EXPECT_THAT(text, HasSubstr("Line 4\nTMEM 256\nPalette 0\n"));
    EXPECT_THAT(text, HasSubstr("Operation\nType: Block\nTile #7\nUpper left S 8 (2.00)\nUpper left T 0 (0.00)\n"
                                "Lower right S 1023 (255.75)\nDXT 205\n"));

    text = click(w, "Load operation", 1);
    EXPECT_THAT(text, HasSubstr("Type: TLUT\nTile #5\nUpper left S 0 (0.00)\nUpper left T 0 (0.00)\n"
                                "Lower right S 1020 (255.00)\nLower right T 0 (0.00)\n"));
    text = click(w, "Load operation", 2);
    EXPECT_THAT(text, HasSubstr("Operation\nType:"));
    EXPECT_THAT(text, Not(HasSubstr("Tile #0")));
}

TEST_F(CallDetails, TextureTilesCoordinatesAndTileCopies) {
    DetailsWorkload w;
    RE64::GameCall& call = w.at(0, 0, 0);
    std::vector<RE64::DrawCallTile> tiles(4);
    tiles[0].tile.cms = 1;
    tiles[0].tile.masks = 5;
    tiles[0].tile.shifts = 2;
    tiles[0].tile.uls = 8;
    tiles[0].tile.lrt = 127;
    tiles[0].width = 32;
    tiles[0].height = 16;
    tiles[0].minTexcoord[0] = -3;
    tiles[0].minTexcoord[1] = 4;
    tiles[0].maxTexcoord[0] = 30;
    tiles[0].maxTexcoord[1] = 31;
    // Tile 1 was never reached by a vertex; tile 2 only on one axis.
    tiles[2].minTexcoord[0] = 0;
    tiles[2].maxTexcoord[0] = 5;
    tiles[3].fromFramebuffer = true;
    tiles[3].textureHash = 77;
    w.addTiles(call.callDesc, std::vector<RE64::interop::RDPTile>(4), tiles);
    RE64::FramebufferManager::TileCopy& copy = framebuffers.tileCopies[77];
    copy.address = 0x100000;
    copy.left = 16;
    copy.top = 8;
    copy.width = 64;
    copy.height = 32;

    debugger.selectedTileIndex = int32_t(call.callDesc.tileIndex);
    std::string text = open(w, 0);
    EXPECT_TRUE(frames.isOpen("Texture tile", 0));
    EXPECT_FALSE(frames.isOpen("Texture tile", 1));
    EXPECT_THAT(text, HasSubstr("Texture tile #3:"));
    EXPECT_THAT(text, HasSubstr("Addressing S G_TX_MIRROR\nAddressing T G_TX_WRAP\nMask S 5\nMask T 0\nShift S 2\n"
                                "Shift T 0\nUpper left S 8 (2.00)\nUpper left T 0 (0.00)\nLower right S 0 (0.00)\n"
                                "Lower right T 127 (31.75)\n"));
    EXPECT_THAT(text, HasSubstr("Sample Width 32\nSample Height 16\nMin Texcoord: -3 4\nMax Texcoord: 30 31\n"));
    EXPECT_TRUE(frames.has("Dump TMEM"));

    for (size_t t : {1u, 2u}) {
        SCOPED_TRACE("tile " + std::to_string(t) + ": no coordinates");
        debugger.selectedTileIndex = int32_t(call.callDesc.tileIndex + t);
        text = open(w, 0);
        EXPECT_THAT(text, HasSubstr("Sample Height 0\n"));
        EXPECT_THAT(text, Not(HasSubstr("Min Texcoord")));
        EXPECT_THAT(text, Not(HasSubstr("Max Texcoord")));
    }

    debugger.selectedTileIndex = int32_t(call.callDesc.tileIndex + 3);
    open(w, 0);
    text = click(w, "Tile Copy");
    EXPECT_THAT(text, HasSubstr("Tile Copy ID 77"));
    EXPECT_THAT(text, HasSubstr("Address 1048576 / 0x100000\nLeft 16\nTop 8\nWidth 64\nHeight 32\n"));
    framebuffers.tileCopies.clear();
    inspect(w);
    EXPECT_FALSE(frames.has("Tile Copy"));
}

// The key is the frame state's own: a zero hash leaves its slot empty but keeps the later slots in
// place, and a tile copy's id never enters the key.
TEST_F(CallDetails, CreateDrawCallModGivesTheCallsOwnKey) {
    DetailsWorkload w;
    RE64::GameCall& call = w.at(0, 0, 0);
    std::vector<RE64::DrawCallTile> tiles(5);
    const uint64_t hashes[] = {0x1111, 0x2222, 0, 0x4444, 0x5555};
    for (size_t t = 0; t < 5; ++t) {
        tiles[t].textureHash = hashes[t];
    }
    w.addTiles(call.callDesc, std::vector<RE64::interop::RDPTile>(5), tiles);
    call.callDesc.colorCombiner.H = 0xFC1219FFu;
    call.callDesc.colorCombiner.L = 0xFFFFFE38u;
    call.callDesc.otherMode = {0x00442078u, 0xEF182CF0u};
    call.callDesc.geometryMode = 0x22205;

    open(w, 0);
    EXPECT_EQ(createRequests, 0);
    frames.click("Create draw call mod", body(w));
    EXPECT_EQ(createRequests, 1);
    EXPECT_EQ(key.tmemHashes, (std::array<uint64_t, 8>{0x1111, 0x2222, 0, 0x4444, 0x5555, 0, 0, 0}));
    EXPECT_EQ(key.combineL, 0xFC1219FFu);
    EXPECT_EQ(key.combineH, 0xFFFFFE38u);
    EXPECT_EQ(key.otherModeL, 0x00442078u);
    EXPECT_EQ(key.otherModeH, 0xEF182CF0u);
    EXPECT_EQ(key.geometryMode, 0x22205u);
    EXPECT_EQ(key, RE64::DrawCallKey::fromDrawCall(call.callDesc, w.data()));

    w.data().callTiles[call.callDesc.tileIndex + 1].fromFramebuffer = true;
    frames.click("Create draw call mod", body(w));
    EXPECT_EQ(createRequests, 2);
    EXPECT_EQ(key.tmemHashes, (std::array<uint64_t, 8>{0x1111, 0, 0, 0x4444, 0x5555, 0, 0, 0}));
}

TEST_F(CallDetails, CombinerCyclesAsFormulas) {
    DetailsWorkload w;
    RE64::DrawCall& call = w.at(0, 0, 0).callDesc;
    call.colorCombiner.H = 0xFC1219FFu; // the command's first word
    call.colorCombiner.L = 0xFFFFFE38u;
    open(w, 0);
    const std::string text = click(w, "Combine");
    EXPECT_THAT(text, HasSubstr("\n> Combine: 4229044735 4294966840\n"
                                "Cycle #0:\n"
                                "Color: (C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)\n"
                                "Alpha: (A_TEXEL0(1) - A_ZERO(7)) * A_SHADE(4) + A_ZERO(7)\n"
                                "Cycle #1:\n"
                                "Color: (C_ZERO(15) - C_ZERO(15)) * C_ZERO(31) + C_COMBINED(0)\n"
                                "Alpha: (A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_COMBINED(0)\n"));
}

// Each case sets the words and names the lines its bits give; every line stands alone.
TEST_F(CallDetails, OtherModeAndGeometryModeNames) {
    DetailsWorkload w;
    RE64::DrawCall& call = w.at(0, 0, 0).callDesc;
    call.cullBothMask = 0x3000;
    call.shadingSmoothMask = 0x200000;
    open(w, 0);
    frames.click("Other mode low", body(w));
    frames.click("Other mode high", body(w));
    frames.click("Geometry mode", body(w));
    const struct {
        const char* what;
        uint32_t omL, omH, geometry;
        std::vector<std::string> lines;
    } cases[] = {
        {"all clear", 0, 0, 0,
         {"> Other mode low: 0", "Alpha compare: G_AC_NONE", "Coverage destination: CVG_DST_CLAMP",
          "Coverage multiply alpha: 0", "Alpha coverage select: 0", "Color on coverage: 0", "Anti-aliasing enabled: 0",
          "Z source: G_ZS_PIXEL", "Z compare: 0", "Z update: 0", "Z mode: ZMODE_OPA", "Force blender: 0",
          "> Other mode high: 0", "Cycle type: G_CYC_1CYCLE", "Texture filtering: G_TF_POINT",
          "Texture detail: G_TD_CLAMP", "Texture LUT: G_TT_NONE", "Alpha Dither: G_AD_PATTERN",
          "RGB Dither: G_CD_MAGICSQ", "Combiner key: G_CK_NONE", "Texture LOD: G_TL_TILE",
          "Texture perspective: G_TP_NONE", "> Geometry mode: 0", "Lighting: 0", "Point lighting: 0", "Texture gen: 0",
          "Texture gen linear: 0", "Fog: 0", "Cull flags: 0", "Shading: 0", "Shading smooth: 0"}},
        {"every flag set", 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x400 | 0x1000 | 0x2000 | 0x4000,
         (3u << 20) | (3u << 12) | (1u << 17) | (2u << 14) | (1u << 4) | (2u << 6) | 0x100 | 0x10000 | 0x80000,
         0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x400000 | 0x1000 | 0x4 | 0x200000,
         {"Alpha compare: G_AC_THRESHOLD", "Coverage destination: CVG_DST_WRAP", "Coverage multiply alpha: 1",
          "Alpha coverage select: 1", "Color on coverage: 1", "Anti-aliasing enabled: 1", "Z source: G_ZS_PRIM",
          "Z compare: 1", "Z update: 1", "Z mode: ZMODE_INTER", "Force blender: 1", "Cycle type: G_CYC_FILL",
          "Texture filtering: G_TF_AVERAGE", "Texture detail: G_TD_SHARPEN", "Texture LUT: G_TT_RGBA16",
          "Alpha Dither: G_AD_NOTPATTERN", "RGB Dither: G_CD_NOISE", "Combiner key: G_CK_KEY", "Texture LOD: G_TL_LOD",
          "Texture perspective: G_TP_PERSP", "> Geometry mode: 7278596", "Lighting: 1", "Point lighting: 1",
          "Texture gen: 1", "Texture gen linear: 1", "Fog: 1", "Cull flags: 4096", "Shading: 1",
          "Shading smooth: 1"}},
        {"the other values", 0x2 | 0x200 | 0x800, (2u << 20) | (1u << 12) | (2u << 17) | (1u << 14) | (2u << 4) | (1u << 6),
         0x3000,
         {"Alpha compare: UNKNOWN", "Coverage destination: CVG_DST_FULL", "Z mode: ZMODE_XLU",
          "Cycle type: G_CYC_COPY", "Texture filtering: Unknown", "Texture detail: G_TD_DETAIL", "Texture LUT: Unknown",
          "Alpha Dither: G_AD_NOISE", "RGB Dither: G_CD_BAYER", "Cull flags: 12288", "Shading smooth: 0"}},
        {"the last values", 0x3 | 0x300 | 0xC00, (1u << 20) | (2u << 12) | (3u << 17) | (3u << 14) | (3u << 4) | (3u << 6),
         0,
         {"Alpha compare: G_AC_DITHER", "Coverage destination: CVG_DST_SAVE", "Z mode: ZMODE_DEC",
          "Cycle type: G_CYC_2CYCLE", "Texture filtering: G_TF_BILERP", "Texture detail: G_TD_SHARPEN | G_TD_DETAIL",
          "Texture LUT: G_TT_IA16", "Alpha Dither: G_AD_DISABLE", "RGB Dither: G_CD_DISABLE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        call.otherMode = {c.omL, c.omH};
        call.geometryMode = c.geometry;
        const std::string text = inspect(w);
        for (const std::string& line : c.lines) {
            EXPECT_THAT(text, HasSubstr("\n" + line + "\n"));
        }
    }
}

// Blender inputs: cycle 0 P, A, M, B in other mode low bits 30, 26, 22, 18; cycle 1 in 28, 24, 20, 16.
TEST_F(CallDetails, BlenderAnalysis) {
    DetailsWorkload w;
    RE64::DrawCall& call = w.at(0, 0, 0).callDesc;
    open(w, 0);
    frames.click("Other mode low", body(w));
    const uint32_t fbBlend0 = 1u << 22; // P 0, A 0, M 1 (framebuffer), B 0
    const uint32_t fbBlend1 = 1u << 20;
    const uint32_t enable = 1u << 14;
    const std::string blendFormula = "Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)";
    const std::string suffix = " / (CC_ALPHA + ONE_MINUS_A)";
    const std::string fbCycle = "P: CC_OR_BLENDER\nM: FRAMEBUFFER_COLOR\nA: CC_ALPHA\nB: ONE_MINUS_A\n";
    const struct {
        const char* what;
        uint32_t omL, omH;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    } cases[] = {
        {"two cycles, both computed, both blending with the framebuffer", fbBlend0 | fbBlend1 | enable, 1u << 20,
         {"Blender cycles used: 2\nBlender cycles computed: 2\nBlender simple emulation: 0\nBlender approximation: 1\n"
          "Cycle #0:\n" + fbCycle + blendFormula + "\nPassthrough: 0\nNumerator can overflow: 0\n"
          "Uses framebuffer color: 1\nCycle #1:\n" + fbCycle + blendFormula + " " + suffix + "\nPassthrough: 0\n"},
         {}},
        {"one cycle computed, no overflow", fbBlend0 | enable, 0,
         {"Blender cycles used: 1\nBlender cycles computed: 1\nBlender simple emulation: 1\nCycle #0:\n" + fbCycle +
          blendFormula + " " + suffix + "\nCycle #1:\n"},
         {"Blender approximation", "Passthrough:"}},
        {"two cycles, the enable bit clear", fbBlend0 | fbBlend1, 1u << 20,
         {"Blender cycles used: 2\nBlender cycles computed: 1\nBlender simple emulation: 1\nCycle #0:\n" + fbCycle +
          blendFormula + " " + suffix + "\nCycle #1:\n" + fbCycle + blendFormula + "\n"},
         {"Blender approximation"}},
        {"one cycle reading the framebuffer over an overflowing sum", (1u << 30) | (1u << 18) | enable, 0,
         {"Blender simple emulation: 0\nBlender approximation: 0\nCycle #0:\nP: FRAMEBUFFER_COLOR\nM: CC_OR_BLENDER\n"
          "A: CC_ALPHA\nB: FRAMEBUFFER_ALPHA\nColor = (FRAMEBUFFER_COLOR * CC_ALPHA + CC_OR_BLENDER * "
          "FRAMEBUFFER_ALPHA)  / (CC_ALPHA + FRAMEBUFFER_ALPHA)\nPassthrough: 0\nNumerator can overflow: 1\n"
          "Uses framebuffer color: 1\n"},
         {}},
        {"fill mode: nothing computed", fbBlend0 | enable, 3u << 20,
         {"Blender cycles used: 0\nBlender cycles computed: 0\nBlender simple emulation: 1\n"},
         {suffix}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        call.otherMode = {c.omL, c.omH};
        const std::string text = inspect(w);
        for (const std::string& part : c.has) {
            EXPECT_THAT(text, HasSubstr(part));
        }
        for (const std::string& part : c.hasNot) {
            EXPECT_THAT(text, Not(HasSubstr(part)));
        }
    }
    const RE64::BlenderAnalysis second = RE64::analyzeBlender((1u << 22) | (2u << 30) | (1u << 20) | enable, 1u << 20);
    EXPECT_FALSE(second.simpleEmulation);
    EXPECT_EQ(second.approximation, 2);
}

TEST_F(CallDetails, ColoursAndTheFillColourByPixelSize) {
    DetailsWorkload w;
    RE64::DrawCall& call = w.at(0, 0, 0).callDesc;
    call.rdpParams.primColor = {0.5f, 0.25f, 0.125f, 1.0f};
    call.rdpParams.primLOD = {0.75f, 0.5f};
    call.rdpParams.convertK[5] = -7;
    call.scissorRect = {0, 4, 1280, 960};
    call.scissorMode = 2;
    call.fillColor = 0xF80107C1u; // its low half alone, in 16 bits, is pure green
    w.workload.fbPairs[0].colorSiz = 3;
    std::string text = open(w, 0);
    EXPECT_THAT(text, HasSubstr("\nPrim color: 0.500000 0.250000 0.125000 1.000000\nPrim LOD (Frac/Min): 0.750000 0.500000\n"));
    EXPECT_THAT(text, HasSubstr("\nFill color: 0.972549 0.003922 0.027451 0.756863\n"));
    EXPECT_THAT(text, HasSubstr("\nConvert K: 0 0 0 0 0 -7\n"));
    EXPECT_THAT(text, HasSubstr("\nScissor: 0 4 1280 960\nScissor Mode: 2\n"));
    w.workload.fbPairs[0].colorSiz = 2;
    text = inspect(w);
    EXPECT_THAT(text, HasSubstr("\nFill color: 0.000000 1.000000 0.000000 1.000000\n"));
}

// The dialogs answered by a stand-in portal on the test's own bus.
class CallDumps : public testing::Test {
protected:
    static void SetUpTestSuite() { portal = std::make_unique<dwg::test::PortalBus>(); }
    static void TearDownTestSuite() { portal.reset(); }
    void SetUp() override { RE64::FileDialog::initialize(); }
    void TearDown() override { RE64::FileDialog::finish(); }

    static void answer(const std::filesystem::path& path) {
        portal->set_answer(nlohmann::json{{"response", 0}, {"uris", {"file://" + path.string()}}}.dump());
    }

    static inline std::unique_ptr<dwg::test::PortalBus> portal;
    dwg::test::ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS", portal->address()};
    dwg::test::TempFolder folder{"call-dumps"};
};

TEST_F(CallDumps, BothShaderButtonsInOneFrameWriteThePixelShader) {
    RE64::ShaderDescription description;
    description.flags = 1u << 3;
    const auto [vertexText, pixelText] = RE64::RasterShader::generateShaderText(description);
    ASSERT_NE(vertexText, pixelText);

    const std::filesystem::path both = folder.path() / "both.hlsl";
    answer(both);
    RE64::dumpDebuggerShaderText(description, true, true);
    EXPECT_EQ(fileText(both), pixelText);
    nlohmann::json request = nlohmann::json::parse(portal->last_request());
    EXPECT_EQ(request["method"], "SaveFile");
    EXPECT_EQ(request["options"]["filters"], nlohmann::json::parse(R"([["HLSL", [[0, "*.hlsl"]]]])"));

    const std::filesystem::path vertex = folder.path() / "vertex.hlsl";
    answer(vertex);
    RE64::dumpDebuggerShaderText(description, false, true);
    EXPECT_EQ(fileText(vertex), vertexText);

    portal->set_answer(R"({"response": 1})");
    RE64::dumpDebuggerShaderText(description, true, false);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "a cancel writes nothing";
}

TEST_F(CallDumps, AFileThatCannotBeWrittenSaysSoOnce) {
    const std::filesystem::path missing = folder.path() / "no such folder" / "tile.bin";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RE64::writeDebuggerDumpFile(missing, "TMEM", true));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Could not open dump file " + missing.string() + ": No such file or directory\n");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(RE64::writeDebuggerDumpFile(folder.path() / "tile.bin", std::string("T\0M\r\n", 5), true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fileText(folder.path() / "tile.bin"), std::string("T\0M\r\n", 5));

    // The full device: opened, but never written whole.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RE64::writeDebuggerDumpFile("/dev/full", std::string(8192, 'x'), false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not write dump file /dev/full: No space left on device\n");
}

// "Dump TMEM" over a cache on the recording driver: the bytes the cache keeps for the tile's hash.
TEST_F(CallDumps, DumpTMEMWritesTheCachesBytes) {
    texture_cache_test::CacheRig rig{texture_cache_test::sharedQueueGPU()};
    texture_reads_test::publish(*rig.cache, 0x5, 0,
                                texture_reads_test::nativeTexture(*rig.gpu.device, 8, 8, false, 0, 0x5A));
    DetailsWorkload w;
    RE64::GameCall& call = w.at(0, 0, 0);
    std::vector<RE64::DrawCallTile> tiles(2);
    tiles[0].textureHash = 0x5;
    tiles[1].textureHash = 0x6; // not in the cache
    w.addTiles(call.callDesc, std::vector<RE64::interop::RDPTile>(2), tiles);

    re64_test::ImGuiFrames frames;
    DebuggerInspector debugger;
    RE64::VI vi;
    RE64::FramebufferManager framebuffers;
    RE64::DrawCallKey key;
    const auto body = [&] {
        bool requested = false;
        debugger.inspect(nullptr, vi, w.workload, framebuffers, rig.cache.get(), key, requested, nullptr);
    };
    debugger.selectedCall = {0, 0, 0};
    debugger.selectedTileIndex = int32_t(call.callDesc.tileIndex);
    debugger.jumpToSelection = true;
    frames.frame(body);

    const std::filesystem::path dump = folder.path() / "tile.bin";
    answer(dump);
    frames.click("Dump TMEM", body);
    EXPECT_EQ(fileText(dump), std::string(4096, char(0x5A)));
    const nlohmann::json request = nlohmann::json::parse(portal->last_request());
    EXPECT_EQ(request["method"], "SaveFile");
    EXPECT_EQ(request["options"]["filters"], nlohmann::json::parse(R"([["BIN Files", [[0, "*.bin"]]]])"));

    // No bytes for the hash: no dialog at all.
    debugger.selectedTileIndex = int32_t(call.callDesc.tileIndex + 1);
    debugger.jumpToSelection = true;
    frames.frame(body);
    const std::filesystem::path unasked = folder.path() / "unasked.bin";
    answer(unasked);
    frames.click("Dump TMEM", body);
    EXPECT_FALSE(std::filesystem::exists(unasked));
}

} // namespace
