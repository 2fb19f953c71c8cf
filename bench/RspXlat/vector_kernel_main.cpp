// The benchmark's vector kernel recompiled by RspXlat, next to a plain C++ loop doing the same lane
// arithmetic, both built by clang with the game module's flags. Prints both times per vector and
// their ratio, measured in this run, after checking that both give the same output.
#include "libruntime/rsp.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" int vector_kernel(uint8_t* rdram, uint32_t ucode_addr);

namespace {
uint8_t dmem_storage[0x1000];
uint16_t tables[1024];
} // namespace
uint8_t* dmem = dmem_storage;
uint16_t* rspReciprocals = tables;
uint16_t* rspInverseSquareRoots = tables + 512;

namespace {

constexpr int vectors = 1000;
constexpr int window = 64;

struct Plain {
    int16_t in1[window][8], in2[window][8], out[window][8];
    int16_t gain0, gain1, bias[8];
};

int16_t clamp(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// VMULF, VMACF and VADD written out for one lane each.
void plain_kernel(Plain& p) {
    for (int n = 0; n < vectors; ++n) {
        const int i = n % window;
        for (int lane = 0; lane < 8; ++lane) {
            int64_t acc = int64_t{p.in1[i][lane]} * p.gain0 * 2 + 0x8000;
            acc += int64_t{p.in2[i][lane]} * p.gain1 * 2;
            acc = static_cast<int64_t>(static_cast<uint64_t>(acc) << 16) >> 16; // 48 bits
            p.out[i][lane] = clamp(int32_t{clamp(acc >> 16)} + p.bias[lane]);
        }
    }
}

uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

int main() {
    Plain plain{};
    uint32_t state = 12345;
    for (int i = 0; i < window; ++i) {
        for (int lane = 0; lane < 8; ++lane) {
            plain.in1[i][lane] = static_cast<int16_t>(next_random(state));
            plain.in2[i][lane] = static_cast<int16_t>(next_random(state));
            rsp::store_u16(static_cast<uint32_t>(i * 16 + lane * 2), static_cast<uint16_t>(plain.in1[i][lane]));
            rsp::store_u16(static_cast<uint32_t>(0x400 + i * 16 + lane * 2), static_cast<uint16_t>(plain.in2[i][lane]));
        }
    }
    plain.gain0 = 0x5A82;
    plain.gain1 = -0x3000;
    rsp::store_u16(0xC00, 0x5A82);
    rsp::store_u16(0xC02, static_cast<uint16_t>(-0x3000));
    for (int lane = 0; lane < 8; ++lane) {
        plain.bias[lane] = static_cast<int16_t>(lane * 1000 - 3000);
        rsp::store_u16(static_cast<uint32_t>(0xC10 + lane * 2), static_cast<uint16_t>(plain.bias[lane]));
    }

    if (vector_kernel(nullptr, 0) != static_cast<int>(RspExitReason::Broke)) {
        std::printf("the recompiled kernel did not end with break\n");
        return 1;
    }
    plain_kernel(plain);
    for (int i = 0; i < window; ++i) {
        for (int lane = 0; lane < 8; ++lane) {
            const auto got = static_cast<int16_t>(rsp::load_u16(static_cast<uint32_t>(0x800 + i * 16 + lane * 2)));
            if (got != plain.out[i][lane]) {
                std::printf("outputs differ at vector %d lane %d: %d against %d\n", i, lane, got, plain.out[i][lane]);
                return 1;
            }
        }
    }

    constexpr int repeats = 2000;
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    for (int r = 0; r < repeats; ++r) {
        vector_kernel(nullptr, 0);
    }
    const double recompiled = std::chrono::duration<double, std::nano>(clock::now() - start).count();
    start = clock::now();
    for (int r = 0; r < repeats; ++r) {
        plain_kernel(plain);
        asm volatile("" : : "r"(plain.out) : "memory"); // keep every pass
    }
    const double native = std::chrono::duration<double, std::nano>(clock::now() - start).count();
    const double per = 1.0 / (double{repeats} * vectors);
    std::printf("vector kernel, %d vectors x %d runs: recompiled %.2f ns/vector, plain C++ %.2f ns/vector, "
                "ratio %.2f\n",
                vectors, repeats, recompiled * per, native * per, recompiled / native);
    return 0;
}
