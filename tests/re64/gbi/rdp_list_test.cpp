// Raw RDP lists through the walker with the renderer's own table: the test cartridge's picture
// list, and commands cut off at the end of one input and finished by the next.

#include "rdp_table_fixture.hpp"
#include "rdp_triangle_records.hpp"

#include "first_picture_list.h"

#include "re64/gbi/gbi_rdp.hpp"
#include "re64/frame/workload.hpp"

namespace {

using namespace RE64;
using namespace re64_test;

using RDPListTest = RDPTableTest;

constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t Texture = 0x140000;

// The list's commands that stand as raw RDP commands (all before the texture rectangle, which it
// carries in the microcode's form), closed by a full sync of the test's own.
std::vector<DisplayList> pictureList() {
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, Framebuffer, Texture);
    std::vector<DisplayList> records;
    for (uint32_t i = 0; i < 2 * CART_PICTURE_RDP_COMMANDS; i += 2) {
        records.push_back(record(words[i], words[i + 1]));
    }
    records.push_back(record(0xE9000000u));
    return records;
}

// The draw calls of a workload in order, over every pair and projection.
std::vector<const DrawCall*> callsOf(const Workload& workload) {
    std::vector<const DrawCall*> calls;
    for (uint32_t p = 0; p < workload.fbPairCount; ++p) {
        const FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            for (uint32_t c = 0; c < pair.projections[j].gameCallCount; ++c) {
                calls.push_back(&pair.projections[j].gameCalls[c].callDesc);
            }
        }
    }
    return calls;
}

TEST_F(RDPListTest, TheCartridgesPictureCommandsWalkAsARawList) {
    const std::vector<DisplayList> records = pictureList();
    DisplayList* list = plant(ListAddress, records);
    walkRDP(list, records.size());

    EXPECT_EQ(rdp.colorImage.address, Framebuffer);
    EXPECT_EQ(rdp.colorImage.fmt, 0u);
    EXPECT_EQ(rdp.colorImage.siz, 2u);
    EXPECT_EQ(rdp.colorImage.width, 320u);
    EXPECT_EQ(rdp.fillColor(), CART_PICTURE_PANEL << 16 | CART_PICTURE_PANEL);
    EXPECT_EQ(state.lastWorkloadId, 1u);
    EXPECT_EQ(miInterrupt, State::MIInterruptDP);
    EXPECT_EQ(interruptChecks(), 1);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);

    // Three rectangles in one pair, closed by the full sync into the workload it handed over: the
    // two fills (fill mode, their lower-right pixel whole; the background's edges, within a pixel of
    // the scissor's, taken as the scissor's) and the one-cycle rectangle under the primitive-colour
    // combiner, all under the full-screen scissor.
    EXPECT_EQ(state.drawCall.triangleCount, 0u);
    const Workload& workload = frameLog().workload;
    ASSERT_EQ(workload.fbPairCount, 1u);
    EXPECT_TRUE(workload.fbPairs[0].inProjection(0, Projection::Type::Rectangle));
    EXPECT_EQ(workload.drawData.rdpPositions.size(), 3 * 6 * 4u);
    ASSERT_EQ(flushCount(), 3) << "each rectangle's call is closed by the next change of state";
    struct Expected {
        const char* name;
        FixedRect rect;
        uint32_t cycleType;
        uint32_t fillColor;
    };
    const Expected expected[] = {
        {"background", {int32_t(CART_PICTURE_BACKGROUND_ULX), int32_t(CART_PICTURE_BACKGROUND_ULY),
                        int32_t(CART_PICTURE_SCISSOR_LRX), int32_t(CART_PICTURE_SCISSOR_LRY)},
         3, CART_PICTURE_BACKGROUND << 16 | CART_PICTURE_BACKGROUND},
        {"panel", {int32_t(CART_PICTURE_PANEL_ULX), int32_t(CART_PICTURE_PANEL_ULY),
                   int32_t(CART_PICTURE_PANEL_LRX | 3), int32_t(CART_PICTURE_PANEL_LRY | 3)},
         3, CART_PICTURE_PANEL << 16 | CART_PICTURE_PANEL},
        {"one-cycle rectangle", {int32_t(CART_PICTURE_RECT_ULX), int32_t(CART_PICTURE_RECT_ULY),
                                 int32_t(CART_PICTURE_RECT_LRX), int32_t(CART_PICTURE_RECT_LRY)},
         0, CART_PICTURE_PANEL << 16 | CART_PICTURE_PANEL},
    };
    const std::vector<const DrawCall*> calls = callsOf(workload);
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const DrawCall& call = *calls[i];
        EXPECT_EQ(call.triangleCount, 2u);
        EXPECT_EQ(call.rect.ulx, expected[i].rect.ulx);
        EXPECT_EQ(call.rect.uly, expected[i].rect.uly);
        EXPECT_EQ(call.rect.lrx, expected[i].rect.lrx);
        EXPECT_EQ(call.rect.lry, expected[i].rect.lry);
        EXPECT_EQ(call.scissorRect.lrx, int32_t(CART_PICTURE_SCISSOR_LRX));
        EXPECT_EQ(call.scissorRect.lry, int32_t(CART_PICTURE_SCISSOR_LRY));
        EXPECT_EQ((call.otherMode.H >> 20) & 3u, expected[i].cycleType);
        EXPECT_EQ(call.fillColor, expected[i].fillColor);
    }
    // The one-cycle rectangle: dither off, blender off, the primitive colour through the combiner.
    const DrawCall& rect = *calls.back();
    EXPECT_EQ(rect.otherMode.H & 0xF0u, CART_PICTURE_DITHER_OFF);
    EXPECT_EQ(rect.otherMode.L, 0u);
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, Framebuffer, Texture);
    EXPECT_EQ(rect.colorCombiner.H, words[20]);
    EXPECT_EQ(rect.colorCombiner.L, words[21]);
    EXPECT_EQ(state.external.workloadQueue->writeCursor, 1) << "the next workload is being filled";

    // The texture's load and tiles, up to the rectangle that would draw it: the image, one block
    // load recorded for the full sync to replay (its last texel and dxt) and tile 0 over the
    // texture's 16 x 16 texels.
    EXPECT_EQ(rdp.texture.address, Texture);
    EXPECT_EQ(rdp.texture.fmt, CART_TEXTURE_FORMAT_RGBA);
    EXPECT_EQ(rdp.texture.siz, CART_TEXTURE_SIZE_16);
    ASSERT_EQ(workload.drawData.loadOperations.size(), 1u);
    const LoadOperation& load = workload.drawData.loadOperations[0];
    EXPECT_EQ(load.type, LoadOperation::Type::Block);
    EXPECT_EQ(load.tileIndex, CART_TEXTURE_LOAD_TILE);
    EXPECT_EQ(load.texture.address, Texture);
    EXPECT_EQ(load.lrs, CART_TEXTURE_TEXELS - 1);
    EXPECT_EQ(load.lrt, CART_TEXTURE_DXT);
    const LoadTile& render = rdp.tiles[CART_TEXTURE_RENDER_TILE];
    EXPECT_EQ(render.siz, CART_TEXTURE_SIZE_16);
    EXPECT_EQ(render.line, CART_TEXTURE_LINE);
    EXPECT_EQ(render.lrs, (CART_TEXTURE_SIDE - 1) * 4);
    EXPECT_EQ(render.lrt, (CART_TEXTURE_SIDE - 1) * 4);
}

