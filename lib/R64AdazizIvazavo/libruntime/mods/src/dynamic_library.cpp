#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/overlays.hpp"

#include <MipsXlat/context.hpp>

#include <dlfcn.h>

#include <string>

namespace recomp::mods {

DynamicLibrary::DynamicLibrary(const std::filesystem::path& path) {
    handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        return;
    }
    if (const auto* version = static_cast<const uint32_t*>(symbol("recomp_api_version"))) {
        api_version = *version;
    }
}

DynamicLibrary::~DynamicLibrary() {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

namespace {

// A library's exported function, by the address the loader gives its symbol.
recomp_func_t* as_function(void* symbol) {
    return reinterpret_cast<recomp_func_t*>(symbol);
}

template <typename T>
bool find_symbol(const DynamicLibrary& library, const char* name, T*& out) {
    out = static_cast<T*>(library.symbol(name));
    return out != nullptr;
}

} // namespace

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const MipsXlat::Context& context,
                                                   const ModCodeHandleInputs& inputs)
    : dynamic_lib(std::make_unique<DynamicLibrary>(library_path)) {
    if (dynamic_lib->handle == nullptr) {
        is_good = false;
        return;
    }

    functions.resize(context.functions.size());
    for (size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        const std::string symbol = name.empty() ? "mod_func_" + std::to_string(i) : name;
        functions[i] = as_function(dynamic_lib->symbol(symbol.c_str()));
        if (functions[i] == nullptr) {
            is_good = false;
            return;
        }
    }

    const DynamicLibrary& lib = *dynamic_lib;
    is_good = find_symbol(lib, "imported_funcs", imported_funcs) &&
              find_symbol(lib, "reference_symbol_funcs", reference_symbol_funcs) &&
              find_symbol(lib, "base_event_index", base_event_index) &&
              find_symbol(lib, "recomp_trigger_event", recomp_trigger_event) &&
              find_symbol(lib, "get_function", get_function) &&
              find_symbol(lib, "cop0_status_write", cop0_status_write) &&
              find_symbol(lib, "cop0_status_read", cop0_status_read) &&
              find_symbol(lib, "switch_error", switch_error) && find_symbol(lib, "do_break", do_break) &&
              find_symbol(lib, "reference_section_addresses", reference_section_addresses) &&
              find_symbol(lib, "section_addresses", section_addresses);
    if (!is_good) {
        return;
    }
    *base_event_index = inputs.base_event_index;
    *recomp_trigger_event = inputs.recomp_trigger_event;
    *get_function = inputs.get_function;
    *cop0_status_write = inputs.cop0_status_write;
    *cop0_status_read = inputs.cop0_status_read;
    *switch_error = inputs.switch_error;
    *do_break = inputs.do_break;
    *reference_section_addresses = inputs.reference_section_addresses;
}

DynamicLibraryCodeHandle::~DynamicLibraryCodeHandle() = default;

void DynamicLibraryCodeHandle::set_bad() {
    dynamic_lib.reset();
    is_good = false;
}

void DynamicLibraryCodeHandle::set_imported_function(size_t import_index, FunctionHandle func) {
    imported_funcs[import_index] = std::get<recomp_func_t*>(func);
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const MipsXlat::Context& context,
                                                                      std::string& error_param) {
    size_t next = 0;
    for (const MipsXlat::Section& section : context.sections) {
        for (const MipsXlat::Reloc& reloc : section.relocs) {
            if (reloc.type != MipsXlat::RelocType::R_MIPS_26 || !reloc.reference_symbol ||
                reloc.target_section == MipsXlat::SectionImport || reloc.target_section == MipsXlat::SectionEvent) {
                continue;
            }
            recomp_func_t* func =
                overlays::get_func_by_section_index_function_offset(reloc.target_section, reloc.target_section_offset);
            if (func == nullptr) {
                error_param = reference_symbol_error(reloc.target_section, reloc.target_section_offset);
                return CodeModLoadError::ReferenceSymbolNotFound;
            }
            reference_symbol_funcs[next++] = func;
        }
    }
    return CodeModLoadError::Good;
}

void DynamicLibraryCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    section_addresses[section_index] = address;
}

} // namespace recomp::mods
