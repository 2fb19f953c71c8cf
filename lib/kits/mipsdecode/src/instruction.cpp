#include "mipsdecode/instruction.hpp"

#include <array>

namespace mipsdecode {
namespace {

enum Flag : uint32_t {
    B = 1u << 0,  // conditional branch or b
    L = 1u << 1,  // likely
    K = 1u << 2,  // link
    J = 1u << 3,  // jump
    RD = 1u << 4, // writes the GPR of the rd field
    RT = 1u << 5, // writes the GPR of the rt field
    LD = 1u << 6,
    ST = 1u << 7,
};

struct Info {
    std::string_view mnemonic;
    Format format;
    uint32_t flags;
    Isa isa;
};

constexpr std::array<Info, static_cast<size_t>(InstrId::count)> infos = {{
#define MIPSDECODE_INSTR(id, mnemonic, format, flags, isa) {mnemonic, Format::format, flags, Isa::isa},
#include "mipsdecode/instr_list.inc"
#undef MIPSDECODE_INSTR
}};

const Info& info(InstrId id) {
    const auto index = static_cast<size_t>(id);
    return infos[index < infos.size() ? index : 0];
}

} // namespace

std::string_view mnemonic(InstrId id) { return info(id).mnemonic; }
Format format(InstrId id) { return info(id).format; }
Isa isa(InstrId id) { return info(id).isa; }

Instruction::Instruction(uint32_t word, uint32_t vram) : word_(word), vram_(vram), id_(decode(word)) {}

bool Instruction::is_branch() const { return info(id_).flags & B; }
bool Instruction::is_likely() const { return info(id_).flags & L; }
bool Instruction::is_jump() const { return info(id_).flags & J; }
bool Instruction::is_link() const { return info(id_).flags & K; }
bool Instruction::is_load() const { return info(id_).flags & LD; }
bool Instruction::is_store() const { return info(id_).flags & ST; }
bool Instruction::modifies_rd() const { return info(id_).flags & RD; }
bool Instruction::modifies_rt() const { return info(id_).flags & RT; }

uint32_t Instruction::branch_target() const {
    if (is_branch()) {
        return vram_ + 4 + (static_cast<uint32_t>(immediate_signed()) << 2);
    }
    if (id_ == InstrId::cpu_j || id_ == InstrId::cpu_jal) {
        return ((vram_ + 4) & 0xF0000000u) | (jump_index() << 2);
    }
    return 0;
}

} // namespace mipsdecode
