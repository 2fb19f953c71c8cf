// The live generator's constructs driven through the Generator interface, as the translation
// driver calls it: branches, register-0 outputs, jump tables and their range failures, hooks and
// events, rewritable call sites, trampolines, the syscall without a handler, and every way a
// batch fails.

#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/operations.hpp"
#include "mips_asm.hpp"
#include "recomp.h"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>

namespace live_constructs_test {

using MipsXlat::InstructionContext;
using MipsXlat::LiveGenerator;
using MipsXlat::LiveGeneratorInputs;
using MipsXlat::LiveGeneratorOutput;
using mipsdecode::InstrId;
using mipsxlat_test::empty_context;

int64_t sext(uint32_t v) { return static_cast<int32_t>(v); }

std::vector<std::string> calls;

void record_hook(uint8_t*, void*, uint64_t slot) { calls.push_back("hook " + std::to_string(slot)); }
void record_event(uint8_t*, void*, uint32_t index) { calls.push_back("event " + std::to_string(index)); }
void record_switch_error(const char* name, uint32_t vram, uint32_t jtbl) {
    std::ostringstream s;
    s << "switch_error " << name << " " << std::hex << vram << " " << jtbl;
    calls.push_back(s.str());
}
void record_syscall(uint8_t*, void*, uint32_t vram) { calls.push_back("syscall " + std::to_string(vram)); }
void game_function(uint8_t*, void* ctx) {
    calls.push_back("game");
    static_cast<recomp_context*>(ctx)->r2 += 1;
}
void import_function(uint8_t*, void* ctx) {
    calls.push_back("import");
    static_cast<recomp_context*>(ctx)->r2 += 100;
}

// A small guest memory: the generated code under test touches none of it beyond its arguments.
struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096);
    uint8_t* rdram() { return bytes.data(); }
};

void run(const LiveGeneratorOutput& out, size_t index, recomp_context& ctx) {
    Memory memory;
    out.function_entries.at(index)(memory.rdram(), reinterpret_cast<void*>(&ctx));
}

InstructionContext addiu(int rt, int rs, uint16_t imm) {
    InstructionContext c;
    c.rt = rt;
    c.rs = rs;
    c.imm16 = imm;
    return c;
}

void set_r2(const LiveGenerator& g, uint16_t value) {
    g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_addiu), addiu(2, 0, value));
}

// One function per body, each started and ended around it.
LiveGeneratorOutput build(const LiveGeneratorInputs& inputs,
                          const std::vector<std::function<void(const LiveGenerator&)>>& bodies, size_t num_funcs = 0) {
    LiveGenerator generator(num_funcs != 0 ? num_funcs : bodies.size(), inputs);
    for (size_t i = 0; i < bodies.size(); ++i) {
        generator.emit_function_start("func_" + std::to_string(i), i);
        bodies[i](generator);
        generator.emit_function_end();
    }
    return generator.finish();
}

struct BranchCase {
    InstrId id;
    uint64_t rs, rt;
    bool taken;
};

TEST(LiveConstructs, BranchesCompareFullRegisters) {
    const BranchCase cases[] = {
        {InstrId::cpu_blez, 0xFFFFFFFF00000000ull, 0, true}, // negative only in 64 bits
        {InstrId::cpu_blez, 0x0000000100000000ull, 0, false},
        {InstrId::cpu_bltz, 0, 0, false},
        {InstrId::cpu_bltz, ~0ull, 0, true},
        {InstrId::cpu_bgtz, 1, 0, true},
        {InstrId::cpu_bgez, 0, 0, true},
        {InstrId::cpu_beq, 5, 5, true},
        {InstrId::cpu_beq, 5, 0x100000005ull, false},
        {InstrId::cpu_bne, 5, 6, true},
        {InstrId::cpu_bne, 7, 7, false},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(std::string(mipsdecode::mnemonic(bc.id)) + " " + std::to_string(bc.rs));
        InstructionContext ic;
        ic.rs = 4;
        ic.rt = 5;
        const auto out = build({}, {[&](const LiveGenerator& g) {
                                   g.emit_branch_condition(MipsXlat::conditional_branch_ops.at(bc.id), ic);
                                   set_r2(g, 1);
                                   g.emit_branch_close();
                                   g.emit_return(empty_context(), 0);
                               }});
        ASSERT_TRUE(out.good);
        recomp_context ctx{};
        ctx.r4 = bc.rs;
        ctx.r5 = bc.rt;
        run(out, 0, ctx);
        EXPECT_EQ(ctx.r2, bc.taken ? 1u : 0u);
    }
}

