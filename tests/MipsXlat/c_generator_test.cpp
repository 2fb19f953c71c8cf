// The C generator's text for every operation, operand and expression rule, and its two throws.

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/recompiler.hpp"
#include "mips_asm.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

using namespace MipsXlat;
using namespace mipsxlat_test;
using O = Operand;
using U = UnaryOpType;
using B = BinaryOpType;

InstructionContext regs(int rd, int rs, int rt, uint16_t imm = 0) {
    InstructionContext c;
    c.rd = rd;
    c.rs = rs;
    c.rt = rt;
    c.imm16 = imm;
    c.fd = 2;
    c.fs = 4;
    c.ft = 6;
    c.sa = 3;
    return c;
}

InstructionContext relocated(RelocType type, bool tag) {
    InstructionContext c = regs(0, 29, 8, 0x1234);
    c.reloc_type = type;
    c.reloc_section_index = 3;
    c.reloc_target_section_offset = 0x40;
    c.reloc_tag_as_reference = tag;
    return c;
}

std::string text_of(const std::function<void(const CGenerator&)>& call, const Context* context = nullptr,
                    bool restrict_pointers = false) {
    (void)context;
    std::ostringstream out;
    const CGenerator generator(out, restrict_pointers);
    call(generator);
    return out.str();
}

