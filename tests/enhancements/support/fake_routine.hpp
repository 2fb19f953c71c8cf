#pragma once

// Stand-ins for the game's routines that hooks call through recomp_func_t pointers. Each fake
// takes one of a fixed set of plain functions (recomp_func_t carries no user data), records every
// call's arguments as the routine would find them (a0..a3, sp and the four stack argument words at
// sp + 0x10), and then does what the test asked, in this order: writes guest words, runs actions
// (which may re-enter hooks), sets v0, throws.

#include "recomp.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hook_harness {

struct RoutineCall {
    std::array<uint32_t, 4> a{}; // a0..a3
    uint32_t sp = 0;
    // Argument words 5..8 (sp + 0x10 .. sp + 0x1C); empty when sp leaves no room in guest memory.
    std::optional<std::array<uint32_t, 4>> stack;
    uint32_t t0 = 0;
};

class FakeRoutine {
public:
    static constexpr size_t Slots = 16;

    FakeRoutine(); // throws std::logic_error when every slot is taken
    ~FakeRoutine();
    FakeRoutine(const FakeRoutine&) = delete;
    FakeRoutine& operator=(const FakeRoutine&) = delete;

    recomp_func_t* function() const;
    const std::vector<RoutineCall>& calls() const { return calls_; }

    FakeRoutine& writes(uint32_t address, uint32_t value);
    FakeRoutine& runs(std::function<void(uint8_t* rdram, recomp_context* ctx)> action);
    FakeRoutine& returns(uint32_t v0); // sign-extended, as the game's code leaves it
    FakeRoutine& throws(std::string message); // std::runtime_error

    // Called by the slot function.
    void call(uint8_t* rdram, recomp_context* ctx);

private:
    size_t slot_ = 0;
    std::vector<RoutineCall> calls_;
    std::vector<std::pair<uint32_t, uint32_t>> writes_;
    std::vector<std::function<void(uint8_t*, recomp_context*)>> actions_;
    std::optional<uint32_t> v0_;
    std::optional<std::string> failure_;
};

} // namespace hook_harness
