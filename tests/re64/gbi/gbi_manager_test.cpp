#include "re64/gbi/gbi_manager.hpp"

#include "gbi_fixture.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace {

using namespace RE64;
using namespace re64_test;

constexpr uint32_t f3dex2 = static_cast<uint32_t>(GBIFamily::F3DEX2);
constexpr uint32_t f3d = static_cast<uint32_t>(GBIFamily::F3D);
constexpr uint32_t s2dex = static_cast<uint32_t>(GBIFamily::S2DEX);

// Rows of the planted microcode builds.
const GBIInstance rowA{"row A", f3dex2, 0, 1, 0, 1, 0};
const GBIInstance rowB{"row B", f3dex2, 1, 0, 1, 0, 1};
const GBIInstance rowC{"row C", f3d, 0, 0, 0, 0, 0};
const GBIInstance rowS{"row S", s2dex, 0, 0, 0, 0, 0};
const GBIInstance rowU{"row U", static_cast<uint32_t>(GBIFamily::Unknown), 0, 1, 0, 0, 0};

// Text and data segments planted once: pattern bytes, distinct per region.
constexpr uint32_t TextA = 0x100000, DataA = 0x110000;
constexpr uint32_t TextB = 0x120000, DataB = 0x130000;
constexpr uint32_t TextU = 0x140000, DataU = 0x150000;
constexpr uint32_t DataNamed = 0x160000;

class GBIManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        GuestImage& img = sharedImage();
        uint32_t seed = 1;
        for (uint32_t region : {TextA, DataA, TextB, DataB, TextU, DataU, DataNamed}) {
            img.fillPattern(region, 0x2000, seed++);
        }
    }

    void SetUp() override { setupCounts() = SetupCounts(); }

    static GBISegment entry(uint32_t address, uint32_t size, std::vector<const GBIInstance*> rows) {
        return {size, imageDigest(address, size), std::move(rows)};
    }

    GuestImage& img = sharedImage();
    RDRAM rdram = img.rdram();
};

std::string sizes(const std::vector<GBISegment>& segments) {
    std::ostringstream s;
    for (const GBISegment& segment : segments) {
        s << std::hex << segment.size << " ";
    }
    return s.str();
}

TEST_F(GBIManagerTest, LastMatchInSizeOrderWinsAndEqualSizesShareOneDigest) {
    GBIDatabase db;
    // Unsorted on purpose; both text prefixes match, the larger one comes later in size order. The
    // entry of equal size with a wrong hash does not disturb the match of its twin.
    db.textSegments = {entry(TextA, 0x1000, {&rowA}),
                       {0x1000, imageDigest(TextA, 0x1000) ^ 1, {&rowC}},
                       entry(TextA, 0x800, {&rowC})};
    db.dataSegments = {entry(DataA, 0x400, {&rowA, &rowC})};
    GBIManager manager(db, countingSetups());
    EXPECT_EQ(sizes(db.textSegments), "800 1000 1000 ");

    GBI* gbi = nullptr;
    const Printed printed = capturePrinted([&] { gbi = manager.getGBIForUCode(rdram, TextA, DataA); });
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->family, f3dex2);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "");

    // Two placeholders of one size print the same digest.
    GBIDatabase twins;
    twins.textSegments = {{0x600, GBISegment::PlaceholderHash, {&rowA}}, {0x600, GBISegment::PlaceholderHash, {&rowA}}};
    twins.dataSegments = {entry(DataA, 0x400, {&rowA})};
    GBIManager other(twins, countingSetups());
    const Printed twice = capturePrinted([&] { EXPECT_EQ(other.getGBIForUCode(rdram, TextA, DataA), nullptr); });
    char line[80];
    std::snprintf(line, sizeof(line), "HASH: 0x%016" PRIX64 "ULL SIZE: 0x600\n", imageDigest(TextA, 0x600));
    EXPECT_EQ(twice.out, std::string(line) + line);
}

