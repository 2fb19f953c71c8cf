#include "elf_context.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace mipsxlat_test {
namespace {

constexpr uint8_t kSymbolFunction = 2;

} // namespace

size_t ElfContext::function_index(const std::string& name) const {
    for (size_t i = 0; i < context.functions.size(); ++i) {
        if (context.functions[i].name == name) {
            return i;
        }
    }
    throw std::runtime_error("no function named " + name);
}

ElfContext load_elf_context(const std::filesystem::path& path, bool relocatable) {
    ElfContext result{MipsXlat::Context{}, mipself::ElfFile::load(path), 0};
    MipsXlat::Context& context = result.context;
    const mipself::ElfFile& elf = result.elf;

    std::map<uint32_t, uint16_t> context_section_of; // ELF section index -> Context section index
    for (const auto& section : elf.sections()) {
        if (!section.is_alloc() || section.size == 0) {
            continue;
        }
        MipsXlat::Section out;
        out.rom_addr = section.rom_offset.value_or(0);
        out.ram_addr = section.addr;
        out.size = section.has_file_bytes() ? section.size : 0;
        out.bss_size = section.has_file_bytes() ? 0 : section.size;
        out.name = section.name;
        out.relocatable = relocatable;
        out.fixed_address = !relocatable;
        context_section_of[section.index] = static_cast<uint16_t>(context.sections.size());
        if (section.name == ".text") {
            result.text_section = static_cast<uint16_t>(context.sections.size());
        }
        context.sections.push_back(std::move(out));
        if (section.has_file_bytes() && section.rom_offset) {
            const auto bytes = elf.section_bytes(section);
            const size_t end = *section.rom_offset + bytes.size();
            if (context.rom.size() < end) {
                context.rom.resize(end);
            }
            std::copy(bytes.begin(), bytes.end(), context.rom.begin() + *section.rom_offset);
        }
    }
    context.section_functions.resize(context.sections.size());

    // The section and offset holding an address.
    const auto locate = [&](uint32_t address, MipsXlat::Reloc& reloc) {
        for (size_t i = 0; i < context.sections.size(); ++i) {
            const auto& s = context.sections[i];
            if (address >= s.ram_addr && address < s.ram_addr + std::max(s.size, s.bss_size)) {
                reloc.target_section = static_cast<uint16_t>(i);
                reloc.target_section_offset = address - s.ram_addr;
                return true;
            }
        }
        return false;
    };

    for (const auto& rel_section : elf.relocation_sections()) {
        const auto target = context_section_of.find(rel_section.target_section);
        if (target == context_section_of.end() || target->second != result.text_section) {
            continue;
        }
        auto& section = context.sections[target->second];
        const auto text_bytes = elf.section_bytes(elf.sections()[rel_section.target_section]);
        // The linker need not put a HI16 before every LO16 it pairs with (one lui may serve loads
        // listed earlier), so a LO16 with no HI16 before it takes the symbol's first one.
        std::map<uint32_t, uint32_t> last_hi16; // symbol -> upper half field of its latest HI16
        for (const auto& r : rel_section.relocations) {
            if (r.type == mipself::kRelocHi16 && !last_hi16.contains(r.symbol)) {
                last_hi16[r.symbol] = mipself::read_be32(text_bytes, r.offset - section.ram_addr) & 0xFFFF;
            }
        }
        for (const auto& r : rel_section.relocations) {
            MipsXlat::Reloc reloc;
            reloc.address = r.offset;
            const size_t offset = r.offset - section.ram_addr;
            const uint32_t word = mipself::read_be32(text_bytes, offset);
            uint32_t target_address = 0;
            if (rel_section.explicit_addends && (r.type == mipself::kRelocHi16 || r.type == mipself::kRelocLo16)) {
                // RELA (n32): the symbol plus the entry's addend.
                target_address = elf.symbols().at(r.symbol).value + static_cast<uint32_t>(r.addend);
                reloc.type = r.type == mipself::kRelocHi16 ? MipsXlat::RelocType::R_MIPS_HI16
                                                           : MipsXlat::RelocType::R_MIPS_LO16;
            } else if (r.type == mipself::kRelocHi16) {
                // A linked program's fields hold the final address: the pair's addend is the target.
                target_address = static_cast<uint32_t>(r.addend);
                last_hi16[r.symbol] = word & 0xFFFF;
                reloc.type = MipsXlat::RelocType::R_MIPS_HI16;
            } else if (r.type == mipself::kRelocLo16) {
                const auto hi = last_hi16.find(r.symbol);
                if (hi == last_hi16.end()) {
                    continue;
                }
                target_address = (hi->second << 16) + static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF));
                reloc.type = MipsXlat::RelocType::R_MIPS_LO16;
            } else if (r.type == mipself::kReloc26) {
                target_address = ((r.offset + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
                reloc.type = MipsXlat::RelocType::R_MIPS_26;
            } else {
                continue;
            }
            if (locate(target_address, reloc)) {
                section.relocs.push_back(reloc);
            }
        }
        std::stable_sort(section.relocs.begin(), section.relocs.end(),
                         [](const auto& a, const auto& b) { return a.address < b.address; });
    }

    std::vector<const mipself::Symbol*> functions;
    for (const auto& symbol : elf.symbols()) {
        const auto section = context_section_of.find(symbol.section_index);
        if (symbol.type == kSymbolFunction && symbol.size > 0 && section != context_section_of.end() &&
            section->second == result.text_section) {
            functions.push_back(&symbol);
        }
    }
    std::sort(functions.begin(), functions.end(), [](auto a, auto b) { return a->value < b->value; });
    functions.erase(std::unique(functions.begin(), functions.end(),
                                [](auto a, auto b) { return a->value == b->value; }),
                    functions.end());
    const auto& text = context.sections[result.text_section];
    for (const auto* symbol : functions) {
        MipsXlat::Function function;
        function.vram = symbol->value;
        function.rom = text.rom_addr + (symbol->value - text.ram_addr);
        function.name = symbol->name;
        function.section_index = result.text_section;
        for (uint32_t i = 0; i < symbol->size / 4; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, context.rom.data() + function.rom + 4 * i, 4);
            function.words.push_back(word);
        }
        const size_t index = context.functions.size();
        context.functions_by_vram[function.vram].push_back(index);
        context.section_functions[result.text_section].push_back(index);
        context.functions.push_back(std::move(function));
    }
    return result;
}

} // namespace mipsxlat_test
