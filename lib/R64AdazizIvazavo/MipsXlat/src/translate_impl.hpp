#pragma once

// The translation driver and process_instruction, as templates over the generator type: the
// abstract Generator (every call virtual) and concrete generators (direct calls) translate alike.

#include "MipsXlat/analysis.hpp"
#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/generator.hpp"
#include "MipsXlat/operations.hpp"
#include "MipsXlat/recompiler.hpp"
#include "messages.hpp"

#include <cstdint>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace MipsXlat::detail {

using mipsdecode::Instruction;

inline std::string label_name(uint32_t address) { return strformat("L_%08X", address); }
inline std::string after_label(int link_index) { return strformat("after_%d", link_index); }
inline std::string skip_label(int likely_index) { return strformat("skip_%d", likely_index); }

// The register field that a floating-point operand kind names, or -1 for other kinds.
inline int fpr_of(Operand operand, const InstructionContext& ctx) {
    switch (operand) {
    case Operand::Fd: case Operand::FdDouble: case Operand::FdU32L: case Operand::FdU32H: case Operand::FdU64:
        return ctx.fd;
    case Operand::Fs: case Operand::FsDouble: case Operand::FsU32L: case Operand::FsU32H: case Operand::FsU64:
        return ctx.fs;
    case Operand::Ft: case Operand::FtDouble: case Operand::FtU32L: case Operand::FtU32H: case Operand::FtU64:
        return ctx.ft;
    default:
        return -1;
    }
}

// The NaN width of an operand kind: 0 none, 1 single, 2 double.
inline int nan_width(Operand operand) {
    switch (operand) {
    case Operand::Fd: case Operand::Fs: case Operand::Ft:
        return 1;
    case Operand::FdDouble: case Operand::FsDouble: case Operand::FtDouble:
        return 2;
    default:
        return 0;
    }
}

// What a relocation means for one instruction.
struct RelocFacts {
    bool has_reloc = false;
    RelocType type = RelocType::R_MIPS_NONE;
    uint16_t section_index = 0;
    uint32_t target_offset = 0;
    int64_t symbol_index = -1;
};

// Derives the facts of the relocation at `reloc_index` for the instruction at `address`. False
// after a message when the relocation names a section the Context does not describe.
inline bool relocation_facts(const Context& context, const Function& function, const std::vector<Reloc>& relocs,
                             uint64_t reloc_index, uint32_t address, RelocFacts& facts) {
    facts = RelocFacts{};
    if (reloc_index >= relocs.size() || relocs[reloc_index].address != address) {
        return true;
    }
    const Reloc& r = relocs[reloc_index];
    facts.has_reloc = true;
    facts.section_index = r.target_section;
    bool dropped_local = false;
    if (r.reference_symbol) {
        facts.type = r.type;
        facts.target_offset = r.target_section_offset;
        const bool symbolic = r.type == RelocType::R_MIPS_26 || r.type == RelocType::R_MIPS_HI16 ||
                              r.type == RelocType::R_MIPS_LO16;
        facts.symbol_index = symbolic ? int64_t{r.symbol_index} : -1;
        if (r.target_section != SectionImport && r.target_section != SectionEvent &&
            !context.all_reference_sections_relocatable) {
            bool fixed = true;
            if (r.target_section != SectionAbsolute) {
                if (r.target_section >= context.reference_sections.size()) {
                    print_error(strformat("Relocation at 0x%08X in %s names game section %u, which the context does "
                                          "not describe\n",
                                          address, function.name.c_str(), unsigned{r.target_section}));
                    return false;
                }
                fixed = !context.reference_sections[r.target_section].relocatable;
            }
            // A fixed address stays in the instruction's own immediate; a jal target stays symbolic.
            if (fixed && (r.type == RelocType::R_MIPS_HI16 || r.type == RelocType::R_MIPS_LO16)) {
                facts.type = RelocType::R_MIPS_NONE;
                facts.symbol_index = -1;
            }
        }
    } else {
        bool fixed = r.target_section == SectionAbsolute;
        if (!fixed) {
            if (r.target_section >= context.sections.size()) {
                print_error(strformat("Relocation at 0x%08X in %s names section %u, which the context does not "
                                      "have\n",
                                      address, function.name.c_str(), unsigned{r.target_section}));
                return false;
            }
            fixed = !context.sections[r.target_section].relocatable;
        }
        if (fixed) {
            dropped_local = true;
            facts.type = RelocType::R_MIPS_NONE;
            facts.target_offset = 0;
        } else {
            facts.type = r.type;
            facts.target_offset = r.target_section_offset;
        }
    }
    if (!dropped_local) {
        const auto remap = context.section_index_remap.find(facts.section_index);
        if (remap != context.section_index_remap.end()) {
            facts.section_index = remap->second;
        }
    }
    return true;
}

