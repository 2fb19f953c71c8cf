// Relocation facts as instructions carry them to the generator, calls through relocations, and
// the answers of resolve_jal.

#include "mips_asm.hpp"
#include "translate_support.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace relocation_test {

using namespace mipsxlat_test;
using namespace mipsxlat_test::enc;
using MipsXlat::Context;
using MipsXlat::Reloc;
using MipsXlat::RelocType;
using MipsXlat::SectionAbsolute;
using MipsXlat::SectionEvent;
using MipsXlat::SectionImport;

constexpr uint32_t F = kBase + 0x100;

struct FactsCase {
    const char* name;
    Reloc reloc;
    bool all_reference_relocatable;
    std::optional<std::pair<uint16_t, uint16_t>> remap;
    bool tag;
    std::string expected; // the tail of the lui's context text
};

Reloc reloc(uint16_t section, RelocType type, bool reference, uint32_t symbol = 0) {
    Reloc r;
    r.address = F;
    r.target_section_offset = 0x40;
    r.symbol_index = symbol;
    r.target_section = section;
    r.type = type;
    r.reference_symbol = reference;
    return r;
}

TEST(RelocationFacts, FollowTheRules) {
    using enum RelocType;
    const FactsCase cases[] = {
        {"own relocatable section", reloc(0, R_MIPS_HI16, false), false, {}, true, " reloc=5:0:0x40"},
        {"own fixed section dropped", reloc(1, R_MIPS_HI16, false), false, {}, false, " reloc=0:1:0x0"},
        {"own absolute dropped", reloc(SectionAbsolute, R_MIPS_HI16, false), false, {}, false, " reloc=0:65534:0x0"},
        {"own section remapped", reloc(0, R_MIPS_HI16, false), false, std::pair<uint16_t, uint16_t>{0, 7}, false,
         " reloc=5:7:0x40"},
        {"dropped own section not remapped", reloc(1, R_MIPS_HI16, false), false, std::pair<uint16_t, uint16_t>{1, 7},
         false, " reloc=0:1:0x0"},
        {"game relocatable section, tagged", reloc(2, R_MIPS_HI16, true, 5), false, {}, true, " reloc=5:2:0x40 tag"},
        {"game relocatable section, untagged", reloc(2, R_MIPS_HI16, true, 5), false, {}, false, " reloc=5:2:0x40"},
        {"game fixed section dropped", reloc(1, R_MIPS_HI16, true, 5), false, {}, true, " reloc=0:1:0x40"},
        {"game fixed section, all relocatable", reloc(1, R_MIPS_HI16, true, 5), true, {}, true, " reloc=5:1:0x40 tag"},
        {"game absolute dropped", reloc(SectionAbsolute, R_MIPS_LO16, true, 5), false, {}, true,
         " reloc=0:65534:0x40"},
        {"import kept", reloc(SectionImport, R_MIPS_LO16, true, 3), false, {}, true, " reloc=6:65533:0x40 tag"},
        {"word relocation names no symbol", reloc(2, R_MIPS_32, true, 5), false, {}, true, " reloc=2:2:0x40"},
        {"dropped game section still remapped", reloc(1, R_MIPS_HI16, true, 5), false,
         std::pair<uint16_t, uint16_t>{1, 9}, true, " reloc=0:9:0x40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        add_function(context, "f", F, {lui(2, 0x8000), jr(31), nop});
        MipsXlat::Section fixed;
        fixed.ram_addr = 0x80100000;
        fixed.size = 0x100;
        context.sections.push_back(fixed);
        context.reference_sections = {{0x1000, true}, {0x2000, false}, {0x3000, true}};
        context.all_reference_sections_relocatable = c.all_reference_relocatable;
        if (c.remap) {
            context.section_index_remap[c.remap->first] = c.remap->second;
        }
        context.sections[0].relocs = {c.reloc};
        const auto t = translate(context, 0, false, c.tag);
        ASSERT_TRUE(t.ok) << t.err;
        const std::string& lui_call = t.calls.at(2);
        ASSERT_EQ(lui_call.rfind("unary Lui", 0), 0u) << lui_call;
        EXPECT_EQ(lui_call.substr(lui_call.find(" imm=0x8000") + 11), c.expected);
    }
}

TEST(RelocationFacts, UndescribedSectionsFailTheFunction) {
    Context context;
    add_function(context, "f", F, {lui(2, 0x8000), jr(31), nop});
    context.sections[0].relocs = {reloc(4, RelocType::R_MIPS_HI16, true, 1)};
    auto t = translate(context, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "Relocation at 0x80000100 in f names game section 4, which the context does not describe\n"
                     "Error in recompiling f, clearing output file\n");
    context.sections[0].relocs = {reloc(4, RelocType::R_MIPS_HI16, false)};
    t = translate(context, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "Relocation at 0x80000100 in f names section 4, which the context does not have\n"
                     "Error in recompiling f, clearing output file\n");
}

TEST(RelocationFacts, TheDelaySlotFindsItsOwnRelocation) {
    Context context;
    add_function(context, "f", F, {jr(31), addiu(2, 2, 0x10), nop});
    Reloc r = reloc(0, RelocType::R_MIPS_LO16, false);
    r.address = F + 4;
    context.sections[0].relocs = {reloc(0, RelocType::R_MIPS_HI16, false), r};
    context.sections[0].relocs[0].address = F - 8; // an earlier instruction's relocation
    const auto t = translate(context, 0);
    ASSERT_TRUE(t.ok);
    EXPECT_NE(t.calls.at(3).find(" reloc=6:0:0x40"), std::string::npos) << t.calls.at(3);
}

// jal with a relocation: the resulting call or the message.
struct CallCase {
    const char* name;
    Reloc reloc;
    bool allow_addends;
    std::string call; // the first call after the delay slot
    std::string err;
};

TEST(RelocatedCalls, ReachTheirTargets) {
    using enum RelocType;
    const std::string driver = "Error in recompiling f, clearing output file\n";
    Reloc import_addend = reloc(SectionImport, R_MIPS_26, true, 1);
    Reloc import_exact = import_addend;
    import_exact.target_section_offset = 0;
    const CallCase cases[] = {
        {"import", import_exact, true, "call_reference 65533 1 0x0", ""},
        {"import with an allowed addend", import_addend, true, "call_reference 65533 1 0x40", ""},
        {"import with an addend", import_addend, false, "",
         "Function f uses a MIPS_R_26 addend, which is not supported yet\n" + driver},
        {"import without addend, addends refused", import_exact, false, "call_reference 65533 1 0x0", ""},
        {"game symbol", reloc(2, R_MIPS_26, true, 0), true, "call_reference 2 0 0x40", ""},
        {"event", reloc(SectionEvent, R_MIPS_26, true, 2), true, "trigger_event 2", ""},
        {"wrong type", reloc(SectionImport, R_MIPS_HI16, true, 1), true, "",
         "Unsupported reloc type 5 on jal instruction in f\n" + driver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        add_function(context, "f", F, {jal(0x80000000), addiu(4, 0, 1), jr(31), nop});
        context.reference_sections = {{0x1000, true}, {0x2000, false}, {0x3000, true}};
        context.reference_symbols = {{"game_func", 2, 0x40, true}};
        context.import_symbols.resize(2);
        context.allow_r26_addends = c.allow_addends;
        context.sections[0].relocs = {c.reloc};
        const auto t = translate(context, 0);
        EXPECT_EQ(t.err, c.err);
        if (c.call.empty()) {
            EXPECT_FALSE(t.ok);
            continue;
        }
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(shape(t.calls).at(2), "comment 0x80000104");
        EXPECT_EQ(t.calls.at(4), c.call);
        EXPECT_EQ(t.calls.at(5), "goto after_0");
    }
}

TEST(RelocatedCalls, AmbiguousTargetsUseTheLookup) {
    Context context;
    add_function(context, "f", F, {jal(0x80200000), nop, jr(31), nop});
    for (uint16_t s = 1; s <= 2; ++s) {
        MipsXlat::Section section;
        section.ram_addr = 0x80200000;
        section.size = 0x100;
        context.sections.push_back(section);
        MipsXlat::Function twin;
        twin.vram = 0x80200000;
        twin.words = {0};
        twin.section_index = s;
        context.functions_by_vram[twin.vram].push_back(context.functions.size());
        context.functions.push_back(twin);
    }
    auto t = translate(context, 0);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.calls.at(3), "call_lookup 0x80200000");
    EXPECT_EQ(t.err, "[Info] Ambiguous jal target 0x80200000 in function f, falling back to function lookup\n");
    context.use_lookup_for_all_calls = true;
    t = translate(context, 0);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.calls.at(3), "call_lookup 0x80200000");
    EXPECT_EQ(t.err, "");
}

