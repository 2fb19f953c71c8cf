// The live generator's x86-64 emission. This is the one file that speaks to the assembler kit
// (asmjit): the register roles, every instruction sequence and the code placement live here.
//
// Register roles inside every generated function (callee-saved, so they survive calls):
//   rbx  guest memory base plus 0x80000000      r12  ctx
//   r13  float compare flag                      r14  hi       r15  lo
// rax, rcx, rdx, rsi, rdi and r8..r11 are scratch.

#include "MipsXlat/live_generator.hpp"

#include "live_float.hpp"
#include "live_frame.hpp"
#include "translate_impl.hpp"

#include <asmjit/x86.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>

namespace MipsXlat {

namespace x86 = asmjit::x86;
using namespace live;

namespace {

void* map_exec_memory(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

size_t page_round(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

void set_protection(void* code, size_t size, int prot) {
    if (mprotect(code, page_round(size), prot) != 0) {
        std::perror("mprotect");
        std::abort();
    }
}

// Placeholder target of a call site that has not been pointed at its function yet.
void unbound_call_site(uint8_t*, void*) {
    std::fprintf(stderr, "Call to a game or imported function that was never bound\n");
    std::fflush(stderr);
    std::abort();
}

void missing_syscall_handler(uint32_t vram) {
    std::fprintf(stderr, "syscall at 0x%08X with no syscall handler\n", vram);
    std::fflush(stderr);
    std::abort();
}

void missing_runtime_function() {
    std::fprintf(stderr, "Generated code called a runtime function that was not supplied\n");
    std::fflush(stderr);
    std::abort();
}

bool is_gpr(Operand o) { return o == Operand::Rd || o == Operand::Rs || o == Operand::Rt; }

int gpr_index(Operand o, const InstructionContext& c) {
    return o == Operand::Rd ? c.rd : o == Operand::Rs ? c.rs : c.rt;
}

bool outputs_to_zero(Operand o, const InstructionContext& c) { return is_gpr(o) && gpr_index(o, c) == 0; }

bool is_low_word(Operand o) { return o == Operand::FdU32L || o == Operand::FsU32L || o == Operand::FtU32L; }

int fpr_index(Operand o, const InstructionContext& c) {
    switch (o) {
    case Operand::Fd: case Operand::FdDouble: case Operand::FdU32L: case Operand::FdU32H: case Operand::FdU64:
        return c.fd;
    case Operand::Fs: case Operand::FsDouble: case Operand::FsU32L: case Operand::FsU32H: case Operand::FsU64:
        return c.fs;
    default:
        return c.ft;
    }
}

x86::Mem gpr_mem(int n) { return x86::qword_ptr(kCtx, kGprOffset + 8 * n); }

} // namespace

void* (*ExecMemory::allocate)(size_t size) = map_exec_memory;

struct LiveGeneratorContext {
    std::unique_ptr<asmjit::CodeHolder> code;
    std::unique_ptr<x86::Assembler> a;

    std::string current_function_name;
    struct NamedLabel {
        asmjit::Label label;
        bool bound = false;
    };
    std::unordered_map<std::string, NamedLabel> labels_by_name;
    std::vector<asmjit::Label> function_entry_labels;
    std::vector<bool> function_entry_bound;
    std::vector<uint64_t> direct_calls;
    std::vector<std::vector<std::string>> switch_label_names;
    std::vector<std::unique_ptr<uint64_t[]>> switch_table_storage;
    std::vector<std::pair<std::vector<asmjit::Label>, std::unique_ptr<uint64_t[]>>> pending_switch_tables;
    std::vector<std::pair<ReferenceCallTarget, size_t>> reference_calls; // code offset of the target slot
    std::unordered_multimap<uint64_t, size_t> import_calls;
    struct RangeCheck {
        uint32_t instr_vram;
        uint32_t jtbl_vram;
        asmjit::Label label;
        const char* function_name;
    };
    std::vector<RangeCheck> switch_range_checks;
    std::vector<std::unique_ptr<char[]>> switch_error_names;
    const char* current_switch_name = nullptr; // name copy of the current function, once it has a table
    std::optional<asmjit::Label> open_branch;

    x86::Assembler& as() { return *a; }

    asmjit::Label entry_label(uint64_t index) {
        if (!function_entry_labels[index].isValid()) {
            function_entry_labels[index] = a->newLabel();
        }
        return function_entry_labels[index];
    }

    NamedLabel& named(const std::string& name) {
        auto [it, inserted] = labels_by_name.try_emplace(name);
        if (inserted) {
            it->second.label = a->newLabel();
        }
        return it->second;
    }

    void load_rdram_args() {
        a->lea(x86::rdi, x86::ptr(kBase, -0x80000000LL));
        a->mov(x86::rsi, kCtx);
    }

    void call_abs(const void* fn) {
        a->mov(x86::rax, reinterpret_cast<uint64_t>(fn != nullptr ? fn : reinterpret_cast<const void*>(&missing_runtime_function)));
        a->call(x86::rax);
    }

    void epilogue() {
        a->pop(x86::r15);
        a->pop(x86::r14);
        a->pop(x86::r13);
        a->pop(x86::r12);
        a->pop(x86::rbx);
        a->ret();
    }

    // A 64-bit load of an absolute address whose 8-byte immediate can be rewritten later; returns
    // the code offset of the immediate.
    size_t rewritable_mov_rax(uint64_t value) {
        a->db(0x48);
        a->db(0xB8);
        const size_t at = a->offset();
        a->dq(value);
        return at;
    }
};

namespace {

// Loads a relocated 16-bit immediate (HI16 or LO16 of section address + offset) into `reg`,
// zero-extended; false for an unexpected relocation type.
bool load_relocated_half(LiveGeneratorContext& s, const LiveGeneratorInputs& in, const InstructionContext& c,
                         const x86::Gp& reg) {
    auto& a = s.as();
    const int32_t* table = c.reloc_tag_as_reference ? in.reference_section_addresses : in.local_section_addresses;
    if (table == nullptr) {
        return false;
    }
    a.mov(reg, reinterpret_cast<uint64_t>(table + c.reloc_section_index));
    a.mov(reg.r32(), x86::dword_ptr(reg));
    if (c.reloc_target_section_offset != 0) {
        a.add(reg.r32(), c.reloc_target_section_offset);
    }
    if (c.reloc_type == RelocType::R_MIPS_HI16) {
        a.add(reg.r32(), 0x8000);
        a.shr(reg.r32(), 16);
    } else if (c.reloc_type != RelocType::R_MIPS_LO16) {
        return false;
    }
    a.movzx(reg.r32(), reg.r16());
    return true;
}

// The value of an operand, after its conversion, as 64 bits in `reg`. `scratch` holds f_odd for
// an odd low word.
bool load_operand(LiveGeneratorContext& s, const LiveGeneratorInputs& in, Operand o, UnaryOpType conv,
                  const InstructionContext& c, const x86::Gp& reg, const x86::Gp& scratch) {
    auto& a = s.as();
    switch (o) {
    case Operand::Rd: case Operand::Rs: case Operand::Rt: {
        const int n = gpr_index(o, c);
        if (n == 0) {
            a.xor_(reg.r32(), reg.r32());
        } else {
            a.mov(reg, gpr_mem(n));
        }
        break;
    }
    case Operand::FdU64: case Operand::FsU64: case Operand::FtU64:
        a.mov(reg, x86::qword_ptr(kCtx, kFprOffset + 8 * fpr_index(o, c)));
        break;
    case Operand::FdU32L: case Operand::FsU32L: case Operand::FtU32L: {
        const int n = fpr_index(o, c);
        if (n % 2 == 0) {
            a.mov(reg.r32(), x86::dword_ptr(kCtx, kFprOffset + 8 * n));
        } else {
            a.mov(scratch, x86::qword_ptr(kCtx, kFOddOffset));
            a.mov(reg.r32(), x86::dword_ptr(scratch, (n - 1) * 8));
        }
        break;
    }
    case Operand::ImmU16:
    case Operand::ImmS16:
        if (c.reloc_type != RelocType::R_MIPS_NONE) {
            if (!load_relocated_half(s, in, c, reg)) {
                return false;
            }
        } else {
            a.mov(reg.r32(), uint32_t{c.imm16});
        }
        if (o == Operand::ImmS16) {
            a.movsx(reg, reg.r16());
        }
        break;
    case Operand::Sa: a.mov(reg.r32(), uint32_t(c.sa)); break;
    case Operand::Sa32: a.mov(reg.r32(), uint32_t(c.sa + 32)); break;
    case Operand::Zero: a.xor_(reg.r32(), reg.r32()); break;
    case Operand::Cop1cs: a.mov(reg, kCop1cs); break;
    case Operand::Hi: a.mov(reg, kHi); break;
    case Operand::Lo: a.mov(reg, kLo); break;
    default:
        return false; // float values and the high words belong to the float operations
    }
    switch (conv) {
    case UnaryOpType::None: case UnaryOpType::ToS64: case UnaryOpType::ToU64: break;
    case UnaryOpType::ToS32: case UnaryOpType::ToInt32: a.movsxd(reg, reg.r32()); break;
    case UnaryOpType::ToU32: a.mov(reg.r32(), reg.r32()); break;
    case UnaryOpType::Mask5: a.and_(reg.r32(), 31); break;
    case UnaryOpType::Mask6: a.and_(reg.r32(), 63); break;
    case UnaryOpType::Lui:
        a.shl(reg.r32(), 16);
        a.movsxd(reg, reg.r32());
        break;
    default:
        return false;
    }
    return true;
}

bool store_operand(LiveGeneratorContext& s, Operand o, const InstructionContext& c, const x86::Gp& reg,
                   const x86::Gp& scratch) {
    auto& a = s.as();
    switch (o) {
    case Operand::Rd: case Operand::Rs: case Operand::Rt: a.mov(gpr_mem(gpr_index(o, c)), reg); return true;
    case Operand::FdU64: case Operand::FsU64: case Operand::FtU64:
        a.mov(x86::qword_ptr(kCtx, kFprOffset + 8 * fpr_index(o, c)), reg);
        return true;
    case Operand::FdU32L: case Operand::FsU32L: case Operand::FtU32L: {
        const int n = fpr_index(o, c);
        if (n % 2 == 0) {
            a.mov(x86::dword_ptr(kCtx, kFprOffset + 8 * n), reg.r32());
        } else {
            a.mov(scratch, x86::qword_ptr(kCtx, kFOddOffset));
            a.mov(x86::dword_ptr(scratch, (n - 1) * 8), reg.r32());
        }
        return true;
    }
    case Operand::Cop1cs: a.mov(kCop1cs, reg); return true;
    case Operand::Hi: a.mov(kHi, reg); return true;
    case Operand::Lo: a.mov(kLo, reg); return true;
    default: return false;
    }
}

bool is_signed(UnaryOpType t) {
    return t == UnaryOpType::ToS64 || t == UnaryOpType::ToS32 || t == UnaryOpType::ToInt32;
}

} // namespace

LiveGenerator::LiveGenerator(uint64_t num_funcs, const LiveGeneratorInputs& in)
    : inputs(in), state(std::make_unique<LiveGeneratorContext>()) {
    state->code = std::make_unique<asmjit::CodeHolder>();
    state->code->init(asmjit::Environment::host());
    state->a = std::make_unique<x86::Assembler>(state->code.get());
    state->function_entry_labels.resize(num_funcs);
    state->function_entry_bound.resize(num_funcs, false);
}

LiveGenerator::~LiveGenerator() = default;

void LiveGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& c) const {
    if (outputs_to_zero(op.output, c)) {
        return;
    }
    auto& s = *state;
    auto& a = s.as();
    if (const auto f = emit_float_binary(a, op, c); f != FloatOutcome::NotFloat) {
        failed = failed || f == FloatOutcome::Failed;
        return;
    }
    if (!load_operand(s, inputs, op.operands.operands[0], op.operands.operations[0], c, x86::rax, x86::r8) ||
        !load_operand(s, inputs, op.operands.operands[1], op.operands.operations[1], c, x86::rcx, x86::r9)) {
        failed = true;
        return;
    }
    const bool sgn = is_signed(op.operands.operations[0]) || is_signed(op.operands.operations[1]);
    auto set_cc = [&](x86::CondCode signed_cc, x86::CondCode unsigned_cc) {
        a.cmp(x86::rax, x86::rcx);
        a.set(sgn ? signed_cc : unsigned_cc, x86::al);
        a.movzx(x86::eax, x86::al);
    };
    switch (op.type) {
    case BinaryOpType::Add32: a.add(x86::eax, x86::ecx); a.movsxd(x86::rax, x86::eax); break;
    case BinaryOpType::Sub32: a.sub(x86::eax, x86::ecx); a.movsxd(x86::rax, x86::eax); break;
    case BinaryOpType::Add64: a.add(x86::rax, x86::rcx); break;
    case BinaryOpType::Sub64: a.sub(x86::rax, x86::rcx); break;
    case BinaryOpType::And64: a.and_(x86::rax, x86::rcx); break;
    case BinaryOpType::Or64: a.or_(x86::rax, x86::rcx); break;
    case BinaryOpType::Xor64: a.xor_(x86::rax, x86::rcx); break;
    case BinaryOpType::Nor64: a.or_(x86::rax, x86::rcx); a.not_(x86::rax); break;
    case BinaryOpType::Sll32: a.shl(x86::eax, x86::cl); a.movsxd(x86::rax, x86::eax); break;
    case BinaryOpType::Srl32: a.shr(x86::eax, x86::cl); a.movsxd(x86::rax, x86::eax); break;
    case BinaryOpType::Sra32: a.sar(x86::rax, x86::cl); a.movsxd(x86::rax, x86::eax); break;
    case BinaryOpType::Sll64: a.shl(x86::rax, x86::cl); break;
    case BinaryOpType::Srl64: a.shr(x86::rax, x86::cl); break;
    case BinaryOpType::Sra64: a.sar(x86::rax, x86::cl); break;
    case BinaryOpType::Equal: set_cc(x86::CondCode::kE, x86::CondCode::kE); break;
    case BinaryOpType::NotEqual: set_cc(x86::CondCode::kNE, x86::CondCode::kNE); break;
    case BinaryOpType::Less: set_cc(x86::CondCode::kL, x86::CondCode::kB); break;
    case BinaryOpType::LessEq: set_cc(x86::CondCode::kLE, x86::CondCode::kBE); break;
    case BinaryOpType::Greater: set_cc(x86::CondCode::kG, x86::CondCode::kA); break;
    case BinaryOpType::GreaterEq: set_cc(x86::CondCode::kGE, x86::CondCode::kAE); break;
    case BinaryOpType::Lw: a.add(x86::rax, x86::rcx); a.movsxd(x86::rax, x86::dword_ptr(kBase, x86::rax)); break;
    case BinaryOpType::Lwu: a.add(x86::rax, x86::rcx); a.mov(x86::eax, x86::dword_ptr(kBase, x86::rax)); break;
    case BinaryOpType::Ld:
        a.add(x86::rax, x86::rcx);
        a.mov(x86::rax, x86::qword_ptr(kBase, x86::rax));
        a.rol(x86::rax, 32);
        break;
    case BinaryOpType::Lh: case BinaryOpType::Lhu:
        a.add(x86::rax, x86::rcx);
        a.xor_(x86::rax, 2);
        if (op.type == BinaryOpType::Lh) a.movsx(x86::rax, x86::word_ptr(kBase, x86::rax));
        else a.movzx(x86::eax, x86::word_ptr(kBase, x86::rax));
        break;
    case BinaryOpType::Lb: case BinaryOpType::Lbu:
        a.add(x86::rax, x86::rcx);
        a.xor_(x86::rax, 3);
        if (op.type == BinaryOpType::Lb) a.movsx(x86::rax, x86::byte_ptr(kBase, x86::rax));
        else a.movzx(x86::eax, x86::byte_ptr(kBase, x86::rax));
        break;
    default:
        failed = true; // float arithmetic and the unaligned loads are translated elsewhere
        return;
    }
    if (!store_operand(s, op.output, c, x86::rax, x86::r8)) {
        failed = true;
    }
}

void LiveGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& c) const {
    if (outputs_to_zero(op.output, c)) {
        return;
    }
    auto& s = *state;
    if (const auto f = emit_float_unary(s.as(), op, c); f != FloatOutcome::NotFloat) {
        failed = failed || f == FloatOutcome::Failed;
        return;
    }
    if (!load_operand(s, inputs, op.input, op.operation, c, x86::rax, x86::rdx) ||
        !store_operand(s, op.output, c, x86::rax, x86::rdx)) {
        failed = true;
    }
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& c) const {
    auto& s = *state;
    auto& a = s.as();
    // The base is read from the register file even for $zero.
    a.mov(x86::rax, gpr_mem(c.rs));
    if (!load_operand(s, inputs, Operand::ImmS16, UnaryOpType::None, c, x86::rcx, x86::r8) ||
        !load_operand(s, inputs, op.value, UnaryOpType::None, c, x86::rdx, x86::r8)) {
        failed = true;
        return;
    }
    a.add(x86::rax, x86::rcx);
    switch (op.type) {
    case StoreOpType::Sw: case StoreOpType::Swc1: a.mov(x86::dword_ptr(kBase, x86::rax), x86::edx); break;
    case StoreOpType::Sh: a.xor_(x86::rax, 2); a.mov(x86::word_ptr(kBase, x86::rax), x86::dx); break;
    case StoreOpType::Sb: a.xor_(x86::rax, 3); a.mov(x86::byte_ptr(kBase, x86::rax), x86::dl); break;
    case StoreOpType::Sd: case StoreOpType::Sdc1:
        a.rol(x86::rdx, 32);
        a.mov(x86::qword_ptr(kBase, x86::rax), x86::rdx);
        break;
    default:
        failed = true; // unaligned stores are translated elsewhere
    }
}

void LiveGenerator::emit_function_start(const std::string& function_name, uint64_t func_index) const {
    auto& s = *state;
    auto& a = s.as();
    s.current_function_name = function_name;
    s.current_switch_name = nullptr;
    if (func_index >= s.function_entry_labels.size()) {
        failed = true;
        return;
    }
    a.align(asmjit::AlignMode::kCode, 16);
    a.bind(s.entry_label(func_index));
    s.function_entry_bound[func_index] = true;
    a.push(x86::rbx);
    a.push(x86::r12);
    a.push(x86::r13);
    a.push(x86::r14);
    a.push(x86::r15);
    a.mov(kBase, x86::rdi);
    a.mov(kCtx, x86::rsi);
    a.sub(kBase, -0x80000000LL);
    if (auto it = inputs.entry_hooks.find(func_index); it != inputs.entry_hooks.end()) {
        s.load_rdram_args();
        a.mov(x86::rdx, it->second);
        s.call_abs(reinterpret_cast<const void*>(inputs.run_hook));
    }
}

void LiveGenerator::emit_function_end() const {
    auto& s = *state;
    for (const auto& [name, label] : s.labels_by_name) {
        if (!label.bound) {
            failed = true; // a goto to a label the function never placed
        }
    }
    for (size_t t = 0; t < s.switch_label_names.size(); ++t) {
        std::vector<asmjit::Label> labels;
        for (const auto& name : s.switch_label_names[t]) {
            auto it = s.labels_by_name.find(name);
            if (it == s.labels_by_name.end() || !it->second.bound) {
                failed = true;
                break;
            }
            labels.push_back(it->second.label);
        }
        s.pending_switch_tables.emplace_back(std::move(labels), std::move(s.switch_table_storage[t]));
    }
    s.switch_label_names.clear();
    s.switch_table_storage.clear();
    s.labels_by_name.clear();
}

void LiveGenerator::emit_function_call_lookup(uint32_t addr) const {
    auto& s = *state;
    auto& a = s.as();
    a.mov(x86::edi, addr);
    s.call_abs(reinterpret_cast<const void*>(inputs.get_function));
    a.mov(x86::r11, x86::rax);
    s.load_rdram_args();
    a.call(x86::r11);
}

void LiveGenerator::emit_function_call_by_register(int reg) const {
    auto& s = *state;
    auto& a = s.as();
    if (reg == 0) {
        a.xor_(x86::edi, x86::edi);
    } else {
        a.mov(x86::edi, x86::dword_ptr(kCtx, kGprOffset + 8 * reg));
    }
    s.call_abs(reinterpret_cast<const void*>(inputs.get_function));
    a.mov(x86::r11, x86::rax);
    s.load_rdram_args();
    a.call(x86::r11);
}

void LiveGenerator::emit_function_call_reference_symbol(const Context&, uint16_t section_index,
                                                        uint64_t symbol_index, uint32_t target_section_offset) const {
    auto& s = *state;
    s.load_rdram_args();
    const size_t site = s.rewritable_mov_rax(reinterpret_cast<uint64_t>(&unbound_call_site));
    s.as().call(x86::rax);
    if (section_index == SectionImport) {
        s.import_calls.emplace(symbol_index, site);
    } else {
        s.reference_calls.push_back({{section_index, target_section_offset}, site});
    }
}

void LiveGenerator::emit_function_call(const Context&, uint64_t function_index) const {
    auto& s = *state;
    if (function_index >= s.function_entry_labels.size()) {
        failed = true;
        return;
    }
    s.load_rdram_args();
    s.as().call(s.entry_label(function_index));
    s.direct_calls.push_back(function_index);
}

void LiveGenerator::emit_named_function_call(const std::string&) const { failed = true; }

void LiveGenerator::emit_goto(const std::string& target) const {
    auto& s = *state;
    s.as().jmp(s.named(target).label);
}

void LiveGenerator::emit_label(const std::string& label_name) const {
    auto& s = *state;
    auto& l = s.named(label_name);
    if (!l.bound) { // a repeated name keeps its first place
        s.as().bind(l.label);
        l.bound = true;
    }
}

void LiveGenerator::emit_jtbl_addend_declaration(const JumpTable&, int) const {}

void LiveGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& c) const {
    auto& s = *state;
    auto& a = s.as();
    const auto conv0 = op.operands.operations[0];
    if (s.open_branch || (conv0 != UnaryOpType::None && conv0 != UnaryOpType::ToS64) ||
        op.operands.operations[1] != UnaryOpType::None || is_low_word(op.operands.operands[0]) ||
        is_low_word(op.operands.operands[1]) || c.reloc_type != RelocType::R_MIPS_NONE) {
        failed = true;
        return;
    }
    if (!load_operand(s, inputs, op.operands.operands[0], conv0, c, x86::rax, x86::r8) ||
        !load_operand(s, inputs, op.operands.operands[1], UnaryOpType::None, c, x86::rcx, x86::r8)) {
        failed = true;
        return;
    }
    const bool sgn = conv0 == UnaryOpType::ToS64;
    x86::CondCode skip;
    switch (op.comparison) {
    case BinaryOpType::Equal: skip = x86::CondCode::kNE; break;
    case BinaryOpType::NotEqual: skip = x86::CondCode::kE; break;
    case BinaryOpType::Less: skip = sgn ? x86::CondCode::kGE : x86::CondCode::kAE; break;
    case BinaryOpType::LessEq: skip = sgn ? x86::CondCode::kG : x86::CondCode::kA; break;
    case BinaryOpType::Greater: skip = sgn ? x86::CondCode::kLE : x86::CondCode::kBE; break;
    case BinaryOpType::GreaterEq: skip = sgn ? x86::CondCode::kL : x86::CondCode::kB; break;
    default: failed = true; return;
    }
    a.cmp(x86::rax, x86::rcx);
    s.open_branch = a.newLabel();
    a.j(skip, *s.open_branch);
}

