// One code mod's symbols read and its sections placed in guest memory, then its code handle built:
// live recompilation, or the shared library beside an offline-compiled package.
#include "recomp/guest_memory.hpp"
#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/overlays.hpp"
#include "recomp/runtime_support.h"
#include "runtime_code_inputs.hpp"

#include <MipsXlat/context.hpp>
#include <MipsXlat/symbol_file.hpp>

#include <cstring>

namespace recomp::mods {

namespace {

constexpr uint32_t guest_mask = 0x1FFFFFFF;

// Whether [address, address + size) lies inside guest memory without wrapping.
bool fits_guest_memory(uint32_t address, uint64_t size) {
    return address >= 0x80000000u && address < 0xC0000000u &&
           uint64_t{address & guest_mask} + size <= guest_accessible_size;
}

// Guest memory holds words in host order: byte k of the guest address space lies at k XOR 3.
void copy_to_guest(uint8_t* rdram, uint32_t address, const uint8_t* bytes, size_t size) {
    for (size_t k = 0; k < size; ++k) {
        rdram[((address + k) & guest_mask) ^ 3] = bytes[k];
    }
}

void zero_guest(uint8_t* rdram, uint32_t address, size_t size) {
    for (size_t k = 0; k < size; ++k) {
        rdram[((address + k) & guest_mask) ^ 3] = 0;
    }
}

bool is_offline_package(const std::filesystem::path& path) {
    static constexpr std::string_view suffix = ".offline.nrm";
    const std::string name = path.filename().string();
    return name.size() >= suffix.size() && name.ends_with(suffix);
}

} // namespace

CodeModLoadError ModRegistry::init_mod_code(uint8_t* rdram, const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
                                            ModHandle& mod, int32_t load_address, bool hooks_available,
                                            uint32_t& ram_used, std::string&) {
    bool symbols_exist = false;
    bool binary_exists = false;
    std::vector<char> symbols;
    std::vector<char> binary;
    if (mod.manifest.file_handle) {
        symbols = mod.manifest.file_handle->read_file("mod_syms.bin", symbols_exist);
        binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_exists);
    }
    if (!symbols_exist && binary_exists) {
        return CodeModLoadError::BinaryWithoutSymbolFile;
    }
    if (symbols_exist && !binary_exists) {
        return CodeModLoadError::SymbolFileWithoutBinary;
    }
    const std::span<const uint8_t> binary_bytes{reinterpret_cast<const uint8_t*>(binary.data()), binary.size()};
    MipsXlat::Context& context = *mod.recompiler_context;
    if (MipsXlat::parse_mod_symbols({reinterpret_cast<const uint8_t*>(symbols.data()), symbols.size()}, binary_bytes,
                                    sections_by_vrom, context) != MipsXlat::ModSymbolsError::Good) {
        return CodeModLoadError::SymbolFileParseFailed;
    }
    if (!hooks_available && !context.hooks.empty()) {
        return CodeModLoadError::HooksUnavailable;
    }
    context.all_reference_sections_relocatable = true;
    context.allow_r26_addends = true;
    mod.populate_exports();
    mod.populate_events();
    for (const auto& [name, index] : context.dependencies_by_name) {
        if (name != "*" && name != "." && !mod.manifest.dependencies_by_id.contains(name)) {
            return CodeModLoadError::DependencyNotInManifest;
        }
    }

    // Everything is checked before a byte is written: a section must come from inside the code
    // file and land inside guest memory, and a word relocation must patch its own section.
    const size_t num_sections = context.sections.size();
    std::vector<uint32_t> addresses(num_sections);
    uint64_t cursor = static_cast<uint32_t>(load_address);
    for (size_t i = 0; i < num_sections; ++i) {
        const MipsXlat::Section& section = context.sections[i];
        if (section.fixed_address) {
            addresses[i] = section.ram_addr;
            continue;
        }
        if (uint64_t{section.rom_addr} + section.size > binary_bytes.size() ||
            !fits_guest_memory(static_cast<uint32_t>(cursor), uint64_t{section.size} + section.bss_size)) {
            return CodeModLoadError::SymbolFileParseFailed;
        }
        addresses[i] = static_cast<uint32_t>(cursor);
        cursor += uint64_t{section.size} + section.bss_size;
        cursor = ((cursor + 15) & ~uint64_t{15}) + 1024;
    }
    for (size_t i = 0; i < num_sections; ++i) {
        const MipsXlat::Section& section = context.sections[i];
        for (const MipsXlat::Reloc& reloc : section.relocs) {
            if (reloc.type != MipsXlat::RelocType::R_MIPS_32 || reloc.reference_symbol) {
                continue;
            }
            const uint64_t offset = uint64_t{reloc.address} - section.ram_addr;
            if (reloc.target_section >= num_sections || reloc.address < section.ram_addr ||
                offset + 4 > uint64_t{section.size} + section.bss_size || (offset & 3) != 0 ||
                !fits_guest_memory(addresses[i], offset + 4)) {
                return CodeModLoadError::SymbolFileParseFailed;
            }
        }
    }

