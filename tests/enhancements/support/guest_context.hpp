#pragma once

// A recomp_context for hook tests, set up by register name as game code would leave it: 32-bit
// values sign-extended into the 64-bit registers, and the odd-float pointer aimed as the runtime
// aims it for the float mode (FR set: odd registers are registers of their own; FR clear: an odd
// register is the high word of the even one below it). Copies re-aim the pointer at themselves.

#include "recomp.h"

#include <cstdint>
#include <string_view>

namespace hook_harness {

class GuestContext {
public:
    // MIPS3 float mode (FR set) unless told otherwise, as the game runs.
    explicit GuestContext(bool fr = true);
    GuestContext(const GuestContext& other);
    GuestContext& operator=(const GuestContext& other);

    recomp_context* get() { return &ctx_; }
    const recomp_context& operator*() const { return ctx_; }

    // Names: zero at v0 v1 a0..a3 t0..t9 s0..s8 fp k0 k1 gp sp ra, or r0..r31; hi and lo.
    GuestContext& set(std::string_view name, uint32_t value); // sign-extended
    GuestContext& set64(std::string_view name, uint64_t value);
    uint64_t get(std::string_view name) const;
    // The low 32 bits, as a hook takes a guest address or word.
    uint32_t word(std::string_view name) const { return static_cast<uint32_t>(get(name)); }

    // f0..f31 as single-precision values, odd ones through the odd-float pointer.
    GuestContext& set_float(std::string_view name, float value);
    float get_float(std::string_view name) const;

    void set_float_mode(bool fr);
    bool float_mode() const { return ctx_.mips3_float_mode != 0; }

private:
    void aim_odd_floats();
    uint32_t* float_word(std::string_view name);

    recomp_context ctx_{};
};

} // namespace hook_harness
