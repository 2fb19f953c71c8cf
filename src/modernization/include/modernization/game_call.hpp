#pragma once

// Calling a game routine from a weapon hook. The routine runs on a full copy of the caller's
// context: the copy's odd-float pointer is re-aimed at its own registers (the high half of f0 with
// the float mode flag clear, f1 with it set), the first four arguments go into a0..a3 (integers
// sign-extended, floats as raw bits), the rest into the o32 stack argument slots of a new frame
// opened below the guest stack pointer; the result is the copy's v0. The caller's context is left
// as it was.

#include "recomp.h"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace dwg::modernization::weapons {

// A register's low 32 bits, as a hook takes a guest address or word from it.
inline uint32_t low_word(gpr value) { return static_cast<uint32_t>(value); }

// The frame each kind of call opens, and the lowest physical stack pointer that leaves room for it.
struct CallFrame {
    uint32_t bytes;
    uint32_t lowest_stack;
    const char* fault;
};

inline constexpr CallFrame flame_call{32, 0x100, "insufficient flame call stack"};
inline constexpr CallFrame projectile_call{32, 0x80, "insufficient projectile call stack"};
inline constexpr CallFrame chain_call{128, 0x480, "insufficient chain call stack"};

// One argument word as the routine finds it.
struct GameArgument {
    uint32_t bits;
    static GameArgument integer(int32_t value) { return {static_cast<uint32_t>(value)}; }
    static GameArgument address(uint32_t value) { return {value}; }
    static GameArgument real(float value);
};

// The stack checks of a call: a stack pointer that fails the guest pointer rule (8-aligned) or lies
// too low for `frame` is a weapon fault. Hooks that must refuse before they start run it first.
void require_call_stack(const CallFrame& frame, uint32_t sp);

// Calls `routine` as described above and returns its v0. A stack pointer that fails the guest
// pointer rule (8-aligned) or lies too low for `frame` is a weapon fault; more arguments than the
// frame's slots hold is a programming error (std::logic_error).
uint32_t call_game(const CallFrame& frame, recomp_func_t* routine, uint8_t* rdram, const recomp_context& caller,
                   std::span<const GameArgument> arguments);

inline uint32_t call_game(const CallFrame& frame, recomp_func_t* routine, uint8_t* rdram, const recomp_context& caller,
                          std::initializer_list<GameArgument> arguments) {
    return call_game(frame, routine, rdram, caller, std::span<const GameArgument>(arguments.begin(), arguments.size()));
}

} // namespace dwg::modernization::weapons
