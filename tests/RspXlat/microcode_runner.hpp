#pragma once
// Microcode assembled with the cross assembler, recompiled by the tool, built with clang and the
// module's compile flags, and run.
#include <cstdint>
#include <string>
#include <vector>

namespace dwg::test {

struct UcodeRun {
    int reason = -1;
    // Data memory words from 0 on (`dmem_words` of them, as %08X), then guest words 0x800..0x80C.
    std::vector<std::string> words;
};

// Assembles `source` into a ROM at offset 0x40, recompiles it to run from `text_address`, builds it
// with a harness whose guest memory holds byte (a & 0xFF) at every guest address a and whose
// reciprocal tables are filled as the runtime core fills them, and runs it.
UcodeRun run_microcode(const std::string& name, const std::string& source, uint32_t text_address = 0x04001000,
                       const std::string& extra_targets = "", int dmem_words = 8);

// A ROM and a configuration naming it, recompiled and run as above.
struct Image {
    std::string rom_name;    // the configuration's rom_file_path
    std::string rom;
    std::string config;      // the text of rsp.toml
    std::string output_name; // the configuration's output_file_path
    std::string function;    // the configuration's output_function_name
    int dmem_words = 8;
};
UcodeRun run_image(const std::string& name, const Image& image);

// Only the tool's run; returns the generated source.
std::string recompile(const std::string& name, const Image& image);

// The folder that run_microcode used for `name` (configuration, generated source, program).
std::string microcode_dir(const std::string& name);

} // namespace dwg::test