void LiveGenerator::emit_branch_close() const {
    auto& s = *state;
    if (!s.open_branch) {
        failed = true;
        return;
    }
    s.as().bind(*s.open_branch);
    s.open_branch.reset();
}

void LiveGenerator::emit_switch(const Context& context, const JumpTable& jtbl, int reg) const {
    auto& s = *state;
    auto& a = s.as();
    std::vector<std::string> names;
    for (uint32_t target : jtbl.entries) {
        names.push_back(detail::label_name(target));
    }
    s.switch_label_names.push_back(std::move(names));
    auto table = std::make_unique<uint64_t[]>(jtbl.entries.size());
    const uint64_t table_addr = reinterpret_cast<uint64_t>(table.get());
    s.switch_table_storage.push_back(std::move(table));
    if (s.current_switch_name == nullptr) {
        auto copy = std::make_unique<char[]>(s.current_function_name.size() + 1);
        std::memcpy(copy.get(), s.current_function_name.c_str(), s.current_function_name.size() + 1);
        s.current_switch_name = copy.get();
        s.switch_error_names.push_back(std::move(copy));
    }
    if (reg == 0) {
        a.xor_(x86::eax, x86::eax);
    } else {
        a.mov(x86::rax, gpr_mem(reg));
    }
    const Section& section = context.sections.at(jtbl.section_index);
    if (section.relocatable) {
        if (inputs.local_section_addresses == nullptr) {
            failed = true;
            return;
        }
        const uint64_t index =
            inputs.game_section_indices.empty() ? jtbl.section_index : (inputs.game_section_indices.at(jtbl.section_index) & 0xFFFF);
        a.mov(x86::rcx, reinterpret_cast<uint64_t>(inputs.local_section_addresses + index));
        a.movsxd(x86::rcx, x86::dword_ptr(x86::rcx));
        if (jtbl.vram != section.ram_addr) {
            a.add(x86::rcx, int32_t(jtbl.vram - section.ram_addr));
        }
        a.sub(x86::rax, x86::rcx);
    } else {
        a.mov(x86::rcx, int64_t(int32_t(jtbl.vram)));
        a.sub(x86::rax, x86::rcx);
    }
    const asmjit::Label out_of_range = a.newLabel();
    a.cmp(x86::rax, int32_t(jtbl.entries.size() * 4));
    a.jae(out_of_range);
    s.switch_range_checks.push_back({jtbl.jr_vram, jtbl.vram, out_of_range, s.current_switch_name});
    a.mov(x86::rcx, table_addr);
    a.jmp(x86::qword_ptr(x86::rcx, x86::rax, 1)); // index × 4 bytes scaled to × 8
}

