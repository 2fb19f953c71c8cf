#pragma once

// Float instructions encoded by hand, and small MIPS functions compiled as one live batch and run
// on a register file of either float register mode.

#include "MipsXlat/live_generator.hpp"
#include "mips_asm.hpp"
#include "recomp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace mipsxlat_test::fenc {

enum Fmt : uint32_t { S = 16, D = 17, W = 20, L = 21 };

constexpr uint32_t cop1(Fmt fmt, uint32_t funct, int fd, int fs, int ft = 0) {
    return (0x11u << 26) | (uint32_t(fmt) << 21) | (uint32_t(ft) << 16) | (uint32_t(fs) << 11) | (uint32_t(fd) << 6) |
           funct;
}
constexpr uint32_t add(Fmt f, int fd, int fs, int ft) { return cop1(f, 0, fd, fs, ft); }
constexpr uint32_t sub(Fmt f, int fd, int fs, int ft) { return cop1(f, 1, fd, fs, ft); }
constexpr uint32_t mul(Fmt f, int fd, int fs, int ft) { return cop1(f, 2, fd, fs, ft); }
constexpr uint32_t div(Fmt f, int fd, int fs, int ft) { return cop1(f, 3, fd, fs, ft); }
constexpr uint32_t sqrt(Fmt f, int fd, int fs) { return cop1(f, 4, fd, fs); }
constexpr uint32_t abs(Fmt f, int fd, int fs) { return cop1(f, 5, fd, fs); }
constexpr uint32_t mov(Fmt f, int fd, int fs) { return cop1(f, 6, fd, fs); }
constexpr uint32_t neg(Fmt f, int fd, int fs) { return cop1(f, 7, fd, fs); }
constexpr uint32_t round_w(Fmt f, int fd, int fs) { return cop1(f, 12, fd, fs); }
constexpr uint32_t trunc_w(Fmt f, int fd, int fs) { return cop1(f, 13, fd, fs); }
constexpr uint32_t ceil_w(Fmt f, int fd, int fs) { return cop1(f, 14, fd, fs); }
constexpr uint32_t floor_w(Fmt f, int fd, int fs) { return cop1(f, 15, fd, fs); }
constexpr uint32_t cvt_s(Fmt f, int fd, int fs) { return cop1(f, 32, fd, fs); }
constexpr uint32_t cvt_d(Fmt f, int fd, int fs) { return cop1(f, 33, fd, fs); }
constexpr uint32_t cvt_w(Fmt f, int fd, int fs) { return cop1(f, 36, fd, fs); }
constexpr uint32_t cvt_l(Fmt f, int fd, int fs) { return cop1(f, 37, fd, fs); }
// c.<cond>.fmt, cond 0 (f) to 15 (ngt).
constexpr uint32_t c(Fmt f, uint32_t cond, int fs, int ft) { return cop1(f, 48 + cond, 0, fs, ft); }
// Branch offsets in instructions from the delay slot.
constexpr uint32_t bc1f(int32_t off) { return (0x11u << 26) | (8u << 21) | (uint32_t(off) & 0xFFFF); }
constexpr uint32_t bc1t(int32_t off) { return bc1f(off) | (1u << 16); }
constexpr uint32_t mfc1(int rt, int fs) { return (0x11u << 26) | (uint32_t(rt) << 16) | (uint32_t(fs) << 11); }
constexpr uint32_t mtc1(int rt, int fs) { return mfc1(rt, fs) | (4u << 21); }
constexpr uint32_t lwc1(int ft, int32_t off, int base) { return enc::i(0x31, base, ft, off); }
constexpr uint32_t ldc1(int ft, int32_t off, int base) { return enc::i(0x35, base, ft, off); }
constexpr uint32_t ori(int rt, int rs, uint16_t imm) { return enc::i(0x0D, rs, rt, imm); }
constexpr uint32_t ret[] = {enc::jr(31), enc::nop};

} // namespace mipsxlat_test::fenc

namespace mipsxlat_test {

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
inline float single(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Functions of hand-encoded words (each ended with jr ra), compiled as one live batch.
class FloatBatch {
public:
    // Returns the function's index; `body` is followed by jr ra and its delay slot.
    size_t add(const std::vector<uint32_t>& body) {
        std::vector<uint32_t> words = body;
        words.insert(words.end(), std::begin(fenc::ret), std::end(fenc::ret));
        const uint32_t vram = kBase + 0x100u * static_cast<uint32_t>(context_.functions.size());
        return add_function(context_, "f" + std::to_string(context_.functions.size()), vram, words);
    }

    // Compiles every function; false when the batch does not translate.
    bool compile() {
        MipsXlat::LiveGenerator generator(context_.functions.size(), {});
        std::ostringstream text;
        testing::internal::CaptureStdout();
        for (size_t i = 0; i < context_.functions.size(); ++i) {
            if (!MipsXlat::recompile_function_live(generator, context_, i, text, {}, false)) {
                testing::internal::GetCapturedStdout();
                return false;
            }
        }
        testing::internal::GetCapturedStdout();
        output_ = generator.finish();
        return output_.good;
    }

    void run(size_t index, recomp_context& ctx) const {
        output_.function_entries.at(index)(const_cast<uint8_t*>(memory_.data()), reinterpret_cast<void*>(&ctx));
    }

    // Guest memory from 0x80000000; words in host order, as the runtime keeps them.
    uint32_t& word(uint32_t offset) { return *reinterpret_cast<uint32_t*>(memory_.data() + offset); }

private:
    MipsXlat::Context context_;
    MipsXlat::LiveGeneratorOutput output_;
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(4096);
};

// Puts a register file in 32-bit (FR=0: odd registers are the high halves of the even ones) or
// 64-bit float register mode, as the status register write does.
inline void set_float_mode(recomp_context& ctx, bool fr) {
    ctx.mips3_float_mode = fr ? 1 : 0;
    ctx.status_reg = fr ? RECOMP_STATUS_FR : 0;
    ctx.f_odd = fr ? &ctx.f1.u32l : &ctx.f0.u32h;
}

} // namespace mipsxlat_test
