// The live generator's control flow and code placement: frame, calls, gotos, labels, branches,
// native jump tables, runtime calls, finish, the output's rewritable call sites and trampolines.
// The operation bodies are in live_generator_int.cpp; the kit's register roles and operand access
// in live_kit.hpp.

#include "MipsXlat/live_generator.hpp"

#include "live_float.hpp"
#include "live_kit.hpp"
#include "translate_impl.hpp"

#include "recomp.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>

namespace MipsXlat {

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

} // namespace

void* (*ExecMemory::allocate)(size_t size) = map_exec_memory;

void LiveGeneratorContext::call_abs(const void* fn) {
    a->mov(x86::rax, reinterpret_cast<uint64_t>(fn != nullptr ? fn : reinterpret_cast<const void*>(&missing_runtime_function)));
    a->call(x86::rax);
}

LiveGenerator::LiveGenerator(uint64_t num_funcs, const LiveGeneratorInputs& in)
    : inputs(in), state(std::make_unique<LiveGeneratorContext>()) {
    state->code = std::make_unique<asmjit::CodeHolder>();
    state->code->init(asmjit::Environment::host());
    state->a = std::make_unique<x86::Assembler>(state->code.get());
    state->function_entry_labels.resize(num_funcs);
    state->function_entry_bound.resize(num_funcs, false);
}

LiveGenerator::~LiveGenerator() = default;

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
    if (!load_operand(s, inputs, op.operands.operands[0], c, x86::rax, x86::r8) ||
        !load_operand(s, inputs, op.operands.operands[1], c, x86::rcx, x86::r8)) {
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
        const auto& map = inputs.game_section_indices;
        if (!map.empty() && jtbl.section_index >= map.size()) {
            failed = true; // a section the index list does not cover
            return;
        }
        const uint64_t index = map.empty() ? jtbl.section_index : (map[jtbl.section_index] & 0xFFFF);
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

static_assert(offsetof(recomp_context, mips3_float_mode) == kFloatModeOffset);

// The C form's CHECK_FR: an odd register used while the FR bit is clear stops in the same
// runtime function, instead of computing with the high half of the even register below.
void LiveGenerator::emit_check_fr(int fpr) const {
    if (fpr % 2 == 0) {
        return;
    }
    auto& s = *state;
    auto& a = s.as();
    const asmjit::Label allowed = a.newLabel();
    a.cmp(x86::byte_ptr(kCtx, kFloatModeOffset), 0);
    a.jne(allowed);
    a.mov(x86::rdi, kCtx);
    a.mov(x86::esi, fpr);
    s.call_abs(reinterpret_cast<const void*>(&recomp_check_fr_failed));
    a.bind(allowed);
}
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
    // A construct the generator refused fails the function as a translation failure does, so a
    // caller looping over a batch stops at the first function that cannot be compiled.
    return recompile_function_custom(generator, context, function_index, output_file, static_funcs_out,
                                     tag_reference_relocs) &&
           !generator.has_failed();
}

} // namespace MipsXlat
