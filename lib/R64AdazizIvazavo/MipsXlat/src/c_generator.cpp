#include "MipsXlat/c_generator.hpp"

#include "messages.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace MipsXlat {
namespace {

using B = BinaryOpType;

// Function form and infix operator of each binary operation type, by type value.
const std::vector<std::pair<std::string, std::string>> c_op_fields = [] {
    std::vector<std::pair<std::string, std::string>> fields(static_cast<size_t>(B::AlwaysFalse) + 1);
    const auto set = [&](B type, const char* func, const char* infix) { fields[static_cast<size_t>(type)] = {func, infix}; };
    set(B::Add32, "ADD32", "");
    set(B::Sub32, "SUB32", "");
    set(B::Add64, "", "+");
    set(B::AddS, "", "+");
    set(B::AddD, "", "+");
    set(B::Sub64, "", "-");
    set(B::SubS, "", "-");
    set(B::SubD, "", "-");
    set(B::MulS, "MUL_S", "");
    set(B::MulD, "MUL_D", "");
    set(B::DivS, "DIV_S", "");
    set(B::DivD, "DIV_D", "");
    set(B::And64, "", "&");
    set(B::Or64, "", "|");
    set(B::Nor64, "~", "|");
    set(B::Xor64, "", "^");
    set(B::Sll32, "S32", "<<");
    set(B::Sll64, "", "<<");
    set(B::Srl32, "S32", ">>");
    set(B::Sra32, "S32", ">>");
    set(B::Srl64, "", ">>");
    set(B::Sra64, "", ">>");
    set(B::Equal, "", "==");
    set(B::EqualS, "", "==");
    set(B::EqualD, "", "==");
    set(B::NotEqual, "", "!=");
    set(B::Less, "", "<");
    set(B::LessS, "", "<");
    set(B::LessD, "", "<");
    set(B::LessEq, "", "<=");
    set(B::LessEqS, "", "<=");
    set(B::LessEqD, "", "<=");
    set(B::Greater, "", ">");
    set(B::GreaterEq, "", ">=");
    set(B::Ld, "LD", "");
    set(B::Lw, "MEM_W", "");
    set(B::Lwu, "MEM_WU", "");
    set(B::Lh, "MEM_H", "");
    set(B::Lhu, "MEM_HU", "");
    set(B::Lb, "MEM_B", "");
    set(B::Lbu, "MEM_BU", "");
    set(B::Ldl, "do_ldl", "");
    set(B::Ldr, "do_ldr", "");
    set(B::Lwl, "do_lwl", "");
    set(B::Lwr, "do_lwr", "");
    return fields;
}();

std::string gpr_to_string(int reg) { return reg == 0 ? "0" : strformat("ctx->r%d", reg); }

// "{:#X}": upper-case hexadecimal with the prefix 0X, a minus sign before it when negative.
std::string hex_immediate(int64_t value) {
    if (value < 0) {
        return strformat("-0X%llX", static_cast<unsigned long long>(-value));
    }
    return strformat("0X%llX", static_cast<unsigned long long>(value));
}

std::string unsigned_reloc(const InstructionContext& ctx) {
    const char* prefix = ctx.reloc_tag_as_reference ? "REF_" : "";
    switch (ctx.reloc_type) {
    case RelocType::R_MIPS_HI16:
        return strformat("%sRELOC_HI16(%u, %s)", prefix, unsigned{ctx.reloc_section_index},
                         hex_immediate(ctx.reloc_target_section_offset).c_str());
    case RelocType::R_MIPS_LO16:
        return strformat("%sRELOC_LO16(%u, %s)", prefix, unsigned{ctx.reloc_section_index},
                         hex_immediate(ctx.reloc_target_section_offset).c_str());
    default:
        throw std::runtime_error(strformat("Unexpected reloc type %d\n", static_cast<int>(ctx.reloc_type)));
    }
}

bool is_plain_zero(const BinaryOperands& operands) {
    return operands.operands[1] == Operand::Zero && operands.operations[1] == UnaryOpType::None;
}

// Writes to $zero are discarded by the processor; "0 = ..." would not compile.
bool is_zero_register_output(Operand output, const InstructionContext& ctx) {
    return (output == Operand::Rd && ctx.rd == 0) || (output == Operand::Rt && ctx.rt == 0) ||
           (output == Operand::Rs && ctx.rs == 0);
}

// prefix + text + suffix, built in place (GCC 12 misreports the operator+ chains as overlapping).
std::string wrap(const char* prefix, const std::string& text, const char* suffix) {
    std::string out(prefix);
    out.append(text).append(suffix);
    return out;
}

std::string fpr_u32l(int reg) {
    return (reg & 1) != 0 ? strformat("ctx->f_odd[(%d - 1) * 2]", reg) : strformat("ctx->f%d.u32l", reg);
}

} // namespace

