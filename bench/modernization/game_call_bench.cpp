// Prints the median times of 100,000 game calls with eight arguments through the weapon hooks'
// helper, next to 100,000 calls of the same routine on a plain copy of the context with a0..a3 and
// the four stack slots set by hand, and their ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/median.hpp"
#include "modernization/game_call.hpp"

namespace {

constexpr int calls = 100'000;
constexpr uint32_t stack = 0x80180000u;

uint32_t word_at(const uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + (address & 0x1FFFFFFFu), sizeof value);
    return value;
}

// A routine of the recompiled shape that reads all eight arguments.
void routine(uint8_t* rdram, recomp_context* ctx) {
    const auto sp = static_cast<uint32_t>(ctx->r29);
    uint32_t sum = static_cast<uint32_t>(ctx->r4 + ctx->r5 + ctx->r6 + ctx->r7);
    for (uint32_t slot = 0; slot < 4; ++slot) sum += word_at(rdram, sp + 0x10 + 4 * slot);
    ctx->r2 = static_cast<gpr>(static_cast<int32_t>(sum));
}

} // namespace

int main() {
    std::vector<uint8_t> rdram(0x800000);
    recomp_context caller{};
    caller.r29 = static_cast<gpr>(static_cast<int32_t>(stack));
    caller.mips3_float_mode = 1;
    caller.f_odd = &caller.f1.u32l;
    using dwg::modernization::weapons::GameArgument;

    uint64_t sink = 0;
    const double helper_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < calls; ++i) {
            sink += dwg::modernization::weapons::call_game(
                dwg::modernization::weapons::flame_call, routine, rdram.data(), caller,
                {GameArgument::integer(i), GameArgument::real(1.5f), GameArgument::integer(-3), GameArgument::real(2.0f),
                 GameArgument::integer(5), GameArgument::real(-0.5f), GameArgument::address(0x80200000u),
                 GameArgument::real(4.0f)});
        }
        return true;
    });
    const double plain_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < calls; ++i) {
            recomp_context copy = caller;
            copy.f_odd = &copy.f1.u32l;
            copy.r29 -= 32;
            copy.r4 = static_cast<gpr>(i);
            copy.r5 = 0x3FC00000u;
            copy.r6 = static_cast<gpr>(-3);
            copy.r7 = 0x40000000u;
            const uint32_t sp = stack - 32;
            const uint32_t slots[4] = {5, 0xBF000000u, 0x80200000u, 0x40800000u};
            std::memcpy(rdram.data() + (sp & 0x1FFFFFFFu) + 0x10, slots, sizeof slots);
            routine(rdram.data(), &copy);
            sink += static_cast<uint32_t>(copy.r2);
        }
        return true;
    });

    std::printf("100,000 game calls with eight arguments: helper %.2f ms, plain context copy %.2f ms, ratio %.2f "
                "(checksum %llu)\n",
                helper_ms, plain_ms, helper_ms / plain_ms, static_cast<unsigned long long>(sink));
    return 0;
}