    mod.section_load_addresses = addresses;
    for (size_t i = 0; i < num_sections; ++i) {
        const MipsXlat::Section& section = context.sections[i];
        if (section.fixed_address) {
            continue;
        }
        copy_to_guest(rdram, addresses[i], binary_bytes.data() + section.rom_addr, section.size);
        zero_guest(rdram, addresses[i] + section.size, section.bss_size);
    }
    for (size_t i = 0; i < num_sections; ++i) {
        const MipsXlat::Section& section = context.sections[i];
        for (const MipsXlat::Reloc& reloc : section.relocs) {
            if (reloc.type != MipsXlat::RelocType::R_MIPS_32 || reloc.reference_symbol) {
                continue;
            }
            const MipsXlat::Section& target = context.sections[reloc.target_section];
            const uint32_t word_address = addresses[i] + (reloc.address - section.ram_addr);
            auto* word = reinterpret_cast<uint32_t*>(rdram + (word_address & guest_mask));
            *word += addresses[reloc.target_section] - target.ram_addr;
        }
    }
    ram_used = static_cast<uint32_t>(cursor - static_cast<uint32_t>(load_address));
    num_events_ += mod.num_events();

    for (const MipsXlat::FunctionHook& hook : context.hooks) {
        hook_slots_.try_emplace(HookDefinition{hook.game_section_vrom, hook.game_vram, (hook.flags & 1) != 0},
                                hook_slots_.size());
    }
    context.rom.assign(binary_bytes.begin(), binary_bytes.end());
    return CodeModLoadError::Good;
}

CodeModLoadError ModRegistry::load_mod_code(uint8_t*, ModHandle& mod, uint32_t base_event_index,
                                            std::string& error_param) {
    const MipsXlat::Context& context = *mod.recompiler_context;
    HookSlotMap entry_hooks;
    HookSlotMap return_hooks;
    for (const MipsXlat::FunctionReplacement& replacement : context.replacements) {
        for (bool at_return : {false, true}) {
            auto found = hook_slots_.find(HookDefinition{replacement.game_section_vrom, replacement.game_vram, at_return});
            if (found != hook_slots_.end()) {
                (at_return ? return_hooks : entry_hooks)[replacement.func_index] = found->second;
                processed_hook_slots_[found->second] = true;
            }
        }
    }

    const ModCodeHandleInputs inputs = runtime_code_inputs(base_event_index);

    const std::filesystem::path& mod_path = mod.manifest.mod_root_path;
    if (is_offline_package(mod_path)) {
        if (!entry_hooks.empty() || !return_hooks.empty()) {
            return CodeModLoadError::OfflineModHooked;
        }
        std::filesystem::path library_path = mod_path;
        library_path.replace_extension(".so");
        mod.code_handle.reset();
        auto handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, inputs);
        if (!handle->good()) {
            error_param = library_path.string();
            return CodeModLoadError::OfflineLibraryLoadFailed;
        }
        const uint32_t version = handle->get_api_version();
        mod.code_handle = std::move(handle);
        if (version == no_api_version) {
            error_param = library_path.filename().string();
            return CodeModLoadError::NoApiVersion;
        }
        if (version != 1) {
            error_param = library_path.filename().string() + ":" + std::to_string(version);
            return CodeModLoadError::UnsupportedApiVersion;
        }
    } else {
        mod.code_handle.reset();
        auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(entry_hooks),
                                                                 std::move(return_hooks), std::vector<size_t>{}, false);
        if (!handle->good()) {
            error_param.clear();
            return CodeModLoadError::RecompileFailed;
        }
        mod.code_handle = std::move(handle);
    }

    mod.native_library_exports.clear();
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        CodeModLoadError error = mod.load_native_library(library, error_param);
        if (error != CodeModLoadError::Good) {
            return error;
        }
    }

    for (size_t i = 0; i < context.functions.size(); ++i) {
        const MipsXlat::Function& function = context.functions[i];
        if (function.section_index >= context.sections.size()) {
            return CodeModLoadError::SymbolFileParseFailed;
        }
        const uint32_t address = function.vram + mod.section_load_addresses[function.section_index] -
                                 context.sections[function.section_index].ram_addr;
        overlays::add_loaded_function(static_cast<int32_t>(address),
                                      std::get<recomp_func_t*>(mod.code_handle->get_function_handle(i)));
    }
    return CodeModLoadError::Good;
}

} // namespace recomp::mods
