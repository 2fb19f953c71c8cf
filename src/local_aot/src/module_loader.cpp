#include "local_aot/module_loader.hpp"

#include "local_aot/host_api.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

DwgAotModule dwg::local_aot::loaded{};
dwg::local_aot::LoadedGame dwg::local_aot::loaded_game{};

namespace dwg::local_aot {

namespace {

// The cache never holds links: a link could point the loader anywhere.
void refuse_symbolic_link(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) {
        throw std::runtime_error("Local compilation cache contains a symbolic link");
    }
}

bool accepted(const DwgAotModule& table, const profile::ModuleShape& shape) {
    return table.functions != nullptr && table.function_count == shape.functions && table.sections != nullptr &&
           table.audio != nullptr && table.section_count == shape.code_sections &&
           table.total_sections == shape.total_sections && table.overlays != nullptr &&
           table.overlay_count == shape.overlays && table.effect_spirv != nullptr &&
           table.effect_spirv_size - 20u <= 0xFFFECu && table.effect_dxil == nullptr && table.effect_dxil_size == 0;
}

} // namespace

bool load(const std::filesystem::path& file, bool keep, const profile::GameProfile& profile) {
    refuse_symbolic_link(file);
    // A bare file name would send the dynamic loader through its library search path.
    const std::filesystem::path absolute = std::filesystem::absolute(file);
    void* library = dlopen(absolute.c_str(), RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "Local module: %s\n", dlerror());
        return false;
    }
    auto initialize = reinterpret_cast<DwgAotInitialize>(dlsym(library, "dwg_local_module_init"));
    static const DwgAotHost& host = host_api();
    DwgAotModule table{};
    if (initialize == nullptr || initialize(&host, &table) == 0 || !accepted(table, profile.module_shape)) {
        dlclose(library);
        return false;
    }
    if (!keep) {
        dlclose(library);
        return true;
    }
    // The library stays mapped until the process ends: forwarders and the function map point into it.
    loaded_game = {std::string(profile.rom_name), profile.entry_address};
    loaded = table;
    return true;
}

bool load(const std::filesystem::path& file, bool keep) {
    return load(file, keep, profile::production_profile());
}

DwgAotModule& module() {
    if (loaded.functions == nullptr) {
        throw std::logic_error("Local game module has not been prepared");
    }
    return loaded;
}

} // namespace dwg::local_aot