TEST(LiveConstructs, RegisterZeroOutputsEmitNothing) {
    const auto emit_body = [](bool with_zero_outputs) {
        return [with_zero_outputs](const LiveGenerator& g) {
            if (with_zero_outputs) {
                g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_addiu), addiu(0, 4, 7));
                g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_lui), addiu(0, 0, 0x1234));
            }
            set_r2(g, 3);
            g.emit_return(empty_context(), 0);
        };
    };
    const auto plain = build({}, {emit_body(false)});
    const auto zeroed = build({}, {emit_body(true)});
    ASSERT_TRUE(plain.good && zeroed.good);
    EXPECT_EQ(zeroed.code_size, plain.code_size);
    recomp_context ctx{};
    ctx.r0 = 0x1234;
    ctx.r4 = 9;
    run(zeroed, 0, ctx);
    EXPECT_EQ(ctx.r0, 0x1234u);
    EXPECT_EQ(ctx.r2, 3u);
}

MipsXlat::JumpTable table(uint32_t vram, uint32_t jr_vram, std::vector<uint32_t> entries) {
    MipsXlat::JumpTable t;
    t.vram = vram;
    t.jr_vram = jr_vram;
    t.entries = std::move(entries);
    return t;
}

// A function whose jump register r4 selects one of three labels, each setting r2.
std::function<void(const LiveGenerator&)> switch_body(uint32_t vram, uint32_t jr_vram) {
    return [=](const LiveGenerator& g) {
        g.emit_switch(empty_context(), table(vram, jr_vram, {0x80000010, 0x80000020, 0x80000010}), 4);
        g.emit_label("L_80000010");
        set_r2(g, 10);
        g.emit_return(empty_context(), 0);
        g.emit_label("L_80000020");
        set_r2(g, 20);
        g.emit_return(empty_context(), 0);
    };
}

