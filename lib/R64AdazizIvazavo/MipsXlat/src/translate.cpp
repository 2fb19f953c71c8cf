#include "MipsXlat/recompiler.hpp"

#include "MipsXlat/c_generator.hpp"

#include "translate_impl.hpp"

namespace MipsXlat {

JalResolution resolve_jal(const Context& context, uint64_t section_index, uint32_t target,
                          uint64_t& matched_function_index) {
    // Reused between calls so that resolving allocates nothing once it has grown.
    thread_local std::vector<size_t> candidates;
    candidates.clear();

    if (context.use_lookup_for_all_calls) {
        return JalResolution::Ambiguous;
    }
    bool in_section = false;
    if (section_index < context.sections.size()) {
        const Section& section = context.sections[section_index];
        in_section = target >= section.ram_addr && uint64_t{target} < uint64_t{section.ram_addr} + section.size;
    }
    const auto found = context.functions_by_vram.find(target);
    if (found == context.functions_by_vram.end()) {
        return in_section ? JalResolution::CreateStatic : JalResolution::NotFound;
    }
    for (const size_t index : found->second) {
        const Function& function = context.functions[index];
        // Functions without words are placeholders, except in the range kept for such entries.
        if (function.words.empty() && (function.vram < 0x8F000000u || function.vram > 0x8FFFFFFFu)) {
            continue;
        }
        if (function.section_index == section_index) {
            matched_function_index = index;
            return JalResolution::Found;
        }
        if (function.section_index < context.sections.size() && context.sections[function.section_index].relocatable) {
            continue;
        }
        candidates.push_back(index);
    }
    if (in_section) {
        return JalResolution::CreateStatic;
    }
    if (candidates.empty()) {
        return JalResolution::NotFound;
    }
    if (candidates.size() == 1) {
        matched_function_index = candidates.front();
        return JalResolution::Found;
    }
    return JalResolution::Ambiguous;
}

std::string ctx_gpr_prefix(int reg) { return reg != 0 ? "ctx->r" : ""; }

bool recompile_function_custom(Generator& generator, const Context& context, uint64_t function_index,
                               std::ostream& output_file, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs) {
    return detail::recompile_function_impl<Generator>(generator, context, function_index, output_file,
                                                      static_funcs_out, tag_reference_relocs);
}

bool recompile_function(const Context& context, uint64_t function_index, std::ostream& output_file,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs) {
    const CGenerator generator(output_file, context.functions[function_index].restrict_pointers);
    return detail::recompile_function_impl<CGenerator>(generator, context, function_index, output_file,
                                                       static_funcs_out, tag_reference_relocs);
}

} // namespace MipsXlat
