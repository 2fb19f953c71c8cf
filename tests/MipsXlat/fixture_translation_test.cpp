// Analysis and translation over the cross-compiled fixture programs: the jump tables gcc and the
// assembler produce are found with the entries the linker wrote (checked against the .rodata
// relocations), and every function of every fixture translates with each delay slot, call and
// label in its place.

#include "MipsXlat/analysis.hpp"
#include "test_support/elf_context.hpp"
#include "translate_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace mipsxlat_test;
using mipsdecode::InstrId;
using mipsdecode::Instruction;

const char* const kOptLevels[] = {"O0", "O2", "Os"};

std::filesystem::path switches_elf(const std::string& opt) {
    return std::filesystem::path(DWG_MIPSXLAT_FIXTURE_DIR) / ("mipsxlat_switches-" + opt + ".elf");
}

std::vector<Instruction> decode(const MipsXlat::Function& function) {
    std::vector<Instruction> instructions;
    for (size_t k = 0; k < function.words.size(); ++k) {
        instructions.emplace_back(__builtin_bswap32(function.words[k]), function.vram + 4 * uint32_t(k));
    }
    return instructions;
}

const Instruction& at(const std::vector<Instruction>& instructions, uint32_t address) {
    return instructions.at((address - instructions.front().vram()) / 4);
}

// The words the linker relocated with R_MIPS_32 in .rodata, by address: the jump-table entries.
std::map<uint32_t, uint32_t> rodata_words(const ElfContext& ec) {
    std::map<uint32_t, uint32_t> words;
    const auto* rodata = ec.elf.find_section(".rodata");
    if (rodata == nullptr) {
        return words;
    }
    for (const auto& rs : ec.elf.relocation_sections()) {
        if (rs.target_section != rodata->index) {
            continue;
        }
        for (const auto& r : rs.relocations) {
            if (r.type == mipself::kReloc32) {
                words[r.offset] = mipself::read_be32(ec.elf.section_bytes(*rodata), r.offset - rodata->addr);
            }
        }
    }
    return words;
}

struct ExpectedTable {
    const char* function;
    size_t entries; // the cases the source gives the table
};

TEST(FixtureJumpTables, FoundWithTheLinkedEntries) {
    const ExpectedTable expected[] = {
        {"switch_dense", 10}, {"switch_spilled", 7}, {"asm_table_lw_offset", 4}, {"asm_table_zero_copy", 3}};
    for (const char* opt : kOptLevels) {
        const auto ec = load_elf_context(switches_elf(opt));
        const auto relocated = rodata_words(ec);
        for (const auto& e : expected) {
            SCOPED_TRACE(std::string(opt) + " " + e.function);
            const auto& function = ec.context.functions[ec.function_index(e.function)];
            const auto instructions = decode(function);
            MipsXlat::FunctionStats stats;
            ASSERT_TRUE(MipsXlat::analyze_function(ec.context, function, instructions, stats));
            ASSERT_EQ(stats.jump_tables.size(), 1u);
            const auto& table = stats.jump_tables[0];
            ASSERT_EQ(table.entries.size(), e.entries);
            for (size_t k = 0; k < table.entries.size(); ++k) {
                const auto word = relocated.find(table.vram + 4 * uint32_t(k));
                ASSERT_NE(word, relocated.end()) << "entry " << k << " is not a relocated word";
                EXPECT_EQ(table.entries[k], word->second);
            }
            EXPECT_EQ(table.rom, function.rom + (table.vram - function.vram));
            EXPECT_EQ(at(instructions, table.lw_vram).id(), InstrId::cpu_lw);
            EXPECT_EQ(at(instructions, table.addu_vram).id(), InstrId::cpu_addu);
            EXPECT_EQ(at(instructions, table.jr_vram).id(), InstrId::cpu_jr);
            EXPECT_EQ(table.addend_reg, uint32_t(at(instructions, table.addu_vram).rt()) == table.addend_reg
                                            ? table.addend_reg
                                            : uint32_t(at(instructions, table.addu_vram).rs()));
        }
    }
}