TEST_F(GBIManagerTest, AllOnesEntryNeverMatchesAndPrintsItsDigest) {
    GBIDatabase db;
    db.textSegments = {{0x800, GBISegment::PlaceholderHash, {&rowC}}, entry(TextA, 0x1000, {&rowA})};
    db.dataSegments = {entry(DataA, 0x400, {&rowA, &rowC})};
    GBIManager manager(db, countingSetups());
    GBI* gbi = nullptr;
    const Printed printed = capturePrinted([&] { gbi = manager.getGBIForUCode(rdram, TextA, DataA); });
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->family, f3dex2);
    char line[80];
    std::snprintf(line, sizeof(line), "HASH: 0x%016" PRIX64 "ULL SIZE: 0x800\n", imageDigest(TextA, 0x800));
    EXPECT_EQ(printed.out, line);

    // Alone at its size it matches nothing, even though every byte is there.
    GBIDatabase only;
    only.textSegments = {{0x800, GBISegment::PlaceholderHash, {&rowC}}};
    only.dataSegments = {entry(DataA, 0x400, {&rowC})};
    GBIManager second(only, countingSetups());
    const Printed none = capturePrinted([&] { EXPECT_EQ(second.getGBIForUCode(rdram, TextA, DataA), nullptr); });
    EXPECT_EQ(none.out, line);
}

// The streaming digest at every size equals an independent one-shot hash of that prefix.
TEST_F(GBIManagerTest, IncrementalDigestsEqualXxhsum) {
    const uint32_t sizes[] = {0x8, 0x3F8, 0x400, 0xEA0, 0x1290, 0x18D0};
    GBIDatabase db;
    for (uint32_t size : sizes) {
        db.textSegments.push_back({size, GBISegment::PlaceholderHash, {&rowA}});
    }
    db.dataSegments = {entry(DataA, 0x400, {&rowA})};
    GBIManager manager(db, countingSetups());
    const Printed printed = capturePrinted([&] { manager.getGBIForUCode(rdram, TextA, DataA); });

    std::string expected;
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string bytes(reinterpret_cast<const char*>(img.data() + TextA), size);
        const dwg::test::ProgramResult xxhsum = dwg::test::run_program({"xxhsum", "-H3", "-"}, bytes);
        ASSERT_TRUE(xxhsum.exited && xxhsum.status == 0) << xxhsum.err;
        // "XXH3 (stdin) = <16 hex digits>"
        const std::string hex = xxhsum.out.substr(xxhsum.out.find("= ") + 2, 16);
        std::string upper;
        for (char c : hex) {
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        char line[80];
        std::snprintf(line, sizeof(line), "HASH: 0x%sULL SIZE: 0x%X\n", upper.c_str(), size);
        expected += line;
    }
    EXPECT_EQ(printed.out, expected);
}

TEST_F(GBIManagerTest, NoDataMatchPrintsItsLineAndTheDeduction) {
    img.storeBytes(DataNamed + 0x40, std::string("RSP Gfx ucode F3DZX 0.95 test\n", 30));
    GBIDatabase db;
    db.textSegments = {entry(TextU, 0x800, {&rowU})};
    db.dataSegments = {{0x400, imageDigest(DataNamed, 0x400) + 1, {&rowU}}};
    GBIManager manager(db, countingSetups());
    const Printed printed =
        capturePrinted([&] { EXPECT_EQ(manager.getGBIForUCode(rdram, TextU, DataNamed), nullptr); });
    EXPECT_EQ(printed.err, "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
                           "Detected name in data: RSP Gfx ucode F3DZX 0.95 test\n");
    EXPECT_EQ(printed.out, "");

    // A matching data segment does not rescue a text segment that matches nothing.
    GBIDatabase textless;
    textless.textSegments = {{0x800, imageDigest(TextU, 0x800) + 1, {&rowU}}};
    textless.dataSegments = {entry(DataNamed, 0x400, {&rowU})};
    GBIManager second(textless, countingSetups());
    const Printed again =
        capturePrinted([&] { EXPECT_EQ(second.getGBIForUCode(rdram, TextU, DataNamed), nullptr); });
    EXPECT_EQ(again.err, printed.err);
}

TEST_F(GBIManagerTest, NoSharedRowPrintsItsLineAlone) {
    GBIDatabase db;
    db.textSegments = {entry(TextA, 0x800, {&rowA})};
    db.dataSegments = {entry(DataA, 0x400, {&rowC, &rowB})};
    GBIManager manager(db, countingSetups());
    const Printed printed = capturePrinted([&] { EXPECT_EQ(manager.getGBIForUCode(rdram, TextA, DataA), nullptr); });
    EXPECT_EQ(printed.err, "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
                           "configured incorrectly?\n");
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(setupCounts().rdp, (std::array<int, 2>{0, 0}));
}

