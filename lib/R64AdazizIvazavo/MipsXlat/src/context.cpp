#include "MipsXlat/context.hpp"

#include <utility>

namespace MipsXlat {

Context::Context(Context&& other) noexcept {
    *this = std::move(other);
}

Context& Context::operator=(Context&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    reference_sections = std::move(other.reference_sections);
    reference_symbols = std::move(other.reference_symbols);
    reference_symbols_by_name = std::move(other.reference_symbols_by_name);
    all_reference_sections_relocatable = other.all_reference_sections_relocatable;
    sections = std::move(other.sections);
    functions = std::move(other.functions);
    section_functions = std::move(other.section_functions);
    functions_by_vram = std::move(other.functions_by_vram);
    rom = std::move(other.rom);
    allow_r26_addends = other.allow_r26_addends;
    use_lookup_for_all_calls = other.use_lookup_for_all_calls;
    dependencies = std::move(other.dependencies);
    dependencies_by_name = std::move(other.dependencies_by_name);
    import_symbols = std::move(other.import_symbols);
    dependency_events = std::move(other.dependency_events);
    dependency_events_by_name = std::move(other.dependency_events_by_name);
    dependency_imports_by_name = std::move(other.dependency_imports_by_name);
    replacements = std::move(other.replacements);
    exported_funcs = std::move(other.exported_funcs);
    callbacks = std::move(other.callbacks);
    event_symbols = std::move(other.event_symbols);
    hooks = std::move(other.hooks);
    trace_mode = other.trace_mode;
    section_index_remap = std::move(other.section_index_remap);
    // A moved-from container is only "valid"; callers rely on it being empty.
    other.clear_lists();
    return *this;
}

void Context::clear_lists() {
    reference_sections.clear();
    reference_symbols.clear();
    reference_symbols_by_name.clear();
    sections.clear();
    functions.clear();
    section_functions.clear();
    functions_by_vram.clear();
    rom.clear();
    dependencies.clear();
    dependencies_by_name.clear();
    import_symbols.clear();
    dependency_events.clear();
    dependency_events_by_name.clear();
    dependency_imports_by_name.clear();
    replacements.clear();
    exported_funcs.clear();
    callbacks.clear();
    event_symbols.clear();
    hooks.clear();
    section_index_remap.clear();
}

void Context::add_event_symbol(const std::string& name) {
    reference_symbols_by_name[name] = SymbolReference{SectionEvent, event_symbols.size()};
    event_symbols.push_back(EventSymbol{name, SectionEvent, 0, true});
}

} // namespace MipsXlat