// The shape of each lookup is the one named: the test fails if the compiler stops producing it.
TEST(FixtureJumpTables, PatternsAreTheIntendedOnes) {
    for (const char* opt : kOptLevels) {
        SCOPED_TRACE(opt);
        const auto ec = load_elf_context(switches_elf(opt));
        const auto table_of = [&](const char* name) {
            const auto& function = ec.context.functions[ec.function_index(name)];
            MipsXlat::FunctionStats stats;
            EXPECT_TRUE(MipsXlat::analyze_function(ec.context, function, decode(function), stats));
            return std::make_pair(decode(function), stats.jump_tables.at(0));
        };
        // The assembler's macro: lui $at; addu $at, $at, $t7; lw $t7, %lo(table)($at).
        auto [lw_code, lw_table] = table_of("asm_table_lw_offset");
        EXPECT_NE(at(lw_code, lw_table.lw_vram).immediate(), 0);
        EXPECT_EQ(at(lw_code, lw_table.addu_vram - 4).id(), InstrId::cpu_lui);
        // The entry is copied to $t9 with addu from $zero before the jump.
        auto [copy_code, copy_table] = table_of("asm_table_zero_copy");
        EXPECT_EQ(at(copy_code, copy_table.jr_vram).rs(), 25);
        EXPECT_NE(at(copy_code, copy_table.lw_vram).rt(), 25);
        // gcc's own: lui + addiu, addu, lw 0.
        auto [dense_code, dense_table] = table_of("switch_dense");
        EXPECT_EQ(at(dense_code, dense_table.lw_vram).immediate(), 0);
        // At -O2 and -Os the table address comes back from a $sp slot: the register the addu adds
        // the index to was last written by lw reg, n($sp).
        auto [spill_code, spill_table] = table_of("switch_spilled");
        if (std::string(opt) != "O0") {
            const auto& addu = at(spill_code, spill_table.addu_vram);
            const int base = addu.rs() == int(spill_table.addend_reg) ? addu.rt() : addu.rs();
            const Instruction* writer = nullptr;
            for (uint32_t a = spill_table.addu_vram - 4; a >= spill_code.front().vram(); a -= 4) {
                const auto& i = at(spill_code, a);
                if ((i.modifies_rt() && i.rt() == base) || (i.modifies_rd() && i.rd() == base)) {
                    writer = &i;
                    break;
                }
            }
            ASSERT_NE(writer, nullptr);
            EXPECT_EQ(writer->id(), InstrId::cpu_lw);
            EXPECT_EQ(writer->rs(), 29);
        }
    }
}

