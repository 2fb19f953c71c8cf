#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

#include <gtest/gtest.h>

namespace {

using namespace RE64;

TEST(DisplayList, FieldExtraction) {
    DisplayList dl;
    EXPECT_EQ(dl.w0, 0u);
    EXPECT_EQ(dl.w1, 0u);
    dl.w0 = 0xDEADBEEF;
    dl.w1 = 0x12345678;
    struct Case {
        uint8_t shift, width;
        uint32_t p0, p1;
    };
    const Case cases[] = {
        {24, 8, 0xDE, 0x12},  {16, 8, 0xAD, 0x34},      {0, 16, 0xBEEF, 0x5678},  {3, 12, 0x7DD, 0xACF},
        {31, 1, 1, 0},        {0, 32, 0xDEADBEEF, 0x12345678}, {0, 1, 1, 0}, {28, 4, 0xD, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << int(c.shift) << " width " << int(c.width));
        EXPECT_EQ(dl.p0(c.shift, c.width), c.p0);
        EXPECT_EQ(dl.p1(c.shift, c.width), c.p1);
    }
    EXPECT_EQ(dl.opcode(), 0xDEu);
}

TEST(GBIConstants, BothValueSets) {
    struct Row {
        F3DENUM key;
        uint32_t f3d, f3dex2;
    };
    const Row rows[] = {
        {F3DENUM::MtxModelView, 0, 0},          {F3DENUM::MtxProjection, 1, 4},  {F3DENUM::MtxMultiply, 0, 0},
        {F3DENUM::MtxLoad, 2, 2},               {F3DENUM::MtxNoPush, 0, 0},      {F3DENUM::MtxPush, 4, 1},
        {F3DENUM::TextureEnable, 2, 0},         {F3DENUM::ShadingSmooth, 0x200, 0x200000},
        {F3DENUM::CullFront, 0x1000, 0x200},    {F3DENUM::CullBack, 0x2000, 0x400},
        {F3DENUM::CullBoth, 0x3000, 0x600},
    };
    GBI f3d, f3dex2;
    f3d.constants[F3DENUM::CullBoth] = 99; // replaced, not merged
    setF3DConstants(f3d);
    setF3DEX2Constants(f3dex2);
    ASSERT_EQ(f3d.constants.size(), 11u);
    ASSERT_EQ(f3dex2.constants.size(), 11u);
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<uint32_t>(r.key));
        EXPECT_EQ(f3d.constants.at(r.key), r.f3d);
        EXPECT_EQ(f3dex2.constants.at(r.key), r.f3dex2);
    }
}

} // namespace