TEST_F(GBIManagerTest, LastSharedRowInTextListOrderWins) {
    struct Case {
        std::vector<const GBIInstance*> dataRows;
        const GBIInstance* chosen;
    };
    const Case cases[] = {
        {{&rowB}, &rowB},
        {{&rowC, &rowA}, &rowC}, // text order A, B, C: C comes last, whatever the data order
        {{&rowA}, &rowA},
        {{&rowS, &rowB, &rowA}, &rowB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen->name);
        GBIDatabase db;
        db.textSegments = {entry(TextA, 0x800, {&rowA, &rowB, &rowC})};
        db.dataSegments = {entry(DataA, 0x400, c.dataRows)};
        GBIManager manager(db, countingSetups());
        GBI* gbi = manager.getGBIForUCode(rdram, TextA, DataA);
        ASSERT_NE(gbi, nullptr);
        EXPECT_EQ(gbi->family, c.chosen->family);
        EXPECT_EQ(gbi->lxVariant, c.chosen->lxVariant);
        EXPECT_EQ(gbi->NoN, c.chosen->NoN);
        EXPECT_EQ(gbi->pointLighting, c.chosen->pointLighting);
    }
}

TEST_F(GBIManagerTest, FamiliesAreSetUpOnceAndFlagsFollowTheLatestRow) {
    GBIDatabase db;
    db.textSegments = {entry(TextA, 0x800, {&rowA}), entry(TextB, 0x900, {&rowB}), entry(TextU, 0xA00, {&rowU})};
    db.dataSegments = {entry(DataA, 0x400, {&rowA}), entry(DataB, 0x500, {&rowB}), entry(DataU, 0x300, {&rowU})};
    GBIManager manager(db, countingSetups());

    GBI* a = manager.getGBIForUCode(rdram, TextA, DataA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->family, f3dex2);
    EXPECT_EQ(a->map[0x01], familyMarker(f3dex2));
    EXPECT_EQ(a->map[0xE4], rdpMarker());
    EXPECT_EQ(a->map[0x24], nullptr);
    EXPECT_EQ((std::array<uint8_t, 5>{a->lxVariant, a->NoN, a->rejVariant, a->hVariant, a->pointLighting}),
              (std::array<uint8_t, 5>{0, 1, 0, 1, 0}));

    GBI* b = manager.getGBIForUCode(rdram, TextB, DataB);
    EXPECT_EQ(b, a);
    EXPECT_EQ((std::array<uint8_t, 5>{b->lxVariant, b->NoN, b->rejVariant, b->hVariant, b->pointLighting}),
              (std::array<uint8_t, 5>{1, 0, 1, 0, 1}));
    EXPECT_EQ(manager.getGBIForUCode(rdram, TextA, DataA), a);
    EXPECT_EQ(a->hVariant, 1);
    EXPECT_EQ(setupCounts().families[f3dex2], 1);

    // Unknown builds use slot 0: RDP commands at microcode ids and nothing of any family.
    GBI* u = manager.getGBIForUCode(rdram, TextU, DataU);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u, &manager.table(0));
    EXPECT_EQ(u->family, 0u);
    EXPECT_EQ(u->NoN, 1);
    EXPECT_EQ(u->map[0xE4], rdpMarker());
    EXPECT_EQ(u->map[0x01], nullptr);
    EXPECT_EQ(u->map[0x24], nullptr);
    EXPECT_EQ(manager.getGBIForUCode(rdram, TextU, DataU), u);

    // The RDP-only table is slot 1, untouched by Unknown builds, with the raw ids.
    GBI* rdp = manager.getGBIForRDP();
    EXPECT_EQ(rdp, &manager.table(1));
    EXPECT_NE(rdp, u);
    EXPECT_EQ(rdp->family, 1u);
    EXPECT_EQ(rdp->map[0x24], rdpMarker());
    EXPECT_EQ(rdp->map[0xE4], nullptr);
    EXPECT_EQ(manager.getGBIForRDP(), rdp);
    manager.getGBIForUCode(rdram, TextU, DataU);
    EXPECT_EQ(rdp->map[0xE4], nullptr);

    for (uint32_t family = 0; family < GBIFamilyCount; ++family) {
        SCOPED_TRACE(family);
        EXPECT_EQ(setupCounts().families[family], family == f3dex2 ? 1 : 0);
    }
    EXPECT_EQ(setupCounts().rdp, (std::array<int, 2>{1, 2}));
}