// What a generator must have seen around every control-transfer instruction, re-derived from the
// decoded instruction: the branch's comment, then (after the condition for conditional branches)
// the delay slot's comment, then the transfer itself.
void check_control_flow(const ElfContext& ec, size_t index, const Translation& t) {
    const auto& context = ec.context;
    const auto& function = context.functions[index];
    const auto instructions = decode(function);
    MipsXlat::FunctionStats stats;
    ASSERT_TRUE(MipsXlat::analyze_function(context, function, instructions, stats));
    const uint32_t end = function.vram + 4 * uint32_t(function.words.size());

    // Labels: each defined once, every goto and case names a defined one.
    std::multiset<std::string> defined;
    std::set<std::string> used;
    for (const auto& call : t.calls) {
        if (call.rfind("label ", 0) == 0) {
            defined.insert(call.substr(6));
        } else if (call.rfind("goto ", 0) == 0) {
            used.insert(call.substr(5));
        } else if (call.rfind("case ", 0) == 0) {
            used.insert(call.substr(call.rfind(' ') + 1));
        }
    }
    for (const auto& label : defined) {
        EXPECT_EQ(defined.count(label), 1u) << label;
    }
    for (const auto& label : used) {
        EXPECT_EQ(defined.count(label), 1u) << "goto without label " << label;
    }

    const auto comment_of = [](uint32_t a) { return "comment " + [&] {
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X:", a);
        return std::string(b);
    }(); };
    const auto starts = [](const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; };
    const auto is_transfer = [&](const std::string& s) {
        return starts(s, "goto") || starts(s, "call") || starts(s, "return") || starts(s, "switch ") ||
               starts(s, "trigger_event") || starts(s, "pause_self") || starts(s, "branch_close");
    };

    for (size_t k = 0; k + 1 < instructions.size(); ++k) {
        const auto& instr = instructions[k];
        if (!instr.has_delay_slot()) {
            continue;
        }
        const uint32_t a = instr.vram();
        SCOPED_TRACE(function.name + " " + instr.disassemble());
        // The first comment of this instruction in the log (its own translation, not as a delay slot).
        size_t p = 0;
        while (p < t.calls.size() && !starts(t.calls[p], comment_of(a))) {
            ++p;
        }
        if (k > 0 && instructions[k - 1].has_delay_slot()) {
            continue; // a jump in a delay slot: not produced by the compilers
        }
        ASSERT_LT(p, t.calls.size());
        ++p;
        const bool conditional = instr.is_branch() && instr.id() != InstrId::cpu_b;
        if (conditional) {
            ASSERT_TRUE(starts(t.calls.at(p), "branch_condition")) << t.calls.at(p);
            ++p;
        }
        const uint32_t target = instr.branch_target();
        if ((instr.id() == InstrId::cpu_b || instr.id() == InstrId::cpu_j) && target == a) {
            EXPECT_EQ(t.calls.at(p), "pause_self");
            continue;
        }
        EXPECT_TRUE(starts(t.calls.at(p), comment_of(a + 4))) << "delay slot first, got " << t.calls.at(p);
        ++p;
        while (p < t.calls.size() && !is_transfer(t.calls[p])) {
            EXPECT_FALSE(starts(t.calls[p], "comment")) << t.calls[p];
            ++p;
        }
        ASSERT_LT(p, t.calls.size());
        const std::string& transfer = t.calls[p];
        const bool inside = target >= function.vram && target < end;
        char label[16];
        std::snprintf(label, sizeof label, "L_%08X", target);
        switch (instr.id()) {
        case InstrId::cpu_jal:
        case InstrId::cpu_jalr:
            EXPECT_TRUE(starts(transfer, "call")) << transfer;
            EXPECT_TRUE(starts(t.calls.at(p + 1), "goto after_")) << t.calls.at(p + 1);
            break;
        case InstrId::cpu_jr:
            if (instr.rs() == 31) {
                EXPECT_TRUE(starts(transfer, "return")) << transfer;
            } else if (std::any_of(stats.jump_tables.begin(), stats.jump_tables.end(),
                                   [&](const auto& table) { return table.jr_vram == a; })) {
                EXPECT_TRUE(starts(transfer, "switch ")) << transfer;
            } else {
                EXPECT_TRUE(starts(transfer, "call_register")) << transfer;
                EXPECT_TRUE(starts(t.calls.at(p + 1), "return")) << t.calls.at(p + 1);
            }
            break;
        default:
            if (instr.is_link()) {
                EXPECT_TRUE(starts(transfer, "call")) << transfer;
                EXPECT_TRUE(starts(t.calls.at(p + 1), "goto after_")) << t.calls.at(p + 1);
            } else if (inside) {
                EXPECT_EQ(transfer, "goto " + std::string(label));
            } else {
                EXPECT_TRUE(starts(transfer, "call")) << transfer; // a tail call
                EXPECT_TRUE(starts(t.calls.at(p + 1), "return")) << t.calls.at(p + 1);
            }
            if (instr.is_likely()) {
                // Behind the block: skip over the normal-flow copy of the delay slot.
                size_t q = p;
                while (q < t.calls.size() && t.calls[q] != "branch_close") {
                    ++q;
                }
                ASSERT_LT(q + 1, t.calls.size());
                EXPECT_TRUE(starts(t.calls[q + 1], "goto skip_")) << t.calls[q + 1];
                const std::string skip = t.calls[q + 1].substr(5);
                size_t r = q + 2;
                while (r < t.calls.size() && starts(t.calls[r], "label L_")) {
                    ++r;
                }
                ASSERT_LT(r, t.calls.size());
                EXPECT_TRUE(starts(t.calls[r], comment_of(a + 4))) << t.calls[r];
                while (r < t.calls.size() && !starts(t.calls[r], "label skip_")) {
                    ++r;
                }
                ASSERT_LT(r, t.calls.size());
                EXPECT_EQ(t.calls[r], "label " + skip);
            }
            break;
        }
    }
}