TEST(CGenerator, OperationTexts) {
    Context context;
    add_function(context, "callee", kBase + 0x400, {enc::jr(31), enc::nop});
    context.import_symbols.push_back({"imported", SectionImport, 0, true, 0});
    context.event_symbols.push_back({"event", SectionEvent, 0, true});
    context.reference_symbols.push_back({"game_func", 1, 0, true});
    JumpTable table;
    table.jr_vram = 0x80000120;
    struct Case {
        const char* name;
        std::function<void(const CGenerator&)> call;
        std::string text;
    };
    const Case cases[] = {
        {"binary", [](auto& g) { g.process_binary_op({B::Add32, O::Rt, {{U::None, U::None}, {O::Rs, O::ImmS16}}}, regs(0, 29, 29, 0xFFE8)); },
         "ctx->r29 = ADD32(ctx->r29, -0X18);\n"},
        {"unary", [](auto& g) { g.process_unary_op({U::Lui, O::Rt, O::ImmU16}, regs(0, 0, 4, 0x8000)); },
         "ctx->r4 = S32(U32(0X8000) << 16);\n"},
        {"store", [](auto& g) { g.process_store_op({StoreOpType::Sw, O::Rt}, regs(0, 29, 31, 0x14)); },
         "MEM_W(0X14, ctx->r29) = ctx->r31;\n"},
        {"function start", [](auto& g) { g.emit_function_start("func", 3); },
         "RECOMP_FUNC void func(uint8_t* rdram, recomp_context* ctx) {\n    uint64_t hi = 0, lo = 0, result = 0;\n    int c1cs = 0;\n"},
        {"function end", [](auto& g) { g.emit_function_end(); }, ";}\n"},
        {"lookup", [](auto& g) { g.emit_function_call_lookup(0x80001234); }, "LOOKUP_FUNC(0x80001234)(rdram, ctx);\n"},
        {"by register", [](auto& g) { g.emit_function_call_by_register(25); }, "LOOKUP_FUNC(ctx->r25)(rdram, ctx);\n"},
        {"by register 0", [](auto& g) { g.emit_function_call_by_register(0); }, "LOOKUP_FUNC(0)(rdram, ctx);\n"},
        {"import", [&](auto& g) { g.emit_function_call_reference_symbol(context, SectionImport, 0, 0x10); }, "imported(rdram, ctx);\n"},
        {"event symbol", [&](auto& g) { g.emit_function_call_reference_symbol(context, SectionEvent, 0, 0); }, "event(rdram, ctx);\n"},
        {"game symbol", [&](auto& g) { g.emit_function_call_reference_symbol(context, 1, 0, 0); }, "game_func(rdram, ctx);\n"},
        {"call", [&](auto& g) { g.emit_function_call(context, 0); }, "callee(rdram, ctx);\n"},
        {"named", [](auto& g) { g.emit_named_function_call("static_0_80000800"); }, "static_0_80000800(rdram, ctx);\n"},
        {"goto", [](auto& g) { g.emit_goto("L_80000100"); }, "    goto L_80000100;\n"},
        {"label", [](auto& g) { g.emit_label("after_0"); }, "after_0:\n"},
        {"addend", [&](auto& g) { g.emit_jtbl_addend_declaration(table, 15); }, ";gpr jr_addend_80000120 = ctx->r15;\n"},
        {"branch", [](auto& g) { g.emit_branch_condition({B::Less, {{U::ToS64, U::None}, {O::Rs, O::Zero}}, false, false}, regs(0, 4, 0)); },
         "if (SIGNED(ctx->r4) < 0) {\n"},
        {"branch close", [](auto& g) { g.emit_branch_close(); }, "}\n"},
        {"switch", [&](auto& g) { g.emit_switch(context, table, 15); }, "switch (jr_addend_80000120 >> 2) {\n"},
        {"case", [](auto& g) { g.emit_case(2, "L_80000140"); }, "case 2: goto L_80000140; break;\n"},
        {"switch error", [](auto& g) { g.emit_switch_error(0x80000120, 0x80002000); },
         "default: switch_error(__func__, 0x80000120, 0x80002000);\n"},
        {"switch close", [](auto& g) { g.emit_switch_close(); }, "}\n"},
        {"return", [&](auto& g) { g.emit_return(context, 0); }, "return;\n"},
        {"check fr", [](auto& g) { g.emit_check_fr(3); }, "CHECK_FR(ctx, 3);\n    "},
        {"nan single", [](auto& g) { g.emit_check_nan(4, false); }, "NAN_CHECK(ctx->f4.fl); "},
        {"nan double", [](auto& g) { g.emit_check_nan(4, true); }, "NAN_CHECK(ctx->f4.d); "},
        {"cop0 read", [](auto& g) { g.emit_cop0_status_read(8); }, "ctx->r8 = cop0_status_read(ctx);\n"},
        {"cop0 read 0", [](auto& g) { g.emit_cop0_status_read(0); }, ""},
        {"cop0 write", [](auto& g) { g.emit_cop0_status_write(8); }, "cop0_status_write(ctx, ctx->r8);"},
        {"cop1 read", [](auto& g) { g.emit_cop1_cs_read(9); }, "ctx->r9 = get_cop1_cs();\n"},
        {"cop1 read 0", [](auto& g) { g.emit_cop1_cs_read(0); }, ""},
        {"cop1 write", [](auto& g) { g.emit_cop1_cs_write(9); }, "set_cop1_cs(ctx->r9);\n"},
        {"syscall", [](auto& g) { g.emit_syscall(0x80000200); }, "recomp_syscall_handler(rdram, ctx, 0x80000200);\n"},
        {"break", [](auto& g) { g.emit_do_break(0x80000200); }, "do_break(2147484160);\n"},
        {"pause", [](auto& g) { g.emit_pause_self(); }, "pause_self(rdram);\n"},
        {"event", [](auto& g) { g.emit_trigger_event(5); }, "recomp_trigger_event(rdram, ctx, base_event_index + 5);\n"},
        {"comment", [](auto& g) { g.emit_comment("0x80000100: nop"); }, "// 0x80000100: nop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(c.call), c.text);
    }
    context.trace_mode = true;
    EXPECT_EQ(text_of([&](auto& g) { g.emit_return(context, 0); }), "TRACE_RETURN()\n    return;\n");
    EXPECT_EQ(text_of([](auto& g) { g.emit_function_start("func", 0); }, nullptr, true),
              "RECOMP_FUNC void func(uint8_t* __restrict rdram, recomp_context* __restrict ctx) {\n"
              "    uint64_t hi = 0, lo = 0, result = 0;\n    int c1cs = 0;\n");
}

TEST(CGenerator, OperandTexts) {
    struct Case {
        Operand operand;
        UnaryOpType operation;
        InstructionContext ctx;
        std::string text;
    };
    InstructionContext odd = regs(0, 0, 0);
    odd.fs = 3;
    InstructionContext reg0 = regs(0, 0, 0);
    const Case cases[] = {
        {O::Rs, U::None, regs(0, 0, 0), "0"},
        {O::Rd, U::ToS32, regs(7, 0, 0), "S32(ctx->r7)"},
        {O::Rt, U::ToU32, regs(0, 0, 5), "U32(ctx->r5)"},
        {O::Rs, U::ToS64, regs(0, 4, 0), "SIGNED(ctx->r4)"},
        {O::Rs, U::ToU64, regs(0, 4, 0), "ctx->r4"},
        {O::Fd, U::NegateS, regs(0, 0, 0), "-ctx->f2.fl"},
        {O::FsDouble, U::AbsD, regs(0, 0, 0), "fabs(ctx->f4.d)"},
        {O::Ft, U::AbsS, regs(0, 0, 0), "fabsf(ctx->f6.fl)"},
        {O::Fs, U::SqrtS, regs(0, 0, 0), "sqrtf(ctx->f4.fl)"},
        {O::FsDouble, U::SqrtD, regs(0, 0, 0), "sqrt(ctx->f4.d)"},
        {O::FsU32L, U::CvtSW, odd, "CVT_S_W(ctx->f_odd[(3 - 1) * 2])"},
        {O::FsU32L, U::None, regs(0, 0, 0), "ctx->f4.u32l"},
        {O::FtU64, U::CvtDL, regs(0, 0, 0), "CVT_D_L(ctx->f6.u64)"},
        {O::Fs, U::CvtWS, regs(0, 0, 0), "CVT_W_S(ctx->f4.fl)"},
        {O::FsDouble, U::CvtLD, regs(0, 0, 0), "CVT_L_D(ctx->f4.d)"},
        {O::Fs, U::TruncWS, regs(0, 0, 0), "TRUNC_W_S(ctx->f4.fl)"},
        {O::Fs, U::RoundWS, regs(0, 0, 0), "lroundf(ctx->f4.fl)"},
        {O::FsDouble, U::RoundLD, regs(0, 0, 0), "llround(ctx->f4.d)"},
        {O::Fs, U::CeilWS, regs(0, 0, 0), "S32(ceilf(ctx->f4.fl))"},
        {O::FsDouble, U::FloorLD, regs(0, 0, 0), "S64(floor(ctx->f4.d))"},
        {O::ImmU16, U::None, regs(0, 0, 0, 0x8000), "0X8000"},
        {O::ImmS16, U::None, regs(0, 0, 0, 0x8000), "-0X8000"},
        {O::ImmS16, U::None, regs(0, 0, 0, 0), "0X0"},
        {O::ImmU16, U::Lui, regs(0, 0, 0, 0xFFFF), "S32(U32(0XFFFF) << 16)"},
        {O::Rs, U::Mask5, regs(0, 4, 0), "(ctx->r4 & 31)"},
        {O::Rs, U::Mask6, reg0, "(0 & 63)"},
        {O::FsU32L, U::ToInt32, regs(0, 0, 0), "(int32_t)ctx->f4.u32l"},
        {O::Sa, U::None, regs(0, 0, 0), "3"},
        {O::Sa32, U::None, regs(0, 0, 0), "(3 + 32)"},
        {O::Cop1cs, U::None, regs(0, 0, 0), "c1cs"},
        {O::Hi, U::None, regs(0, 0, 0), "hi"},
        {O::Lo, U::None, regs(0, 0, 0), "lo"},
        {O::Zero, U::None, regs(0, 0, 0), "0"},
        {O::FdU32H, U::None, regs(0, 0, 0), ""},
        {O::ImmU16, U::None, relocated(RelocType::R_MIPS_HI16, false), "RELOC_HI16(3, 0X40)"},
        {O::ImmS16, U::None, relocated(RelocType::R_MIPS_LO16, true), "(int16_t)REF_RELOC_LO16(3, 0X40)"},
        {O::ImmS16, U::None, relocated(RelocType::R_MIPS_LO16, false), "(int16_t)RELOC_LO16(3, 0X40)"},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        CGenerator::get_operand_string(c.operand, c.operation, c.ctx, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(CGenerator, ExpressionRules) {
    struct Case {
        BinaryOpType type;
        BinaryOperands operands;
        InstructionContext ctx;
        std::string text;
    };
    const Case cases[] = {
        {B::Less, {{U::ToS64, U::ToS64}, {O::Rs, O::Rt}}, regs(0, 4, 5), "SIGNED(ctx->r4) < SIGNED(ctx->r5) ? 1 : 0"},
        {B::Less, {{U::ToS64, U::None}, {O::Rs, O::ImmS16}}, regs(0, 4, 0, 0xFFFB), "SIGNED(ctx->r4) < -0X5 ? 1 : 0"},
        {B::Less, {{U::ToS64, U::None}, {O::Rs, O::Zero}}, regs(0, 4, 0), "SIGNED(ctx->r4) < 0"},
        {B::Equal, {{U::None, U::None}, {O::Cop1cs, O::Zero}}, regs(0, 0, 0), "!c1cs"},
        {B::NotEqual, {{U::None, U::None}, {O::Cop1cs, O::Zero}}, regs(0, 0, 0), "c1cs"},
        {B::Equal, {{U::None, U::None}, {O::Rs, O::Rt}}, regs(0, 4, 0), "ctx->r4 == 0"},
        {B::Lwl, {{U::None, U::None}, {O::Rs, O::ImmS16}}, regs(0, 4, 8, 3), "do_lwl(rdram, OUT, ctx->r4, 0X3)"},
        {B::Sll32, {{U::None, U::None}, {O::Rt, O::Sa}}, regs(0, 0, 5), "S32(ctx->r5 << 3)"},
        {B::Nor64, {{U::None, U::None}, {O::Rs, O::Rt}}, regs(0, 4, 5), "~(ctx->r4 | ctx->r5)"},
        {B::Or64, {{U::None, U::None}, {O::Rs, O::Rt}}, regs(0, 4, 5), "ctx->r4 | ctx->r5"},
        {B::Lw, {{U::None, U::None}, {O::Rs, O::ImmS16}}, regs(0, 29, 0, 0x10), "MEM_W(ctx->r29, 0X10)"},
        {B::Lwu, {{U::None, U::None}, {O::Rs, O::ImmS16}}, regs(0, 29, 0, 0x10), "MEM_WU(ctx->r29, 0X10)"},
        {B::Add64, {{U::None, U::None}, {O::Rs, O::Rt}}, regs(0, 4, 5), "ctx->r4 + ctx->r5"},
        {B::DivS, {{U::None, U::None}, {O::Fs, O::Ft}}, regs(0, 0, 0), "DIV_S(ctx->f4.fl, ctx->f6.fl)"},
        {B::LessD, {{U::None, U::None}, {O::FsDouble, O::FtDouble}}, regs(0, 0, 0), "ctx->f4.d < ctx->f6.d"},
        {B::AlwaysTrue, {{U::None, U::None}, {O::Fs, O::Ft}}, regs(0, 0, 0), "1"},
        {B::AlwaysFalse, {{U::None, U::None}, {O::Fs, O::Ft}}, regs(0, 0, 0), "0"},
        {B::Srl32, {{U::ToU32, U::None}, {O::Rt, O::Sa}}, regs(0, 0, 5), "S32(U32(ctx->r5) >> 3)"},
    };
    for (const auto& c : cases) {
        std::string text;
        CGenerator::get_binary_expr_string(c.type, c.operands, c.ctx, "OUT", text);
        EXPECT_EQ(text, c.text);
    }
    // Notation rows that hold the vertical bar.
    std::string func, infix;
    CGenerator::get_notation(B::Nor64, func, infix);
    EXPECT_EQ(func + "/" + infix, "~/|");
    CGenerator::get_notation(B::Or64, func, infix);
    EXPECT_EQ(func + "/" + infix, "/|");
}

TEST(CGenerator, StoresAndMultiplyDivide) {
    const auto store = [](StoreOpType type, Operand value, const InstructionContext& ctx) {
        return text_of([&](auto& g) { g.process_store_op({type, value}, ctx); });
    };
    const auto ctx = regs(0, 29, 8, 0xFFF0);
    EXPECT_EQ(store(StoreOpType::Sd, O::Rt, ctx), "SD(ctx->r8, -0X10, ctx->r29);\n");
    EXPECT_EQ(store(StoreOpType::Sdc1, O::FtU64, ctx), "SD(ctx->f6.u64, -0X10, ctx->r29);\n");
    EXPECT_EQ(store(StoreOpType::Swc1, O::FtU32L, ctx), "MEM_W(-0X10, ctx->r29) = ctx->f6.u32l;\n");
    EXPECT_EQ(store(StoreOpType::Sh, O::Rt, ctx), "MEM_H(-0X10, ctx->r29) = ctx->r8;\n");
    EXPECT_EQ(store(StoreOpType::Sb, O::Rt, ctx), "MEM_B(-0X10, ctx->r29) = ctx->r8;\n");
    EXPECT_EQ(store(StoreOpType::Sdl, O::Rt, ctx), "do_sdl(rdram, -0X10, ctx->r29, ctx->r8);\n");
    EXPECT_EQ(store(StoreOpType::Sdr, O::Rt, ctx), "do_sdr(rdram, -0X10, ctx->r29, ctx->r8);\n");
    EXPECT_EQ(store(StoreOpType::Swl, O::Rt, ctx), "do_swl(rdram, -0X10, ctx->r29, ctx->r8);\n");
    EXPECT_EQ(store(StoreOpType::Swr, O::Rt, ctx), "do_swr(rdram, -0X10, ctx->r29, ctx->r8);\n");
    EXPECT_EQ(store(StoreOpType::Sw, O::Rt, relocated(RelocType::R_MIPS_LO16, false)),
              "MEM_W((int16_t)RELOC_LO16(3, 0X40), ctx->r29) = ctx->r8;\n");

    const auto muldiv = [](InstrId id) { return text_of([&](auto& g) { g.emit_muldiv(id, 4, 5); }); };
    EXPECT_EQ(muldiv(InstrId::cpu_mult),
              "result = S64(S32(ctx->r4)) * S64(S32(ctx->r5)); lo = S32(result >> 0); hi = S32(result >> 32);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_multu),
              "result = U64(U32(ctx->r4)) * U64(U32(ctx->r5)); lo = S32(result >> 0); hi = S32(result >> 32);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_dmult), "DMULT(S64(ctx->r4), S64(ctx->r5), &lo, &hi);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_dmultu), "DMULTU(U64(ctx->r4), U64(ctx->r5), &lo, &hi);\n");
    // Zero-safe forms: the header's helpers never divide by zero.
    EXPECT_EQ(muldiv(InstrId::cpu_div), "DIV32(S32(ctx->r4), S32(ctx->r5), &lo, &hi);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_divu), "DIVU32(U32(ctx->r4), U32(ctx->r5), &lo, &hi);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_ddiv), "DDIV(S64(ctx->r4), S64(ctx->r5), &lo, &hi);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_ddivu), "DDIVU(U64(ctx->r4), U64(ctx->r5), &lo, &hi);\n");
    EXPECT_EQ(muldiv(InstrId::cpu_add), "");
}

TEST(CGenerator, WritesToRegisterZeroAreDropped) {
    EXPECT_EQ(text_of([](auto& g) { g.process_binary_op({B::Add32, O::Rd, {{U::None, U::None}, {O::Rs, O::Rt}}}, regs(0, 4, 5)); }),
              ";\n");
    EXPECT_EQ(text_of([](auto& g) { g.process_unary_op({U::Lui, O::Rt, O::ImmU16}, regs(0, 0, 0, 1)); }), ";\n");
}

TEST(CGenerator, UnexpectedRelocationAndStoreKindThrow) {
    const auto expect_throw = [](const std::function<void()>& call, const std::string& text) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    std::ostringstream out;
    const CGenerator g(out, false);
    expect_throw([&] { g.process_unary_op({U::Lui, O::Rt, O::ImmU16}, relocated(RelocType::R_MIPS_26, false)); },
                 "Unexpected reloc type 4\n");
    expect_throw([&] { g.process_store_op({StoreOpType::Sw, O::Rt}, relocated(RelocType::R_MIPS_32, false)); },
                 "Unexpected reloc type 2\n");
    expect_throw([&] { g.process_store_op({static_cast<StoreOpType>(10), O::Rt}, regs(0, 29, 8)); },
                 "Unhandled store op");
}

// A whole function pins the layout the driver and the generator write together, including a
// label directly before a jump table's declaration.
TEST(CGenerator, WholeFunctionText) {
    Context context;
    const uint32_t f = kBase + 0x100;
    add_function(context, "func", f,
                 {enc::beq(4, 0, 1), enc::nop, enc::lui(1, 0x8000), enc::addu(1, 1, 15), enc::lw(15, 0x2000, 1),
                  enc::jr(15), enc::nop, enc::jr(31), enc::nop});
    for (int k = 0; k < 2; ++k) {
        const uint32_t entry = f + 0x1C;
        for (int byte = 0; byte < 4; ++byte) {
            context.rom[0x2000 + 4 * k + byte] = uint8_t(entry >> (24 - 8 * byte));
        }
    }
    std::ostringstream out;
    std::vector<std::vector<uint32_t>> statics(1);
    ASSERT_TRUE(recompile_function(context, 0, out, statics, false));
    EXPECT_EQ(out.str(),
              "RECOMP_FUNC void func(uint8_t* rdram, recomp_context* ctx) {\n"
              "    uint64_t hi = 0, lo = 0, result = 0;\n"
              "    int c1cs = 0;\n"
              "// 0x80000100: beq        $a0, $zero, L_80000108\n"
              "    if (ctx->r4 == 0) {\n"
              "// 0x80000104: nop\n"
              "\n"
              "    goto L_80000108;\n"
              "    }\n"
              "// 0x80000104: nop\n"
              "\n"
              "L_80000108:\n"
              "// 0x80000108: lui        $at, 0x8000\n"
              "    ctx->r1 = S32(U32(0X8000) << 16);\n"
              "// 0x8000010C: addu       $at, $at, $t7\n"
              "    ;gpr jr_addend_80000114 = ctx->r15;\n"
              "    ctx->r1 = ADD32(ctx->r1, ctx->r15);\n"
              "// 0x80000110: lw         $t7, 0x2000($at)\n"
              "    ctx->r15 = ADD32(ctx->r1, 0X2000);\n"
              "// 0x80000114: jr         $t7\n"
              "// 0x80000118: nop\n"
              "\n"
              "    switch (jr_addend_80000114 >> 2) {\n"
              "case 0: goto L_8000011C; break;\n"
              "case 1: goto L_8000011C; break;\n"
              "default: switch_error(__func__, 0x80000114, 0x80002000);\n"
              "}\n"
              "// 0x80000118: nop\n"
              "\n"
              "L_8000011C:\n"
              "// 0x8000011C: jr         $ra\n"
              "// 0x80000120: nop\n"
              "\n"
              "    return;\n"
              "// 0x80000120: nop\n"
              "\n"
              ";}\n");
}

// In C, a jal carrying a 26-bit relocation into an overlay section checks where the overlay is.
TEST(CGenerator, OverlayCalls) {
    Context context;
    const uint32_t f = kBase + 0x100;
    add_function(context, "func", f, {enc::jal(0x80400000), enc::nop, enc::jr(31), enc::nop});
    Section overlay;
    overlay.ram_addr = 0x80400000;
    overlay.size = 0x100;
    overlay.name = ".overlay_7";
    context.sections.push_back(overlay);
    Function callee;
    callee.vram = 0x80400000;
    callee.name = "in_overlay";
    callee.section_index = 1;
    callee.words = {0};
    context.functions_by_vram[callee.vram].push_back(1);
    context.functions.push_back(callee);
    Reloc r;
    r.address = f;
    r.target_section = 1;
    r.type = RelocType::R_MIPS_26;
    context.sections[0].relocs = {r};
    context.sections[1].relocatable = true;

    std::ostringstream out;
    std::vector<std::vector<uint32_t>> statics(2);
    ASSERT_TRUE(recompile_function(context, 0, out, statics, false));
    EXPECT_NE(out.str().find("if (section_addresses[1] == (int32_t)0x80400000u) {\n"
                             "        ctx->r31 = S32((uint32_t)section_addresses[0] + 0x108u);\n"
                             "        TrapDanglingJump(rdram, ctx);\n"
                             "    } else {\n"
                             "        in_overlay(rdram, ctx);\n"
                             "    }\n    goto after_0;\n"),
              std::string::npos)
        << out.str();

    // Another section name: a plain call.
    context.sections[1].name = "mod_section_1";
    out.str("");
    ASSERT_TRUE(recompile_function(context, 0, out, statics, false));
    EXPECT_NE(out.str().find("    in_overlay(rdram, ctx);\n    goto after_0;\n"), std::string::npos) << out.str();
}

// A branch target right at the addu of a jump table puts a label directly before the addend's
// declaration; the text must still be C17.
TEST(CGenerator, LabelBeforeTheAddendDeclarationCompiles) {
    Context context;
    const uint32_t f = kBase + 0x100;
    add_function(context, "labelled_table", f,
                 {enc::lui(1, 0x8000), enc::beq(4, 0, 1), enc::nop, enc::addu(1, 1, 15), enc::lw(15, 0x2000, 1),
                  enc::jr(15), enc::nop, enc::jr(31), enc::nop});
    const uint32_t entry = f + 0x1C;
    for (int byte = 0; byte < 4; ++byte) {
        context.rom[0x2000 + byte] = uint8_t(entry >> (24 - 8 * byte));
    }
    std::ostringstream out;
    out << "#include \"recomp.h\"\n";
    std::vector<std::vector<uint32_t>> statics(1);
    ASSERT_TRUE(recompile_function(context, 0, out, statics, false));
    ASSERT_NE(out.str().find("L_8000010C:\n// 0x8000010C: addu       $at, $at, $t7\n    ;gpr jr_addend_80000114"),
              std::string::npos)
        << out.str();
    const auto path = std::filesystem::path(DWG_C_PROGRAM_DIR) / "labelled_table.c";
    std::ofstream(path) << out.str();
    const auto compiled = dwg::test::run_program(
        {DWG_CLANG, "-std=c17", "-fsyntax-only", "-Werror", "-pedantic", "-Wno-gnu-statement-expression", "-Wno-language-extension-token", "-I", DWG_GUEST_ABI_DIR, path.string()});
    EXPECT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.err, "");
}

} // namespace
