#include "MipsXlat/offline.hpp"

#include "MipsXlat/function_names.hpp"
#include "filebytes/read_file.hpp"
#include "messages.hpp"
#include "mipself/elf_file.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace MipsXlat {
namespace {

constexpr uint8_t kSymbolFunction = 2;
constexpr uint8_t kBindGlobal = 1;
constexpr uint16_t kFirstReservedSection = 0xFF00;
constexpr uint32_t kFlagExec = 4;

std::vector<uint8_t> read_bytes(const std::filesystem::path& path, const char* what) {
    filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status == filebytes::FileRead::Status::unopenable) {
        throw ToolError(path.string() + ": " + what + " cannot be opened");
    }
    if (read.status != filebytes::FileRead::Status::ok) {
        throw ToolError(path.string() + ": " + what + " cannot be read");
    }
    return std::move(read.bytes);
}

bool is_c_identifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// ".overlay_" followed by decimal digits names overlay <digits>.
std::optional<unsigned> overlay_number(std::string_view section_name) {
    constexpr std::string_view prefix = ".overlay_";
    if (!section_name.starts_with(prefix) || section_name.size() == prefix.size() ||
        section_name.size() > prefix.size() + 6) {
        return std::nullopt;
    }
    unsigned number = 0;
    for (char c : section_name.substr(prefix.size())) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

struct Loader {
    const CpuConfig& config;
    const HostImports& imports;
    const mipself::ElfFile& elf;
    OfflineProgram& program;
    std::vector<const mipself::Symbol*> symbols; // per function: its symbol, or null when made here

    Context& context() { return program.context; }

    [[noreturn]] void fail_elf(const std::string& text) const { throw ToolError(config.elf_path.string() + ": " + text); }

    bool is_code(const mipself::Section& s) const {
        return s.is_alloc() && (s.flags & kFlagExec) != 0 && s.has_file_bytes() && s.size > 0;
    }

    void load_sections(const std::vector<std::string>& relocatable, const std::vector<uint8_t>& rom) {
        Context& ctx = context();
        ctx.rom = rom;
        for (const auto& name : relocatable) {
            if (elf.find_section(name) == nullptr) {
                throw ToolError(config.relocatable_sections_path.value_or("").string() + ": section \"" + name +
                                "\" is not in " + config.elf_path.string());
            }
        }
        for (const auto& s : elf.sections()) {
            Section out;
            out.name = s.name;
            out.ram_addr = s.addr;
            if (s.is_alloc() && s.has_file_bytes()) {
                out.size = s.size;
                out.rom_addr = s.rom_offset.value_or(0);
            } else if (s.is_alloc()) {
                out.bss_size = s.size;
            }
            out.relocatable = std::find(relocatable.begin(), relocatable.end(), s.name) != relocatable.end();
            out.fixed_address = !out.relocatable;
            if (is_code(s)) {
                if (!s.rom_offset) {
                    fail_elf("code section " + s.name + " has no load address in the ROM");
                }
                if (uint64_t{*s.rom_offset} + s.size > rom.size()) {
                    fail_elf(strformat("code section %s (ROM 0x%X, 0x%X bytes) lies outside the ROM %s of 0x%zX bytes",
                                       s.name.c_str(), *s.rom_offset, s.size, config.rom_file_path.string().c_str(),
                                       rom.size()));
                }
                program.code_sections.push_back(static_cast<uint16_t>(ctx.sections.size()));
            }
            // The code is translated as linked: every loaded section's bytes stand where the ROM holds them.
            if (s.is_alloc() && s.has_file_bytes() && s.rom_offset && uint64_t{*s.rom_offset} + s.size <= rom.size()) {
                const auto bytes = elf.section_bytes(s);
                std::copy(bytes.begin(), bytes.end(), ctx.rom.begin() + *s.rom_offset);
            }
            ctx.sections.push_back(std::move(out));
        }
        if (ctx.sections.size() > SectionEvent) {
            fail_elf("has too many sections");
        }
        ctx.section_functions.resize(ctx.sections.size());
        std::stable_sort(program.code_sections.begin(), program.code_sections.end(),
                         [&](uint16_t a, uint16_t b) { return ctx.sections[a].rom_addr < ctx.sections[b].rom_addr; });
        for (const auto& name : relocatable) {
            const auto* s = elf.find_section(name);
            const auto at = std::find(program.code_sections.begin(), program.code_sections.end(), s->index);
            program.overlays.push_back(at == program.code_sections.end()
                                           ? -1
                                           : static_cast<int>(at - program.code_sections.begin()));
        }
    }

    bool is_code_index(uint32_t index) const {
        return std::find(program.code_sections.begin(), program.code_sections.end(), index) !=
               program.code_sections.end();
    }

    void load_relocations() {
        Context& ctx = context();
        for (const auto& rel : elf.relocation_sections()) {
            if (!is_code_index(rel.target_section)) {
                continue;
            }
            Section& section = ctx.sections[rel.target_section];
            const auto bytes = elf.section_bytes(elf.sections()[rel.target_section]);
            std::map<uint32_t, uint32_t> last_hi16; // symbol -> upper half field of its latest HI16
            for (const auto& r : rel.relocations) {
                if (r.offset < section.ram_addr || r.offset - section.ram_addr + 4 > section.size) {
                    fail_elf(strformat("relocation at 0x%08X lies outside its section %s", r.offset,
                                       section.name.c_str()));
                }
                if (r.symbol >= elf.symbols().size()) {
                    fail_elf(strformat("relocation at 0x%08X names symbol %u, which does not exist", r.offset, r.symbol));
                }
                const mipself::Symbol& symbol = elf.symbols()[r.symbol];
                const uint32_t word = mipself::read_be32(bytes, r.offset - section.ram_addr);
                Reloc reloc;
                reloc.address = r.offset;
                uint32_t target = 0;
                if (r.type == mipself::kRelocHi16) {
                    // A linked program's fields hold the final address: the pair's addend is the target.
                    target = static_cast<uint32_t>(r.addend);
                    last_hi16[r.symbol] = word & 0xFFFF;
                    reloc.type = RelocType::R_MIPS_HI16;
                } else if (r.type == mipself::kRelocLo16) {
                    const auto low = static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF));
                    const auto hi = last_hi16.find(r.symbol);
                    // An unpaired low half keeps the symbol's own upper half.
                    target = hi != last_hi16.end() ? (hi->second << 16) + low
                                                   : symbol.value + static_cast<uint32_t>(static_cast<int16_t>(
                                                                        low - (symbol.value & 0xFFFF)));
                    reloc.type = RelocType::R_MIPS_LO16;
                } else if (r.type == mipself::kReloc26) {
                    target = ((r.offset + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
                    reloc.type = RelocType::R_MIPS_26;
                } else {
                    continue;
                }
                const uint16_t target_section = symbol.section_index;
                if (target_section == 0 || target_section >= kFirstReservedSection ||
                    target_section >= ctx.sections.size()) {
                    reloc.target_section = SectionAbsolute;
                } else {
                    reloc.target_section = target_section;
                    reloc.target_section_offset = target - ctx.sections[target_section].ram_addr;
                    if (ctx.sections[target_section].relocatable && !is_code_index(target_section)) {
                        fail_elf(strformat("relocation at 0x%08X targets the relocatable section %s, which holds "
                                           "no code, so its load address is never known",
                                           r.offset, ctx.sections[target_section].name.c_str()));
                    }
                }
                section.relocs.push_back(reloc);
            }
            std::stable_sort(section.relocs.begin(), section.relocs.end(),
                             [](const Reloc& a, const Reloc& b) { return a.address < b.address; });
        }
    }

    void add_function(uint16_t section_index, uint32_t vram, uint32_t size, const mipself::Symbol* symbol) {
        Context& ctx = context();
        const Section& section = ctx.sections[section_index];
        const std::string what = symbol != nullptr ? symbol->name : strformat("code at 0x%08X", vram);
        if (size % 4 != 0 || vram % 4 != 0 || uint64_t{vram} + size > uint64_t{section.ram_addr} + section.size) {
            fail_elf(strformat("function %s (0x%08X, 0x%X bytes) is misaligned or extends past its section %s",
                               what.c_str(), vram, size, section.name.c_str()));
        }
        Function function;
        function.vram = vram;
        function.rom = section.rom_addr + (vram - section.ram_addr);
        function.section_index = section_index;
        function.words.resize(size / 4);
        std::memcpy(function.words.data(), ctx.rom.data() + function.rom, size);
        const size_t index = ctx.functions.size();
        ctx.functions_by_vram[vram].push_back(index);
        ctx.section_functions[section_index].push_back(index);
        ctx.functions.push_back(std::move(function));
        symbols.push_back(symbol);
    }

    void load_functions() {
        // One function per (section, address): a global symbol wins over a local alias.
        std::map<std::pair<uint16_t, uint32_t>, const mipself::Symbol*> chosen;
        for (const auto& symbol : elf.symbols()) {
            if (symbol.type != kSymbolFunction || symbol.size == 0 || symbol.section_index >= kFirstReservedSection ||
                !is_code_index(symbol.section_index)) {
                continue;
            }
            auto [it, inserted] = chosen.emplace(std::pair{symbol.section_index, symbol.value}, &symbol);
            if (!inserted && it->second->binding != kBindGlobal && symbol.binding == kBindGlobal) {
                it->second = &symbol;
            }
        }
        for (const auto& [key, symbol] : chosen) {
            add_function(key.first, key.second, symbol->size, symbol);
        }
    }

    // The function at the entry point is recomp_entrypoint; without a symbol there, the code from
    // the entry point up to the next function (or the section end) is one.
    size_t entry_function() {
        Context& ctx = context();
        for (uint16_t index : program.code_sections) {
            const Section& s = ctx.sections[index];
            if (config.entrypoint < s.ram_addr || config.entrypoint >= s.ram_addr + s.size) {
                continue;
            }
            uint32_t end = s.ram_addr + s.size;
            for (size_t f : ctx.section_functions[index]) {
                const Function& function = ctx.functions[f];
                if (function.vram == config.entrypoint) {
                    return f;
                }
                if (function.vram > config.entrypoint) {
                    end = std::min(end, function.vram);
                }
            }
            add_function(index, config.entrypoint, end - config.entrypoint, nullptr);
            return ctx.functions.size() - 1;
        }
        throw ToolError(strformat("[input] entrypoint 0x%08X lies in no code section of %s", config.entrypoint,
                                  config.elf_path.string().c_str()));
    }

    void name_functions(size_t entry) {
        Context& ctx = context();
        const size_t count = ctx.functions.size();
        program.base_names.assign(count, "");
        std::set<std::string> taken;
        std::vector<size_t> unnamed;
        for (size_t i = 0; i < count; ++i) {
            std::string name = i == entry ? "recomp_entrypoint"
                               : symbols[i] != nullptr && is_c_identifier(symbols[i]->name) ? symbols[i]->name
                                                                                           : "";
            // A repeated name (file-static functions of different sources) is kept by the first only.
            if (name.empty() || !taken.insert(name).second) {
                unnamed.push_back(i);
                continue;
            }
            program.base_names[i] = name;
        }
        for (size_t i : unnamed) {
            const Function& function = ctx.functions[i];
            const Section& section = ctx.sections[function.section_index];
            const auto overlay = overlay_number(section.name);
            std::string name = section.relocatable && overlay
                                   ? overlay_function_name(*overlay, function.vram, function.rom)
                                   : main_function_name(function.vram);
            if (!taken.insert(name).second) {
                name = main_function_name(function.vram, function.rom);
                if (!taken.insert(name).second) {
                    fail_elf("two functions would both be named " + name);
                }
            }
            program.base_names[i] = name;
        }
        program.host_provided.assign(count, false);
        std::set<std::string> finals;
        for (size_t i = 0; i < count; ++i) {
            const std::string& base = program.base_names[i];
            if (imports.contains(base + "_recomp")) {
                ctx.functions[i].name = base + "_recomp";
                program.host_provided[i] = true;
            } else {
                ctx.functions[i].name = generated_function_name(base, config.renamed);
            }
            if (!finals.insert(ctx.functions[i].name).second) {
                fail_elf("two functions would both be named " + ctx.functions[i].name);
            }
        }
    }
};

} // namespace

OfflineProgram load_program(const CpuConfig& config, const std::vector<std::string>& relocatable_sections,
                            const HostImports& imports) {
    const std::vector<uint8_t> rom = read_bytes(config.rom_file_path, "ROM");
    std::optional<mipself::ElfFile> elf;
    try {
        elf = mipself::ElfFile::load(config.elf_path);
    } catch (const mipself::ElfError& error) {
        // The reader's messages for a file it cannot open already start with the path.
        const std::string text = error.what();
        throw ToolError(text.starts_with(config.elf_path.string()) ? text : config.elf_path.string() + ": " + text);
    }
    if (elf->type() != mipself::kTypeExecutable) {
        throw ToolError(config.elf_path.string() + ": not a linked program");
    }
    OfflineProgram program;
    Loader loader{config, imports, *elf, program, {}};
    loader.load_sections(relocatable_sections, rom);
    loader.load_relocations();
    loader.load_functions();
    const size_t entry = loader.entry_function();
    loader.name_functions(entry);
    return program;
}

} // namespace MipsXlat
