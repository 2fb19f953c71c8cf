#include "fake_routine.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace hook_harness {

namespace {

FakeRoutine* slots[FakeRoutine::Slots] = {};

template <size_t I>
void slot_function(uint8_t* rdram, recomp_context* ctx) {
    if (slots[I] == nullptr) {
        throw std::logic_error("a released fake game routine was called");
    }
    slots[I]->call(rdram, ctx);
}

template <size_t... I>
constexpr std::array<recomp_func_t*, sizeof...(I)> slot_functions(std::index_sequence<I...>) {
    return {&slot_function<I>...};
}

constexpr auto functions = slot_functions(std::make_index_sequence<FakeRoutine::Slots>());

bool stack_readable(uint32_t sp) {
    const uint32_t offset = sp & 0x1FFFFFFFu;
    return (sp >> 30) == 2u && offset + 0x20 <= 0x800000u;
}

uint32_t word_at(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + (address & 0x1FFFFFFFu), sizeof value);
    return value;
}

} // namespace

FakeRoutine::FakeRoutine() {
    for (size_t i = 0; i < Slots; ++i) {
        if (slots[i] == nullptr) {
            slots[i] = this;
            slot_ = i;
            return;
        }
    }
    throw std::logic_error("every fake game routine slot is taken");
}

FakeRoutine::~FakeRoutine() { slots[slot_] = nullptr; }

recomp_func_t* FakeRoutine::function() const { return functions[slot_]; }

FakeRoutine& FakeRoutine::writes(uint32_t address, uint32_t value) {
    writes_.emplace_back(address, value);
    return *this;
}

FakeRoutine& FakeRoutine::runs(std::function<void(uint8_t*, recomp_context*)> action) {
    actions_.push_back(std::move(action));
    return *this;
}

FakeRoutine& FakeRoutine::returns(uint32_t v0) {
    v0_ = v0;
    return *this;
}

FakeRoutine& FakeRoutine::throws(std::string message) {
    failure_ = std::move(message);
    return *this;
}

void FakeRoutine::call(uint8_t* rdram, recomp_context* ctx) {
    RoutineCall record;
    record.a = {static_cast<uint32_t>(ctx->r4), static_cast<uint32_t>(ctx->r5), static_cast<uint32_t>(ctx->r6),
                static_cast<uint32_t>(ctx->r7)};
    record.sp = static_cast<uint32_t>(ctx->r29);
    record.t0 = static_cast<uint32_t>(ctx->r8);
    if (rdram != nullptr && stack_readable(record.sp)) {
        std::array<uint32_t, 4> words{};
        for (uint32_t i = 0; i < 4; ++i) {
            words[i] = word_at(rdram, record.sp + 0x10 + 4 * i);
        }
        record.stack = words;
    }
    calls_.push_back(record);
    for (const auto& [address, value] : writes_) {
        std::memcpy(rdram + (address & 0x1FFFFFFFu), &value, sizeof value);
    }
    for (const auto& action : actions_) {
        action(rdram, ctx);
    }
    if (v0_) {
        ctx->r2 = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(*v0_)));
    }
    if (failure_) {
        throw std::runtime_error(*failure_);
    }
}

} // namespace hook_harness