void CGenerator::get_notation(BinaryOpType type, std::string& func_string, std::string& infix_string) {
    const auto& entry = c_op_fields.at(static_cast<size_t>(type));
    func_string = entry.first;
    infix_string = entry.second;
}

void CGenerator::get_operand_string(Operand operand, UnaryOpType operation, const InstructionContext& ctx,
                                    std::string& operand_string) {
    switch (operand) {
    case Operand::Rd: operand_string = gpr_to_string(ctx.rd); break;
    case Operand::Rs: operand_string = gpr_to_string(ctx.rs); break;
    case Operand::Rt: operand_string = gpr_to_string(ctx.rt); break;
    case Operand::Fd: operand_string = strformat("ctx->f%d.fl", ctx.fd); break;
    case Operand::Fs: operand_string = strformat("ctx->f%d.fl", ctx.fs); break;
    case Operand::Ft: operand_string = strformat("ctx->f%d.fl", ctx.ft); break;
    case Operand::FdDouble: operand_string = strformat("ctx->f%d.d", ctx.fd); break;
    case Operand::FsDouble: operand_string = strformat("ctx->f%d.d", ctx.fs); break;
    case Operand::FtDouble: operand_string = strformat("ctx->f%d.d", ctx.ft); break;
    case Operand::FdU32L: operand_string = fpr_u32l(ctx.fd); break;
    case Operand::FsU32L: operand_string = fpr_u32l(ctx.fs); break;
    case Operand::FtU32L: operand_string = fpr_u32l(ctx.ft); break;
    case Operand::FdU64: operand_string = strformat("ctx->f%d.u64", ctx.fd); break;
    case Operand::FsU64: operand_string = strformat("ctx->f%d.u64", ctx.fs); break;
    case Operand::FtU64: operand_string = strformat("ctx->f%d.u64", ctx.ft); break;
    case Operand::ImmU16:
        operand_string = ctx.reloc_type != RelocType::R_MIPS_NONE ? unsigned_reloc(ctx) : hex_immediate(ctx.imm16);
        break;
    case Operand::ImmS16:
        operand_string = ctx.reloc_type != RelocType::R_MIPS_NONE ? "(int16_t)" + unsigned_reloc(ctx)
                                                                   : hex_immediate(static_cast<int16_t>(ctx.imm16));
        break;
    case Operand::Sa: operand_string = std::to_string(ctx.sa); break;
    case Operand::Sa32: operand_string = strformat("(%d + 32)", ctx.sa); break;
    case Operand::Cop1cs: operand_string = "c1cs"; break;
    case Operand::Hi: operand_string = "hi"; break;
    case Operand::Lo: operand_string = "lo"; break;
    case Operand::Zero: operand_string = "0"; break;
    case Operand::FdU32H:
    case Operand::FsU32H:
    case Operand::FtU32H:
        operand_string.clear();
        break;
    }

    const std::string x = std::move(operand_string);
    using U = UnaryOpType;
    switch (operation) {
    case U::None: case U::ToU64: operand_string = x; break;
    case U::ToS32: operand_string = wrap("S32(", x, ")"); break;
    case U::ToU32: operand_string = wrap("U32(", x, ")"); break;
    case U::ToS64: operand_string = wrap("SIGNED(", x, ")"); break;
    // Unsigned before the shift: a signed int shifted into its sign bit is undefined in C.
    case U::Lui: operand_string = wrap("S32(U32(", x, ") << 16)"); break;
    case U::Mask5: operand_string = wrap("(", x, " & 31)"); break;
    case U::Mask6: operand_string = wrap("(", x, " & 63)"); break;
    case U::ToInt32: operand_string = wrap("(int32_t)", x, ""); break;
    case U::NegateS: case U::NegateD: operand_string = wrap("-", x, ""); break;
    case U::AbsS: operand_string = wrap("fabsf(", x, ")"); break;
    case U::AbsD: operand_string = wrap("fabs(", x, ")"); break;
    case U::SqrtS: operand_string = wrap("sqrtf(", x, ")"); break;
    case U::SqrtD: operand_string = wrap("sqrt(", x, ")"); break;
    case U::CvtSW: operand_string = wrap("CVT_S_W(", x, ")"); break;
    case U::CvtWS: operand_string = wrap("CVT_W_S(", x, ")"); break;
    case U::CvtDW: operand_string = wrap("CVT_D_W(", x, ")"); break;
    case U::CvtWD: operand_string = wrap("CVT_W_D(", x, ")"); break;
    case U::CvtDS: operand_string = wrap("CVT_D_S(", x, ")"); break;
    case U::CvtSD: operand_string = wrap("CVT_S_D(", x, ")"); break;
    case U::CvtDL: operand_string = wrap("CVT_D_L(", x, ")"); break;
    case U::CvtLD: operand_string = wrap("CVT_L_D(", x, ")"); break;
    case U::CvtSL: operand_string = wrap("CVT_S_L(", x, ")"); break;
    case U::CvtLS: operand_string = wrap("CVT_L_S(", x, ")"); break;
    case U::TruncWS: operand_string = wrap("TRUNC_W_S(", x, ")"); break;
    case U::TruncWD: operand_string = wrap("TRUNC_W_D(", x, ")"); break;
    case U::TruncLS: operand_string = wrap("TRUNC_L_S(", x, ")"); break;
    case U::TruncLD: operand_string = wrap("TRUNC_L_D(", x, ")"); break;
    case U::RoundWS: operand_string = wrap("lroundf(", x, ")"); break;
    case U::RoundWD: operand_string = wrap("lround(", x, ")"); break;
    case U::RoundLS: operand_string = wrap("llroundf(", x, ")"); break;
    case U::RoundLD: operand_string = wrap("llround(", x, ")"); break;
    case U::CeilWS: operand_string = wrap("S32(ceilf(", x, "))"); break;
    case U::CeilWD: operand_string = wrap("S32(ceil(", x, "))"); break;
    case U::CeilLS: operand_string = wrap("S64(ceilf(", x, "))"); break;
    case U::CeilLD: operand_string = wrap("S64(ceil(", x, "))"); break;
    case U::FloorWS: operand_string = wrap("S32(floorf(", x, "))"); break;
    case U::FloorWD: operand_string = wrap("S32(floor(", x, "))"); break;
    case U::FloorLS: operand_string = wrap("S64(floorf(", x, "))"); break;
    case U::FloorLD: operand_string = wrap("S64(floor(", x, "))"); break;
    }
}

