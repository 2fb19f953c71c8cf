#pragma once

// The offline recompiler's configuration: cpu.toml and the relocatable section list it names.
// Readers throw ConfigError whose text is one line naming the file and the record at fault, so the
// tool can print it and exit non-zero without having produced anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace MipsXlat {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InstructionPatch {
    std::string func;
    uint32_t vram = 0;
    uint32_t value = 0;
};

struct FallthroughPatch {
    std::string func;
    std::string target;
};

enum class HookPosition {
    Entry,      // before the function's first instruction
    BeforeVram, // before the instruction at `vram`
    AfterStore, // after the store instruction at `vram`
};

struct HookInsertion {
    std::string func;
    HookPosition position = HookPosition::Entry;
    uint32_t vram = 0; // unused for Entry
    std::string text;
};

struct CpuConfig {
    // [input]; paths are already resolved against the folder of the configuration file.
    uint32_t entrypoint = 0;
    std::filesystem::path elf_path;
    std::filesystem::path rom_file_path;
    std::filesystem::path output_func_path;
    std::optional<std::filesystem::path> relocatable_sections_path;
    uint32_t functions_per_output_file = 0;
    bool uses_mips3_float_mode = false;
    std::string recomp_include;

    // [patches], each list in file order.
    std::vector<std::string> separate_context;
    std::vector<std::string> reimplemented;
    std::vector<std::string> renamed;
    std::vector<InstructionPatch> instruction_patches;
    std::vector<FallthroughPatch> fallthroughs;
    std::vector<HookInsertion> hooks;
};

// Reads and checks a configuration: unknown keys, wrong types, missing required keys, out-of-range
// numbers and hooks with both position keys are errors.
CpuConfig read_cpu_config(const std::filesystem::path& path);

// One section name a line; blank lines are skipped, a repeated name is an error.
std::vector<std::string> read_section_list(const std::filesystem::path& path);

} // namespace MipsXlat
