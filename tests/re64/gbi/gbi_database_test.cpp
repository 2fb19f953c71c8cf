// The production microcode database's content, and the invariant check that every database handed to
// the interpreter passes.

#include "re64/gbi/gbi_database.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"

#include "gbi_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace RE64;
using re64_test::countingSetups;

// The text of the check's refusal, or "accepted".
std::string refusal(const GBIDatabase& db) {
    try {
        db.check();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "accepted";
}

TEST(GBIProductionContent, HoldsExactlyTheGamesOwnBuildAndKeepsTheInvariants) {
    const GBIDatabase& db = productionGBIDatabase();
    ASSERT_EQ(db.textSegments.size(), 1u);
    ASSERT_EQ(db.dataSegments.size(), 1u);
    const GBISegment& text = db.textSegments[0];
    const GBISegment& data = db.dataSegments[0];
    EXPECT_EQ(text.size, 0x1290u);
    EXPECT_EQ(text.hash, 0x8FCB0C8785569447ull);
    EXPECT_EQ(data.size, 0x800u);
    EXPECT_EQ(data.hash, 0x84AE0F119D75BD2Cull);
    ASSERT_EQ(text.instances.size(), 1u);
    ASSERT_EQ(data.instances.size(), 1u);
    ASSERT_EQ(text.instances[0], data.instances[0]);
    const GBIInstance& row = *text.instances[0];
    EXPECT_EQ(row.family, static_cast<uint32_t>(GBIFamily::F3DQRN));
    EXPECT_EQ(row.lxVariant + row.NoN + row.rejVariant + row.hVariant + row.pointLighting, 0);
    EXPECT_NO_THROW(db.check());
    // The production interpreter accepts it.
    EXPECT_NO_THROW(Interpreter());
}

// Each database breaks exactly one invariant, which the refusal names.
TEST(GBIDatabaseCheck, EachBrokenInvariantIsRefusedByName) {
    constexpr uint32_t ex2 = static_cast<uint32_t>(GBIFamily::F3DEX2);
    const GBIInstance r1{"first", ex2, 0, 0, 0, 0, 0};
    const GBIInstance r2{"second", ex2, 0, 1, 0, 0, 0};
    const GBIInstance r3{"other family", static_cast<uint32_t>(GBIFamily::F3D), 0, 0, 0, 0, 0};
    const GBIInstance rdpRow{"rdp", static_cast<uint32_t>(GBIFamily::RDP), 0, 0, 0, 0, 0};
    const GBIInstance pastRow{"past the families", GBIFamilyCount, 0, 0, 0, 0, 0};
    const GBIInstance unknownRow{"unknown", static_cast<uint32_t>(GBIFamily::Unknown), 0, 0, 0, 0, 0};

    using Segments = std::vector<GBISegment>;
    const Segments text{{0x800, 1, {&r1}}, {0x900, 2, {&r2}}};
    const Segments data{{0x400, 3, {&r1}}, {0x500, 4, {&r2}}};
    struct Case {
        const char* invariant; // null: the database is sound
        Segments text;
        Segments data;
    };
    const Case cases[] = {
        {nullptr, text, data},
        {nullptr, {{0x800, 1, {&unknownRow}}}, {{0x400, 1, {&unknownRow}}}}, // same digest in two tables
        {nullptr, {{0x800, 1, {&r1, &r2}}}, {{0x400, 3, {&r1}}, {0x500, 4, {&r2}}}},
        {"an entry spans a non-zero multiple of 8 bytes", {{0, 1, {&r1}}, text[1]}, data},
        {"an entry spans a non-zero multiple of 8 bytes", text, {{0x404, 3, {&r1}}, data[1]}},
        {"no entry holds the all-ones digest", text, {data[0], {0x500, GBISegment::PlaceholderHash, {&r2}}}},
        {"no two entries of a table share size and digest", {text[0], {0x800, 1, {&r2}}}, data},
        {"every entry names one or more rows", {text[0], text[1], {0xA00, 5, {}}}, data},
        {"every entry names one or more rows", {text[0], {0x900, 2, {&r2, nullptr}}}, data},
        {"every row names a microcode family", {{0x800, 1, {&rdpRow}}}, {{0x400, 3, {&rdpRow}}}},
        {"every row names a microcode family", {{0x800, 1, {&pastRow}}}, {{0x400, 3, {&pastRow}}}},
        {"the rows of one entry share a family", {{0x800, 1, {&r1, &r3}}}, {{0x400, 3, {&r1}}, {0x500, 4, {&r3}}}},
        {"every row has exactly one text entry and one data entry", {text[0], {0x900, 2, {&r2, &r1}}}, data},
        {"every row has exactly one text entry and one data entry", {{0x800, 1, {&r1, &r1}}}, {data[0]}},
        {"every row has exactly one text entry and one data entry", text, {data[0]}},
        {"every row has exactly one text entry and one data entry", {text[0]}, data},
        {"no two rows share both entries", {{0x800, 1, {&r1, &r2}}}, {{0x400, 3, {&r2, &r1}}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        GBIDatabase db;
        db.textSegments = c.text;
        db.dataSegments = c.data;
        if (c.invariant == nullptr) {
            EXPECT_NO_THROW(db.check());
            EXPECT_NO_THROW(Interpreter(db, countingSetups()));
            continue;
        }
        const std::string expected = std::string("Microcode database breaks \"") + c.invariant + "\": ";
        const std::string message = refusal(db);
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
        // The interpreter refuses it before a manager sorts or searches it.
        EXPECT_THROW(Interpreter(db, countingSetups()), std::invalid_argument);
        EXPECT_FALSE(db.textAndDataSegmentsSorted);
    }
}

TEST(GBIDatabaseCheck, TheRefusalNamesTheOffendingEntryOrRow) {
    const GBIInstance row{"named build", static_cast<uint32_t>(GBIFamily::F3D), 0, 0, 0, 0, 0};
    GBIDatabase db;
    db.textSegments = {{0x1290, 0x8FCB0C8785569447ull, {&row}}, {0x1290, 0x8FCB0C8785569447ull, {&row}}};
    db.dataSegments = {{0x800, 7, {&row}}};
    EXPECT_EQ(refusal(db), "Microcode database breaks \"no two entries of a table share size and digest\": two of the "
                           "text entry of size 0x1290 and digest 0x8FCB0C8785569447");
    db.textSegments.pop_back();
    db.dataSegments.push_back({0x808, 8, {&row}});
    EXPECT_EQ(refusal(db), "Microcode database breaks \"every row has exactly one text entry and one data entry\": row "
                           "\"named build\" has more than one data entry");
}

// Rows a game profile adds: found by their digests over planted segments; a row sharing a built-in
// segment joins its entry; a copy of the database keeps the rows alive.
TEST(GBIProfileRows, AddedRowsAreIdentifiedAndShareExistingEntries) {
    using re64_test::imageDigest;
    using re64_test::sharedImage;
    constexpr uint32_t Text = 0x380000, Data = 0x381000, OtherData = 0x382000;
    sharedImage().fillPattern(Text, 0x100, 71);
    sharedImage().fillPattern(Data, 0x90, 72);
    sharedImage().fillPattern(OtherData, 0x90, 73);
    ASSERT_EQ(gbiFamilyNamed("F3DEX2"), static_cast<uint32_t>(GBIFamily::F3DEX2));
    ASSERT_EQ(gbiFamilyNamed("S2DEX"), static_cast<uint32_t>(GBIFamily::S2DEX));
    EXPECT_EQ(gbiFamilyNamed("RDP"), std::nullopt);
    EXPECT_EQ(gbiFamilyNamed("f3dex2"), std::nullopt);

    const std::vector<MicrocodeRow> rows{
        {"profile build", static_cast<uint32_t>(GBIFamily::F3DEX2), 0x100, imageDigest(Text, 0x100), 0x90,
         imageDigest(Data, 0x90)},
        {"profile build, other data", static_cast<uint32_t>(GBIFamily::F3DEX2), 0x100, imageDigest(Text, 0x100), 0x90,
         imageDigest(OtherData, 0x90)},
    };
    GBIDatabase copy;
    {
        const GBIDatabase db = withMicrocodeRows(productionGBIDatabase(), rows);
        ASSERT_EQ(db.textSegments.size(), 2u);
        ASSERT_EQ(db.dataSegments.size(), 3u);
        EXPECT_EQ(db.textSegments[1].instances.size(), 2u) << "one text entry for both rows";
        EXPECT_STREQ(db.textSegments[1].instances[0]->name, "profile build");
        EXPECT_EQ(productionGBIDatabase().textSegments.size(), 1u) << "the production database is left alone";
        copy = db;
    }
    GBIManager manager(copy, countingSetups());
    GBI* found = manager.getGBIForUCode(sharedImage().rdram(), Text, Data);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->family, static_cast<uint32_t>(GBIFamily::F3DEX2));
    EXPECT_NE(manager.getGBIForUCode(sharedImage().rdram(), Text, OtherData), nullptr);

    // One byte of the text changed: no table.
    const uint32_t word = sharedImage().loadWord(Text + 0x40);
    sharedImage().storeWord(Text + 0x40, word ^ 0x100);
    GBI* changed = nullptr;
    re64_test::capturePrinted([&] { changed = manager.getGBIForUCode(sharedImage().rdram(), Text, Data); });
    EXPECT_EQ(changed, nullptr);
    sharedImage().storeWord(Text + 0x40, word);

    // A row of a family without a command table breaks the database.
    const std::vector<MicrocodeRow> raw{{"raw", static_cast<uint32_t>(GBIFamily::RDP), 0x100, 1, 0x90, 2}};
    EXPECT_THROW(withMicrocodeRows(productionGBIDatabase(), raw), std::invalid_argument);
}

} // namespace
