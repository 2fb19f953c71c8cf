#include "save_states/root_state.hpp"

#include <cstddef>
#include <stdexcept>

namespace dwg::state {

namespace {

constexpr uint64_t guest_memory_start = 0xFFFFFFFF80000000ull;
constexpr uint64_t guest_memory_end = guest_memory_start + 0x800000;

// The general and float registers in their order; the record's layout is fixed by the ABI header.
gpr* general_registers(recomp_context& context) {
    return &context.r0;
}
const gpr* general_registers(const recomp_context& context) {
    return &context.r0;
}
fpr* float_registers(recomp_context& context) {
    return &context.f0;
}
const fpr* float_registers(const recomp_context& context) {
    return &context.f0;
}
static_assert(offsetof(recomp_context, r31) == 31 * sizeof(gpr));
static_assert(offsetof(recomp_context, f31) - offsetof(recomp_context, f0) == 31 * sizeof(fpr));

void check(bool holds, const char* message) {
    if (!holds) {
        throw std::runtime_error(message);
    }
}

} // namespace

void validate_root(const RootState& saved, const RootState& live) {
    const recomp_context& registers = saved.registers;
    check(saved.root == live.root, "Save-state root index does not match");
    check(registers.r29 >= guest_memory_start && registers.r29 < guest_memory_end,
          "Save-state root stack pointer lies outside guest memory");
    check(registers.r0 == 0, "Save-state root register r0 is not zero");
    check(registers.mips3_float_mode == live.registers.mips3_float_mode &&
              (registers.status_reg & RECOMP_STATUS_FR) == (live.registers.status_reg & RECOMP_STATUS_FR),
          "Save-state root floating-point mode does not match");
    check(saved.rounding_mode <= 3, "Save-state root rounding mode is invalid");
}

void write_root(Writer& writer, const RootState& root) {
    writer.u32(root.root);
    for (int i = 0; i < 32; ++i) {
        writer.u64(general_registers(root.registers)[i]);
    }
    for (int i = 0; i < 32; ++i) {
        writer.u64(float_registers(root.registers)[i].u64);
    }
    writer.u64(root.registers.hi);
    writer.u64(root.registers.lo);
    writer.u32(root.registers.status_reg);
    writer.u32(root.registers.mips3_float_mode);
    for (uint64_t local : root.locals) {
        writer.u64(local);
    }
    writer.u32(root.rounding_mode);
}

RootState read_root(Reader& reader) {
    RootState root;
    root.root = reader.u32();
    for (int i = 0; i < 32; ++i) {
        general_registers(root.registers)[i] = reader.u64();
    }
    for (int i = 0; i < 32; ++i) {
        float_registers(root.registers)[i].u64 = reader.u64();
    }
    root.registers.hi = reader.u64();
    root.registers.lo = reader.u64();
    root.registers.status_reg = reader.u32();
    root.registers.mips3_float_mode = reader.scalar<unsigned char>();
    for (uint64_t& local : root.locals) {
        local = reader.u64();
    }
    root.rounding_mode = reader.u32();
    return root;
}

} // namespace dwg::state
