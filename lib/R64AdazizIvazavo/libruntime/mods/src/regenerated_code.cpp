#include "recomp/mods/regenerated.hpp"

#include "recomp/overlays.hpp"
#include "recomp/runtime_support.h"
#include "runtime_code_inputs.hpp"

#include <MipsXlat/context.hpp>

#include <cstring>
#include <string>

namespace recomp::mods {

bool context_from_regenerated_list(const RegeneratedList& list, std::span<const uint8_t> image,
                                   MipsXlat::Context& context) {
    context.rom.assign(image.begin(), image.end());
    context.sections.resize(list.sections.size());
    context.section_functions.resize(list.sections.size());
    for (size_t i = 0; i < list.sections.size(); ++i) {
        const RegeneratedSection& regenerated = list.sections[i];
        const bool last = i + 1 == list.sections.size();
        const size_t functions_end = last ? list.functions.size() : list.sections[i + 1].functions_start;
        const size_t relocs_end = last ? list.relocs.size() : list.sections[i + 1].relocs_start;

        MipsXlat::Section& section = context.sections[i];
        section.rom_addr = regenerated.rom_addr;
        section.ram_addr = regenerated.ram_addr;
        section.name = "patch_section_" + std::to_string(i);
        section.relocatable = regenerated.relocatable;

        for (size_t k = regenerated.functions_start; k < functions_end; ++k) {
            const RegeneratedFunction& source = list.functions[k];
            const uint64_t rom = static_cast<uint64_t>(regenerated.rom_addr) + source.section_offset;
            if (rom + source.size > image.size()) {
                return false;
            }
            MipsXlat::Function function;
            function.vram = regenerated.ram_addr + source.section_offset;
            function.rom = static_cast<uint32_t>(rom);
            function.section_index = static_cast<uint16_t>(i);
            function.name = "patch_function_" + std::to_string(k);
            function.words.resize(source.size / 4);
            std::memcpy(function.words.data(), image.data() + rom, function.words.size() * 4);
            context.functions_by_vram[function.vram].push_back(context.functions.size());
            context.section_functions[i].push_back(context.functions.size());
            context.functions.push_back(std::move(function));
        }

        for (size_t r = regenerated.relocs_start; r < relocs_end; ++r) {
            const RegeneratedReloc& source = list.relocs[r];
            MipsXlat::Reloc reloc;
            reloc.address = regenerated.ram_addr + source.section_offset;
            reloc.target_section_offset = source.target_section_offset;
            reloc.target_section = static_cast<uint16_t>(source.target_section);
            reloc.symbol_index = reloc.target_section == MipsXlat::SectionEvent ? source.target_section_offset : 0;
            reloc.type = static_cast<MipsXlat::RelocType>(source.type);
            reloc.reference_symbol = true;
            section.relocs.push_back(reloc);
        }
    }
    return true;
}

RegeneratedCode::RegeneratedCode(std::unique_ptr<LiveRecompilerCodeHandle> handle) : handle_(std::move(handle)) {}

RegeneratedCode::~RegeneratedCode() {
    for (auto it = redirections_.rbegin(); it != redirections_.rend(); ++it) {
        PatchData original;
        original.saved_bytes = it->second;
        unpatch_func(reinterpret_cast<void*>(it->first), original);
    }
}

void RegeneratedCode::redirect(recomp_func_t* host, size_t function_index) {
    redirections_.emplace_back(host, read_function_start(host));
    patch_func(host, handle_->get_function_handle(function_index));
}

std::unique_ptr<RegeneratedCode> apply_regenlist(RegeneratedList& list, std::span<const uint8_t> image) {
    MipsXlat::Context context;
    if (!context_from_regenerated_list(list, image, context)) {
        return nullptr;
    }
    context.all_reference_sections_relocatable = true;
    context.use_lookup_for_all_calls = true;

    const ModCodeHandleInputs inputs = runtime_code_inputs(0); // event relocations name global events

    std::vector<size_t> section_indices;
    for (const RegeneratedSection& section : list.sections) {
        section_indices.push_back(section.section_index);
    }
    auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(list.entry_hooks),
                                                             std::move(list.return_hooks), std::move(section_indices),
                                                             true);
    if (!handle->good()) {
        return nullptr;
    }
    std::string error;
    if (handle->populate_reference_symbols(context, error) != CodeModLoadError::Good) {
        return nullptr;
    }
    auto code = std::make_unique<RegeneratedCode>(std::move(handle));
    for (size_t k = 0; k < list.host_functions.size(); ++k) {
        code->redirect(list.host_functions[k], k);
    }
    return code;
}

} // namespace recomp::mods