template <typename GeneratorType>
bool process_instruction(const GeneratorType& generator, const Context& context, const Function& function,
                         uint64_t function_index, const FunctionStats& stats,
                         const std::unordered_set<uint32_t>& jtbl_lw_instructions, uint64_t instruction_index,
                         const std::vector<Instruction>& instructions, std::ostream& output_file, bool indent,
                         bool emit_link_label, int link_index, uint64_t reloc_index, bool& needs_link_label,
                         bool& is_likely, bool tag_reference_relocs,
                         std::span<std::vector<uint32_t>> static_funcs_out) {
    needs_link_label = false;
    is_likely = false;

    const Instruction& instr = instructions[instruction_index];
    const uint32_t address = instr.vram();
    const uint32_t function_end = function.vram + 4 * static_cast<uint32_t>(function.words.size());
    const std::string& name = function.name;
    const int32_t hook_index = static_cast<int32_t>(instruction_index);
    InstrId id = instr.id();

    const auto store_hook = function.store_completion_hooks.find(hook_index);
    if (store_hook != function.store_completion_hooks.end() && !store_ops.contains(id)) {
        print_error(strformat("Store-completion hook targets non-store instruction at 0x%08X in %s\n", address,
                              name.c_str()));
        return false;
    }

    const auto print_indent = [&] {
        output_file << (indent ? "        " : "    ");
    };

    const auto text_hook = function.instruction_hooks.find(hook_index);
    if (text_hook != function.instruction_hooks.end()) {
        print_indent();
        output_file << text_hook->second << '\n';
    }

    if (instr.is_branch() || id == InstrId::cpu_j) {
        generator.emit_comment(strformat("0x%08X: %s", address, instr.disassemble(label_name(instr.branch_target())).c_str()));
    } else {
        generator.emit_comment(strformat("0x%08X: %s", address, instr.disassemble().c_str()));
    }

    // The entry load of a jump table becomes the entry's address, which the switch then reads.
    if (jtbl_lw_instructions.contains(address)) {
        id = InstrId::cpu_addiu;
    }

    const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
    RelocFacts facts;
    if (!relocation_facts(context, function, relocs, reloc_index, address, facts)) {
        return false;
    }

    InstructionContext ictx;
    ictx.rd = instr.rd();
    ictx.rs = instr.rs();
    ictx.rt = instr.rt();
    ictx.sa = instr.sa();
    ictx.fd = instr.fd();
    ictx.fs = instr.fs();
    ictx.ft = instr.ft();
    ictx.cop1_cs = instr.fp_control_reg();
    ictx.imm16 = instr.immediate();
    ictx.reloc_tag_as_reference = tag_reference_relocs && facts.symbol_index != -1;
    ictx.reloc_type = facts.type;
    ictx.reloc_section_index = facts.section_index;
    ictx.reloc_target_section_offset = facts.target_offset;

    const auto process_delay_slot = [&](bool delay_indent) -> bool {
        if (instruction_index + 1 >= instructions.size()) {
            return true;
        }
        const uint32_t delay_address = address + 4;
        uint64_t delay_reloc_index = reloc_index;
        if (reloc_index + 1 < relocs.size() && relocs[reloc_index].address < delay_address) {
            ++delay_reloc_index;
        }
        bool unused_link = false;
        bool unused_likely = false;
        return process_instruction(generator, context, function, function_index, stats, jtbl_lw_instructions,
                                   instruction_index + 1, instructions, output_file, delay_indent, false, link_index,
                                   delay_reloc_index, unused_link, unused_likely, tag_reference_relocs,
                                   static_funcs_out);
    };

    const auto emit_return = [&] {
        print_indent();
        generator.emit_return(context, function_index);
    };

    // A call to `target`, from jal, a linking branch or a tail call.
    const auto emit_call = [&](uint32_t target, bool tail_call, bool delay_indent) -> bool {
        if (facts.has_reloc && facts.section_index == SectionEvent) {
            if (facts.symbol_index == -1) {
                print_error(strformat("Unsupported reloc type %d on jal instruction in %s\n",
                                      static_cast<int>(facts.type), name.c_str()));
                return false;
            }
            needs_link_label = !tail_call;
            if (!process_delay_slot(delay_indent)) {
                return false;
            }
            print_indent();
            generator.emit_trigger_event(static_cast<uint32_t>(facts.symbol_index));
            if (needs_link_label) {
                generator.emit_goto(after_label(link_index));
            }
            return true;
        }

        enum class CallKind { Direct, Static, Lookup, Reference } kind = CallKind::Direct;
        uint64_t callee_index = 0;
        std::string static_name;
        if (facts.symbol_index == -1) {
            uint64_t section_index = facts.section_index;
            if (!facts.has_reloc || section_index > 0xFFDB) {
                section_index = function.section_index;
            }
            switch (resolve_jal(context, section_index, target, callee_index)) {
            case JalResolution::NotFound:
                print_error(strformat("No function found for jal target: 0x%08X\n", target));
                return false;
            case JalResolution::Found:
                kind = CallKind::Direct;
                break;
            case JalResolution::CreateStatic:
                // The live path passes no vectors: fail the function instead of writing nowhere.
                if (function.section_index >= static_funcs_out.size()) {
                    print_error(strformat("Static function 0x%08X called from %s cannot be created: no static "
                                          "function list for section %u\n",
                                          target, name.c_str(), unsigned{function.section_index}));
                    return false;
                }
                static_name = strformat("static_%u_%08X", unsigned{function.section_index}, target);
                static_funcs_out[function.section_index].push_back(target);
                kind = CallKind::Static;
                break;
            case JalResolution::Ambiguous:
                if (!context.use_lookup_for_all_calls) {
                    print_error(strformat("[Info] Ambiguous jal target 0x%08X in function %s, falling back to "
                                          "function lookup\n",
                                          target, name.c_str()));
                }
                kind = CallKind::Lookup;
                break;
            case JalResolution::InternalError:
            default:
                print_error(strformat("Internal error when resolving jal to address 0x%08X in function %s. Please "
                                      "report this issue.\n",
                                      target, name.c_str()));
                return false;
            }
        } else {
            if (facts.type != RelocType::R_MIPS_26) {
                print_error(strformat("Unsupported reloc type %d on jal instruction in %s\n",
                                      static_cast<int>(facts.type), name.c_str()));
                return false;
            }
            if (!context.allow_r26_addends) {
                const uint64_t symbol = static_cast<uint64_t>(facts.symbol_index);
                const bool import = facts.section_index == SectionImport;
                const size_t count = import ? context.import_symbols.size() : context.reference_symbols.size();
                if (symbol >= count) {
                    print_error(strformat("Relocation at 0x%08X in %s names symbol %llu, which the context does not "
                                          "have\n",
                                          address, name.c_str(), static_cast<unsigned long long>(symbol)));
                    return false;
                }
                const uint32_t symbol_offset = import ? context.import_symbols[symbol].section_offset
                                                      : context.reference_symbols[symbol].section_offset;
                if (facts.target_offset != symbol_offset) {
                    print_error(strformat("Function %s uses a MIPS_R_26 addend, which is not supported yet\n",
                                          name.c_str()));
                    return false;
                }
            }
            kind = CallKind::Reference;
        }

        needs_link_label = !tail_call;
        if (!process_delay_slot(delay_indent)) {
            return false;
        }
        print_indent();
        switch (kind) {
        case CallKind::Reference:
            generator.emit_function_call_reference_symbol(context, facts.section_index,
                                                          static_cast<uint64_t>(facts.symbol_index),
                                                          facts.target_offset);
            break;
        case CallKind::Lookup:
            generator.emit_function_call_lookup(target);
            break;
        case CallKind::Static:
            generator.emit_named_function_call(static_name);
            break;
        case CallKind::Direct:
            if constexpr (std::is_same_v<GeneratorType, CGenerator>) {
                // A call into an overlay checks at run time that the overlay is where it was linked.
                const Function& callee = context.functions[callee_index];
                const Section& callee_section = context.sections[callee.section_index];
                if (instr.id() == InstrId::cpu_jal && facts.has_reloc &&
                    relocs[reloc_index].type == RelocType::R_MIPS_26 &&
                    callee.section_index != function.section_index && callee_section.name.starts_with(".overlay_")) {
                    const Section& own = context.sections[function.section_index];
                    generator.emit_overlay_function_call(context, callee_index, function.section_index,
                                                         address - own.ram_addr + 8);
                    break;
                }
            }
            generator.emit_function_call(context, callee_index);
            break;
        }
        if (needs_link_label) {
            generator.emit_goto(after_label(link_index));
        }
        return true;
    };

    bool handled_in_code = true;
    switch (id) {
    case InstrId::cpu_j:
    case InstrId::cpu_b: {
        const uint32_t target = instr.branch_target();
        if (target == address) {
            print_indent();
            generator.emit_pause_self();
        } else if (target >= function.vram && target < function_end) {
            if (!process_delay_slot(false)) {
                return false;
            }
            generator.emit_goto(label_name(target));
        } else if (context.functions_by_vram.contains(target)) {
            print_info(strformat("[Info] Tail call in %s to 0x%08X\n", name.c_str(), target));
            if (!emit_call(target, true, false)) {
                return false;
            }
            emit_return();
        } else {
            print_error(strformat("Unhandled branch in %s at 0x%08X to 0x%08X\n", name.c_str(), address, target));
            return false;
        }
        break;
    }
    case InstrId::cpu_jal:
        if (!emit_call(instr.branch_target(), false, false)) {
            return false;
        }
        break;
    case InstrId::cpu_jr: {
        const int rs = instr.rs();
        const JumpTable* table = nullptr;
        for (const auto& candidate : stats.jump_tables) {
            if (candidate.jr_vram == address) {
                table = &candidate;
                break;
            }
        }
        if (rs == 31) {
            if (!process_delay_slot(false)) {
                return false;
            }
            emit_return();
        } else if (table != nullptr) {
            if (!process_delay_slot(false)) {
                return false;
            }
            print_indent();
            generator.emit_switch(context, *table, rs);
            for (size_t i = 0; i < table->entries.size(); ++i) {
                generator.emit_case(static_cast<int>(i), label_name(table->entries[i]));
            }
            generator.emit_switch_error(address, table->vram);
            generator.emit_switch_close();
        } else {
            print_info(strformat("[Info] Indirect tail call in %s\n", name.c_str()));
            if (!process_delay_slot(false)) {
                return false;
            }
            print_indent();
            generator.emit_function_call_by_register(rs);
            emit_return();
        }
        break;
    }
    case InstrId::cpu_jalr:
        if (instr.rd() != 31) {
            print_error(strformat("Invalid return address reg for jalr: f%d\n", instr.rd()));
            return false;
        }
        needs_link_label = true;
        if (!process_delay_slot(false)) {
            return false;
        }
        print_indent();
        generator.emit_function_call_by_register(instr.rs());
        generator.emit_goto(after_label(link_index));
        break;
    case InstrId::cpu_mult: case InstrId::cpu_multu: case InstrId::cpu_dmult: case InstrId::cpu_dmultu:
    case InstrId::cpu_div: case InstrId::cpu_divu: case InstrId::cpu_ddiv: case InstrId::cpu_ddivu:
        print_indent();
        generator.emit_muldiv(id, instr.rs(), instr.rt());
        break;
    case InstrId::cpu_add:
    case InstrId::cpu_addu:
        for (const auto& table : stats.jump_tables) {
            if (table.addu_vram == address) {
                print_indent();
                generator.emit_jtbl_addend_declaration(table, static_cast<int>(table.addend_reg));
                break;
            }
        }
        handled_in_code = false;
        break;
    case InstrId::cpu_syscall:
        print_indent();
        generator.emit_syscall(address);
        emit_return();
        break;
    case InstrId::cpu_break:
        print_indent();
        generator.emit_do_break(address);
        break;
    case InstrId::cpu_nop:
        output_file << '\n';
        break;
    case InstrId::cpu_mfc0:
    case InstrId::cpu_mtc0: {
        const bool read = id == InstrId::cpu_mfc0;
        if (instr.cop0_reg() != 12) {
            print_error(strformat("Unhandled cop0 register in %s: %d\n", read ? "mfc0" : "mtc0", instr.cop0_reg()));
            return false;
        }
        print_indent();
        if (read) {
            generator.emit_cop0_status_read(instr.rt());
        } else {
            generator.emit_cop0_status_write(instr.rt());
        }
        break;
    }
    case InstrId::cpu_cfc1:
    case InstrId::cpu_ctc1: {
        const bool read = id == InstrId::cpu_cfc1;
        if (ictx.cop1_cs != 31) {
            print_error(strformat("Invalid FP control register for %s: %d\n", read ? "cfc1" : "ctc1", ictx.cop1_cs));
            return false;
        }
        print_indent();
        if (read) {
            generator.emit_cop1_cs_read(instr.rt());
        } else {
            generator.emit_cop1_cs_write(instr.rt());
        }
        break;
    }
    default:
        handled_in_code = false;
        break;
    }

    if (const auto binary = binary_ops.find(id); binary != binary_ops.end()) {
        const BinaryOp& op = binary->second;
        print_indent();
        if (op.check_fr) {
            for (Operand operand : {op.output, op.operands.operands[0], op.operands.operands[1]}) {
                if (const int fpr = fpr_of(operand, ictx); fpr >= 0) {
                    generator.emit_check_fr(fpr);
                }
            }
        }
        if (op.check_nan) {
            for (Operand operand : op.operands.operands) {
                if (const int width = nan_width(operand); width != 0) {
                    generator.emit_check_nan(fpr_of(operand, ictx), width == 2);
                }
            }
        }
        generator.process_binary_op(op, ictx);
    } else if (const auto unary = unary_ops.find(id); unary != unary_ops.end()) {
        const UnaryOp& op = unary->second;
        print_indent();
        if (op.check_fr) {
            for (Operand operand : {op.output, op.input}) {
                if (const int fpr = fpr_of(operand, ictx); fpr >= 0) {
                    generator.emit_check_fr(fpr);
                }
            }
        }
        if (op.check_nan) {
            if (const int width = nan_width(op.input); width != 0) {
                generator.emit_check_nan(fpr_of(op.input, ictx), width == 2);
            }
        }
        generator.process_unary_op(op, ictx);
    } else if (const auto branch = conditional_branch_ops.find(id); branch != conditional_branch_ops.end()) {
        const ConditionalBranchOp& op = branch->second;
        const uint32_t target = instr.branch_target();
        print_indent();
        generator.emit_branch_condition(op, ictx);
        bool inside = true;
        if (op.link) {
            if (!emit_call(target, false, true)) {
                return false;
            }
            inside = false;
        } else if (target < function.vram || target >= function_end) {
            if (context.functions_by_vram.contains(target)) {
                print_info(strformat("Tail call in %s to 0x%08X\n", name.c_str(), target));
                if (!emit_call(target, true, true)) {
                    return false;
                }
                output_file << "    ";
                emit_return();
                inside = false;
            } else {
                print_error(strformat("[Warn] Function %s is branching outside of the function (to 0x%08X)\n",
                                      name.c_str(), target));
            }
        }
        if (inside) {
            if (!process_delay_slot(true)) {
                return false;
            }
            generator.emit_goto(label_name(target));
        }
        print_indent();
        generator.emit_branch_close();
        is_likely = op.likely;
    } else if (const auto store = store_ops.find(id); store != store_ops.end()) {
        const StoreOp& op = store->second;
        print_indent();
        if (op.type == StoreOpType::Sdc1) {
            generator.emit_check_fr(fpr_of(op.value, ictx));
        }
        generator.process_store_op(op, ictx);
        if (store_hook != function.store_completion_hooks.end()) {
            print_indent();
            output_file << store_hook->second << '\n';
        }
    } else if (!handled_in_code) {
        print_error(strformat("Unhandled instruction: %s\n", std::string(instr.mnemonic()).c_str()));
        return false;
    }

    if (emit_link_label) {
        generator.emit_label(after_label(link_index));
    }
    return true;
}

