// Parse time of synthetic mod symbol files from 1 MB to 10 MB; the fitted complexity should be
// linear (O(N)).

#include "MipsXlat/symbol_file.hpp"

#include <benchmark/benchmark.h>

namespace {

struct Synthetic {
    std::vector<uint8_t> symbols;
    std::vector<uint8_t> code;
};

// Roughly `bytes` of symbol file: sections of 64 functions with 4 relocations each, plus imports,
// exports and events in proportion.
Synthetic make_file(size_t bytes) {
    MipsXlat::Context c;
    c.reference_sections = {{0x00100000, true}};
    c.dependencies = {"dependency"};
    c.dependencies_by_name = {{"dependency", 0}};
    c.dependency_events_by_name.resize(1);
    c.dependency_imports_by_name.resize(1);
    uint32_t rom = 0;
    size_t estimate = 52;
    while (estimate < bytes) {
        MipsXlat::Section s;
        s.rom_addr = rom;
        s.ram_addr = 0x80000000 + rom;
        const uint16_t index = static_cast<uint16_t>(c.sections.size());
        c.section_functions.emplace_back();
        for (int f = 0; f < 64; ++f) {
            MipsXlat::Function fn;
            fn.vram = s.ram_addr + 64 * f;
            fn.rom = rom + 64 * f;
            fn.words.assign(16, 0);
            fn.section_index = index;
            c.section_functions.back().push_back(c.functions.size());
            c.functions_by_vram[fn.vram].push_back(c.functions.size());
            c.functions.push_back(fn);
            const uint32_t at = fn.vram;
            s.relocs.push_back({at, 0, static_cast<uint32_t>(c.import_symbols.size()), MipsXlat::SectionImport,
                                MipsXlat::RelocType::R_MIPS_26, true});
            s.relocs.push_back({at + 4, 0x40, 0, 0, MipsXlat::RelocType::R_MIPS_HI16, true});
            s.relocs.push_back({at + 8, 0x40, 0, 0, MipsXlat::RelocType::R_MIPS_LO16, true});
            s.relocs.push_back({at + 12, 0x10, 0, index, MipsXlat::RelocType::R_MIPS_32, false});
            c.import_symbols.push_back({"import_" + std::to_string(c.import_symbols.size()), MipsXlat::SectionImport,
                                        0, true, 0});
            c.functions.back().name = "export_" + std::to_string(c.functions.size());
            c.exported_funcs.push_back(c.functions.size() - 1);
            estimate += 8 + 4 * 16 + 12 + 12 + 2 * 16;
        }
        s.size = 64 * 64;
        rom += s.size;
        estimate += 28;
        c.sections.push_back(std::move(s));
    }
    Synthetic out;
    out.symbols = MipsXlat::symbols_to_bin_v1(c);
    out.code.assign(rom, 0);
    return out;
}

void BM_ParseSymbolFile(benchmark::State& state) {
    const auto file = make_file(static_cast<size_t>(state.range(0)) << 20);
    const std::unordered_map<uint32_t, uint16_t> by_vrom = {{0x00100000, 0}};
    for (auto _ : state) {
        MipsXlat::Context c;
        const auto result = MipsXlat::parse_mod_symbols(file.symbols, file.code, by_vrom, c);
        if (result != MipsXlat::ModSymbolsError::Good) {
            state.SkipWithError("the synthetic file was refused");
            break;
        }
        benchmark::DoNotOptimize(c.functions.data());
    }
    state.SetComplexityN(static_cast<int64_t>(file.symbols.size()));
    state.SetBytesProcessed(static_cast<int64_t>(file.symbols.size()) * state.iterations());
}
BENCHMARK(BM_ParseSymbolFile)->DenseRange(1, 10, 3)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
