#pragma once

// The C-text generator: writes one C function per translated MIPS function to a stream, for the
// guest ABI header recomp.h (its types, macros, inline helpers and runtime functions). Each
// operation writes a fixed piece of text; no arithmetic is done at translation time beyond names
// and constants. An unexpected relocation type or store kind throws std::runtime_error.

#include "MipsXlat/generator.hpp"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace MipsXlat {

class CGenerator final : public Generator {
public:
    CGenerator(std::ostream& output_file, bool restrict_pointers)
        : output_file_(output_file), restrict_pointers_(restrict_pointers) {}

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

    // A call that first checks where an overlay section is loaded: a call into a section that is
    // not where the callee was linked is a dangling jump.
    void emit_overlay_function_call(const Context& context, uint64_t function_index, uint16_t section_index,
                                    uint32_t section_offset) const;

    // The function form and infix operator of a binary operation type (either may be empty).
    static void get_notation(BinaryOpType type, std::string& func_string, std::string& infix_string);
    static void get_operand_string(Operand operand, UnaryOpType operation, const InstructionContext& ctx,
                                   std::string& operand_string);
    static void get_binary_expr_string(BinaryOpType type, const BinaryOperands& operands,
                                       const InstructionContext& ctx, const std::string& output,
                                       std::string& expr_string);

private:
    std::ostream& output_file_;
    bool restrict_pointers_;
};

// Translates one function into C text on `output_file` (see recompile_function_custom).
bool recompile_function(const Context& context, uint64_t function_index, std::ostream& output_file,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs);

} // namespace MipsXlat
