#include "bench_support.hpp"

#include "mips_asm.hpp"
#include "test_support/run_program.hpp"


#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace mipsxlat_bench {

namespace enc = mipsxlat_test::enc;

std::vector<uint32_t> looped_function(const std::vector<uint32_t>& loop, const std::vector<uint32_t>& tail,
                                      uint32_t callee) {
    std::vector<uint32_t> w = {
        enc::addiu(29, 29, -32), // addiu sp, sp, -32
        enc::sw(31, 28, 29),     // sw ra, 28(sp)
        enc::sw(16, 24, 29),     // sw s0, 24(sp)
        enc::or_(16, 4, 0),      // or s0, a0, zero
        enc::addiu(8, 0, 16),    // addiu t0, zero, 16
    };
    const int32_t start = static_cast<int32_t>(w.size());
    w.insert(w.end(), loop.begin(), loop.end());
    const int32_t back = start - static_cast<int32_t>(w.size() + 1);
    w.push_back(enc::bne(8, 0, back)); // bne t0, zero, loop
    w.push_back(enc::nop);
    w.insert(w.end(), tail.begin(), tail.end());
    w.insert(w.end(), {
        enc::jal(callee),
        enc::or_(4, 12, 0),     // or a0, t4, zero
        enc::lw(31, 28, 29),    // lw ra, 28(sp)
        enc::lw(16, 24, 29),    // lw s0, 24(sp)
        enc::jr(31),            // jr ra
        enc::addiu(29, 29, 32), // addiu sp, sp, 32
    });
    return w;
}

MipsXlat::Context synthetic_corpus(size_t count, const std::string& prefix, bool relocatable, const BodyFn& body) {
    std::vector<uint32_t> addresses;
    uint32_t at = kCorpusBase;
    for (size_t f = 0; f < count; ++f) {
        addresses.push_back(at);
        at += static_cast<uint32_t>(body(0, f).size() * 4);
    }
    MipsXlat::Context context;
    MipsXlat::Section section;
    section.ram_addr = kCorpusBase;
    section.size = at - kCorpusBase;
    section.relocatable = relocatable;
    context.sections.push_back(section);
    context.section_functions.resize(1);
    for (size_t f = 0; f < count; ++f) {
        MipsXlat::Function function;
        function.vram = addresses[f];
        function.rom = function.vram - kCorpusBase;
        function.name = prefix + std::to_string(f);
        for (uint32_t word : body(addresses[(f + 1) % count], f)) {
            function.words.push_back(__builtin_bswap32(word)); // the bytes as they lie, read in host order
        }
        context.functions_by_vram[function.vram].push_back(f);
        context.section_functions[0].push_back(f);
        context.functions.push_back(std::move(function));
    }
    return context;
}

ChildRun run_child(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const dwg::test::ProgramResult run = dwg::test::run_program(argv);
    ChildRun result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = run.exited ? run.status : -1;
    result.out = run.out;
    std::fputs(run.err.c_str(), stderr);
    return result;
}

MipsXlat::LiveGeneratorOutput compile_live(const MipsXlat::Context& context, const int32_t* sections) {
    MipsXlat::LiveGeneratorInputs inputs;
    inputs.local_section_addresses = sections;
    inputs.reference_section_addresses = sections;
    MipsXlat::LiveGenerator generator(context.functions.size(), inputs);
    std::ostringstream scratch;
    for (size_t f = 0; f < context.functions.size(); ++f) {
        if (!MipsXlat::recompile_function_live(generator, context, f, scratch, {}, true)) {
            throw std::runtime_error("live translation failed at " + context.functions[f].name);
        }
    }
    return generator.finish();
}

MipsXlat::Context live_compile_mod(size_t count) {
    const auto body = [](uint32_t callee, size_t index) {
        std::vector<uint32_t> tail;
        if (index % 4 == 0) {
            tail = {enc::divu(12, 5), enc::mfhi(12)}; // divu t4, a1; mfhi t4
        }
        return looped_function(
            {
                enc::lw(9, 0, 16),     // lw t1, 0(s0)
                enc::addu(10, 9, 5),   // addu t2, t1, a1
                enc::sll(10, 10, 3),   // sll t2, t2, 3
                enc::xor_(11, 10, 9),  // xor t3, t2, t1
                enc::mult(11, 5),      // mult t3, a1
                enc::mflo(13),         // mflo t5
                enc::sltu(12, 13, 5),  // sltu t4, t5, a1
                enc::sh(11, 2, 16),    // sh t3, 2(s0)
                enc::sw(13, 0, 16),    // sw t5, 0(s0)
                enc::addiu(16, 16, 4), // addiu s0, s0, 4
                enc::addiu(8, 8, -1),  // addiu t0, t0, -1
            },
            tail, callee);
    };
    return synthetic_corpus(count, "mod_func_", true, body);
}

} // namespace mipsxlat_bench
