#include "modernization/game_call.hpp"

#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"

#include <bit>
#include <stdexcept>

namespace dwg::modernization::weapons {

GameArgument GameArgument::real(float value) { return {std::bit_cast<uint32_t>(value)}; }

void require_call_stack(const CallFrame& frame, uint32_t sp) {
    // The frame's bytes lie below the stack pointer, so a stack pointer at the very top of guest
    // memory still leaves room for it.
    if (!guest::direct_mapped(sp) || sp % 8 != 0) invalid_weapon("invalid native operand span");
    if (dwg::guest::offset_of(sp) < frame.lowest_stack) invalid_weapon(frame.fault);
    require_guest_span(sp - frame.bytes, frame.bytes, 8);
}

uint32_t call_game(const CallFrame& frame, recomp_func_t* routine, uint8_t* rdram, const recomp_context& caller,
                   std::span<const GameArgument> arguments) {
    const uint32_t slots = 4 + (frame.bytes - 0x10) / 4;
    if (arguments.size() > slots) throw std::logic_error("game call has more arguments than its frame holds");

    const auto sp = static_cast<uint32_t>(caller.r29);
    require_call_stack(frame, sp);

    recomp_context copy = caller;
    copy.f_odd = copy.mips3_float_mode ? &copy.f1.u32l : &copy.f0.u32h;
    const uint32_t frame_sp = sp - frame.bytes;
    copy.r29 = static_cast<gpr>(static_cast<int32_t>(frame_sp));

    gpr* const registers[4] = {&copy.r4, &copy.r5, &copy.r6, &copy.r7};
    uint32_t index = 0;
    for (const GameArgument& argument : arguments) {
        if (index < 4)
            *registers[index] = static_cast<gpr>(static_cast<int32_t>(argument.bits));
        else
            dwg::guest::write_u32(rdram, frame_sp + 0x10 + 4 * (index - 4), argument.bits);
        ++index;
    }
    routine(rdram, &copy);
    return static_cast<uint32_t>(copy.r2);
}

} // namespace dwg::modernization::weapons
