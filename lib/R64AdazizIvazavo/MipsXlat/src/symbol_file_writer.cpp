#include "MipsXlat/symbol_file.hpp"

#include <cstdio>

namespace MipsXlat {

namespace {

void put_u32(std::vector<uint8_t>& out, uint64_t value) {
    // Index values are stored as their low 32 bits.
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 24));
}

void set_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 16);
    out[at + 3] = static_cast<uint8_t>(v >> 24);
}

struct Name {
    uint32_t start;
    uint32_t size;
};

} // namespace

void vec_put(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> symbols_to_bin_v1(const Context& context) {
    if (context.section_functions.size() != context.sections.size()) {
        std::printf("Internal error: the context has %zu section function lists for %zu sections. Please report this "
                    "issue.\n",
                    context.section_functions.size(), context.sections.size());
        return {};
    }
    std::vector<uint8_t> out;
    out.reserve(1024);
    vec_put(out, "N64RSYMS");
    put_u32(out, 1);
    put_u32(out, context.sections.size());
    put_u32(out, context.dependencies_by_name.size());
    put_u32(out, context.import_symbols.size());
    put_u32(out, context.dependency_events.size());
    put_u32(out, context.replacements.size());
    put_u32(out, context.exported_funcs.size());
    put_u32(out, context.callbacks.size());
    put_u32(out, context.event_symbols.size());
    put_u32(out, context.hooks.size());
    const size_t string_size_at = out.size();
    put_u32(out, 0);

    const size_t strings_start = out.size();
    auto add_name = [&](std::string_view text) {
        const Name n{static_cast<uint32_t>(out.size() - strings_start), static_cast<uint32_t>(text.size())};
        vec_put(out, text);
        return n;
    };
    std::vector<Name> dependency_names, import_names, dependency_event_names, export_names, event_names;
    for (const auto& d : context.dependencies) {
        dependency_names.push_back(add_name(d));
    }
    for (const auto& i : context.import_symbols) {
        import_names.push_back(add_name(i.name));
    }
    for (const auto& e : context.dependency_events) {
        dependency_event_names.push_back(add_name(e.event_name));
    }
    for (size_t f : context.exported_funcs) {
        export_names.push_back(add_name(f < context.functions.size() ? context.functions[f].name : std::string()));
    }
    for (const auto& e : context.event_symbols) {
        event_names.push_back(add_name(e.name));
    }
    while ((out.size() - strings_start) % 4 != 0) {
        out.push_back(0);
    }
    set_u32(out, string_size_at, static_cast<uint32_t>(out.size() - strings_start));

    for (size_t i = 0; i < context.sections.size(); ++i) {
        const Section& s = context.sections[i];
        const auto& funcs = context.section_functions[i];
        put_u32(out, uint32_t{s.fixed_address} | (uint32_t{s.globally_loaded} << 1));
        put_u32(out, s.rom_addr);
        put_u32(out, s.ram_addr);
        put_u32(out, s.size);
        put_u32(out, s.bss_size);
        put_u32(out, funcs.size());
        put_u32(out, s.relocs.size());
        for (size_t f : funcs) {
            if (f >= context.functions.size()) {
                std::printf("Internal error: section %zu lists function %zu, but only %zu exist. Please report this "
                            "issue.\n",
                            i, f, context.functions.size());
                return {};
            }
            put_u32(out, context.functions[f].vram - s.ram_addr);
            put_u32(out, 4 * context.functions[f].words.size());
        }
        for (size_t k = 0; k < s.relocs.size(); ++k) {
            const Reloc& r = s.relocs[k];
            uint32_t code = 0, target = 0;
            if (r.target_section == SectionAbsolute) {
                std::printf("Internal error: reloc %zu in section %zu references an absolute symbol and should have "
                            "been relocated already. Please report this issue.\n",
                            k, i);
                return {};
            }
            if (r.target_section == SectionImport || r.target_section == SectionEvent) {
                code = r.target_section == SectionImport ? SymbolFileImportTarget : SymbolFileEventTarget;
                target = r.symbol_index;
            } else {
                const size_t count = r.reference_symbol ? context.reference_sections.size() : context.sections.size();
                if (r.target_section >= count) {
                    std::printf("Internal error: reloc %zu in section %zu references section %u, but only %zu exist. "
                                "Please report this issue.\n",
                                k, i, unsigned{r.target_section}, count);
                    return {};
                }
                code = r.reference_symbol ? context.reference_sections[r.target_section].rom_addr
                                          : (0x80000000u | r.target_section);
                target = r.target_section_offset;
            }
            put_u32(out, r.address - s.ram_addr);
            put_u32(out, static_cast<uint8_t>(r.type));
            put_u32(out, target);
            put_u32(out, code);
        }
    }

    for (const auto& n : dependency_names) {
        put_u32(out, 0);
        put_u32(out, n.start);
        put_u32(out, n.size);
    }
    for (size_t i = 0; i < context.import_symbols.size(); ++i) {
        put_u32(out, import_names[i].start);
        put_u32(out, import_names[i].size);
        put_u32(out, context.import_symbols[i].dependency_index);
    }
    for (size_t i = 0; i < context.dependency_events.size(); ++i) {
        put_u32(out, dependency_event_names[i].start);
        put_u32(out, dependency_event_names[i].size);
        put_u32(out, context.dependency_events[i].dependency_index);
    }
    for (const auto& r : context.replacements) {
        put_u32(out, r.func_index);
        put_u32(out, r.game_section_vrom);
        put_u32(out, r.game_vram);
        put_u32(out, r.flags & 1);
    }
    for (size_t i = 0; i < context.exported_funcs.size(); ++i) {
        put_u32(out, context.exported_funcs[i]);
        put_u32(out, export_names[i].start);
        put_u32(out, export_names[i].size);
    }
    for (const auto& c : context.callbacks) {
        put_u32(out, c.dependency_event_index);
        put_u32(out, c.function_index);
    }
    for (const auto& n : event_names) {
        put_u32(out, n.start);
        put_u32(out, n.size);
    }
    for (const auto& h : context.hooks) {
        put_u32(out, h.func_index);
        put_u32(out, h.game_section_vrom);
        put_u32(out, h.game_vram);
        put_u32(out, h.flags & 1);
    }
    return out;
}

} // namespace MipsXlat