void LiveGenerator::emit_case(int, const std::string&) const {}
void LiveGenerator::emit_switch_error(uint32_t, uint32_t) const {}
void LiveGenerator::emit_switch_close() const {}

void LiveGenerator::emit_return(const Context&, uint64_t func_index) const {
    auto& s = *state;
    if (auto it = inputs.return_hooks.find(func_index); it != inputs.return_hooks.end()) {
        s.load_rdram_args();
        s.as().mov(x86::rdx, it->second);
        s.call_abs(reinterpret_cast<const void*>(inputs.run_hook));
    }
    s.epilogue();
}

void LiveGenerator::emit_check_fr(int) const {}
void LiveGenerator::emit_check_nan(int, bool) const {}

void LiveGenerator::emit_cop0_status_read(int reg) const {
    if (reg == 0) {
        return;
    }
    auto& s = *state;
    s.as().mov(x86::rdi, kCtx);
    s.call_abs(reinterpret_cast<const void*>(inputs.cop0_status_read));
    s.as().mov(gpr_mem(reg), x86::rax);
}

void LiveGenerator::emit_cop0_status_write(int reg) const {
    auto& s = *state;
    auto& a = s.as();
    a.mov(x86::rdi, kCtx);
    if (reg == 0) {
        a.xor_(x86::esi, x86::esi);
    } else {
        a.mov(x86::esi, x86::dword_ptr(kCtx, kGprOffset + 8 * reg));
    }
    s.call_abs(reinterpret_cast<const void*>(inputs.cop0_status_write));
}

