#pragma once

// The mod symbol file ("N64RSYMS", version 1): the description of a mod's code file for the
// recompiler. All integers are little-endian. Layout: a 52-byte FileHeader, the string data, each
// section record followed by its function and relocation records, then the dependency, import,
// dependency-event, replacement, export, callback, provided-event and hook records, nothing after.
// The reader prints each reason for refusing a file on standard output.

#include "MipsXlat/context.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace MipsXlat {

struct FileHeader {
    char magic[8];
    uint32_t version;
    uint32_t num_sections;
    uint32_t num_dependencies;
    uint32_t num_imports;
    uint32_t num_dependency_events;
    uint32_t num_replacements;
    uint32_t num_exports;
    uint32_t num_callbacks;
    uint32_t num_provided_events;
    uint32_t num_hooks;
    uint32_t string_data_size;
};

struct SymbolFileSectionRecord {
    uint32_t flags; // bit 0 fixed address, bit 1 globally loaded
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
    uint32_t bss_size;
    uint32_t num_funcs;
    uint32_t num_relocs;
};

struct SymbolFileFunctionRecord {
    uint32_t section_offset;
    uint32_t size;
};

struct SymbolFileRelocRecord {
    uint32_t section_offset;
    uint32_t type;
    uint32_t target;
    uint32_t target_section_vrom;
};

struct SymbolFileDependencyRecord {
    uint32_t reserved;
    uint32_t name_start;
    uint32_t name_size;
};

struct SymbolFileImportRecord {
    uint32_t name_start;
    uint32_t name_size;
    uint32_t dependency;
};

struct SymbolFileDependencyEventRecord {
    uint32_t name_start;
    uint32_t name_size;
    uint32_t dependency;
};

struct SymbolFileReplacementRecord {
    uint32_t func_index;
    uint32_t game_section_vrom;
    uint32_t game_vram;
    uint32_t flags;
};

struct SymbolFileExportRecord {
    uint32_t func_index;
    uint32_t name_start;
    uint32_t name_size;
};

struct SymbolFileCallbackRecord {
    uint32_t dependency_event_index;
    uint32_t function_index;
};

struct SymbolFileEventRecord {
    uint32_t name_start;
    uint32_t name_size;
};

struct SymbolFileHookRecord {
    uint32_t func_index;
    uint32_t game_section_vrom;
    uint32_t game_vram;
    uint32_t flags; // bit 0 at_return
};

// target_section_vrom codes of a relocation record besides game ROM addresses and own sections.
inline constexpr uint32_t SymbolFileImportTarget = 0xFFFFFFFE;
inline constexpr uint32_t SymbolFileEventTarget = 0xFFFFFFFD;

enum class ModSymbolsError {
    Good = 0,
    NotASymbolFile = 1,              // fewer than 12 bytes, no data, or the magic is wrong
    UnsupportedSymbolFileVersion = 2,
    CorruptSymbolFile = 3,           // the version-1 reader refused the file
    FunctionOutOfBounds = 4,         // a function's words lie beyond the end of the code file
};

// Resets `context`, reads the symbol file into it and copies every function's words out of the
// code file. On any failure the context is left freshly constructed. `sections_by_vrom` maps a game
// section's ROM address to its game section index.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbol_data, std::span<const uint8_t> code_data,
                                  const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& context);

bool check_magic(const FileHeader& header);

// Appends the bytes of the text, without a terminator.
void vec_put(std::vector<uint8_t>& out, std::string_view text);

// The version-1 file for a context that has one section_functions entry per section; empty after
// an internal error (printed on standard output).
std::vector<uint8_t> symbols_to_bin_v1(const Context& context);

} // namespace MipsXlat
