#pragma once

// The sprite microcodes' tables run on the real frame state over the shared guest image: the RDP
// table fixture with the S2DEX and S2DEX2 tables as the renderer builds them, the enhancement
// switches and a texture-cache double that answers every replacement lookup. What the commands did
// is read back from the workload: its load operations, its rectangle draw calls and its sprite
// scopes.

#include "rdp_table_fixture.hpp"

#include "re64/common/emulation_switches.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/load_operation.hpp"
#include "re64/hle/replacement_lookup.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/frame/sprite_command.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

// Says yes (or no) to every hash and keeps the last one asked about.
class ReplacementDouble : public RE64::ReplacementLookup {
public:
    bool hasReplacement(uint64_t hash) override {
        lastHash = hash;
        ++lookups;
        return answer;
    }
    bool answer = false;
    uint64_t lastHash = 0;
    int lookups = 0;
};

// A background record's fields, written in console order by storeBackground.
struct Background {
    uint16_t imageX = 0;
    uint16_t imageW = 0;
    int16_t frameX = 0;
    uint16_t frameW = 0;
    uint16_t imageY = 0;
    uint16_t imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint32_t image = 0;
    uint16_t load = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t palette = 0;
    uint16_t flip = 0;
    uint16_t scaleW = 0; // TMEM width for the copy-mode background
    uint16_t scaleH = 0; // TMEM height for the copy-mode background
    int32_t yOrigin = 0;
};

// An object texture record's fields.
struct ObjectTexture {
    uint32_t type = 0;
    uint32_t image = 0;
    uint16_t tmem = 0;
    uint16_t tsize = 0;
    uint16_t tline = 0;
    uint16_t sid = 0;
    uint32_t flag = 0;
    uint32_t mask = 0;
};

void storeBackground(uint32_t address, const Background& bg);
void storeObjectTexture(uint32_t address, const ObjectTexture& t);

class SpriteTableTest : public RDPTableTest {
protected:
    SpriteTableTest();
    ~SpriteTableTest() override;

    // A fresh workload and draw call, the RSP's object state cleared, the RDP reset with a colour
    // image and a wide scissor.
    void begin();
    // Runs one command of the table at ListAddress; returns how many records the cursor moved.
    ptrdiff_t runCommand(const RE64::GBI& table, const std::vector<RE64::DisplayList>& records);

    // The rectangles drawn so far (the open call closed first).
    std::vector<RE64::FixedRect> rects();
    const std::vector<RE64::LoadOperation>& loads();
    const std::vector<RE64::SpriteCommand>& spriteScopes();

    RE64::RSP& rsp;
    RE64::GBI s2dex;
    RE64::GBI s2dex2;
    RE64::EnhancementConfiguration enhancements;
    ReplacementDouble replacements;
};

} // namespace re64_test