std::vector<std::filesystem::path> corpus() {
    std::vector<std::filesystem::path> paths;
    for (const char* opt : kOptLevels) {
        paths.push_back(switches_elf(opt));
        for (const char* suffix : {"", "-n32"}) {
            paths.push_back(std::filesystem::path(DWG_MIPS_FIXTURE_DIR) / (std::string("mips_basic-") + opt + suffix + ".elf"));
        }
    }
    return paths;
}

TEST(FixtureTranslation, EveryFunctionTranslatesInOrder) {
    size_t functions = 0, tables = 0, likely = 0, links = 0;
    for (const auto& path : corpus()) {
        SCOPED_TRACE(path.filename().string());
        const auto ec = load_elf_context(path);
        ASSERT_FALSE(ec.context.functions.empty());
        for (size_t i = 0; i < ec.context.functions.size(); ++i) {
            const auto t = translate(ec.context, i);
            ASSERT_TRUE(t.ok) << ec.context.functions[i].name << "\n" << t.err;
            EXPECT_EQ(t.err, "") << ec.context.functions[i].name;
            EXPECT_EQ(t.calls.front(), "function_start " + ec.context.functions[i].name + " " + std::to_string(i));
            EXPECT_EQ(t.calls.back(), "function_end");
            check_control_flow(ec, i, t);
            ++functions;
            for (const auto& call : t.calls) {
                tables += call.rfind("switch ", 0) == 0;
                likely += call.rfind("label skip_", 0) == 0;
                links += call.rfind("label after_", 0) == 0;
            }
        }
    }
    // The corpus exercises what the checks are about.
    EXPECT_GT(functions, 50u);
    EXPECT_GE(tables, 12u);
    EXPECT_GT(likely, 0u);
    EXPECT_GT(links, 0u);
}

// With relocatable sections, the relocations of gcc's code reach the generator as relocation
// facts: every lui and addiu/load/store that carries a HI16/LO16 names the section and offset of
// its target, and direct calls stay direct.
TEST(FixtureTranslation, RelocationsBecomeInstructionFacts) {
    const auto ec = load_elf_context(switches_elf("O2"), true);
    const auto& relocs = ec.context.sections[ec.text_section].relocs;
    ASSERT_FALSE(relocs.empty());
    size_t seen = 0;
    for (size_t i = 0; i < ec.context.functions.size(); ++i) {
        const auto t = translate(ec.context, i);
        ASSERT_TRUE(t.ok) << t.err;
        std::string comment;
        for (const auto& call : t.calls) {
            if (call.rfind("comment ", 0) == 0) {
                comment = call;
                continue;
            }
            const auto pos = call.find(" reloc=");
            if (pos == std::string::npos) {
                continue;
            }
            const uint32_t address = uint32_t(std::stoul(comment.substr(8, 10), nullptr, 16));
            const auto r = std::find_if(relocs.begin(), relocs.end(), [&](const auto& x) { return x.address == address; });
            ASSERT_NE(r, relocs.end()) << call;
            char expected[64];
            std::snprintf(expected, sizeof expected, " reloc=%d:%u:0x%X", int(r->type), unsigned(r->target_section),
                          r->target_section_offset);
            EXPECT_EQ(call.substr(pos), expected) << comment;
            ++seen;
        }
    }
    EXPECT_GT(seen, 10u);
}

} // namespace
