#include "recording_generator.hpp"

#include <array>
#include <cstdio>

namespace mipsxlat_test {
namespace {

using namespace MipsXlat;

template <typename... Args>
std::string fmt(const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

constexpr std::array operand_names = {
    "Rd", "Rs", "Rt", "Fd", "Fs", "Ft", "FdDouble", "FsDouble", "FtDouble", "FdU32L", "FsU32L", "FtU32L", "FdU32H",
    "FsU32H", "FtU32H", "FdU64", "FsU64", "FtU64", "ImmU16", "ImmS16", "Sa", "Sa32", "Cop1cs", "Hi", "Lo", "Zero"};
constexpr std::array unary_names = {
    "None", "ToS32", "ToU32", "ToS64", "ToU64", "Lui", "Mask5", "Mask6", "ToInt32", "NegateS", "NegateD",
    "AbsS", "AbsD", "SqrtS", "SqrtD", "CvtSW", "CvtWS", "CvtDW", "CvtWD", "CvtDS", "CvtSD", "CvtDL", "CvtLD",
    "CvtSL", "CvtLS", "TruncWS", "TruncWD", "TruncLS", "TruncLD", "RoundWS", "RoundWD", "RoundLS", "RoundLD",
    "CeilWS", "CeilWD", "CeilLS", "CeilLD", "FloorWS", "FloorWD", "FloorLS", "FloorLD"};
constexpr std::array binary_names = {
    "Add32", "Sub32", "Add64", "Sub64", "AddS", "AddD", "SubS", "SubD", "MulS", "MulD", "DivS", "DivD",
    "And64", "Or64", "Nor64", "Xor64", "Sll32", "Sll64", "Srl32", "Srl64", "Sra32", "Sra64", "Equal",
    "NotEqual", "Less", "LessEq", "Greater", "GreaterEq", "EqualS", "LessS", "LessEqS", "EqualD", "LessD",
    "LessEqD", "Ld", "Lw", "Lwu", "Lh", "Lhu", "Lb", "Lbu", "Ldl", "Ldr", "Lwl", "Lwr", "AlwaysTrue", "AlwaysFalse"};
constexpr std::array store_names = {"Sd", "Sdl", "Sdr", "Sw", "Swl", "Swr", "Sh", "Sb", "Sdc1", "Swc1"};

std::string operands_text(const BinaryOperands& ops) {
    return unary_name(ops.operations[0]) + "(" + operand_name(ops.operands[0]) + ")," + unary_name(ops.operations[1]) +
           "(" + operand_name(ops.operands[1]) + ")";
}

} // namespace

std::string operand_name(Operand operand) { return operand_names.at(static_cast<size_t>(operand)); }
std::string unary_name(UnaryOpType type) { return unary_names.at(static_cast<size_t>(type)); }
std::string binary_name(BinaryOpType type) { return binary_names.at(static_cast<size_t>(type)); }
std::string store_name(StoreOpType type) { return store_names.at(static_cast<size_t>(type)); }

std::string context_text(const InstructionContext& c) {
    std::string text = fmt("rd=%d rs=%d rt=%d sa=%d fd=%d fs=%d ft=%d cs=%d imm=0x%04X", c.rd, c.rs, c.rt, c.sa, c.fd,
                           c.fs, c.ft, c.cop1_cs, c.imm16);
    if (c.reloc_type != RelocType::R_MIPS_NONE || c.reloc_section_index != 0 || c.reloc_target_section_offset != 0) {
        text += fmt(" reloc=%d:%u:0x%X", static_cast<int>(c.reloc_type), unsigned{c.reloc_section_index},
                    c.reloc_target_section_offset);
    }
    if (c.reloc_tag_as_reference) {
        text += " tag";
    }
    return text;
}

void RecordingGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    log("binary " + binary_name(op.type) + " " + operand_name(op.output) + " " + operands_text(op.operands) + " " +
        context_text(ctx));
}
void RecordingGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    log("unary " + unary_name(op.operation) + " " + operand_name(op.output) + " " + operand_name(op.input) + " " +
        context_text(ctx));
}
void RecordingGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    log("store " + store_name(op.type) + " " + operand_name(op.value) + " " + context_text(ctx));
}
void RecordingGenerator::emit_function_start(const std::string& name, uint64_t index) const {
    log(fmt("function_start %s %llu", name.c_str(), static_cast<unsigned long long>(index)));
}
void RecordingGenerator::emit_function_end() const { log("function_end"); }
void RecordingGenerator::emit_function_call_lookup(uint32_t addr) const { log(fmt("call_lookup 0x%08X", addr)); }
void RecordingGenerator::emit_function_call_by_register(int reg) const { log(fmt("call_register %d", reg)); }
void RecordingGenerator::emit_function_call_reference_symbol(const Context&, uint16_t section_index,
                                                             uint64_t symbol_index, uint32_t offset) const {
    log(fmt("call_reference %u %llu 0x%X", unsigned{section_index}, static_cast<unsigned long long>(symbol_index),
            offset));
}
void RecordingGenerator::emit_function_call(const Context&, uint64_t index) const {
    log(fmt("call %llu", static_cast<unsigned long long>(index)));
}
void RecordingGenerator::emit_named_function_call(const std::string& name) const { log("call_named " + name); }
void RecordingGenerator::emit_goto(const std::string& target) const { log("goto " + target); }
void RecordingGenerator::emit_label(const std::string& name) const { log("label " + name); }
void RecordingGenerator::emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const {
    log(fmt("jtbl_addend 0x%08X %d", jtbl.jr_vram, reg));
}
void RecordingGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    log("branch_condition " + binary_name(op.comparison) + " " + operands_text(op.operands) +
        (op.link ? " link" : "") + (op.likely ? " likely" : "") + " " + context_text(ctx));
}
void RecordingGenerator::emit_branch_close() const { log("branch_close"); }
void RecordingGenerator::emit_switch(const Context&, const JumpTable& jtbl, int reg) const {
    log(fmt("switch 0x%08X %d", jtbl.jr_vram, reg));
}
void RecordingGenerator::emit_case(int index, const std::string& label) const {
    log(fmt("case %d %s", index, label.c_str()));
}
void RecordingGenerator::emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const {
    log(fmt("switch_error 0x%08X 0x%08X", instr_vram, jtbl_vram));
}
void RecordingGenerator::emit_switch_close() const { log("switch_close"); }
void RecordingGenerator::emit_return(const Context&, uint64_t index) const {
    log(fmt("return %llu", static_cast<unsigned long long>(index)));
}
void RecordingGenerator::emit_check_fr(int fpr) const { log(fmt("check_fr %d", fpr)); }
void RecordingGenerator::emit_check_nan(int fpr, bool is_double) const {
    log(fmt("check_nan %d %s", fpr, is_double ? "d" : "s"));
}
void RecordingGenerator::emit_cop0_status_read(int reg) const { log(fmt("cop0_status_read %d", reg)); }
void RecordingGenerator::emit_cop0_status_write(int reg) const { log(fmt("cop0_status_write %d", reg)); }
void RecordingGenerator::emit_cop1_cs_read(int reg) const { log(fmt("cop1_cs_read %d", reg)); }
void RecordingGenerator::emit_cop1_cs_write(int reg) const { log(fmt("cop1_cs_write %d", reg)); }
void RecordingGenerator::emit_muldiv(InstrId id, int reg1, int reg2) const {
    log(fmt("muldiv %s %d %d", std::string(mipsdecode::mnemonic(id)).c_str(), reg1, reg2));
}
void RecordingGenerator::emit_syscall(uint32_t vram) const { log(fmt("syscall 0x%08X", vram)); }
void RecordingGenerator::emit_do_break(uint32_t vram) const { log(fmt("break 0x%08X", vram)); }
void RecordingGenerator::emit_pause_self() const { log("pause_self"); }
void RecordingGenerator::emit_trigger_event(uint32_t index) const { log(fmt("trigger_event %u", index)); }
void RecordingGenerator::emit_comment(const std::string& comment) const { log("comment " + comment); }

} // namespace mipsxlat_test