void LiveGenerator::emit_cop1_cs_read(int reg) const { emit_fcsr_read(state->as(), reg); }
void LiveGenerator::emit_cop1_cs_write(int reg) const { emit_fcsr_write(state->as(), reg); }
// Multiply and divide belong to the arithmetic operations.
void LiveGenerator::emit_muldiv(InstrId, int, int) const { failed = true; }

void LiveGenerator::emit_syscall(uint32_t instr_vram) const {
    auto& s = *state;
    auto& a = s.as();
    if (inputs.syscall_handler == nullptr) {
        a.mov(x86::edi, instr_vram);
        s.call_abs(reinterpret_cast<const void*>(&missing_syscall_handler));
        return;
    }
    s.load_rdram_args();
    a.mov(x86::edx, instr_vram);
    s.call_abs(reinterpret_cast<const void*>(inputs.syscall_handler));
}

void LiveGenerator::emit_do_break(uint32_t instr_vram) const {
    auto& s = *state;
    s.as().mov(x86::edi, instr_vram);
    s.call_abs(reinterpret_cast<const void*>(inputs.do_break));
}

void LiveGenerator::emit_pause_self() const {
    auto& s = *state;
    s.load_rdram_args();
    s.call_abs(reinterpret_cast<const void*>(inputs.pause_self));
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) const {
    auto& s = *state;
    s.load_rdram_args();
    s.as().mov(x86::edx, event_index + inputs.base_event_index);
    s.call_abs(reinterpret_cast<const void*>(inputs.trigger_event));
}

