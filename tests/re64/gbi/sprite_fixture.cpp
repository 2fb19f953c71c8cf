#include "sprite_fixture.hpp"

#include "re64/gbi/gbi_manager.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/gbi/gbi_s2dex.hpp"
#include "re64/frame/workload.hpp"

namespace re64_test {

using namespace RE64;

namespace {

void buildTable(GBI& table, GBIFamily family) {
    const GBISetups& setups = productionGBISetups();
    setups.rdp(&table, true);
    setups.families[uint32_t(family)](&table);
    table.family = uint32_t(family);
}

} // namespace

void storeBackground(uint32_t a, const Background& bg) {
    GuestImage& image = sharedImage();
    image.storeHalf(a + 0, bg.imageX);
    image.storeHalf(a + 2, bg.imageW);
    image.storeHalf(a + 4, uint16_t(bg.frameX));
    image.storeHalf(a + 6, bg.frameW);
    image.storeHalf(a + 8, bg.imageY);
    image.storeHalf(a + 10, bg.imageH);
    image.storeHalf(a + 12, uint16_t(bg.frameY));
    image.storeHalf(a + 14, bg.frameH);
    image.storeWord(a + 16, bg.image);
    image.storeHalf(a + 20, bg.load);
    image.storeByte(a + 22, bg.fmt);
    image.storeByte(a + 23, bg.siz);
    image.storeHalf(a + 24, bg.palette);
    image.storeHalf(a + 26, bg.flip);
    image.storeHalf(a + 28, bg.scaleW);
    image.storeHalf(a + 30, bg.scaleH);
    image.storeWord(a + 32, uint32_t(bg.yOrigin));
    image.storeWord(a + 36, 0);
}

void storeObjectTexture(uint32_t a, const ObjectTexture& t) {
    GuestImage& image = sharedImage();
    image.storeWord(a + 0, t.type);
    image.storeWord(a + 4, t.image);
    image.storeHalf(a + 8, t.tmem);
    image.storeHalf(a + 10, t.tsize);
    image.storeHalf(a + 12, t.tline);
    image.storeHalf(a + 14, t.sid);
    image.storeWord(a + 16, t.flag);
    image.storeWord(a + 20, t.mask);
}

SpriteTableTest::SpriteTableTest() : rsp(*state.rsp) {
    buildTable(s2dex, GBIFamily::S2DEX);
    buildTable(s2dex2, GBIFamily::S2DEX2);
    state.external.enhancementConfig = &enhancements;
    rdp.replacementLookup = &replacements;
    begin();
}

SpriteTableTest::~SpriteTableTest() {
    state.external.enhancementConfig = nullptr;
    rdp.replacementLookup = nullptr;
}

void SpriteTableTest::begin() {
    resetFrameLog();
    state.resetDrawCall();
    rdp.reset();
    rsp.reset();
    GBI_S2DEX2::reset(&state);
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.colorImageChanged = true;
    rdp.setScissor(0, 0, 0, 1280, 960);
}

ptrdiff_t SpriteTableTest::runCommand(const GBI& table, const std::vector<DisplayList>& records) {
    DisplayList* first = plant(ListAddress, records);
    return run(table, first) - first;
}

std::vector<FixedRect> SpriteTableTest::rects() {
    state.flush();
    std::vector<FixedRect> out;
    const Workload& workload = state.currentWorkload();
    for (uint32_t p = 0; p < workload.fbPairCount; ++p) {
        const FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            const Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
                out.push_back(projection.gameCalls[c].callDesc.rect);
            }
        }
    }
    return out;
}

const std::vector<LoadOperation>& SpriteTableTest::loads() {
    return state.currentWorkload().drawData.loadOperations;
}

const std::vector<SpriteCommand>& SpriteTableTest::spriteScopes() { return state.currentWorkload().spriteCommands; }

} // namespace re64_test
