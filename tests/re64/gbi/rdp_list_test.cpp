// Raw RDP lists through the walker with the renderer's own table: the test cartridge's clearing
// list, and commands cut off at the end of one input and finished by the next.

#include "rdp_table_fixture.hpp"
#include "rdp_triangle_records.hpp"

#include "clear_list.h"

#include "re64/gbi_rdp.hpp"
#include "re64/workload.hpp"

namespace {

using namespace RE64;
using namespace re64_test;

using RDPListTest = RDPTableTest;

constexpr uint32_t Framebuffer = 0x100000;

std::vector<DisplayList> clearList() {
    uint32_t words[CART_CLEAR_LIST_WORDS];
    cart_clear_list(words, Framebuffer);
    std::vector<DisplayList> records;
    for (uint32_t i = 0; i < CART_CLEAR_LIST_WORDS; i += 2) {
        records.push_back(record(words[i], words[i + 1]));
    }
    return records;
}

TEST_F(RDPListTest, TheCartridgesClearingCommandsWalkAsARawList) {
    DisplayList* list = plant(ListAddress, clearList());
    walkRDP(list, CART_CLEAR_LIST_RDP_COMMANDS);

    EXPECT_EQ(rdp.colorImage.address, Framebuffer);
    EXPECT_EQ(rdp.colorImage.fmt, 0u);
    EXPECT_EQ(rdp.colorImage.siz, 2u);
    EXPECT_EQ(rdp.colorImage.width, 320u);
    EXPECT_EQ(rdp.fillColor(), 0x07C107C1u);
    EXPECT_EQ(state.fullSyncCount, 1u);
    EXPECT_EQ(miInterrupt, State::MIInterruptDP);
    EXPECT_EQ(interruptChecks(), 1);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);

    // One rectangle over the whole 320 x 240 image, in one pair drawn as rectangles.
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_EQ(state.drawCall.rect.ulx, 0);
    EXPECT_EQ(state.drawCall.rect.uly, 0);
    EXPECT_EQ(state.drawCall.rect.lrx, 319 * 4);
    EXPECT_EQ(state.drawCall.rect.lry, 239 * 4);
    const Workload& workload = state.currentWorkload();
    ASSERT_EQ(workload.fbPairCount, 1u);
    EXPECT_TRUE(workload.fbPairs[0].inProjection(0, Projection::Type::Rectangle));
    EXPECT_EQ(workload.drawData.rdpPositions.size(), 6 * 4u);
    state.flush();
    EXPECT_EQ(flushCount(), 1);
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
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
    EXPECT_EQ(state.currentWorkload().drawData.rdpPositions.size(), 3 * 4u);
    EXPECT_EQ(state.fullSyncCount, 1u);
}

} // namespace
