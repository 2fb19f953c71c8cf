// The F3D-family tables as the manager builds them for an identified microcode: every opcode's
// function, what the RDP setup left in place, the constants and the hooks.

#include "f3d_fixture.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_f3d_variants.hpp"
#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_rdp.hpp"

#include <map>
#include <sstream>

namespace {

using namespace RE64;
using namespace re64_test;

using Entries = std::map<uint32_t, GBIFunction>;

Entries with(Entries base, const Entries& changes) {
    for (const auto& [opcode, function] : changes) {
        base[opcode] = function;
    }
    return base;
}

// The RDP commands at 0xC0 + id, as every microcode table starts.
Entries rdpEntries() {
    GBI rdp;
    GBI_RDP::setup(&rdp, true);
    Entries entries;
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
        if (rdp.map[opcode] != nullptr) {
            entries[opcode] = rdp.map[opcode];
        }
    }
    return entries;
}

Entries f3dEntries() {
    return with(rdpEntries(), {{0x00, &GBI_EXTENDED::noOpHook},
                               {0x01, &GBI_F3D::matrix},
                               {0x03, &GBI_F3D::moveMem},
                               {0x04, &GBI_F3D::vertex},
                               {0x06, &GBI_F3D::runDl},
                               {0x09, &GBI_F3D::sprite2DBase},
                               {0xB3, &GBI_F3D::rdpHalf2},
                               {0xB4, &GBI_F3D::rdpHalf1},
                               {0xB5, &GBI_F3D::quad},
                               {0xB6, &GBI_F3D::clearGeometryMode},
                               {0xB7, &GBI_F3D::setGeometryMode},
                               {0xB8, &GBI_F3D::endDl},
                               {0xB9, &GBI_F3D::setOtherModeL},
                               {0xBA, &GBI_F3D::setOtherModeH},
                               {0xBB, &GBI_F3D::texture},
                               {0xBC, &GBI_F3D::moveWord},
                               {0xBD, &GBI_F3D::popMatrix},
                               {0xBE, &GBI_F3D::cullDl},
                               {0xBF, &GBI_F3D::tri1},
                               {0xC0, &GBI_RDP::noOp},
                               {0xFD, &GBI_F3D::setTextureImage},
                               {0xFE, &GBI_F3D::setDepthImage},
                               {0xFF, &GBI_F3D::setColorImage}});
}

Entries f3dexEntries() {
    return with(f3dEntries(), {{0x04, &GBI_F3DEX::vertex},
                               {0xAF, &GBI_F3DEX::loadUCode},
                               {0xB0, &GBI_F3DEX::branchZ},
                               {0xB1, &GBI_F3DEX::tri2},
                               {0xB2, &GBI_F3DEX::modifyVertex},
                               {0xB5, &GBI_F3DEX::quad},
                               {0xBE, &GBI_F3DEX::cullDl},
                               {0xBF, &GBI_F3DEX::tri1}});
}

Entries f3dex2Entries() {
    Entries rdp = rdpEntries();
    rdp.erase(0xEF);
    return with(rdp, {{0x01, &GBI_F3DEX2::vertex},
                      {0x02, &GBI_F3DEX::modifyVertex},
                      {0x03, &GBI_F3DEX::cullDl},
                      {0x04, &GBI_F3DEX::branchZ},
                      {0x05, &GBI_F3DEX2::tri1},
                      {0x06, &GBI_F3DEX2::tri2},
                      {0x07, &GBI_F3DEX2::quad},
                      {0x08, &GBI_F3DEX2::line3D},
                      {0xD5, &GBI_F3DEX2::special1},
                      {0xD6, &GBI_F3DEX2::dmaIO},
                      {0xD7, &GBI_F3DEX2::texture},
                      {0xD8, &GBI_F3DEX2::popMatrix},
                      {0xD9, &GBI_F3DEX2::geometryMode},
                      {0xDA, &GBI_F3DEX2::matrix},
                      {0xDB, &GBI_F3DEX2::moveWord},
                      {0xDC, &GBI_F3DEX2::moveMem},
                      {0xDD, &GBI_F3DEX::loadUCode},
                      {0xDE, &GBI_F3D::runDl},
                      {0xDF, &GBI_F3D::endDl},
                      {0xE0, &GBI_EXTENDED::noOpHook},
                      {0xE1, &GBI_F3D::rdpHalf1},
                      {0xE2, &GBI_F3DEX2::setOtherModeL},
                      {0xE3, &GBI_F3DEX2::setOtherModeH},
                      {0xEF, &GBI_F3DEX2::setOtherMode},
                      {0xF1, &GBI_F3D::rdpHalf2},
                      {0xFD, &GBI_F3D::setTextureImage},
                      {0xFE, &GBI_F3D::setDepthImage},
                      {0xFF, &GBI_F3D::setColorImage}});
}

