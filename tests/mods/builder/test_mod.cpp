#include "test_mod.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "MipsXlat/symbol_file.hpp"
#include "bps.hpp"
#include "filebytes/read_file.hpp"
#include "mipself/elf_file.hpp"
#include "test_support/elf_context.hpp"
#include "zipwriter/zip_writer.hpp"

namespace dwg::test_mods {
namespace {

// Descriptions keep their order: hooks and replacements are listed as the file lists them.
using json = nlohmann::ordered_json;

constexpr uint16_t kSectionAbsolute = 0xFFF1;
constexpr uint8_t kSymbolFunction = 2;
constexpr uint8_t kSymbolObject = 1;

uint32_t parse_address(const json& value, const std::string& what) {
    if (value.is_number_unsigned()) return value.get<uint32_t>();
    if (!value.is_string()) throw TestModError(what + " must be an address");
    return static_cast<uint32_t>(std::stoul(value.get<std::string>(), nullptr, 0));
}

template <typename T>
T read_or(const json& object, const char* key, T fallback) {
    return object.contains(key) ? object.at(key).get<T>() : fallback;
}

std::vector<GameFunctionLink> read_links(const json& object, const char* key, bool hooks) {
    std::vector<GameFunctionLink> links;
    if (!object.contains(key)) return links;
    for (const auto& [mod_function, link] : object.at(key).items()) {
        GameFunctionLink out{mod_function, link.at("game").get<std::string>(), 0};
        out.flags = hooks ? (read_or<bool>(link, "at_return", false) ? 1 : 0) : read_or<uint32_t>(link, "flags", 0);
        links.push_back(std::move(out));
    }
    return links;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

ModDescription ModDescription::load(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw TestModError("cannot read the mod description " + path.string());
    json j;
    try {
        j = json::parse(in);
        ModDescription d;
        d.id = j.at("id").get<std::string>();
        d.display_name = read_or<std::string>(j, "display_name", d.id);
        d.version = read_or<std::string>(j, "version", d.version);
        d.game_id = j.at("game_id").get<std::string>();
        d.minimum_recomp_version = read_or<std::string>(j, "minimum_recomp_version", d.minimum_recomp_version);
        d.dependencies = read_or<std::vector<std::string>>(j, "dependencies", {});
        d.optional_dependencies = read_or<std::vector<std::string>>(j, "optional_dependencies", {});
        if (j.contains("base")) d.base = parse_address(j.at("base"), "base");
        if (j.contains("fixed_sections"))
            for (const auto& [name, address] : j.at("fixed_sections").items())
                d.fixed_sections[name] = parse_address(address, name);
        d.imports = read_or<std::map<std::string, std::string>>(j, "imports", {});
        d.exports = read_or<std::vector<std::string>>(j, "exports", {});
        d.events = read_or<std::vector<std::string>>(j, "events", {});
        d.callbacks = read_or<std::map<std::string, std::string>>(j, "callbacks", {});
        d.replacements = read_links(j, "replacements", false);
        d.hooks = read_links(j, "hooks", true);
        if (j.contains("rom_edits"))
            for (const auto& [offset, bytes] : j.at("rom_edits").items())
                d.rom_edits[static_cast<uint32_t>(std::stoul(offset, nullptr, 0))] = bytes.get<std::vector<uint8_t>>();
        return d;
    } catch (const json::exception& e) {
        throw TestModError("mod description " + path.string() + ": " + e.what());
    }
}

std::vector<GameSection> game_sections(const std::filesystem::path& game_elf) {
    const mipself::ElfFile elf = mipself::ElfFile::load(game_elf);
    std::vector<GameSection> sections;
    for (const auto& section : elf.sections())
        if (section.is_alloc() && (section.flags & mipself::kFlagExec) != 0 && section.rom_offset && section.size > 0)
            sections.push_back({*section.rom_offset, section.addr, section.size});
    std::sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.rom_addr < b.rom_addr; });
    return sections;
}

std::string linker_script(const ModDescription& d, const std::filesystem::path& game_elf) {
    std::ostringstream s;
    s << std::hex << std::showbase;
    s << "/* Generated for test mod " << d.id << ". */\nOUTPUT_ARCH(mips)\nSECTIONS\n{\n";
    for (const auto& [name, address] : d.fixed_sections)
        s << "    " << name << " " << address << " : { *(" << name << " " << name << ".*) }\n";
    s << "    . = " << d.base << ";\n"
      << "    .text : { *(.text .text.*) }\n"
      << "    .rodata : { *(.rodata .rodata.*) }\n"
      << "    .data : { *(.data .data.* .sdata .sdata.*) }\n"
      << "    .bss (NOLOAD) : { *(.sbss .sbss.* .scommon .bss .bss.* COMMON) }\n"
      << "    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note .note.*) }\n"
      << "}\n";
    uint32_t next = kImportAddressBase;
    for (const auto& [name, dependency] : d.imports) {
        s << name << " = " << next << ";\n";
        next += 8;
    }
    next = kEventAddressBase;
    for (const auto& name : d.events) {
        s << name << " = " << next << ";\n";
        next += 8;
    }
    // The game's names where the mod uses them.
    const mipself::ElfFile game = mipself::ElfFile::load(game_elf);
    std::set<std::string> seen;
    for (const auto& symbol : game.symbols()) {
        if (symbol.name.empty() || symbol.section_index == 0 || symbol.binding == 0 /* local */ ||
            (symbol.type != kSymbolFunction && symbol.type != kSymbolObject) || !seen.insert(symbol.name).second)
            continue;
        s << "PROVIDE(" << symbol.name << " = " << symbol.value << ");\n";
    }
    return s.str();
}

BuiltMod build_mod(const ModDescription& d, const std::filesystem::path& mod_elf, const std::filesystem::path& game_elf,
                   const std::filesystem::path& game_rom) {
    const auto fail = [&](const std::string& symbol, const std::string& what) -> TestModError {
        return TestModError("test mod " + d.id + ": " + symbol + ": " + what);
    };
    BuiltMod built;
    MipsXlat::Context& context = built.context;
    const mipself::ElfFile game = mipself::ElfFile::load(game_elf);
    const std::vector<GameSection> sections = game_sections(game_elf);
    for (const GameSection& section : sections) context.reference_sections.push_back({section.rom_addr, true});

    // The game section holding an address, by index.
    const auto game_section_of = [&](uint32_t address) -> std::optional<size_t> {
        for (size_t i = 0; i < sections.size(); i++)
            if (address >= sections[i].ram_addr && address < sections[i].ram_addr + sections[i].size) return i;
        return std::nullopt;
    };
    const auto game_function = [&](const std::string& name) {
        const mipself::Symbol* symbol = game.find_symbol(name);
        if (symbol == nullptr || symbol->type != kSymbolFunction) throw fail(name, "the game has no such function");
        const auto section = game_section_of(symbol->value);
        if (!section) throw fail(name, "the game function lies in no code section");
        return std::pair<uint32_t, uint32_t>{sections[*section].rom_addr, symbol->value};
    };

    // Dependencies in order of first use: imports, then callbacks.
    const auto dependency_index = [&](const std::string& name) {
        const auto found = context.dependencies_by_name.find(name);
        if (found != context.dependencies_by_name.end()) return found->second;
        context.dependencies_by_name.emplace(name, context.dependencies.size());
        context.dependencies.push_back(name);
        context.dependency_events_by_name.emplace_back();
        context.dependency_imports_by_name.emplace_back();
        return context.dependencies.size() - 1;
    };
    std::map<std::string, size_t> import_index;
    for (const auto& [name, dependency] : d.imports) {
        if (name.empty()) throw fail(name, "an import needs a name");
        const size_t dep = dependency_index(dependency);
        context.dependency_imports_by_name[dep][name] = context.import_symbols.size();
        import_index[name] = context.import_symbols.size();
        context.import_symbols.push_back({name, MipsXlat::SectionImport, 0, true, dep});
    }
    std::map<std::string, size_t> event_index;
    for (const auto& name : d.events) {
        if (name.empty()) throw fail(name, "an event needs a name");
        event_index[name] = context.event_symbols.size();
        context.add_event_symbol(name);
    }

    if (!mod_elf.empty()) {
        mipsxlat_test::ElfContextOptions options;
        options.relocatable = true;
        for (const auto& [name, address] : d.fixed_sections) options.fixed_sections.insert(name);
        options.all_sections = true;
        options.bss_into_previous = true;
        options.rom_from_zero = true;
        options.external_target = [&](const mipself::Symbol& symbol, uint32_t target, MipsXlat::Reloc& reloc) {
            const uint8_t type = static_cast<uint8_t>(reloc.type);
            if (type != 2 && type != 4 && type != 5 && type != 6)
                throw fail(symbol.name.empty() ? "(section)" : symbol.name,
                           "relocation type " + std::to_string(type) + " cannot be carried by the symbol file");
            reloc.reference_symbol = true;
            reloc.target_section_offset = 0;
            if (symbol.section_index == kSectionAbsolute && import_index.contains(symbol.name)) {
                reloc.target_section = MipsXlat::SectionImport;
                reloc.symbol_index = static_cast<uint32_t>(import_index.at(symbol.name));
            } else if (symbol.section_index == kSectionAbsolute && event_index.contains(symbol.name)) {
                reloc.target_section = MipsXlat::SectionEvent;
                reloc.symbol_index = static_cast<uint32_t>(event_index.at(symbol.name));
            } else if (game.find_symbol(symbol.name) != nullptr) {
                const auto section = game_section_of(target);
                if (!section) throw fail(symbol.name, "the game symbol lies in no code section");
                reloc.target_section = static_cast<uint16_t>(*section);
                reloc.target_section_offset = target - sections[*section].ram_addr;
            } else {
                throw fail(symbol.name.empty() ? "(section)" : symbol.name,
                           "defined neither by the mod nor by the game");
            }
        };
        mipsxlat_test::ElfContext loaded = [&] {
            try {
                return mipsxlat_test::load_elf_context(mod_elf, options);
            } catch (const mipself::ElfError& e) {
                throw fail(mod_elf.filename().string(), e.what());
            } catch (const std::runtime_error& e) {
                if (dynamic_cast<const TestModError*>(&e)) throw;
                throw fail(mod_elf.filename().string(), e.what());
            }
        }();
        MipsXlat::Context& code = loaded.context;
        for (auto& section : code.sections) {
            section.globally_loaded = section.fixed_address;
            section.relocatable = true;
        }
        // Functions numbered section by section, as the symbol file lists them.
        std::vector<size_t> order;
        for (const auto& list : code.section_functions) order.insert(order.end(), list.begin(), list.end());
        std::vector<size_t> new_index(code.functions.size());
        for (size_t i = 0; i < order.size(); i++) new_index[order[i]] = i;
        context.sections = code.sections;
        context.section_functions.assign(code.sections.size(), {});
        for (size_t i = 0; i < order.size(); i++) {
            MipsXlat::Function function = code.functions[order[i]];
            context.section_functions[function.section_index].push_back(i);
            context.functions_by_vram[function.vram].push_back(i);
            context.functions.push_back(std::move(function));
        }
        context.rom = code.rom;
        built.code = code.rom;
    }

    const auto mod_function = [&](const std::string& name) {
        for (size_t i = 0; i < context.functions.size(); i++)
            if (context.functions[i].name == name) return i;
        throw fail(name, "the mod has no such function");
    };
    std::vector<size_t> exported;
    for (const auto& name : d.exports) {
        if (name.empty()) throw fail("(empty)", "an export needs a name");
        exported.push_back(mod_function(name));
    }
    for (const auto& [function, event] : d.callbacks) {
        const size_t colon = event.find(':');
        if (colon == std::string::npos) throw fail(event, "a callback names \"dependency:event\"");
        const size_t dep = dependency_index(event.substr(0, colon));
        const std::string name = event.substr(colon + 1);
        auto& events = context.dependency_events_by_name[dep];
        if (!events.contains(name)) {
            events[name] = context.dependency_events.size();
            context.dependency_events.push_back({dep, name});
        }
        context.callbacks.push_back({mod_function(function), events.at(name)});
    }
    for (const auto& link : d.replacements) {
        const auto [rom, vram] = game_function(link.game_function);
        context.replacements.push_back({static_cast<uint32_t>(mod_function(link.mod_function)), rom, vram, link.flags});
    }
    for (const auto& link : d.hooks) {
        const auto [rom, vram] = game_function(link.game_function);
        context.hooks.push_back({static_cast<uint32_t>(mod_function(link.mod_function)), rom, vram, link.flags});
    }
    // A function read back from a symbol file is named exactly when it is exported.
    for (auto& function : context.functions) function.name.clear();
    for (size_t i = 0; i < exported.size(); i++) {
        context.functions[exported[i]].name = d.exports[i];
        context.exported_funcs.push_back(exported[i]);
    }

    if (!mod_elf.empty()) {
        built.symbols = MipsXlat::symbols_to_bin_v1(context);
        if (built.symbols.empty()) throw fail(d.id, "the symbol file writer refused the mod");
    }
    if (!d.rom_edits.empty()) {
        filebytes::FileRead rom = filebytes::read_file_limited(game_rom);
        if (rom.status != filebytes::FileRead::Status::ok) throw fail(game_rom.string(), "cannot read the game's ROM");
        const std::vector<uint8_t>& source = rom.bytes;
        std::vector<uint8_t> target = source;
        for (const auto& [offset, bytes] : d.rom_edits) {
            if (uint64_t{offset} + bytes.size() > target.size()) throw fail("rom_edits", "an edit lies past the ROM");
            std::copy(bytes.begin(), bytes.end(), target.begin() + offset);
        }
        built.rom_patch = bps::encode(source, bps::diff(source, target));
    }

    nlohmann::ordered_json manifest;
    manifest["game_id"] = d.game_id;
    manifest["id"] = d.id;
    manifest["display_name"] = d.display_name;
    manifest["version"] = d.version;
    manifest["authors"] = {"Test tooling"};
    manifest["minimum_recomp_version"] = d.minimum_recomp_version;
    if (!d.dependencies.empty()) manifest["dependencies"] = d.dependencies;
    if (!d.optional_dependencies.empty()) manifest["optional_dependencies"] = d.optional_dependencies;
    built.manifest = manifest.dump(4) + "\n";
    return built;
}

void write_package(const BuiltMod& mod, const std::filesystem::path& package) {
    zipwriter::ZipWriter zip(package);
    zip.add_file("mod.json", bytes_of(mod.manifest));
    if (!mod.symbols.empty()) {
        zip.add_file("mod_syms.bin", mod.symbols);
        zip.add_file("mod_binary.bin", mod.code);
    }
    if (!mod.rom_patch.empty()) zip.add_file("patch.bps", mod.rom_patch);
    zip.finish();
}

void write_folder(const BuiltMod& mod, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, std::span<const uint8_t> bytes) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw TestModError("cannot write " + (folder / name).string());
    };
    write("mod.json", bytes_of(mod.manifest));
    if (!mod.symbols.empty()) {
        write("mod_syms.bin", mod.symbols);
        write("mod_binary.bin", mod.code);
    }
    if (!mod.rom_patch.empty()) write("patch.bps", mod.rom_patch);
}

} // namespace dwg::test_mods