void LiveGenerator::emit_comment(const std::string&) const {}

LiveGeneratorOutput LiveGenerator::finish() {
    LiveGeneratorOutput out;
    if (failed || !state->a) {
        return out;
    }
    auto& s = *state;
    auto& a = s.as();
    for (uint64_t index : s.direct_calls) {
        if (!s.function_entry_bound[index]) {
            return out; // a call to a function this batch did not compile
        }
    }
    if (!s.switch_range_checks.empty()) {
        const asmjit::Label leave = a.newLabel();
        for (const auto& check : s.switch_range_checks) {
            a.bind(check.label);
            a.mov(x86::rdi, reinterpret_cast<uint64_t>(check.function_name));
            a.mov(x86::esi, check.instr_vram);
            a.mov(x86::edx, check.jtbl_vram);
            s.call_abs(reinterpret_cast<const void*>(inputs.switch_error));
            a.jmp(leave);
        }
        a.bind(leave);
        s.epilogue();
        s.switch_range_checks.clear();
    }
    auto& holder = *s.code;
    if (holder.flatten() != asmjit::kErrorOk || holder.resolveUnresolvedLinks() != asmjit::kErrorOk) {
        return out;
    }
    const size_t size = holder.codeSize();
    void* mem = ExecMemory::allocate(page_round(size));
    if (mem == nullptr) {
        s.a.reset(); // no executable memory: release the assembler, report not good
        s.code.reset();
        return out;
    }
    if (holder.relocateToBase(reinterpret_cast<uint64_t>(mem)) != asmjit::kErrorOk) {
        munmap(mem, page_round(size));
        return out;
    }
    holder.copyFlattenedData(mem, size, asmjit::CopySectionFlags::kPadSectionBuffer);
    set_protection(mem, size, PROT_READ | PROT_EXEC);
    const auto base = reinterpret_cast<uint64_t>(mem);
    out.code = mem;
    out.code_size = size;
    for (size_t i = 0; i < s.function_entry_labels.size(); ++i) {
        out.function_entries.push_back(
            s.function_entry_bound[i]
                ? reinterpret_cast<GuestFunc*>(base + holder.labelOffsetFromBase(s.function_entry_labels[i]))
                : nullptr);
    }
    for (const auto& [target, site] : s.reference_calls) {
        out.reference_call_sites.emplace_back(target, base + site);
    }
    out.import_call_sites.reserve(s.import_calls.size());
    for (const auto& [index, site] : s.import_calls) {
        out.import_call_sites.emplace(index, base + site);
    }
    for (auto& [labels, table] : s.pending_switch_tables) {
        for (size_t k = 0; k < labels.size(); ++k) {
            table[k] = base + holder.labelOffsetFromBase(labels[k]);
        }
        out.switch_tables.push_back(std::move(table));
    }
    out.switch_error_names = std::move(s.switch_error_names);
    *state = LiveGeneratorContext{};
    failed = false;
    out.good = true;
    return out;
}

