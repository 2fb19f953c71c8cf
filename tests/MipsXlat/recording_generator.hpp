#pragma once

// A Generator that logs every call as one line of text, for checking what translation asks of a
// generator and in which order.

#include "MipsXlat/generator.hpp"

#include <string>
#include <vector>

namespace mipsxlat_test {

std::string operand_name(MipsXlat::Operand operand);
std::string unary_name(MipsXlat::UnaryOpType type);
std::string binary_name(MipsXlat::BinaryOpType type);
std::string store_name(MipsXlat::StoreOpType type);
// "rd=.. rs=.. rt=.. sa=.. fd=.. fs=.. ft=.. cs=.. imm=0x....", then " reloc=<type>:<section>:0x<offset>"
// when any relocation field is set and " tag" when tagged as a reference.
std::string context_text(const MipsXlat::InstructionContext& ctx);

class RecordingGenerator final : public MipsXlat::Generator {
public:
    mutable std::vector<std::string> calls;

    void process_binary_op(const MipsXlat::BinaryOp& op, const MipsXlat::InstructionContext& ctx) const override;
    void process_unary_op(const MipsXlat::UnaryOp& op, const MipsXlat::InstructionContext& ctx) const override;
    void process_store_op(const MipsXlat::StoreOp& op, const MipsXlat::InstructionContext& ctx) const override;
    void emit_function_start(const std::string& function_name, uint64_t func_index) const override;
    void emit_function_end() const override;
    void emit_function_call_lookup(uint32_t addr) const override;
    void emit_function_call_by_register(int reg) const override;
    void emit_function_call_reference_symbol(const MipsXlat::Context& context, uint16_t section_index,
                                             uint64_t symbol_index, uint32_t target_section_offset) const override;
    void emit_function_call(const MipsXlat::Context& context, uint64_t function_index) const override;
    void emit_named_function_call(const std::string& function_name) const override;
    void emit_goto(const std::string& target) const override;
    void emit_label(const std::string& label_name) const override;
    void emit_jtbl_addend_declaration(const MipsXlat::JumpTable& jtbl, int reg) const override;
    void emit_branch_condition(const MipsXlat::ConditionalBranchOp& op,
                               const MipsXlat::InstructionContext& ctx) const override;
    void emit_branch_close() const override;
    void emit_switch(const MipsXlat::Context& context, const MipsXlat::JumpTable& jtbl, int reg) const override;
    void emit_case(int case_index, const std::string& target_label) const override;
    void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const override;
    void emit_switch_close() const override;
    void emit_return(const MipsXlat::Context& context, uint64_t func_index) const override;
    void emit_check_fr(int fpr) const override;
    void emit_check_nan(int fpr, bool is_double) const override;
    void emit_cop0_status_read(int reg) const override;
    void emit_cop0_status_write(int reg) const override;
    void emit_cop1_cs_read(int reg) const override;
    void emit_cop1_cs_write(int reg) const override;
    void emit_muldiv(MipsXlat::InstrId instr_id, int reg1, int reg2) const override;
    void emit_syscall(uint32_t instr_vram) const override;
    void emit_do_break(uint32_t instr_vram) const override;
    void emit_pause_self() const override;
    void emit_trigger_event(uint32_t event_index) const override;
    void emit_comment(const std::string& comment) const override;

private:
    void log(std::string line) const { calls.push_back(std::move(line)); }
};

} // namespace mipsxlat_test