template <typename GeneratorType>
bool recompile_function_impl(const GeneratorType& generator, const Context& context, uint64_t function_index,
                             std::ostream& output_file, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs) {
    const Function& function = context.functions[function_index];
    generator.emit_function_start(function.name, function_index);
    if (context.trace_mode) {
        output_file << "    TRACE_ENTRY()\n";
    }

    if (!function.stubbed) {
        if (const auto entry_hook = function.instruction_hooks.find(-1); entry_hook != function.instruction_hooks.end()) {
            output_file << "    " << entry_hook->second << '\n';
        }

        std::vector<Instruction> instructions;
        instructions.reserve(function.words.size());
        std::set<uint32_t> labels;
        for (size_t i = 0; i < function.words.size(); ++i) {
            const Instruction& instr =
                instructions.emplace_back(__builtin_bswap32(function.words[i]), function.vram + 4 * static_cast<uint32_t>(i));
            if (instr.is_branch() || instr.id() == InstrId::cpu_j) {
                labels.insert(instr.branch_target());
            }
        }

        FunctionStats stats;
        if (!analyze_function(context, function, instructions, stats)) {
            print_error(strformat("Failed to analyze %s\n", function.name.c_str()));
            output_file.clear();
            return false;
        }

        std::unordered_set<uint32_t> jtbl_lw_instructions;
        for (const auto& table : stats.jump_tables) {
            jtbl_lw_instructions.insert(table.lw_vram);
            labels.insert(table.entries.begin(), table.entries.end());
        }

        const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
        uint64_t reloc_index = 0;
        int num_link_branches = 0;
        int num_likely_branches = 0;
        bool needs_link_label = false;
        bool in_likely_delay_slot = false;
        auto next_label = labels.begin();

        for (size_t i = 0; i < instructions.size(); ++i) {
            const uint32_t address = function.vram + 4 * static_cast<uint32_t>(i);
            // Every label due here at once, so a label at or before the start lands on the first instruction.
            while (next_label != labels.end() && *next_label <= address) {
                generator.emit_label(label_name(*next_label));
                ++next_label;
            }
            while (reloc_index + 1 < relocs.size() && relocs[reloc_index].address < address) {
                ++reloc_index;
            }

            bool next_needs_link_label = false;
            bool is_likely = false;
            if (!process_instruction(generator, context, function, function_index, stats, jtbl_lw_instructions, i,
                                     instructions, output_file, false, needs_link_label, num_link_branches,
                                     reloc_index, next_needs_link_label, is_likely, tag_reference_relocs,
                                     static_funcs_out)) {
                print_error(strformat("Error in recompiling %s, clearing output file\n", function.name.c_str()));
                output_file.clear();
                return false;
            }
            if (needs_link_label) {
                ++num_link_branches;
            }
            if (in_likely_delay_slot) {
                output_file << "    ";
                generator.emit_label(skip_label(num_likely_branches));
                ++num_likely_branches;
            }
            in_likely_delay_slot = is_likely;
            needs_link_label = next_needs_link_label;
            if (i + 1 == instructions.size()) {
                break;
            }
            if (is_likely) {
                generator.emit_goto(skip_label(num_likely_branches));
            }
        }
    }

    if (function.end_call) {
        generator.emit_function_call(context, *function.end_call);
    }
    generator.emit_function_end();
    return true;
}

} // namespace MipsXlat::detail
