#pragma once

// The live generator: translates MIPS functions of one Context straight into x86-64 machine code
// in this process, one shared code block per batch. Guest registers stay in the register file
// (`ctx`); hi, lo and the float compare flag live in callee-saved host registers for the life of
// one call. Guest memory is addressed unmasked: the byte of guest address a is at
// rdram + (a - 0xFFFFFFFF80000000) modulo 2^64, so the runtime's 4 GiB reservation covers it.
// Untranslatable constructs set a failure flag; `finish` then returns an output that is not good.

#include "MipsXlat/generator.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>


namespace MipsXlat {

using GuestFunc = void(uint8_t* rdram, void* ctx);

struct LiveGeneratorInputs {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(void* ctx, uint32_t value) = nullptr;
    uint64_t (*cop0_status_read)(void* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    GuestFunc* (*get_function)(int32_t vram) = nullptr;
    void (*syscall_handler)(uint8_t* rdram, void* ctx, uint32_t vram) = nullptr;
    void (*pause_self)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, void* ctx, uint32_t event_index) = nullptr;
    const int32_t* reference_section_addresses = nullptr;
    const int32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, void* ctx, uint64_t slot) = nullptr;
    std::unordered_map<uint64_t, uint64_t> entry_hooks;
    std::unordered_map<uint64_t, uint64_t> return_hooks;
    std::vector<uint64_t> game_section_indices;
};

struct ReferenceCallTarget {
    uint16_t section_index = 0;
    uint32_t section_offset = 0;
};

// Executable memory: a writable copy step, then read+execute. Replaceable so that tests can
// refuse it.
struct ExecMemory {
    static void* (*allocate)(size_t size); // returns writable memory or null
};

class LiveGeneratorOutput {
public:
    LiveGeneratorOutput() = default;
    LiveGeneratorOutput(LiveGeneratorOutput&& other) noexcept;
    LiveGeneratorOutput& operator=(LiveGeneratorOutput&& other) noexcept;
    LiveGeneratorOutput(const LiveGeneratorOutput&) = delete;
    LiveGeneratorOutput& operator=(const LiveGeneratorOutput&) = delete;
    ~LiveGeneratorOutput();

    bool good = false;
    std::vector<std::unique_ptr<char[]>> switch_error_names;
    std::vector<std::unique_ptr<uint64_t[]>> switch_tables;
    void* code = nullptr;
    uint64_t code_size = 0;
    std::vector<GuestFunc*> function_entries;
    std::vector<std::pair<ReferenceCallTarget, uint64_t>> reference_call_sites;
    std::unordered_multimap<uint64_t, uint64_t> import_call_sites;
    int64_t executable_offset = 0;

    uint64_t num_reference_symbol_jumps() const { return reference_call_sites.size(); }
    ReferenceCallTarget get_reference_symbol_jump_details(uint64_t index) const {
        return reference_call_sites[index].first;
    }
    void set_reference_symbol_jump(uint64_t index, GuestFunc* func);
    void populate_import_symbol_jumps(uint64_t import_index, GuestFunc* func);

private:
    void release();
};

struct LiveGeneratorContext;

class LiveGenerator final : public Generator {
public:
    LiveGenerator(uint64_t num_funcs, const LiveGeneratorInputs& inputs);
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;
    ~LiveGenerator();

    LiveGeneratorOutput finish();
    bool has_failed() const { return failed; }

    void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const override;
    void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const override;
    void process_store_op(const StoreOp& op, const InstructionContext& ctx) const override;
    void emit_function_start(const std::string& function_name, uint64_t func_index) const override;
    void emit_function_end() const override;
    void emit_function_call_lookup(uint32_t addr) const override;
    void emit_function_call_by_register(int reg) const override;
    void emit_function_call_reference_symbol(const Context& context, uint16_t section_index, uint64_t symbol_index,
                                             uint32_t target_section_offset) const override;
    void emit_function_call(const Context& context, uint64_t function_index) const override;
    void emit_named_function_call(const std::string& function_name) const override;
    void emit_goto(const std::string& target) const override;
    void emit_label(const std::string& label_name) const override;
    void emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const override;
    void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const override;
    void emit_branch_close() const override;
    void emit_switch(const Context& context, const JumpTable& jtbl, int reg) const override;
    void emit_case(int case_index, const std::string& target_label) const override;
    void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const override;
    void emit_switch_close() const override;
    void emit_return(const Context& context, uint64_t func_index) const override;
    void emit_check_fr(int fpr) const override;
    void emit_check_nan(int fpr, bool is_double) const override;
    void emit_cop0_status_read(int reg) const override;
    void emit_cop0_status_write(int reg) const override;
    void emit_cop1_cs_read(int reg) const override;
    void emit_cop1_cs_write(int reg) const override;
    void emit_muldiv(InstrId instr_id, int reg1, int reg2) const override;
    void emit_syscall(uint32_t instr_vram) const override;
    void emit_do_break(uint32_t instr_vram) const override;
    void emit_pause_self() const override;
    void emit_trigger_event(uint32_t event_index) const override;
    void emit_comment(const std::string& comment) const override;

private:
    LiveGeneratorInputs inputs;
    std::unique_ptr<LiveGeneratorContext> state;
    mutable bool failed = false;
};

// A trampoline: calling `entry` with (rdram, ctx) calls `target` with (rdram, ctx, value).
class ShimFunction {
public:
    ShimFunction(void (*target)(uint8_t* rdram, void* ctx, uint64_t value), uint64_t value);
    ShimFunction(const ShimFunction&) = delete;
    ShimFunction& operator=(const ShimFunction&) = delete;
    ~ShimFunction();

    void* code = nullptr;
    size_t code_size = 0;
    GuestFunc* entry = nullptr;
};

// Prepares the decoder for live recompilation; call once before any mod is decoded.
void live_recompiler_init();

bool recompile_function_live(LiveGenerator& generator, const Context& context, uint64_t function_index,
                             std::ostream& output_file, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs);

} // namespace MipsXlat
