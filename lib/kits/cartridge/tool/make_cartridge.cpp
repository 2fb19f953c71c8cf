// make_cartridge <program.elf> <image> <internal name> [size] [z64|v64|n64] [options]
// Wraps a linked program into a cartridge image (see cartridge.hpp). Options:
//   --segment <file> <rom offset>         the file's bytes at that ROM offset
//   --segment-list <listing>              one segment a line: "<rom offset> <file>", the file named
//                                         relative to the listing's folder
//   --overlay-list <section> <rom offset> the section's relocation list at that ROM offset
// A ROM offset is a number or @symbol, the value of that symbol of the program.

#include "cartridge/cartridge.hpp"

#include "filebytes/read_file.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

uint32_t rom_offset(const mipself::ElfFile& program, const std::string& text) {
    if (!text.empty() && text[0] == '@') {
        const mipself::Symbol* symbol = program.find_symbol(text.substr(1));
        if (symbol == nullptr) throw std::runtime_error("the program has no symbol " + text.substr(1));
        return symbol->value;
    }
    return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

std::vector<uint8_t> read_file(const std::string& path) {
    filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status != filebytes::FileRead::Status::ok) throw std::runtime_error("cannot read " + path);
    return std::move(read.bytes);
}

// The segments of a listing, each named after its file.
void add_listed_segments(const mipself::ElfFile& program, const std::string& listing,
                         std::vector<cartridge::RawSegment>& segments) {
    const std::vector<uint8_t> bytes = read_file(listing);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    const std::filesystem::path folder = std::filesystem::path(listing).parent_path();
    size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string offset, file, extra;
        if (!(fields >> offset >> file) || (fields >> extra)) {
            throw std::runtime_error(listing + ":" + std::to_string(number) + ": expected <rom offset> <file>");
        }
        segments.push_back({file, rom_offset(program, offset), read_file((folder / file).string())});
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<std::string> flags;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0 || !flags.empty()) {
            flags.push_back(arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 3 || positional.size() > 5) {
        std::fprintf(stderr, "usage: make_cartridge <program.elf> <image> <internal name> [size] [z64|v64|n64] "
                             "[--segment <file> <rom offset>] [--segment-list <listing>] "
                             "[--overlay-list <section> <rom offset>]\n");
        return 2;
    }
    try {
        const mipself::ElfFile program = mipself::ElfFile::load(positional[0]);
        cartridge::CartridgeOptions options;
        options.internal_name = positional[2];
        if (positional.size() >= 4) {
            options.size = static_cast<uint32_t>(std::stoul(positional[3], nullptr, 0));
        }
        if (positional.size() >= 5) {
            const std::string& order = positional[4];
            if (order == "z64") {
                options.order = cartridge::ByteOrder::BigEndian;
            } else if (order == "v64") {
                options.order = cartridge::ByteOrder::ByteSwapped;
            } else if (order == "n64") {
                options.order = cartridge::ByteOrder::LittleEndian;
            } else {
                std::fprintf(stderr, "make_cartridge: unknown byte order %s (z64, v64 or n64)\n", order.c_str());
                return 2;
            }
        }
        for (size_t i = 0; i < flags.size();) {
            const size_t values = flags[i] == "--segment-list" ? 1 : 2;
            if (i + values >= flags.size() ||
                (flags[i] != "--segment" && flags[i] != "--segment-list" && flags[i] != "--overlay-list")) {
                std::fprintf(stderr, "make_cartridge: unknown or incomplete option %s\n", flags[i].c_str());
                return 2;
            }
            if (flags[i] == "--segment") {
                options.segments.push_back({flags[i + 1], rom_offset(program, flags[i + 2]), read_file(flags[i + 1])});
            } else if (flags[i] == "--segment-list") {
                add_listed_segments(program, flags[i + 1], options.segments);
            } else {
                options.overlay_lists.push_back({flags[i + 1], rom_offset(program, flags[i + 2])});
            }
            i += 1 + values;
        }
        const auto image = cartridge::build_cartridge(program, options);
        const std::string temp = positional[1] + ".temp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            if (!out.flush()) {
                std::remove(temp.c_str());
                std::fprintf(stderr, "make_cartridge: cannot write %s\n", temp.c_str());
                return 1;
            }
        }
        if (std::rename(temp.c_str(), positional[1].c_str()) != 0) {
            std::remove(temp.c_str());
            std::fprintf(stderr, "make_cartridge: cannot replace %s\n", positional[1].c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_cartridge: %s\n", e.what());
        return 1;
    }
    return 0;
}
