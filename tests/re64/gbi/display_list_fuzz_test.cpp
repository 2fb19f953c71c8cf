// The fuzz entry replayed in the plain program: the checked-in seeds, the cartridge's own list and
// a fixed-seed batch of random lists. Every input must walk or be refused with a runtime error; the
// sanitizers of the build report anything else.

#include "fuzz/display_list_fuzz.hpp"

#include "gbi_fixture.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/gbi/gbi_manager.hpp"

#include "first_picture_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace re64_test {
namespace {

using Input = std::vector<uint8_t>;

void appendWord(Input& input, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        input.push_back(uint8_t(word >> shift));
    }
}

// Runs the input with what it prints swallowed (unknown microcode loads explain themselves);
// returns whether it walked to the end.
bool replay(const Input& input) {
    bool walked = false;
    capturePrinted([&] { walked = fuzz::runDisplayListInput(input.data(), input.size()); });
    return walked;
}

TEST(DisplayListFuzzReplay, TheSeedsWalkOrAreRefused) {
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(RE64_GBI_FUZZ_CORPUS)) {
        seeds.push_back(entry.path());
    }
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty());
    for (const std::filesystem::path& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        std::ifstream file(seed, std::ios::binary);
        const Input input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_GE(input.size(), 2u);
        // Hand-made seeds are valid lists and walk to their end; inputs the fuzzer found ("found_")
        // may as well be refused.
        const bool walked = replay(input);
        if (seed.filename().string().rfind("found_", 0) != 0) {
            EXPECT_TRUE(walked);
        }
    }
}

TEST(DisplayListFuzzReplay, TheCartridgeListWalksAsF3DEX2AndAsRawCommands) {
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, 0x100000, 0x140000);
    for (const RE64::GBIFamily family : {RE64::GBIFamily::F3DEX2, RE64::GBIFamily::RDP}) {
        SCOPED_TRACE(uint32_t(family));
        Input input{uint8_t(family), 0};
        const uint32_t count = family == RE64::GBIFamily::RDP ? 2 * CART_PICTURE_RDP_COMMANDS : CART_PICTURE_WORDS;
        for (uint32_t i = 0; i < count; ++i) {
            appendWord(input, words[i]);
        }
        EXPECT_TRUE(replay(input));
    }
}

// Random lists, half of whose opcodes come from the chosen table and a quarter of whose second
// words point into the input, so that commands reach their records.
TEST(DisplayListFuzzReplay, AFixedSeedBatchOfRandomListsWalksOrIsRefused) {
    std::mt19937 random(0x5EED2D);
    const RE64::GBISetups& setups = RE64::productionGBISetups();
    std::vector<std::vector<uint8_t>> opcodes(RE64::GBIFamilyCount);
    for (uint32_t family = 0; family < RE64::GBIFamilyCount; ++family) {
        if (setups.families[family] != nullptr) {
            RE64::GBI table;
            setups.rdp(&table, true);
            setups.families[family](&table);
            for (uint32_t op = 0; op < 256; ++op) {
                if (table.map[op] != nullptr) {
                    opcodes[family].push_back(uint8_t(op));
                }
            }
        }
    }
    int walked = 0;
    int refused = 0;
    for (int n = 0; n < 2000; ++n) {
        SCOPED_TRACE(n);
        const uint32_t family = random() % RE64::GBIFamilyCount;
        Input input{uint8_t(family), uint8_t(random() % 4 == 0 ? 0 : random())};
        const uint32_t records = 1 + random() % 48;
        for (uint32_t r = 0; r < records; ++r) {
            uint32_t w0 = random();
            uint32_t w1 = random();
            if (!opcodes[family].empty() && random() % 2 == 0) {
                w0 = uint32_t(opcodes[family][random() % opcodes[family].size()]) << 24 | (w0 & 0xFFFFFFu);
            }
            if (random() % 4 == 0) {
                w1 = (random() % 16) << 24 | ((random() % (8 * records)) & ~7u);
            }
            appendWord(input, w0);
            appendWord(input, w1);
        }
        (replay(input) ? walked : refused) += 1;
    }
    // Both outcomes occur: the batch neither only fails early nor only walks trivially.
    EXPECT_GT(walked, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace re64_test