void CGenerator::get_binary_expr_string(BinaryOpType type, const BinaryOperands& operands,
                                        const InstructionContext& ctx, const std::string& output,
                                        std::string& expr_string) {
    std::string a, b, func, infix;
    get_operand_string(operands.operands[0], operands.operations[0], ctx, a);
    get_operand_string(operands.operands[1], operands.operations[1], ctx, b);
    get_notation(type, func, infix);
    const Operand first = operands.operands[0];

    if (type == B::Less && !is_plain_zero(operands) && first != Operand::Fs && first != Operand::FsDouble) {
        expr_string = a + " " + infix + " " + b + " ? 1 : 0";
    } else if (type == B::Equal && is_plain_zero(operands)) {
        expr_string = "!" + a;
    } else if (type == B::NotEqual && is_plain_zero(operands)) {
        expr_string = a;
    } else if (type == B::Ldl || type == B::Ldr || type == B::Lwl || type == B::Lwr) {
        expr_string = func + "(rdram, " + output + ", " + a + ", " + b + ")";
    } else if (!func.empty() && !infix.empty()) {
        expr_string = func + "(" + a + " " + infix + " " + b + ")";
    } else if (!func.empty()) {
        expr_string = func + "(" + a + ", " + b + ")";
    } else if (!infix.empty()) {
        expr_string = a + " " + infix + " " + b;
    } else if (type == B::AlwaysTrue) {
        expr_string = "1";
    } else {
        expr_string = "0";
    }
}

void CGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    if (is_zero_register_output(op.output, ctx)) {
        output_file_ << ";\n";
        return;
    }
    std::string output, expr;
    get_operand_string(op.output, UnaryOpType::None, ctx, output);
    get_binary_expr_string(op.type, op.operands, ctx, output, expr);
    output_file_ << output << " = " << expr << ";\n";
}

void CGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    if (is_zero_register_output(op.output, ctx)) {
        output_file_ << ";\n";
        return;
    }
    std::string output, input;
    get_operand_string(op.output, UnaryOpType::None, ctx, output);
    get_operand_string(op.input, op.operation, ctx, input);
    output_file_ << output << " = " << input << ";\n";
}

void CGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    std::string base, offset, value;
    get_operand_string(Operand::Rs, UnaryOpType::None, ctx, base);
    get_operand_string(Operand::ImmS16, UnaryOpType::None, ctx, offset);
    get_operand_string(op.value, UnaryOpType::None, ctx, value);
    switch (op.type) {
    case StoreOpType::Sd:
    case StoreOpType::Sdc1:
        output_file_ << "SD(" << value << ", " << offset << ", " << base << ");\n";
        break;
    case StoreOpType::Sw:
    case StoreOpType::Swc1:
        output_file_ << "MEM_W(" << offset << ", " << base << ") = " << value << ";\n";
        break;
    case StoreOpType::Sh:
        output_file_ << "MEM_H(" << offset << ", " << base << ") = " << value << ";\n";
        break;
    case StoreOpType::Sb:
        output_file_ << "MEM_B(" << offset << ", " << base << ") = " << value << ";\n";
        break;
    case StoreOpType::Sdl:
    case StoreOpType::Sdr:
    case StoreOpType::Swl:
    case StoreOpType::Swr: {
        static constexpr std::array names = {"do_sdl", "do_sdr", "", "do_swl", "do_swr"};
        output_file_ << names[static_cast<size_t>(op.type) - 1] << "(rdram, " << offset << ", " << base << ", "
                     << value << ");\n";
        break;
    }
    default:
        throw std::runtime_error("Unhandled store op");
    }
}

void CGenerator::emit_function_start(const std::string& function_name, uint64_t) const {
    const char* qualifier = restrict_pointers_ ? "__restrict " : "";
    output_file_ << "RECOMP_FUNC void " << function_name << "(uint8_t* " << qualifier << "rdram, recomp_context* "
                 << qualifier << "ctx) {\n    uint64_t hi = 0, lo = 0, result = 0;\n    int c1cs = 0;\n";
}

void CGenerator::emit_function_end() const { output_file_ << ";}\n"; }

void CGenerator::emit_function_call_lookup(uint32_t addr) const {
    output_file_ << strformat("LOOKUP_FUNC(0x%08X)(rdram, ctx);\n", addr);
}

void CGenerator::emit_function_call_by_register(int reg) const {
    output_file_ << "LOOKUP_FUNC(" << gpr_to_string(reg) << ")(rdram, ctx);\n";
}

void CGenerator::emit_function_call_reference_symbol(const Context& context, uint16_t section_index,
                                                     uint64_t symbol_index, uint32_t) const {
    const std::string& name = section_index == SectionImport ? context.import_symbols.at(symbol_index).name
                              : section_index == SectionEvent ? context.event_symbols.at(symbol_index).name
                                                              : context.reference_symbols.at(symbol_index).name;
    output_file_ << name << "(rdram, ctx);\n";
}

void CGenerator::emit_function_call(const Context& context, uint64_t function_index) const {
    output_file_ << context.functions.at(function_index).name << "(rdram, ctx);\n";
}

void CGenerator::emit_named_function_call(const std::string& function_name) const {
    output_file_ << function_name << "(rdram, ctx);\n";
}

void CGenerator::emit_goto(const std::string& target) const { output_file_ << "    goto " << target << ";\n"; }

void CGenerator::emit_label(const std::string& label_name) const { output_file_ << label_name << ":\n"; }

// The leading empty statement lets a label stand right before the declaration (C17 allows only
// statements after a label).
void CGenerator::emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const {
    output_file_ << strformat(";gpr jr_addend_%08X = %s;\n", jtbl.jr_vram, gpr_to_string(reg).c_str());
}

void CGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    std::string expr;
    get_binary_expr_string(op.comparison, op.operands, ctx, "", expr);
    output_file_ << "if (" << expr << ") {\n";
}

void CGenerator::emit_branch_close() const { output_file_ << "}\n"; }

void CGenerator::emit_switch(const Context&, const JumpTable& jtbl, int) const {
    output_file_ << strformat("switch (jr_addend_%08X >> 2) {\n", jtbl.jr_vram);
}

void CGenerator::emit_case(int case_index, const std::string& target_label) const {
    output_file_ << "case " << case_index << ": goto " << target_label << "; break;\n";
}

void CGenerator::emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const {
    output_file_ << strformat("default: switch_error(__func__, 0x%08X, 0x%08X);\n", instr_vram, jtbl_vram);
}

void CGenerator::emit_switch_close() const { output_file_ << "}\n"; }

