// The register-tracking analysis over hand-assembled instruction sequences.

#include "MipsXlat/analysis.hpp"
#include "mips_asm.hpp"

#include <gtest/gtest.h>

namespace {

using namespace mipsxlat_test;
using namespace mipsxlat_test::enc;
using MipsXlat::Context;
using MipsXlat::FunctionStats;

constexpr uint32_t F = kBase + 0x100;

struct Analysis {
    bool ok = false;
    FunctionStats stats;
    std::string out, err;
};

void put_word(Context& context, uint32_t address, uint32_t word) {
    for (int byte = 0; byte < 4; ++byte) {
        context.rom[address - kBase + byte] = uint8_t(word >> (24 - 8 * byte));
    }
}

Analysis analyze(const Context& context, size_t index = 0) {
    const auto& function = context.functions[index];
    std::vector<mipsdecode::Instruction> instructions;
    for (size_t k = 0; k < function.words.size(); ++k) {
        instructions.emplace_back(__builtin_bswap32(function.words[k]), function.vram + 4 * uint32_t(k));
    }
    Analysis a;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.ok = MipsXlat::analyze_function(context, function, instructions, a.stats);
    a.out = testing::internal::GetCapturedStdout();
    a.err = testing::internal::GetCapturedStderr();
    return a;
}

// A function whose body after the lookup has enough instructions for table entries to point into.
Context lookup_function(std::vector<uint32_t> lookup, uint32_t table, std::vector<uint32_t> entries) {
    Context context;
    for (int k = 0; k < 8; ++k) {
        lookup.push_back(nop);
    }
    add_function(context, "f", F, lookup);
    for (size_t k = 0; k < entries.size(); ++k) {
        put_word(context, table + 4 * uint32_t(k), entries[k]);
    }
    return context;
}

TEST(Analysis, TablePatterns) {
    const uint32_t e1 = F + 0x14, e2 = F + 0x18;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool found;
        uint32_t table;
        uint32_t addend_reg;
        uint32_t lw, addu, jr;
    };
    const Case cases[] = {
        {"lui, addu, lw with offset", {lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x1234, 1), jr(15)}, true,
         0x80001234, 15, F + 8, F + 4, F + 12},
        {"lui, addiu, addu, lw 0", {lui(1, 0x8000), addiu(1, 1, 0x1234), addu(1, 1, 15), lw(15, 0, 1), jr(15)}, true,
         0x80001234, 15, F + 12, F + 8, F + 16},
        {"addiu and an lw offset", {lui(1, 0x8000), addiu(1, 1, 0x1234), addu(1, 1, 15), lw(15, 4, 1), jr(15)},
         false, 0, 0, 0, 0, 0},
        {"spilled through a stack slot",
         {lui(1, 0x8000), addiu(1, 1, 0x1234), sw(1, 16, 29), addiu(1, 0, 0), lw(14, 16, 29), addu(14, 14, 15),
          lw(15, 0, 14), jr(15)},
         true, 0x80001234, 15, F + 24, F + 20, F + 28},
        {"copied with addu from $zero",
         {lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x1234, 1), addu(25, 0, 15), jr(25)}, true, 0x80001234, 15, F + 8,
         F + 4, F + 16},
        {"added to an untracked register", {lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x1234, 1), addu(25, 1, 15), jr(25)},
         false, 0, 0, 0, 0, 0},
        {"jr $ra", {lui(31, 0x8000), addu(31, 31, 15), lw(31, 0x1234, 31), jr(31)}, false, 0, 0, 0, 0, 0},
        {"the slot overwritten", {lui(1, 0x8000), sw(1, 16, 29), sw(0, 16, 29), lw(14, 16, 29), addu(14, 14, 15),
                                  lw(15, 0x1234, 14), jr(15)},
         false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = lookup_function(c.words, 0x80001234, {e1, e2, 0});
        const auto a = analyze(context);
        ASSERT_TRUE(a.ok) << a.out << a.err;
        if (!c.found) {
            EXPECT_TRUE(a.stats.jump_tables.empty());
            continue;
        }
        ASSERT_EQ(a.stats.jump_tables.size(), 1u);
        const auto& t = a.stats.jump_tables[0];
        EXPECT_EQ(t.vram, c.table);
        EXPECT_EQ(t.addend_reg, c.addend_reg);
        EXPECT_EQ(t.lw_vram, c.lw);
        EXPECT_EQ(t.addu_vram, c.addu);
        EXPECT_EQ(t.jr_vram, c.jr);
        EXPECT_EQ(t.rom, 0x1234u);
        EXPECT_EQ(t.section_index, 0);
        EXPECT_FALSE(t.got_offset);
        EXPECT_EQ(t.entries, (std::vector<uint32_t>{e1, e2}));
    }
}

