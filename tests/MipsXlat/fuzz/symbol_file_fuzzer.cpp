// libFuzzer target for the mod symbol-file reader: any bytes must be refused or read without a
// fault, and an accepted file must give a context that keeps its invariants.

#include "MipsXlat/symbol_file.hpp"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const std::unordered_map<uint32_t, uint16_t> by_vrom = {{0x00001000, 0}, {0x00002000, 1}};
    MipsXlat::Context c;
    // The file doubles as the code file.
    if (MipsXlat::parse_mod_symbols(bytes, bytes, by_vrom, c) != MipsXlat::ModSymbolsError::Good) {
        if (!c.sections.empty() || !c.functions.empty() || !c.event_symbols.empty()) {
            std::abort(); // a refused file must leave the context empty
        }
        return 0;
    }
    for (size_t i = 0; i < c.functions.size(); ++i) {
        const auto& f = c.functions[i];
        if (f.section_index >= c.sections.size() || f.rom + 4 * uint64_t{f.words.size()} > size) {
            std::abort();
        }
        const auto& listed = c.functions_by_vram.at(f.vram);
        if (std::find(listed.begin(), listed.end(), i) == listed.end()) {
            std::abort();
        }
    }
    for (size_t d = 0; d < c.dependencies.size(); ++d) {
        if (c.dependencies_by_name.at(c.dependencies[d]) != d) {
            std::abort();
        }
    }
    if (c.dependency_events_by_name.size() != c.dependencies.size() ||
        c.dependency_imports_by_name.size() != c.dependencies.size()) {
        std::abort();
    }
    // The writer must cope with whatever the reader accepted.
    c.section_functions.resize(c.sections.size());
    for (size_t i = 0; i < c.functions.size(); ++i) {
        c.section_functions[c.functions[i].section_index].push_back(i);
    }
    c.reference_sections = {{0x00001000, true}, {0x00002000, true}};
    (void)MipsXlat::symbols_to_bin_v1(c);
    return 0;
}