TEST(LiveConstructs, JumpTablesSelectEntriesAndReportRangeFailures) {
    LiveGeneratorInputs inputs;
    inputs.switch_error = record_switch_error;
    const auto out = build(inputs, {switch_body(0x80001000, 0x80000100), switch_body(0x80002000, 0x80000200)});
    ASSERT_TRUE(out.good);
    struct Case {
        size_t function;
        uint32_t value;
        uint64_t r2;
        std::string error;
    };
    const Case cases[] = {
        {0, 0x80001000, 10, ""},
        {0, 0x80001004, 20, ""},
        {0, 0x80001008, 10, ""},
        {0, 0x80000FFC, 0, "switch_error func_0 80000100 80001000"},
        {0, 0x8000100C, 0, "switch_error func_0 80000100 80001000"},
        {1, 0x80002004, 20, ""},
        {1, 0x80002010, 0, "switch_error func_1 80000200 80002000"},
        {1, 0x80001004, 0, "switch_error func_1 80000200 80002000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        calls.clear();
        recomp_context ctx{};
        ctx.r4 = sext(c.value);
        run(out, c.function, ctx);
        EXPECT_EQ(ctx.r2, c.r2);
        EXPECT_EQ(calls, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
}

TEST(LiveConstructs, HooksAndEvents) {
    LiveGeneratorInputs inputs;
    inputs.run_hook = record_hook;
    inputs.trigger_event = record_event;
    inputs.base_event_index = 100;
    inputs.entry_hooks = {{0, 11}};
    inputs.return_hooks = {{0, 22}};
    InstructionContext ic;
    ic.rs = 4;
    const auto out = build(inputs, {[&](const LiveGenerator& g) {
                               g.emit_trigger_event(5);
                               g.emit_branch_condition(MipsXlat::conditional_branch_ops.at(InstrId::cpu_bne), ic);
                               g.emit_return(empty_context(), 0);
                               g.emit_branch_close();
                               g.emit_trigger_event(6);
                               g.emit_return(empty_context(), 0);
                           }});
    ASSERT_TRUE(out.good);
    for (uint64_t r4 : {1, 0}) {
        calls.clear();
        recomp_context ctx{};
        ctx.r4 = r4;
        run(out, 0, ctx);
        const std::vector<std::string> early = {"hook 11", "event 105", "hook 22"};
        const std::vector<std::string> late = {"hook 11", "event 105", "event 106", "hook 22"};
        EXPECT_EQ(calls, r4 != 0 ? early : late);
    }
}

TEST(LiveConstructs, ReferenceAndImportCallSitesAreRewritten) {
    const auto out = build({}, {[](const LiveGenerator& g) {
                               g.emit_function_call_reference_symbol(empty_context(), 3, 0, 0x40);
                               g.emit_function_call_reference_symbol(empty_context(), 3, 0, 0x40);
                               for (int k = 0; k < 3; ++k) {
                                   g.emit_function_call_reference_symbol(empty_context(), MipsXlat::SectionImport, 7, 0);
                               }
                               g.emit_function_call_reference_symbol(empty_context(), 5, 0, 0x88);
                               g.emit_return(empty_context(), 0);
                           }});
    ASSERT_TRUE(out.good);
    ASSERT_EQ(out.num_reference_symbol_jumps(), 3u);
    EXPECT_EQ(out.get_reference_symbol_jump_details(0).section_index, 3);
    EXPECT_EQ(out.get_reference_symbol_jump_details(1).section_offset, 0x40u);
    EXPECT_EQ(out.get_reference_symbol_jump_details(2).section_index, 5);
    EXPECT_EQ(out.get_reference_symbol_jump_details(2).section_offset, 0x88u);
    EXPECT_EQ(out.import_call_sites.count(7), 3u);

    auto& mutable_out = const_cast<LiveGeneratorOutput&>(out);
    const std::vector<uint8_t> before(static_cast<uint8_t*>(out.code), static_cast<uint8_t*>(out.code) + out.code_size);
    mutable_out.populate_import_symbol_jumps(8, import_function);
    EXPECT_EQ(std::memcmp(before.data(), out.code, out.code_size), 0) << "an import never called changes nothing";

    for (uint64_t k = 0; k < out.num_reference_symbol_jumps(); ++k) {
        mutable_out.set_reference_symbol_jump(k, game_function);
    }
    mutable_out.populate_import_symbol_jumps(7, import_function);
    calls.clear();
    recomp_context ctx{};
    run(out, 0, ctx);
    EXPECT_EQ(calls, (std::vector<std::string>{"game", "game", "import", "import", "import", "game"}));
    EXPECT_EQ(ctx.r2, 303u);
}

uint64_t shim_value = 0;
void* shim_ctx = nullptr;
void shim_target(uint8_t*, void* ctx, uint64_t value) {
    shim_value = value;
    shim_ctx = ctx;
}

TEST(LiveConstructs, TrampolinePassesItsValue) {
    const uint64_t value = (5ull << 32) + 3;
    MipsXlat::ShimFunction shim(shim_target, value);
    recomp_context ctx{};
    shim.entry(nullptr, &ctx);
    EXPECT_EQ(shim_value, value);
    EXPECT_EQ(shim_ctx, &ctx);
}

TEST(LiveConstructs, Syscalls) {
    LiveGeneratorInputs inputs;
    inputs.syscall_handler = record_syscall;
    const auto body = [](const LiveGenerator& g) {
        g.emit_syscall(0x80000123);
        g.emit_return(empty_context(), 0);
    };
    const auto handled = build(inputs, {body});
    ASSERT_TRUE(handled.good);
    calls.clear();
    recomp_context ctx{};
    run(handled, 0, ctx);
    EXPECT_EQ(calls, std::vector<std::string>{"syscall " + std::to_string(0x80000123u)});

    const auto unhandled = build({}, {body});
    ASSERT_TRUE(unhandled.good);
    const auto child = dwg::test::run_in_child([&] {
        recomp_context c{};
        run(unhandled, 0, c);
    });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.status, SIGABRT);
    EXPECT_EQ(child.err, "syscall at 0x80000123 with no syscall handler\n");
}

void* refuse_memory(size_t) { return nullptr; }

TEST(LiveConstructs, FailuresMakeTheBatchNotGood) {
    using Body = std::function<void(const LiveGenerator&)>;
    const auto ret = [](const LiveGenerator& g) { g.emit_return(empty_context(), 0); };
    InstructionContext ic;
    ic.rs = 4;
    const auto& bne = MipsXlat::conditional_branch_ops.at(InstrId::cpu_bne);
    struct Case {
        const char* what;
        std::vector<Body> bodies;
        size_t num_funcs;
    };
    const Case cases[] = {
        {"goto never placed", {[&](const LiveGenerator& g) { g.emit_goto("L_80000040"); ret(g); }}, 0},
        {"jump-table label never placed",
         {[&](const LiveGenerator& g) {
             g.emit_switch(empty_context(), table(0x80001000, 0x80000100, {0x80000010, 0x80000030}), 4);
             g.emit_label("L_80000010");
             ret(g);
         }},
         0},
        {"call to a function not compiled", {[&](const LiveGenerator& g) { g.emit_function_call(empty_context(), 1); ret(g); }}, 2},
        {"named call", {[&](const LiveGenerator& g) { g.emit_named_function_call("func"); ret(g); }}, 0},
        {"branch inside a branch",
         {[&](const LiveGenerator& g) {
             g.emit_branch_condition(bne, ic);
             g.emit_branch_condition(bne, ic);
             g.emit_branch_close();
             ret(g);
         }},
         0},
        {"branch close with none open", {[&](const LiveGenerator& g) { g.emit_branch_close(); ret(g); }}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(build({}, c.bodies, c.num_funcs).good);
    }
    // A goto placed later, a forward call and a backward call all link.
    const auto linked = build({}, {[&](const LiveGenerator& g) {
                                       g.emit_function_call(empty_context(), 1);
                                       g.emit_goto("L_1");
                                       set_r2(g, 99);
                                       g.emit_label("L_1");
                                       ret(g);
                                   },
                                   [&](const LiveGenerator& g) { g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_addiu), addiu(3, 3, 1)); ret(g); }});
    ASSERT_TRUE(linked.good);
    recomp_context ctx{};
    run(linked, 0, ctx);
    EXPECT_EQ(ctx.r2, 0u);
    EXPECT_EQ(ctx.r3, 1u);

    // No executable memory: not good, nothing leaks.
    const auto saved = MipsXlat::ExecMemory::allocate;
    MipsXlat::ExecMemory::allocate = refuse_memory;
    const auto refused = build({}, {ret});
    MipsXlat::ExecMemory::allocate = saved;
    EXPECT_FALSE(refused.good);
    EXPECT_EQ(refused.code, nullptr);
}

TEST(LiveConstructs, DecoderReportsNoBranchOrMovePseudoForms) {
    MipsXlat::live_recompiler_init();
    const std::pair<uint32_t, InstrId> cases[] = {
        {0x10800001, InstrId::cpu_beq},    {0x14800001, InstrId::cpu_bne}, {0x00801025, InstrId::cpu_or},
        {0x00801027, InstrId::cpu_nor},    {0x04110001, InstrId::cpu_bgezal},
        {0x10000001, InstrId::cpu_b},      {0x00041023, InstrId::cpu_negu},
    };
    for (const auto& [word, id] : cases) {
        EXPECT_EQ(mipsdecode::Instruction(word, 0x80000000).id(), id) << std::hex << word;
    }
}

} // namespace live_constructs_test
