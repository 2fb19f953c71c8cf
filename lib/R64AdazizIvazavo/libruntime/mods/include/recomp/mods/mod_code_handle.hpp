#pragma once

// The loaded native form of one mod's code. A handle hands out a host function for each of the
// mod's functions and lets loading bind the mod's imports, its calls into the game, its section
// addresses and its event base. Two kinds: code recompiled in this process by the live generator,
// and the shared library of an offline-compiled mod. Handles are built and bound on the game-start
// thread before guest code runs; afterwards guest threads only call their functions.

#include "recomp.h"
#include "recomp/mods/code_errors.hpp"
#include "recomp/mods/function_handle.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace MipsXlat {
class Context;
class LiveGeneratorOutput;
} // namespace MipsXlat

namespace recomp::mods {

// What generated code calls besides the mod's own functions.
struct ModCodeHandleInputs {
    uint32_t base_event_index = 0; // global index of the mod's first event
    void (*recomp_trigger_event)(uint8_t* rdram, recomp_context* ctx, uint32_t event_index) = nullptr;
    recomp_func_t* (*get_function)(int32_t vram) = nullptr;
    void (*cop0_status_write)(recomp_context* ctx, gpr value) = nullptr;
    gpr (*cop0_status_read)(recomp_context* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    int32_t* reference_section_addresses = nullptr; // the game's section address table
};

// None of the operations checks its index: callers pass indices of the mod's own context.
class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual uint32_t get_api_version() = 0;
    virtual void set_imported_function(size_t import_index, FunctionHandle func) = 0;
    // Binds every call into the game; on a call whose target starts no game function, returns
    // ReferenceSymbolNotFound with "section: <hex index> func offset: 0x<hex offset>".
    virtual CodeModLoadError populate_reference_symbols(const MipsXlat::Context& context,
                                                        std::string& error_param) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(size_t section_index, int32_t address) = 0;
    virtual FunctionHandle get_function_handle(size_t func_index) = 0;
};

// Function index to hook slot.
using HookSlotMap = std::unordered_map<size_t, size_t>;

// The mod's MIPS functions translated in process. `game_section_indices` gives, for regenerated
// game code, the game section index of each section of the context (empty for a mod).
// A regenerated handle addresses its sections through the game's own table.
class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    LiveRecompilerCodeHandle(const MipsXlat::Context& context, const ModCodeHandleInputs& inputs,
                             HookSlotMap&& entry_hooks, HookSlotMap&& return_hooks,
                             std::vector<size_t>&& game_section_indices, bool regenerated);
    ~LiveRecompilerCodeHandle() override;
    LiveRecompilerCodeHandle(const LiveRecompilerCodeHandle&) = delete;
    LiveRecompilerCodeHandle& operator=(const LiveRecompilerCodeHandle&) = delete;

    bool good() override { return is_good; }
    uint32_t get_api_version() override { return 1; }
    void set_imported_function(size_t import_index, FunctionHandle func) override;
    CodeModLoadError populate_reference_symbols(const MipsXlat::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() override { return base_event_index; }
    void set_local_section_address(size_t section_index, int32_t address) override;
    FunctionHandle get_function_handle(size_t func_index) override;

private:
    uint32_t base_event_index = 0;
    std::unique_ptr<MipsXlat::LiveGeneratorOutput> recompiler_output;
    bool is_good = false;
    std::unique_ptr<int32_t[]> section_addresses_table; // null for a regenerated handle
};

inline constexpr uint32_t no_api_version = 0xFFFFFFFF;

// An opened shared library; closed when destroyed.
struct DynamicLibrary {
    // Opens `path` with immediate binding; `handle` stays null when that fails.
    explicit DynamicLibrary(const std::filesystem::path& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Null when the symbol is absent or the library is not open.
    void* symbol(const char* name) const;

    void* handle = nullptr;
    uint32_t api_version = no_api_version; // "recomp_api_version", or no_api_version when absent
};

// The library of an offline-compiled mod: every function of the mod under its name or
// "mod_func_<index>", and eleven tables and variables that the handle fills from the inputs.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const MipsXlat::Context& context,
                             const ModCodeHandleInputs& inputs);
    ~DynamicLibraryCodeHandle() override;
    DynamicLibraryCodeHandle(const DynamicLibraryCodeHandle&) = delete;
    DynamicLibraryCodeHandle& operator=(const DynamicLibraryCodeHandle&) = delete;

    bool good() override { return dynamic_lib && dynamic_lib->handle != nullptr && is_good; }
    uint32_t get_api_version() override { return dynamic_lib ? dynamic_lib->api_version : no_api_version; }
    void set_imported_function(size_t import_index, FunctionHandle func) override;
    CodeModLoadError populate_reference_symbols(const MipsXlat::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() override { return *base_event_index; }
    void set_local_section_address(size_t section_index, int32_t address) override;
    FunctionHandle get_function_handle(size_t func_index) override { return functions[func_index]; }
    // Closes the library and marks the handle unusable.
    void set_bad();

private:
    bool is_good = true;
    std::unique_ptr<DynamicLibrary> dynamic_lib;
    std::vector<recomp_func_t*> functions;
    // Inside the library, in the order they are looked up.
    recomp_func_t** imported_funcs = nullptr;
    recomp_func_t** reference_symbol_funcs = nullptr;
    uint32_t* base_event_index = nullptr;
    decltype(ModCodeHandleInputs::recomp_trigger_event)* recomp_trigger_event = nullptr;
    decltype(ModCodeHandleInputs::get_function)* get_function = nullptr;
    decltype(ModCodeHandleInputs::cop0_status_write)* cop0_status_write = nullptr;
    decltype(ModCodeHandleInputs::cop0_status_read)* cop0_status_read = nullptr;
    decltype(ModCodeHandleInputs::switch_error)* switch_error = nullptr;
    decltype(ModCodeHandleInputs::do_break)* do_break = nullptr;
    int32_t** reference_section_addresses = nullptr;
    int32_t* section_addresses = nullptr;
};

// "section: <hex index> func offset: 0x<hex offset>", lower case, for a call that starts no game function.
std::string reference_symbol_error(uint16_t section_index, uint32_t section_offset);

// 1 is Good; no_api_version is NoApiVersion; anything else is UnsupportedApiVersion with the
// version in decimal as error_param.
CodeModLoadError validate_api_version(uint32_t api_version, std::string& error_param);

// Stands in for every import from an optional dependency that is not loaded. `arg` carries the
// calling mod's opened index in its low half and the import's index in its high half. Shows a
// message naming the mod, the function and the dependency, then ends the process.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, recomp_context* ctx, uint64_t arg);

} // namespace recomp::mods
