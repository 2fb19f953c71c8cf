#pragma once

// What the MIPS recompiler benchmarks share: a synthetic corpus of looping functions that call
// one another, and a child process run without a shell.

#include "MipsXlat/context.hpp"
#include "MipsXlat/live_generator.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mipsxlat_bench {

constexpr uint32_t kCorpusBase = 0x80000000u;

// A synthetic function: a 32-byte frame saving ra and s0, sixteen rounds of `loop` (s0 walks the
// buffer in a0, t0 counts down; the loop's branch and delay slot are added), then `tail`, a call to
// `callee` with t4 as its argument, and the return.
std::vector<uint32_t> looped_function(const std::vector<uint32_t>& loop, const std::vector<uint32_t>& tail,
                                      uint32_t callee);

// `count` functions laid end to end in one section at kCorpusBase, named prefix + index. `body`
// gives a function's instruction words from the address of the next function (the last calls the
// first) and its own index.
using BodyFn = std::function<std::vector<uint32_t>(uint32_t callee, size_t index)>;
MipsXlat::Context synthetic_corpus(size_t count, const std::string& prefix, bool relocatable, const BodyFn& body);

// The synthetic mod of the live compile benchmarks: functions with a frame, a loop of loads,
// arithmetic, a multiply and stores, a call to the next function of the mod and a return; every
// fourth one with a division after the loop. Relocatable, named "mod_func_<index>".
MipsXlat::Context live_compile_mod(size_t count);

// The whole Context through the live generator, every section at the addresses in `sections`.
// Throws std::runtime_error naming the first function that does not translate.
MipsXlat::LiveGeneratorOutput compile_live(const MipsXlat::Context& context, const int32_t* sections);

struct ChildRun {
    int status = -1; // exit status, or -1 when ended by a signal
    std::string out;
    double seconds = 0; // wall time from start to exit
};

// Runs `argv` (argv[0] looked up on PATH) with its standard output captured; its standard error is
// printed once it has ended. Throws std::runtime_error when the process cannot be made or waited for.
ChildRun run_child(const std::vector<std::string>& argv);

} // namespace mipsxlat_bench
