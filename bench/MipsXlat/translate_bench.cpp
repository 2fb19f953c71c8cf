// Translation throughput of the C generator over a synthetic corpus of 3,000 functions, each a
// prologue, a loop of loads, arithmetic and stores, a compare-and-branch, a call to the next
// function and a return. Reported as functions per second.

#include "MipsXlat/c_generator.hpp"

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

namespace {

constexpr size_t kFunctions = 3000;
constexpr uint32_t kBase = 0x80000000u;

constexpr uint32_t r(uint32_t funct, int rs, int rt, int rd, int sa = 0) {
    return (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11) | (uint32_t(sa) << 6) | funct;
}
constexpr uint32_t i(uint32_t op, int rs, int rt, int32_t imm) {
    return (op << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(imm) & 0xFFFF);
}

std::vector<uint32_t> body(uint32_t callee) {
    std::vector<uint32_t> w = {
        i(0x09, 29, 29, -32),  // addiu sp, sp, -32
        i(0x2B, 29, 31, 28),   // sw ra, 28(sp)
        i(0x2B, 29, 16, 24),   // sw s0, 24(sp)
        r(0x25, 4, 0, 16),     // or s0, a0, zero
        i(0x09, 0, 8, 16),     // addiu t0, zero, 16
    };
    const uint32_t loop = static_cast<uint32_t>(w.size());
    w.insert(w.end(), {
        i(0x23, 16, 9, 0),     // lw t1, 0(s0)
        r(0x21, 9, 5, 10),     // addu t2, t1, a1
        r(0x00, 0, 10, 10, 3), // sll t2, t2, 3
        r(0x26, 10, 9, 11),    // xor t3, t2, t1
        r(0x2B, 11, 5, 12),    // sltu t4, t3, a1
        i(0x2B, 16, 11, 0),    // sw t3, 0(s0)
        i(0x09, 16, 16, 4),    // addiu s0, s0, 4
        i(0x09, 8, 8, -1),     // addiu t0, t0, -1
    });
    const int32_t back = static_cast<int32_t>(loop) - static_cast<int32_t>(w.size() + 1);
    w.push_back(i(0x05, 8, 0, back));                  // bne t0, zero, loop
    w.push_back(0);                                    // nop
    w.push_back((3u << 26) | ((callee >> 2) & 0x03FFFFFF)); // jal callee
    w.push_back(r(0x25, 12, 0, 4));                    // or a0, t4, zero
    w.push_back(i(0x23, 29, 31, 28));                  // lw ra, 28(sp)
    w.push_back(i(0x23, 29, 16, 24));                  // lw s0, 24(sp)
    w.push_back(r(0x08, 31, 0, 0));                    // jr ra
    w.push_back(i(0x09, 29, 29, 32));                  // addiu sp, sp, 32
    return w;
}

MipsXlat::Context corpus() {
    MipsXlat::Context context;
    const size_t words = body(0).size();
    MipsXlat::Section section;
    section.ram_addr = kBase;
    section.size = static_cast<uint32_t>(kFunctions * words * 4);
    context.sections.push_back(section);
    context.section_functions.resize(1);
    for (size_t f = 0; f < kFunctions; ++f) {
        MipsXlat::Function function;
        function.vram = kBase + static_cast<uint32_t>(f * words * 4);
        function.rom = function.vram - kBase;
        function.name = "func_" + std::to_string(f);
        const uint32_t callee = kBase + static_cast<uint32_t>(((f + 1) % kFunctions) * words * 4);
        for (uint32_t word : body(callee)) {
            function.words.push_back(__builtin_bswap32(word));
        }
        context.functions_by_vram[function.vram].push_back(f);
        context.section_functions[0].push_back(f);
        context.functions.push_back(std::move(function));
    }
    return context;
}

// Counts characters and throws them away.
class CountingBuffer : public std::streambuf {
public:
    size_t count = 0;

protected:
    int_type overflow(int_type c) override {
        ++count;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<size_t>(n);
        return n;
    }
};

void translate_corpus(benchmark::State& state) {
    const MipsXlat::Context context = corpus();
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::vector<std::vector<uint32_t>> statics(1);
    for (auto _ : state) {
        for (size_t f = 0; f < kFunctions; ++f) {
            if (!MipsXlat::recompile_function(context, f, out, statics, false)) {
                state.SkipWithError("translation failed");
                return;
            }
        }
    }
    state.counters["functions/s"] = benchmark::Counter(
        static_cast<double>(kFunctions) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["C bytes/function"] =
        static_cast<double>(buffer.count) / (static_cast<double>(kFunctions) * static_cast<double>(state.iterations()));
}
BENCHMARK(translate_corpus)->Unit(benchmark::kMillisecond);

} // namespace
