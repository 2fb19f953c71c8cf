#include "recomp/base_exports.hpp"

#include "overlay_tables.hpp"

#include <cstdio>

namespace {

// Unguarded: filled on the main thread before the game starts, only read afterwards.
std::unordered_map<std::string, recomp_func_t*> base_exports;
std::unordered_map<std::string, recomp_func_ext_t*> ext_base_exports;
std::unordered_map<std::string, size_t> base_events;
std::unordered_map<uint32_t, recomp_func_t*> manual_patch_symbols_by_vram;

} // namespace

bool is_manual_patch_symbol(uint32_t vram) {
    return vram >= 0x8F000000u && vram <= 0x8FFFFFFFu;
}

namespace recomp::overlays {

void register_base_export(const std::string& name, recomp_func_t* func) {
    base_exports.try_emplace(name, func);
}

void register_ext_base_export(const std::string& name, recomp_func_ext_t* func) {
    ext_base_exports.try_emplace(name, func);
}

recomp_func_t* get_base_export(const std::string& name) {
    auto it = base_exports.find(name);
    return it != base_exports.end() ? it->second : nullptr;
}

recomp_func_ext_t* get_ext_base_export(const std::string& name) {
    auto it = ext_base_exports.find(name);
    return it != ext_base_exports.end() ? it->second : nullptr;
}

void register_base_events(const char* const* event_names) {
    for (size_t i = 0; event_names != nullptr && event_names[i] != nullptr; ++i) {
        base_events.try_emplace(event_names[i], i);
    }
}

std::ptrdiff_t get_base_event_index(const std::string& name) {
    auto it = base_events.find(name);
    return it != base_events.end() ? static_cast<std::ptrdiff_t>(it->second) : -1;
}

size_t num_base_events() {
    return base_events.size();
}

void register_manual_patch_symbols(const ManualPatchSymbol* symbols) {
    for (const ManualPatchSymbol* symbol = symbols; symbol != nullptr && symbol->func != nullptr; ++symbol) {
        if (!manual_patch_symbols_by_vram.try_emplace(symbol->ram_addr, symbol->func).second) {
            std::printf("Duplicate manual patch symbol address: %08X\n", symbol->ram_addr);
            std::fflush(stdout);
            dazaredovir::error_handling::message_box("Duplicate manual patch symbol address (syms.ld)!");
            RECOMP_QUICK_EXIT_AS("register_manual_patch_symbols", 1);
        }
    }
}

} // namespace recomp::overlays

namespace recomp::overlays::detail {

recomp_func_t* find_manual_patch_symbol(uint32_t vram) {
    auto it = manual_patch_symbols_by_vram.find(vram);
    return it != manual_patch_symbols_by_vram.end() ? it->second : nullptr;
}

} // namespace recomp::overlays::detail
