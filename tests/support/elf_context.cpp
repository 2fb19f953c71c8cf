#include "test_support/elf_context.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace mipsxlat_test {
namespace {

constexpr uint8_t kSymbolFunction = 2;

bool is_code(const mipself::Section& section) { return (section.flags & mipself::kFlagExec) != 0; }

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
    ElfContextOptions options;
    options.relocatable = relocatable;
    return load_elf_context(path, options);
}

ElfContext load_elf_context(const std::filesystem::path& path, const ElfContextOptions& options) {
    ElfContext result{MipsXlat::Context{}, mipself::ElfFile::load(path), 0};
    MipsXlat::Context& context = result.context;
    const mipself::ElfFile& elf = result.elf;

    std::map<uint32_t, uint16_t> context_section_of; // ELF section index -> Context section index
    std::map<uint16_t, uint32_t> elf_section_of;     // and back
    uint32_t next_rom = 0;
    for (const auto& section : elf.sections()) {
        if (!section.is_alloc() || section.size == 0) {
            continue;
        }
        if (options.bss_into_previous && !section.has_file_bytes()) {
            if (context.sections.empty()) {
                throw std::runtime_error(path.string() + ": " + section.name + " has no section before it");
            }
            auto& previous = context.sections.back();
            const uint32_t file_end = previous.ram_addr + previous.size;
            const uint32_t alignment = std::max<uint32_t>(section.addralign, 1);
            if (section.addr < file_end || section.addr - file_end >= alignment || previous.bss_size != 0) {
                throw std::runtime_error(path.string() + ": " + section.name + " does not follow " + previous.name);
            }
            previous.bss_size = section.addr + section.size - file_end;
            context_section_of[section.index] = static_cast<uint16_t>(context.sections.size() - 1);
            continue;
        }
        MipsXlat::Section out;
        out.ram_addr = section.addr;
        out.size = section.has_file_bytes() ? section.size : 0;
        out.bss_size = section.has_file_bytes() ? 0 : section.size;
        out.name = section.name;
        out.fixed_address = !options.relocatable || options.fixed_sections.contains(section.name);
        out.relocatable = !out.fixed_address;
        std::optional<uint32_t> rom = section.rom_offset;
        if (options.rom_from_zero && section.has_file_bytes()) {
            rom = next_rom;
            next_rom += section.size;
        }
        out.rom_addr = rom.value_or(0);
        const auto index = static_cast<uint16_t>(context.sections.size());
        context_section_of[section.index] = index;
        elf_section_of[index] = section.index;
        if (section.name == ".text") {
            result.text_section = index;
        }
        context.sections.push_back(std::move(out));
        if (section.has_file_bytes() && rom) {
            const auto bytes = elf.section_bytes(section);
            const size_t end = *rom + bytes.size();
            if (context.rom.size() < end) {
                context.rom.resize(end);
            }
            std::copy(bytes.begin(), bytes.end(), context.rom.begin() + *rom);
        }
    }
    context.section_functions.resize(context.sections.size());
    const auto wanted = [&](uint16_t index) {
        return options.all_sections ? is_code(elf.sections()[elf_section_of.at(index)]) : index == result.text_section;
    };

    // The section and offset holding an address.
    const auto locate = [&](uint32_t address, MipsXlat::Reloc& reloc) {
        for (size_t i = 0; i < context.sections.size(); ++i) {
            const auto& s = context.sections[i];
            if (address >= s.ram_addr && address < s.ram_addr + s.size + s.bss_size) {
                reloc.target_section = static_cast<uint16_t>(i);
                reloc.target_section_offset = address - s.ram_addr;
                return true;
            }
        }
        return false;
    };

    for (const auto& rel_section : elf.relocation_sections()) {
        const auto target = context_section_of.find(rel_section.target_section);
        if (target == context_section_of.end() || (!options.all_sections && target->second != result.text_section)) {
            continue;
        }
        auto& section = context.sections[target->second];
        const auto section_bytes = elf.section_bytes(elf.sections()[rel_section.target_section]);
        // The linker need not put a HI16 before every LO16 it pairs with (one lui may serve loads
        // listed earlier), so a LO16 with no HI16 before it takes the symbol's first one.
        std::map<uint32_t, uint32_t> last_hi16; // symbol -> upper half field of its latest HI16
        for (const auto& r : rel_section.relocations) {
            if (r.type == mipself::kRelocHi16 && !last_hi16.contains(r.symbol)) {
                last_hi16[r.symbol] = mipself::read_be32(section_bytes, r.offset - section.ram_addr) & 0xFFFF;
            }
        }
        for (const auto& r : rel_section.relocations) {
            MipsXlat::Reloc reloc;
            reloc.address = r.offset;
            const size_t offset = r.offset - section.ram_addr;
            const uint32_t word = mipself::read_be32(section_bytes, offset);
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
            } else if (r.type == mipself::kReloc32 && options.all_sections) {
                target_address = word; // a linked program's word holds the address itself
                reloc.type = MipsXlat::RelocType::R_MIPS_32;
            } else if (options.external_target) {
                // A type the Context cannot carry: the caller decides (it may refuse the program).
                reloc.type = static_cast<MipsXlat::RelocType>(r.type);
                options.external_target(elf.symbols().at(r.symbol), 0, reloc);
                section.relocs.push_back(reloc);
                continue;
            } else {
                continue;
            }
            const mipself::Symbol& symbol = elf.symbols().at(r.symbol);
            const bool own_symbol = context_section_of.contains(symbol.section_index) || symbol.type == 3 /* section */;
            if ((own_symbol || !options.external_target) && locate(target_address, reloc)) {
                section.relocs.push_back(reloc);
            } else if (options.external_target) {
                options.external_target(symbol, target_address, reloc);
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
            wanted(section->second)) {
            functions.push_back(&symbol);
        }
    }
    std::sort(functions.begin(), functions.end(), [](auto a, auto b) { return a->value < b->value; });
    functions.erase(std::unique(functions.begin(), functions.end(),
                                [](auto a, auto b) { return a->value == b->value; }),
                    functions.end());
    for (const auto* symbol : functions) {
        const uint16_t section_index = context_section_of.at(symbol->section_index);
        const auto& section = context.sections[section_index];
        MipsXlat::Function function;
        function.vram = symbol->value;
        function.rom = section.rom_addr + (symbol->value - section.ram_addr);
        function.name = symbol->name;
        function.section_index = section_index;
        for (uint32_t i = 0; i < symbol->size / 4; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, context.rom.data() + function.rom + 4 * i, 4);
            function.words.push_back(word);
        }
        const size_t index = context.functions.size();
        context.functions_by_vram[function.vram].push_back(index);
        context.section_functions[section_index].push_back(index);
        context.functions.push_back(std::move(function));
    }
    return result;
}

} // namespace mipsxlat_test
