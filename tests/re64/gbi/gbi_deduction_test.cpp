#include "re64/gbi/gbi_manager.hpp"

#include "gbi_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace RE64;
using namespace re64_test;

constexpr uint32_t Data = 0x200000;

struct Plant {
    uint32_t offset;
    uint32_t value;
    int bytes; // 2 or 4
};

struct Case {
    const char* label;
    std::string text; // planted at data offset 0x20, console order
    std::vector<Plant> values;
    std::string expected;
};

TEST(GBIDeduction, NamesAndSizesFromPlantedVersionTexts) {
    const std::vector<Case> cases = {
        {"F3DEX2 build", "RSP Gfx ucode F3DEX2.fifo 2.08 test build\n", {{0x410, 0x1000, 4}, {0x414, 0xFF, 2}, {0x380, 0x420, 2}},
         "Detected name in data: RSP Gfx ucode F3DEX2.fifo 2.08 test build\n"
         "Detected text size is 0x1100\n"
         "Estimated data size is 0x420\n"},
        {"version-2 S2DEX", "RSP Gfx ucode S2DEX  fifo 2.05 test\n", {{0x31C, 0x1700, 4}, {0x320, 0xBF, 2}},
         "Detected name in data: RSP Gfx ucode S2DEX  fifo 2.05 test\n"
         "Detected text size is 0x17C0\n"},
        {"S2DEX without 2.", "RSP Gfx ucode S2DEX 1.07 test\n", {{0x31C, 0x1700, 4}},
         "Detected name in data: RSP Gfx ucode S2DEX 1.07 test\n"},
        {"neither marker", "RSP SW Version: 1.5 test\n", {{0x410, 0x1000, 4}},
         "Detected name in data: RSP SW Version: 1.5 test\n"},
        {"2. without a family", "RSP SW Version: 2.0D test\n", {{0x410, 0x1000, 4}, {0x31C, 0x1700, 4}},
         "Detected name in data: RSP SW Version: 2.0D test\n"},
        {"F3DEX without 2.", "RSP Gfx ucode F3DEX 1.23 test\x05tail", {{0x410, 0x1000, 4}},
         "Detected name in data: RSP Gfx ucode F3DEX 1.23 test\n"},
        {"no RSP", "Gfx ucode F3DEX2.fifo 2.08\n", {{0x410, 0x1000, 4}}, ""},
    };
    GuestImage& img = sharedImage();
    GBIDatabase empty;
    GBIManager manager(empty, countingSetups());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint32_t i = 0; i < 0x800; i += 4) {
            img.storeWord(Data + i, 0);
        }
        img.storeBytes(Data + 0x20, c.text);
        for (const Plant& p : c.values) {
            if (p.bytes == 4) {
                img.storeWord(Data + p.offset, p.value);
            } else {
                img.storeHalf(Data + p.offset, static_cast<uint16_t>(p.value));
            }
        }
        const Printed printed = capturePrinted([&] { manager.deduceGBIInformation(img.rdram(), 0, Data); });
        EXPECT_EQ(printed.err, c.expected);
        EXPECT_EQ(printed.out, "");
    }
}

TEST(GBIDeduction, StopsAtTheEndOfTheImage) {
    GuestImage& img = sharedImage();
    const uint32_t nearEnd = static_cast<uint32_t>(GuestImage::Size) - 0x20;
    for (uint32_t i = 0; i < 0x20; i += 4) {
        img.storeWord(nearEnd + i, 0x41414141);
    }
    // A name that runs to the last byte, with the size fields of an F3DEX2 build out of reach.
    img.storeBytes(nearEnd, "RSP F3DEX2 2.0 runs to the end");
    GBIDatabase empty;
    GBIManager manager(empty, countingSetups());
    const Printed printed = capturePrinted([&] { manager.deduceGBIInformation(img.rdram(), 0, nearEnd); });
    EXPECT_EQ(printed.err, "Detected name in data: RSP F3DEX2 2.0 runs to the end\x41\x41\n");
    const Printed beyond = capturePrinted([&] { manager.deduceGBIInformation(img.rdram(), 0, 0xFFFFF8); });
    EXPECT_EQ(beyond.err, "");
}

} // namespace