TEST_F(RDPListTest, ATextureRectangleCutOffIsNeverReadPastItsInput) {
    rdp.setColorImage(0, 2, 320, Framebuffer);
    // ulx 16, uly 8, lrx 48, lry 24 pixels, tile 3; behind the first input lies a record that
    // must not be taken for the rectangle's parameters.
    DisplayList* first = plant(ListAddress, {record(0x24000000 | 0x0C0 << 12 | 0x060, 3u << 24 | 0x040 << 12 | 0x020),
                                             record(0x7FFF7FFF, 0x7FFF7FFF)});
    walkRDP(first, 1);
    EXPECT_EQ(rdp.pendingCommandSize, 8u);
    EXPECT_EQ(rdp.pendingCommandMissing, 8u);
    EXPECT_EQ(state.drawCall.triangleCount, 0u);

    // s −1 texel, t 8 texels, steps 1 and −1.
    DisplayList* second = plant(ListAddress + 0x100, {record(0xFFE00100, 0x0400FC00)});
    walkRDP(second, 1);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_EQ(state.drawCall.rectDsdx, 1024);
    EXPECT_EQ(state.drawCall.rectDtdy, -1024);
    const std::vector<float>& texcoords = state.currentWorkload().drawData.rdpTexcoords;
    ASSERT_EQ(texcoords.size(), 12u);
    EXPECT_FLOAT_EQ(texcoords[0], -1.0f);
    EXPECT_FLOAT_EQ(texcoords[1], 8.0f);
}

TEST_F(RDPListTest, ATriangleSplitAcrossTwoInputsIsHeldAndDecodedOnce) {
    rdp.setColorImage(0, 2, 320, Framebuffer);
    TriangleSpec t = baseTriangle(0x0C);
    t.shade[0] = {fixed(100.0), fixed(4.0), fixed(2.0), 0};
    std::vector<DisplayList> records = triangleRecords(t);
    records.push_back(record(0xE9000000));
    // The first input's five records lie before records that would spoil the shade if taken.
    std::vector<DisplayList> head(records.begin(), records.begin() + 5);
    head.insert(head.end(), 7, record(0x7FFF7FFF, 0x7FFF7FFF));
    DisplayList* list = plant(ListAddress, head);
    DisplayList* rest = plant(ListAddress + 0x400, std::vector<DisplayList>(records.begin() + 5, records.end()));

    walkRDP(list, 5);
    EXPECT_EQ(rdp.pendingCommandSize, 5 * 8u);
    EXPECT_EQ(rdp.pendingCommandMissing, 7 * 8u);
    EXPECT_TRUE(rdp.triangleCommands.empty());
    EXPECT_EQ(state.drawCall.triangleCount, 0u);

    walkRDP(rest, records.size() - 5);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    ASSERT_EQ(rdp.triangleCommands.size(), 1u);
    ASSERT_GE(rdp.trianglePositions.size(), 3u);
    EXPECT_FLOAT_EQ(rdp.trianglePositions[2].x, 130.0f);
    EXPECT_NEAR(rdp.triangleColors[2].x, 220.0f / 255.0f, 1e-6f);
    EXPECT_EQ(flushCount(), 1) << "closed by the full sync";
    EXPECT_EQ(frameLog().workload.drawData.rdpPositions.size(), 3 * 4u);
    EXPECT_EQ(state.lastWorkloadId, 1u);
}

} // namespace
