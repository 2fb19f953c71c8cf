#pragma once

// The in-memory description of one body of MIPS code that the recompiler translates: its
// sections and relocations, its functions with their instruction words, the code bytes, and its
// links to the outside (game sections and symbols, dependencies, imports, events, replacements,
// hooks, exports). Filled by the symbol-file reader and the mod loader, read by translation.
//
// Invariants every writer keeps:
//  1. dependencies[i] is the name whose dependencies_by_name entry is i; dependency_events_by_name
//     and dependency_imports_by_name hold one map per dependency.
//  2. A (dependency, event name) pair occurs once in dependency_events, and the event map of that
//     dependency names its position.
//  3. The import map of dependency d names the latest import of a name from d; earlier duplicates
//     stay in import_symbols.
//  4. reference_symbols_by_name names the latest event symbol of each event name.
//  5. functions_by_vram[v] lists every function index whose vram is v, in the order added.
//  6. Every function's section_index is below the number of sections.
//  7. Read from a symbol file, a function has a name exactly when it is exported, once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace MipsXlat {

// Special section indices, wherever a section index is stored.
inline constexpr uint16_t SectionAbsolute = 0xFFFE; // an absolute address, no section
inline constexpr uint16_t SectionImport = 0xFFFD;   // an import symbol (symbol index into import_symbols)
inline constexpr uint16_t SectionEvent = 0xFFFC;    // an event symbol (symbol index into event_symbols)

// MIPS ELF relocation types, stored in one byte.
enum class RelocType : uint8_t {
    R_MIPS_NONE = 0,
    R_MIPS_32 = 2,
    R_MIPS_26 = 4,
    R_MIPS_HI16 = 5,
    R_MIPS_LO16 = 6,
};

struct Reloc {
    uint32_t address = 0;               // section ram_addr plus offset
    uint32_t target_section_offset = 0; // 0 for import and event targets
    uint32_t symbol_index = 0;          // import or event index for those targets, else 0
    uint16_t target_section = 0;        // own section, game section or a special section index
    RelocType type = RelocType::R_MIPS_NONE;
    bool reference_symbol = false;      // the target lies outside this code

    friend bool operator==(const Reloc&, const Reloc&) = default;
};

struct Section {
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<Reloc> relocs; // translation expects ascending address order
    std::string name;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    std::optional<uint32_t> gp_ram_addr;
};

struct Function {
    uint32_t vram = 0;
    uint32_t rom = 0;
    std::vector<uint32_t> words; // the 4 code bytes as they lie, read as a host-order u32
    std::string name;            // the export name, or empty
    uint16_t section_index = 0;

    // Translation options, read only by the translation driver; left at their defaults by the mod
    // loader and the regenerated-functions feature.
    bool stubbed = false;
    std::map<int32_t, std::string> instruction_hooks;      // index -1: the function entry
    std::map<int32_t, std::string> store_completion_hooks;
    std::optional<uint64_t> end_call;
    bool restrict_pointers = false;
};

struct ReferenceSection {
    uint32_t rom_addr = 0;
    bool relocatable = false;
};

struct ReferenceSymbol {
    std::string name;
    uint16_t section_index = 0;
    uint32_t section_offset = 0;
    bool is_function = false;
};

struct ImportSymbol {
    std::string name;
    uint16_t section_index = SectionImport;
    uint32_t section_offset = 0;
    bool is_function = true;
    size_t dependency_index = 0;
};

struct EventSymbol {
    std::string name;
    uint16_t section_index = SectionEvent;
    uint32_t section_offset = 0;
    bool is_function = true;
};

struct SymbolReference {
    uint16_t section_index = 0; // SectionEvent, SectionImport or a game section index
    size_t symbol_index = 0;

    friend bool operator==(const SymbolReference&, const SymbolReference&) = default;
};

struct DependencyEvent {
    uint64_t dependency_index = 0;
    std::string event_name;
};

struct Callback {
    uint64_t function_index = 0;
    uint64_t dependency_event_index = 0;
};

struct FunctionReplacement {
    uint32_t func_index = 0;
    uint32_t game_section_vrom = 0;
    uint32_t game_vram = 0;
    uint32_t flags = 0; // bit 0: the flag the loader tests when it applies the replacement

    friend bool operator==(const FunctionReplacement&, const FunctionReplacement&) = default;
};

struct FunctionHook {
    uint32_t func_index = 0;
    uint32_t game_section_vrom = 0;
    uint32_t game_vram = 0;
    uint32_t flags = 0; // bit 0: at_return

    friend bool operator==(const FunctionHook&, const FunctionHook&) = default;
};

class Context {
public:
    Context() = default;
    Context(const Context&) = default;
    Context& operator=(const Context&) = default;
    // Moves leave the source with every list and map empty; the bool members are copied.
    Context(Context&& other) noexcept;
    Context& operator=(Context&& other) noexcept;

    // Sets the name's reference_symbols_by_name entry to the next event index, then appends the
    // event symbol, so event indices follow the calls.
    void add_event_symbol(const std::string& name);

    std::vector<ReferenceSection> reference_sections;
    std::vector<ReferenceSymbol> reference_symbols;
    std::unordered_map<std::string, SymbolReference> reference_symbols_by_name;
    bool all_reference_sections_relocatable = false;
    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<std::vector<size_t>> section_functions;
    std::unordered_map<uint32_t, std::vector<size_t>> functions_by_vram;
    std::vector<uint8_t> rom;
    bool allow_r26_addends = true;
    bool use_lookup_for_all_calls = false;
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, size_t> dependencies_by_name;
    std::vector<ImportSymbol> import_symbols;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> dependency_events_by_name;
    std::vector<std::unordered_map<std::string, size_t>> dependency_imports_by_name;
    std::vector<FunctionReplacement> replacements;
    std::vector<size_t> exported_funcs;
    std::vector<Callback> callbacks;
    std::vector<EventSymbol> event_symbols;
    std::vector<FunctionHook> hooks;

    // Translation options, read only by the translation driver.
    bool trace_mode = false;
    std::unordered_map<uint16_t, uint16_t> section_index_remap;

private:
    void clear_lists();
};

} // namespace MipsXlat
