// Raw RDP lists through the walker with the renderer's own table: the test cartridge's clearing
// list, and commands cut off at the end of one input and finished by the next.

#include "rdp_table_fixture.hpp"
#include "rdp_triangle_records.hpp"

#include "clear_list.h"

#include "re64/gbi_rdp.hpp"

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
}

TEST_F(RDPListTest, ATriangleSplitAcrossTwoInputsIsHeldAndDecodedOnce) {
    TriangleSpec t = baseTriangle(0x0C);
    t.shade[0] = {fixed(100.0), fixed(4.0), fixed(2.0), 0};
    std::vector<DisplayList> records = triangleRecords(t);
    records.push_back(record(0xE9000000));
    DisplayList* list = plant(ListAddress, records);

    walkRDP(list, 5);
    EXPECT_EQ(rdp.pendingCommandSize, 5 * 8u);
    EXPECT_EQ(rdp.pendingCommandMissing, 7 * 8u);
    EXPECT_TRUE(rdp.triangleCommands.empty());

    walkRDP(list + 5, records.size() - 5);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    ASSERT_EQ(rdp.triangleCommands.size(), 1u);
    ASSERT_GE(rdp.trianglePositions.size(), 3u);
    EXPECT_FLOAT_EQ(rdp.trianglePositions[2].x, 130.0f);
    EXPECT_NEAR(rdp.triangleColors[2].x, 220.0f / 255.0f, 1e-6f);
    EXPECT_EQ(state.fullSyncCount, 1u);
}

} // namespace