void CGenerator::emit_return(const Context& context, uint64_t) const {
    if (context.trace_mode) {
        output_file_ << "TRACE_RETURN()\n    ";
    }
    output_file_ << "return;\n";
}

void CGenerator::emit_check_fr(int fpr) const { output_file_ << "CHECK_FR(ctx, " << fpr << ");\n    "; }

void CGenerator::emit_check_nan(int fpr, bool is_double) const {
    output_file_ << "NAN_CHECK(ctx->f" << fpr << "." << (is_double ? "d" : "fl") << "); ";
}

void CGenerator::emit_cop0_status_read(int reg) const {
    if (reg != 0) {
        output_file_ << gpr_to_string(reg) << " = cop0_status_read(ctx);\n";
    }
}

void CGenerator::emit_cop0_status_write(int reg) const {
    output_file_ << "cop0_status_write(ctx, " << gpr_to_string(reg) << ");";
}

void CGenerator::emit_cop1_cs_read(int reg) const {
    if (reg != 0) {
        output_file_ << gpr_to_string(reg) << " = get_cop1_cs();\n";
    }
}

void CGenerator::emit_cop1_cs_write(int reg) const {
    output_file_ << "set_cop1_cs(" << gpr_to_string(reg) << ");\n";
}

void CGenerator::emit_muldiv(InstrId instr_id, int reg1, int reg2) const {
    const std::string a = gpr_to_string(reg1);
    const std::string b = gpr_to_string(reg2);
    const char* x = a.c_str();
    const char* y = b.c_str();
    switch (instr_id) {
    case InstrId::cpu_mult:
        output_file_ << strformat("result = S64(S32(%s)) * S64(S32(%s)); lo = S32(result >> 0); hi = S32(result >> 32);\n", x, y);
        break;
    case InstrId::cpu_multu:
        output_file_ << strformat("result = U64(U32(%s)) * U64(U32(%s)); lo = S32(result >> 0); hi = S32(result >> 32);\n", x, y);
        break;
    case InstrId::cpu_dmult:
        output_file_ << strformat("DMULT(S64(%s), S64(%s), &lo, &hi);\n", x, y);
        break;
    case InstrId::cpu_dmultu:
        output_file_ << strformat("DMULTU(U64(%s), U64(%s), &lo, &hi);\n", x, y);
        break;
    // Divisions go through the header's helpers, which give the processor's results for a zero
    // divisor instead of trapping.
    case InstrId::cpu_div:
        output_file_ << strformat("DIV32(S32(%s), S32(%s), &lo, &hi);\n", x, y);
        break;
    case InstrId::cpu_divu:
        output_file_ << strformat("DIVU32(U32(%s), U32(%s), &lo, &hi);\n", x, y);
        break;
    case InstrId::cpu_ddiv:
        output_file_ << strformat("DDIV(S64(%s), S64(%s), &lo, &hi);\n", x, y);
        break;
    case InstrId::cpu_ddivu:
        output_file_ << strformat("DDIVU(U64(%s), U64(%s), &lo, &hi);\n", x, y);
        break;
    default:
        break;
    }
}

void CGenerator::emit_syscall(uint32_t instr_vram) const {
    output_file_ << strformat("recomp_syscall_handler(rdram, ctx, 0x%08X);\n", instr_vram);
}

void CGenerator::emit_do_break(uint32_t instr_vram) const { output_file_ << "do_break(" << instr_vram << ");\n"; }

void CGenerator::emit_pause_self() const { output_file_ << "pause_self(rdram);\n"; }

void CGenerator::emit_trigger_event(uint32_t event_index) const {
    output_file_ << "recomp_trigger_event(rdram, ctx, base_event_index + " << event_index << ");\n";
}

void CGenerator::emit_comment(const std::string& comment) const { output_file_ << "// " << comment << "\n"; }

void CGenerator::emit_overlay_function_call(const Context& context, uint64_t function_index, uint16_t section_index,
                                            uint32_t section_offset) const {
    const Function& callee = context.functions.at(function_index);
    output_file_ << strformat("if (section_addresses[%u] == (int32_t)0x%08Xu) {\n"
                              "        ctx->r31 = S32((uint32_t)section_addresses[%u] + 0x%Xu);\n"
                              "        TrapDanglingJump(rdram, ctx);\n"
                              "    } else {\n"
                              "        %s(rdram, ctx);\n"
                              "    }\n",
                              unsigned{callee.section_index}, context.sections.at(callee.section_index).ram_addr,
                              unsigned{section_index}, section_offset, callee.name.c_str());
}

} // namespace MipsXlat
