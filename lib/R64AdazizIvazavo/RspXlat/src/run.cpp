#include "RspXlat/translate.hpp"

#include "filebytes/read_file.hpp"

#include <cstdio>
#include <fstream>
#include <vector>

namespace rspxlat {

void run(const Config& config) {
    const filebytes::FileRead rom = filebytes::read_file_limited(config.rom_file_path);
    if (rom.status != filebytes::FileRead::Status::ok) {
        throw ConfigError("cannot read ROM '" + config.rom_file_path.string() + "'");
    }
    const std::vector<uint8_t>& bytes = rom.bytes;
    if (uint64_t{config.text_offset} + config.text_size > bytes.size()) {
        char text[160];
        std::snprintf(text, sizeof text, "text range 0x%X+0x%X lies outside the ROM (0x%zX bytes)", config.text_offset,
                      config.text_size, bytes.size());
        throw ConfigError(text);
    }
    std::vector<uint32_t> words(config.text_size / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + config.text_offset + i * 4;
        words[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    const std::string source = translate(config, words);
    // Written beside the target and renamed, so a failed run never leaves half a file.
    const std::filesystem::path partial = config.output_file_path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << source;
        out.flush();
        if (!out) {
            throw ConfigError("cannot write '" + partial.string() + "'");
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, config.output_file_path, error);
    if (error) {
        throw ConfigError("cannot write '" + config.output_file_path.string() + "': " + error.message());
    }
}

int tool_main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: RspXlat <rsp.toml>\n");
        return 2;
    }
    try {
        run(read_config(argv[1]));
    } catch (const ConfigError& error) {
        std::fprintf(stderr, "RspXlat: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace rspxlat