TEST_F(GBIManagerTest, SortedOnceAndASecondManagerKeepsTheOrder) {
    GBIDatabase db;
    db.textSegments = {{0x30, 1, {&rowA}}, {0x10, 2, {&rowA}}, {0x20, 3, {&rowA}}};
    db.dataSegments = {{0x300, 1, {&rowA}}, {0x100, 2, {&rowA}}};
    GBIManager first(db, countingSetups());
    EXPECT_TRUE(db.textAndDataSegmentsSorted);
    EXPECT_EQ(sizes(db.textSegments), "10 20 30 ");
    EXPECT_EQ(sizes(db.dataSegments), "100 300 ");

    GBIManager second(db, countingSetups());
    EXPECT_EQ(sizes(db.textSegments), "10 20 30 ");
    EXPECT_EQ(db.textSegments[0].hash, 2u);
    EXPECT_EQ(db.textSegments[2].hash, 1u);
}

TEST_F(GBIManagerTest, PrefixesPastTheImageNeverMatch) {
    const uint32_t nearEnd = static_cast<uint32_t>(GuestImage::Size) - 0x400;
    img.fillPattern(nearEnd, 0x400, 77);
    GBIDatabase db;
    // The larger entry carries the digest a read clipped at the end would give: it must not match.
    db.textSegments = {entry(nearEnd, 0x400, {&rowA}), {0x800, imageDigest(nearEnd, 0x400), {&rowC}},
                       {0x800, GBISegment::PlaceholderHash, {&rowC}}};
    db.dataSegments = {entry(DataA, 0x400, {&rowA, &rowC})};
    GBIManager manager(db, countingSetups());
    GBI* gbi = nullptr;
    const Printed printed = capturePrinted([&] { gbi = manager.getGBIForUCode(rdram, nearEnd, DataA); });
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->family, f3dex2);
    EXPECT_EQ(printed.out, "");

    // Segment addresses beyond the image match nothing at all.
    const Printed outside =
        capturePrinted([&] { EXPECT_EQ(manager.getGBIForUCode(rdram, 0xFFFFF8, DataA), nullptr); });
    EXPECT_NE(outside.err.find("Unable to find a matching GBI"), std::string::npos);
}

TEST_F(GBIManagerTest, MissingTablesAreReportedNotReturnedEmpty) {
    GBIDatabase db;
    db.textSegments = {entry(TextA, 0x800, {&rowA})};
    db.dataSegments = {entry(DataA, 0x400, {&rowA})};
    GBISetups partial = countingSetups();
    partial.families[f3dex2] = nullptr;
    GBIManager manager(db, partial);
    EXPECT_THROW(manager.getGBIForUCode(rdram, TextA, DataA), std::runtime_error);
    EXPECT_EQ(manager.table(f3dex2).family, 0u);

    GBISetups none;
    GBIManager bare(db, none);
    EXPECT_THROW(bare.getGBIForRDP(), std::runtime_error);
}

TEST(GBIProductionDatabase, KnowsTheGamesOwnMicrocode) {
    GBIDatabase& db = productionGBIDatabase();
    const auto find = [](const std::vector<GBISegment>& segments, uint32_t size, uint64_t hash) -> const GBISegment* {
        for (const GBISegment& s : segments) {
            if (s.size == size && s.hash == hash) {
                return &s;
            }
        }
        return nullptr;
    };
    const GBISegment* text = find(db.textSegments, 0x1290, 0x8FCB0C8785569447ull);
    const GBISegment* data = find(db.dataSegments, 0x800, 0x84AE0F119D75BD2Cull);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(text->instances.size(), 1u);
    EXPECT_EQ(text->instances, data->instances);
    EXPECT_EQ(text->instances[0]->family, static_cast<uint32_t>(GBIFamily::F3DQRN));
    for (const auto* table : {&db.textSegments, &db.dataSegments}) {
        for (const GBISegment& s : *table) {
            EXPECT_NE(s.hash, GBISegment::PlaceholderHash);
        }
    }
}

} // namespace
