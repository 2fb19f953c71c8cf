#include "MipsXlat/analysis.hpp"

#include "messages.hpp"

#include <algorithm>
#include <array>

namespace MipsXlat {
namespace {

using mipsdecode::InstrId;

constexpr int reg_zero = 0;
constexpr int reg_gp = 28;
constexpr int reg_sp = 29;
constexpr int reg_ra = 31;

struct RegState {
    uint32_t prev_lui = 0;
    int32_t prev_addiu_offset = 0;
    uint32_t prev_addu_vram = 0;
    uint8_t prev_addend_reg = 0;
    uint32_t prev_got_offset = 0;
    bool valid_lui = false;
    bool valid_addiu = false;
    bool valid_addend = false;
    bool valid_got_offset = false;
    uint32_t loaded_lw_vram = 0;
    uint32_t loaded_addu_vram = 0;
    uint32_t loaded_address = 0;
    uint8_t loaded_addend_reg = 0;
    bool valid_loaded = false;
    bool valid_got_loaded = false;
};

using RegStates = std::array<RegState, 32>;

uint32_t read_be32(const std::vector<uint8_t>& bytes, size_t offset) {
    return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
           uint32_t{bytes[offset + 3]};
}

// The stack slot of a $sp offset, or null after printing why the offset is refused.
RegState* stack_slot(std::vector<RegState>& stack_states, int32_t offset, const char* what) {
    if (offset % 4 != 0) {
        print_error(strformat("Invalid alignment on offset for %s: %d\n", what, offset));
        return nullptr;
    }
    if (offset < 0) {
        print_error(strformat("Negative offset for %s: %d\n", what, offset));
        return nullptr;
    }
    const size_t slot = static_cast<size_t>(offset) / 4;
    if (stack_states.size() <= slot) {
        stack_states.resize(slot + 1);
    }
    return &stack_states[slot];
}

// addu with an index register: the table address state plus where and what was added.
RegState with_addend(const RegState& base, uint32_t addu_vram, int addend_reg) {
    RegState state = base;
    state.prev_addu_vram = addu_vram;
    state.prev_addend_reg = static_cast<uint8_t>(addend_reg);
    state.valid_addend = true;
    return state;
}

// Copy through a move-like instruction whose other operand is $zero; anything else loses track.
RegState copy_through_zero(const RegStates& regs, int rs, int rt) {
    if (rs == reg_zero) {
        return regs[rt];
    }
    if (rt == reg_zero) {
        return regs[rs];
    }
    return RegState{};
}

bool analyze_instruction(const mipsdecode::Instruction& instr, FunctionStats& stats, RegStates& regs,
                         std::vector<RegState>& stack_states, bool has_gp) {
    const int rd = instr.rd();
    const int rs = instr.rs();
    const int rt = instr.rt();
    const int32_t imm = instr.immediate_signed();
    const uint32_t vram = instr.vram();

    switch (instr.id()) {
    case InstrId::cpu_addiu: {
        RegState state = regs[rs];
        if (state.valid_addiu) {
            state = RegState{};
        } else {
            state.prev_addiu_offset = imm;
            state.valid_addiu = true;
        }
        regs[rt] = state;
        break;
    }
    case InstrId::cpu_lui:
        regs[rt] = RegState{};
        regs[rt].prev_lui = uint32_t{instr.immediate()} << 16;
        regs[rt].valid_lui = true;
        break;
    case InstrId::cpu_lw: {
        if (rs == reg_sp) {
            RegState* slot = stack_slot(stack_states, imm, "lw from stack");
            if (slot == nullptr) {
                return false;
            }
            regs[rt] = *slot;
            break;
        }
        const RegState& base = regs[rs];
        RegState state{};
        if (base.valid_lui && base.valid_addend) {
            bool found = true;
            if (imm == 0) {
                state.loaded_address = base.prev_lui + static_cast<uint32_t>(base.prev_addiu_offset);
            } else if (base.valid_addiu) {
                found = false; // both an addiu and a load offset: not a table pattern
            } else {
                state.loaded_address = base.prev_lui + static_cast<uint32_t>(imm);
            }
            if (found) {
                state.loaded_lw_vram = vram;
                state.loaded_addu_vram = base.prev_addu_vram;
                state.loaded_addend_reg = base.prev_addend_reg;
                state.valid_loaded = true;
            }
        } else if (!base.valid_lui && base.valid_got_offset && base.valid_addend) {
            state.loaded_address = instr.immediate();
            state.loaded_lw_vram = vram;
            state.loaded_addu_vram = base.prev_addu_vram;
            state.loaded_addend_reg = base.prev_addend_reg;
            state.prev_got_offset = base.prev_got_offset;
            state.valid_got_loaded = true;
        } else if (rs == reg_gp && has_gp) {
            state.prev_got_offset = instr.immediate();
            state.valid_got_offset = true;
        }
        regs[rt] = state;
        break;
    }
    case InstrId::cpu_sw:
        if (rs == reg_sp) {
            RegState* slot = stack_slot(stack_states, imm, "sw to stack");
            if (slot == nullptr) {
                return false;
            }
            *slot = regs[rt];
        }
        break;
    case InstrId::cpu_jr: {
        if (rs == reg_ra) {
            break;
        }
        const RegState& state = regs[rs];
        if (state.valid_loaded || state.valid_got_loaded) {
            JumpTable table;
            table.vram = state.loaded_address;
            table.addend_reg = state.loaded_addend_reg;
            table.lw_vram = state.loaded_lw_vram;
            table.addu_vram = state.loaded_addu_vram;
            table.jr_vram = vram;
            if (!state.valid_loaded) {
                table.got_offset = state.prev_got_offset;
            }
            stats.jump_tables.push_back(std::move(table));
        }
        break;
    }
    case InstrId::cpu_addu: {
        const RegState& a = regs[rs];
        const RegState& b = regs[rt];
        if (a.valid_got_offset != b.valid_got_offset) {
            regs[rd] = a.valid_got_offset ? with_addend(a, vram, rt) : with_addend(b, vram, rs);
        } else if ((rs == reg_gp || rt == reg_gp) && a.valid_got_loaded != b.valid_got_loaded) {
            regs[rd] = a.valid_got_loaded ? a : b;
        } else if (a.valid_lui != b.valid_lui) {
            regs[rd] = a.valid_lui ? with_addend(a, vram, rt) : with_addend(b, vram, rs);
        } else {
            regs[rd] = copy_through_zero(regs, rs, rt);
        }
        break;
    }
    case InstrId::cpu_or:
    case InstrId::cpu_daddu:
        regs[rd] = copy_through_zero(regs, rs, rt);
        break;
    default:
        if (instr.modifies_rd()) {
            regs[rd] = RegState{};
        }
        if (instr.modifies_rt()) {
            regs[rt] = RegState{};
        }
        break;
    }
    return true;
}

} // namespace

bool analyze_function(const Context& context, const Function& function,
                      const std::vector<mipsdecode::Instruction>& instructions, FunctionStats& stats) {
    const Section& section = context.sections[function.section_index];
    const std::optional<uint32_t> gp = section.gp_ram_addr;
    RegStates regs{};
    std::vector<RegState> stack_states;

    for (const auto& instr : instructions) {
        if (!analyze_instruction(instr, stats, regs, stack_states, gp.has_value())) {
            return false;
        }
    }

    // Offset in the code bytes of an address of this function's image, if a whole word lies there.
    const auto rom_offset = [&](uint32_t address) -> std::optional<size_t> {
        const int64_t offset = int64_t{function.rom} + int64_t{address} - int64_t{function.vram};
        if (offset < 0 || static_cast<uint64_t>(offset) + 4 > context.rom.size()) {
            return std::nullopt;
        }
        return static_cast<size_t>(offset);
    };

    if (gp) {
        for (auto& table : stats.jump_tables) {
            if (!table.got_offset) {
                continue;
            }
            const uint32_t entry_address = *gp + *table.got_offset;
            const auto offset = rom_offset(entry_address);
            if (!offset) {
                print_error(strformat("Global offset table entry at 0x%08X for the jump table of the instruction at "
                                      "0x%08X lies outside the code\n",
                                      entry_address, table.jr_vram));
                return false;
            }
            table.vram += section.ram_addr + read_be32(context.rom, *offset);
        }
    }

    std::stable_sort(stats.jump_tables.begin(), stats.jump_tables.end(),
              [](const JumpTable& a, const JumpTable& b) { return a.vram < b.vram; });

    const uint32_t function_end = function.vram + 4 * static_cast<uint32_t>(function.words.size());
    for (size_t i = 0; i < stats.jump_tables.size(); ++i) {
        JumpTable& table = stats.jump_tables[i];
        table.rom = function.rom + (table.vram - function.vram);
        table.section_index = function.section_index;
        const uint64_t end = i + 1 < stats.jump_tables.size() ? stats.jump_tables[i + 1].vram : 0xFFFFFFFFull;
        for (uint64_t address = table.vram; address < end; address += 4) {
            const auto offset = rom_offset(static_cast<uint32_t>(address));
            if (!offset) {
                break;
            }
            uint32_t word = read_be32(context.rom, *offset);
            if (table.got_offset && gp) {
                word += *gp;
            }
            if (word < function.vram || word >= function_end) {
                break;
            }
            table.entries.push_back(word);
        }
        if (table.entries.empty()) {
            print_info(strformat("Failed to determine size of jump table at 0x%08X for instruction at 0x%08X\n",
                                 table.vram, table.jr_vram));
            return false;
        }
    }
    return true;
}

} // namespace MipsXlat
