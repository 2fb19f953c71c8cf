#pragma once

// The code generator interface that the translation driver calls once for every construct of a
// function. The live generator turns the calls into native code, the C generator into C text.
// Calling order for one function: emit_function_start; per instruction in address order any
// labels due there, the instruction's calls (always starting with emit_comment) and the skip
// goto/label around likely delay slots; the optional end call; emit_function_end. A failed
// translation stops at the failing instruction without emit_function_end.
//
// Generators are used by reference and destroyed as their concrete type, so there is no virtual
// destructor.

#include "MipsXlat/analysis.hpp"
#include "MipsXlat/context.hpp"
#include "MipsXlat/operations.hpp"

#include <cstdint>
#include <string>

namespace MipsXlat {

class Generator {
public:
    virtual void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const = 0;
    virtual void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const = 0;
    virtual void process_store_op(const StoreOp& op, const InstructionContext& ctx) const = 0;
    virtual void emit_function_start(const std::string& function_name, uint64_t func_index) const = 0;
    virtual void emit_function_end() const = 0;
    virtual void emit_function_call_lookup(uint32_t addr) const = 0;
    virtual void emit_function_call_by_register(int reg) const = 0;
    // A symbol outside the Context (a game function, an import), bound after translation.
    virtual void emit_function_call_reference_symbol(const Context& context, uint16_t section_index,
                                                     uint64_t symbol_index, uint32_t target_section_offset) const = 0;
    virtual void emit_function_call(const Context& context, uint64_t function_index) const = 0;
    virtual void emit_named_function_call(const std::string& function_name) const = 0;
    virtual void emit_goto(const std::string& target) const = 0;
    virtual void emit_label(const std::string& label_name) const = 0;
    // Keeps the addend register's value for the later switch, before the addu overwrites anything.
    virtual void emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const = 0;
    virtual void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const = 0;
    virtual void emit_branch_close() const = 0;
    virtual void emit_switch(const Context& context, const JumpTable& jtbl, int reg) const = 0;
    virtual void emit_case(int case_index, const std::string& target_label) const = 0;
    virtual void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const = 0;
    virtual void emit_switch_close() const = 0;
    virtual void emit_return(const Context& context, uint64_t func_index) const = 0;
    virtual void emit_check_fr(int fpr) const = 0;
    virtual void emit_check_nan(int fpr, bool is_double) const = 0;
    virtual void emit_cop0_status_read(int reg) const = 0;
    virtual void emit_cop0_status_write(int reg) const = 0;
    virtual void emit_cop1_cs_read(int reg) const = 0;
    virtual void emit_cop1_cs_write(int reg) const = 0;
    virtual void emit_muldiv(InstrId instr_id, int reg1, int reg2) const = 0;
    virtual void emit_syscall(uint32_t instr_vram) const = 0;
    virtual void emit_do_break(uint32_t instr_vram) const = 0;
    virtual void emit_pause_self() const = 0;
    virtual void emit_trigger_event(uint32_t event_index) const = 0;
    virtual void emit_comment(const std::string& comment) const = 0;

protected:
    Generator() = default;
    Generator(const Generator&) = default;
    Generator& operator=(const Generator&) = default;
    ~Generator() = default;
};

} // namespace MipsXlat
