#pragma once

// The offline recompiler: turns a linked game ELF, its ROM and a cpu.toml into the C sources of a
// game module. Three steps, each a plain function so tests can run them one at a time:
//   load_program   ELF + ROM -> Context (every ELF section, code sections, functions, names,
//                  relocations), the relocatable section list applied;
//   apply_config   the [patches] of cpu.toml: patched words, hooks, fall-throughs, restrict
//                  pointers, checks of the reimplemented and renamed lists;
//   translate_program  every function (and the static functions the calls reveal, until none are
//                  new) to C text, and the files of the output folder.
// Every fault is a ToolError whose text is one line naming the file, record or function, raised
// before anything is written.

#include "MipsXlat/context.hpp"
#include "MipsXlat/cpu_config.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace MipsXlat {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Names of host import entries with the guest shape void(uint8_t* rdram, recomp_context* ctx):
// a guest function `f` whose `f_recomp` is one of them is provided by the host.
using HostImports = std::set<std::string, std::less<>>;

struct OfflineProgram {
    Context context;                 // section index = ELF section index = section_addresses slot
    std::vector<std::string> base_names; // per function: the name before any "_recomp" suffix
    std::vector<bool> host_provided;     // per function: no body; calls reach the host entry
    std::vector<uint16_t> code_sections; // the section table, in ascending ROM order
    std::vector<int> overlays;           // per relocatable list entry: its section table position or -1
};

OfflineProgram load_program(const CpuConfig& config, const std::vector<std::string>& relocatable_sections,
                            const HostImports& imports);

// `config_path` names cpu.toml in messages.
void apply_config(OfflineProgram& program, const CpuConfig& config, const HostImports& imports,
                  const std::filesystem::path& config_path);

// File name -> contents, for the output folder.
using OutputFiles = std::map<std::string, std::string>;

OutputFiles translate_program(OfflineProgram& program, const CpuConfig& config);

// Writes the files into `folder` (created when missing) after removing the "funcs_*.c" sources an
// earlier run left there, so no stale source is compiled into the module.
void write_output(const std::filesystem::path& folder, const OutputFiles& files);

// The command line `MipsXlat <cpu.toml>`: 0 on success, 1 after one line on stderr, 2 for usage.
int offline_main(int argc, char** argv, const HostImports& imports);

} // namespace MipsXlat