LiveGeneratorOutput::LiveGeneratorOutput(LiveGeneratorOutput&& other) noexcept { *this = std::move(other); }

LiveGeneratorOutput& LiveGeneratorOutput::operator=(LiveGeneratorOutput&& other) noexcept {
    if (this != &other) {
        release();
        good = other.good;
        switch_error_names = std::move(other.switch_error_names);
        switch_tables = std::move(other.switch_tables);
        code = std::exchange(other.code, nullptr);
        code_size = std::exchange(other.code_size, 0);
        function_entries = std::move(other.function_entries);
        reference_call_sites = std::move(other.reference_call_sites);
        import_call_sites = std::move(other.import_call_sites);
        executable_offset = other.executable_offset;
        other.good = false;
    }
    return *this;
}

LiveGeneratorOutput::~LiveGeneratorOutput() { release(); }

void LiveGeneratorOutput::release() {
    if (code != nullptr) {
        munmap(code, page_round(code_size));
        code = nullptr;
    }
}

namespace {

void write_call_site(void* code, size_t size, uint64_t site, const void* target) {
    set_protection(code, size, PROT_READ | PROT_WRITE);
    const auto value = reinterpret_cast<uint64_t>(target);
    std::memcpy(reinterpret_cast<void*>(site), &value, sizeof value);
    set_protection(code, size, PROT_READ | PROT_EXEC);
}

} // namespace