Entries waveEntries() {
    Entries entries = with(f3dEntries(), {{0x04, &GBI_F3DWAVE::vertex},
                                          {0xB1, &GBI_F3DWAVE::tri2},
                                          {0xB2, &GBI_F3D::rdpHalf2},
                                          {0xB3, &GBI_F3D::rdpHalf1},
                                          {0xB5, &GBI_F3DWAVE::quad},
                                          {0xBF, &GBI_F3DWAVE::tri1}});
    entries.erase(0xB4);
    return entries;
}

struct TableCase {
    GBIFamily family;
    Entries entries;
    bool f3dex2Style;
    GBIResetFunction resetHook;
    GBIResetFunction loadHook;
};

std::vector<TableCase> tableCases() {
    return {
        {GBIFamily::F3D, f3dEntries(), false, &GBI_F3D::reset, nullptr},
        {GBIFamily::F3DEX, f3dexEntries(), false, &GBI_F3D::reset, &GBI_F3D::reset},
        {GBIFamily::F3DEX2, f3dex2Entries(), true, &GBI_F3DEX2::reset, &GBI_F3DEX2::reset},
        {GBIFamily::F3DZEX2, with(f3dex2Entries(), {{0x04, &GBI_F3DZEX2::branchW}}), true, &GBI_F3DEX2::reset,
         &GBI_F3DEX2::reset},
        {GBIFamily::L3DEX2, with(f3dex2Entries(), {{0x08, &GBI_L3DEX2::line3D}}), true, &GBI_F3DEX2::reset,
         &GBI_F3DEX2::reset},
        {GBIFamily::F3DVOTMIR, with(f3dEntries(), {{0xB1, &GBI_F3DVOTMIR::triX}, {0xBD, &GBI_F3D::moveWord}}), false,
         &GBI_F3D::reset, nullptr},
        {GBIFamily::F3DQZ,
         with(f3dEntries(),
              {{0x04, &GBI_F3DQZ::vertex}, {0x07, &GBI_F3DQZ::vertexColor}, {0xB1, &GBI_F3DVOTMIR::triX}}),
         false, &GBI_F3D::reset, nullptr},
        {GBIFamily::F3DWAVE, waveEntries(), false, &GBI_F3D::reset, nullptr},
    };
}

using F3DTablesTest = F3DWalkTest;

TEST_F(F3DTablesTest, EveryIdentifiedFamilyHoldsExactlyItsFunctionsConstantsAndHooks) {
    GBI f3dStyle;
    setF3DConstants(f3dStyle);
    GBI f3dex2Style;
    setF3DEX2Constants(f3dex2Style);
    for (const TableCase& c : tableCases()) {
        SCOPED_TRACE(uint32_t(c.family));
        const GBI& table = identify(c.family);
        EXPECT_EQ(table.family, uint32_t(c.family));
        EXPECT_EQ(table.constants, c.f3dex2Style ? f3dex2Style.constants : f3dStyle.constants);
        EXPECT_EQ(table.resetHook, c.resetHook);
        EXPECT_EQ(table.loadHook, c.loadHook);
        for (uint32_t opcode = 0; opcode < 256; ++opcode) {
            const auto expected = c.entries.find(opcode);
            const GBIFunction want = expected == c.entries.end() ? nullptr : expected->second;
            EXPECT_EQ(table.map[opcode], want) << "opcode 0x" << std::hex << opcode;
        }
        EXPECT_EQ(table.hVariant, 0);
    }
}

TEST_F(F3DTablesTest, TheFlagsFollowTheIdentifiedBuildOfTheSharedTable) {
    const GBI* plain = &identify(GBIFamily::F3DEX2);
    EXPECT_EQ(plain->hVariant, 0);
    const GBI* h = &identify(GBIFamily::F3DEX2, true);
    EXPECT_EQ(h, plain);
    EXPECT_EQ(h->hVariant, 1);
    // The manager's setup runs once; the RSP took the table's masks.
    EXPECT_EQ(rsp.pushMask, 1u);
    EXPECT_EQ(rsp.projMask, 4u);
    identify(GBIFamily::F3D);
    EXPECT_EQ(rsp.pushMask, 4u);
    EXPECT_EQ(rsp.projMask, 1u);
}

} // namespace
