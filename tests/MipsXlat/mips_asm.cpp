#include "mips_asm.hpp"

namespace mipsxlat_test {

size_t add_function(MipsXlat::Context& context, const std::string& name, uint32_t vram,
                    const std::vector<uint32_t>& instructions) {
    if (context.sections.empty()) {
        MipsXlat::Section section;
        section.ram_addr = kBase;
        section.size = 0x10000;
        section.relocatable = true;
        section.name = "mod_section_0";
        context.sections.push_back(section);
        context.section_functions.resize(1);
        context.rom.resize(0x10000);
    }
    MipsXlat::Function function;
    function.vram = vram;
    function.rom = vram - kBase;
    function.name = name;
    for (size_t k = 0; k < instructions.size(); ++k) {
        const uint32_t word = instructions[k];
        const size_t at = function.rom + 4 * k;
        context.rom[at] = uint8_t(word >> 24);
        context.rom[at + 1] = uint8_t(word >> 16);
        context.rom[at + 2] = uint8_t(word >> 8);
        context.rom[at + 3] = uint8_t(word);
        function.words.push_back(__builtin_bswap32(word)); // the bytes as they lie, read in host order
    }
    const size_t index = context.functions.size();
    context.functions_by_vram[vram].push_back(index);
    context.section_functions[0].push_back(index);
    context.functions.push_back(std::move(function));
    return index;
}

const MipsXlat::Context& empty_context() {
    static const MipsXlat::Context context = [] {
        MipsXlat::Context c;
        c.sections.resize(1);
        c.sections[0].ram_addr = kBase;
        return c;
    }();
    return context;
}

} // namespace mipsxlat_test