TEST(Analysis, TablesAreSortedAndEachEndsAtTheNext) {
    // Two lookups; the second table (lower address) would run into the first without the bound.
    Context context = lookup_function({lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x1240, 1), jr(15), nop,
                                       lui(1, 0x8000), addu(1, 1, 14), lw(14, 0x1230, 1), jr(14), nop},
                                      0x80001230, {F + 0x28, F + 0x2C, F + 0x30, F + 0x34, F + 0x28, F + 0x30});
    const auto a = analyze(context);
    ASSERT_TRUE(a.ok) << a.out;
    ASSERT_EQ(a.stats.jump_tables.size(), 2u);
    EXPECT_EQ(a.stats.jump_tables[0].vram, 0x80001230u);
    EXPECT_EQ(a.stats.jump_tables[0].entries, (std::vector<uint32_t>{F + 0x28, F + 0x2C, F + 0x30, F + 0x34}));
    EXPECT_EQ(a.stats.jump_tables[0].jr_vram, F + 0x20);
    EXPECT_EQ(a.stats.jump_tables[1].vram, 0x80001240u);
    EXPECT_EQ(a.stats.jump_tables[1].entries, (std::vector<uint32_t>{F + 0x28, F + 0x30}));
}

TEST(Analysis, TwoJumpsThroughOneTableFail) {
    Context context = lookup_function({lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x1234, 1), jr(15), nop,
                                       lui(1, 0x8000), addu(1, 1, 14), lw(14, 0x1234, 1), jr(14), nop},
                                      0x80001234, {F + 0x28});
    const auto a = analyze(context);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.out, "Failed to determine size of jump table at 0x80001234 for instruction at 0x8000010C\n");
}

TEST(Analysis, GlobalOffsetTableLookup) {
    // Position-independent form: lw $v0, got($gp); addu $v0, $v0, $t7; lw $v0, lo($v0); addu $v0, $v0, $gp; jr $v0.
    Context context = lookup_function({lw(2, 0x10, 28), addu(2, 2, 15), lw(2, 0x0200, 2), addu(2, 2, 28), jr(2)}, 0, {});
    const uint32_t gp = kBase + 0x8000;
    context.sections[0].gp_ram_addr = gp;
    put_word(context, gp + 0x10, 0x1000);          // the global-offset-table entry: the table's page
    const uint32_t table = kBase + 0x1000 + 0x200; // ram_addr + entry + lo
    put_word(context, table, F + 0x14 - gp);       // entries are gp-relative
    put_word(context, table + 4, F + 0x18 - gp);
    const auto a = analyze(context);
    ASSERT_TRUE(a.ok) << a.out << a.err;
    ASSERT_EQ(a.stats.jump_tables.size(), 1u);
    const auto& t = a.stats.jump_tables[0];
    EXPECT_EQ(t.vram, table);
    EXPECT_EQ(t.got_offset, 0x10u);
    EXPECT_EQ(t.addend_reg, 15u);
    EXPECT_EQ(t.entries, (std::vector<uint32_t>{F + 0x14, F + 0x18}));
}

TEST(Analysis, GlobalOffsetTableEntryOutsideTheCodeFails) {
    Context context = lookup_function({lw(2, 0x10, 28), addu(2, 2, 15), lw(2, 0x0200, 2), addu(2, 2, 28), jr(2)}, 0, {});
    context.sections[0].gp_ram_addr = kBase + 0x20000; // beyond the 64 KB of code bytes
    const auto a = analyze(context);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.err, "Global offset table entry at 0x80020010 for the jump table of the instruction at 0x80000110 "
                     "lies outside the code\n");
}

TEST(Analysis, LastTableEndsAtTheFirstWordOutsideTheFunction) {
    Context context = lookup_function({lui(1, 0x8000), addu(1, 1, 15), lw(15, 0x1234, 1), jr(15)}, 0x80001234,
                                      {F + 0x10, F, F + 0x2C, F + 0x30, F + 0x10});
    const auto a = analyze(context);
    ASSERT_TRUE(a.ok);
    // The function is 12 words long: F + 0x30 lies at its end.
    EXPECT_EQ(a.stats.jump_tables.at(0).entries, (std::vector<uint32_t>{F + 0x10, F, F + 0x2C}));
}

} // namespace