void LiveGeneratorOutput::set_reference_symbol_jump(uint64_t index, GuestFunc* func) {
    write_call_site(code, code_size, reference_call_sites[index].second, reinterpret_cast<const void*>(func));
}

void LiveGeneratorOutput::populate_import_symbol_jumps(uint64_t import_index, GuestFunc* func) {
    auto [first, last] = import_call_sites.equal_range(import_index);
    for (auto it = first; it != last; ++it) {
        write_call_site(code, code_size, it->second, reinterpret_cast<const void*>(func));
    }
}

ShimFunction::ShimFunction(void (*target)(uint8_t*, void*, uint64_t), uint64_t value) {
    asmjit::CodeHolder holder;
    holder.init(asmjit::Environment::host());
    x86::Assembler a(&holder);
    a.mov(x86::rdx, value);
    a.mov(x86::rax, reinterpret_cast<uint64_t>(target));
    a.jmp(x86::rax); // returns straight to the caller
    holder.flatten();
    code_size = holder.codeSize();
    code = ExecMemory::allocate(page_round(code_size));
    if (code == nullptr) {
        throw std::runtime_error("No executable memory for a trampoline");
    }
    holder.relocateToBase(reinterpret_cast<uint64_t>(code));
    holder.copyFlattenedData(code, code_size, asmjit::CopySectionFlags::kPadSectionBuffer);
    set_protection(code, code_size, PROT_READ | PROT_EXEC);
    entry = reinterpret_cast<GuestFunc*>(code);
}

ShimFunction::~ShimFunction() {
    if (code != nullptr) {
        munmap(code, page_round(code_size));
    }
}

// The decoder never reports beqz, bnez, move, not or bal (its pseudo-forms are fixed to b, nop
// and negu), so there is nothing to switch off.
void live_recompiler_init() {}

bool recompile_function_live(LiveGenerator& generator, const Context& context, uint64_t function_index,
                             std::ostream& output_file, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs) {
    return recompile_function_custom(generator, context, function_index, output_file, static_funcs_out,
                                     tag_reference_relocs);
}

} // namespace MipsXlat