TEST(ResolveJal, AnswersByTheRules) {
    using MipsXlat::JalResolution;
    Context context;
    // Sections: 0 relocatable, 1 and 2 fixed, 3 relocatable; each 0x1000 bytes at 0x80X00000.
    for (uint32_t s = 0; s < 4; ++s) {
        MipsXlat::Section section;
        section.ram_addr = 0x80000000 + (s << 20);
        section.size = 0x1000;
        section.relocatable = s == 0 || s == 3;
        context.sections.push_back(section);
    }
    const auto add = [&](uint32_t vram, uint16_t section, bool words = true) {
        MipsXlat::Function function;
        function.vram = vram;
        function.section_index = section;
        if (words) {
            function.words = {0};
        }
        context.functions_by_vram[vram].push_back(context.functions.size());
        context.functions.push_back(function);
    };
    add(0x80000010, 0);        // 0
    add(0x80300010, 3);        // 1: relocatable, never chosen from outside
    add(0x80100010, 1);        // 2: one fixed candidate
    add(0x80100020, 1);        // 3
    add(0x80100020, 2);        // 4: two fixed candidates
    add(0x80000020, 0, false); // 5: no words
    add(0x8F000000, 0, false); // 6: no words, in the kept range

    struct Case {
        uint64_t section;
        uint32_t target;
        JalResolution answer;
        uint64_t index;
    };
    const Case cases[] = {
        {0, 0x80000010, JalResolution::Found, 0},          {0, 0x80000800, JalResolution::CreateStatic, 0},
        {0, 0x80400000, JalResolution::NotFound, 0},       {0, 0x80300010, JalResolution::NotFound, 0},
        {0, 0x80100010, JalResolution::Found, 2},          {0, 0x80100020, JalResolution::Ambiguous, 0},
        {2, 0x80100020, JalResolution::Found, 4},          {1, 0x80100020, JalResolution::Found, 3},
        {3, 0x80300010, JalResolution::Found, 1},          {0, 0x80000020, JalResolution::CreateStatic, 0},
        {3, 0x80000020, JalResolution::NotFound, 0},       {0, 0x8F000000, JalResolution::Found, 6},
        {1, 0x80100800, JalResolution::CreateStatic, 0},   {0xFFFD, 0x80100010, JalResolution::Found, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "section " << c.section << " target " << std::hex << c.target);
        uint64_t index = 99;
        EXPECT_EQ(MipsXlat::resolve_jal(context, c.section, c.target, index), c.answer);
        if (c.answer == JalResolution::Found) {
            EXPECT_EQ(index, c.index);
        }
    }
    context.use_lookup_for_all_calls = true;
    uint64_t index = 0;
    EXPECT_EQ(MipsXlat::resolve_jal(context, 0, 0x80000010, index), JalResolution::Ambiguous);
}

TEST(ResolveJal, GprPrefix) {
    EXPECT_EQ(MipsXlat::ctx_gpr_prefix(0), "");
    EXPECT_EQ(MipsXlat::ctx_gpr_prefix(1), "ctx->r");
    EXPECT_EQ(MipsXlat::ctx_gpr_prefix(31), "ctx->r");
}

} // namespace relocation_test
