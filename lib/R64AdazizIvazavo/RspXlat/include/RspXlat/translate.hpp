#pragma once
// Microcode words to one C++ source file.
#include "RspXlat/config.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace rspxlat {

// `words` are the text's instruction words in order (text_size / 4 of them), placed from
// text_address on and wrapping inside instruction memory.
std::string translate(const Config& config, std::span<const uint32_t> words);

// Reads the text from the ROM, translates it and writes the output file. Throws ConfigError.
void run(const Config& config);

// The tool: one argument, the configuration path. Returns the exit status; errors are one line on
// standard error.
int tool_main(int argc, char** argv);

} // namespace rspxlat
