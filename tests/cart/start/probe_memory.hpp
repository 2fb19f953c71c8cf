#pragma once

// Guest memory for the probes that call the test game's routines through their forwarders inside
// the shared cartridge run's child: the 8 MiB, and above them the reserved stack of the camera query
// up to the patch data; the game's main section as the boot loads it; a register context as the
// test game's code expects it.

#include "cart_files.hpp"
#include "mipself/elf_file.hpp"
#include "recomp.h"
#include "recomp/start.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cart_test {

class ProbeMemory {
public:
    ProbeMemory() : bytes_(recomp::patch_data_address & 0x1FFFFFFFu) {}
    uint8_t* rdram() { return bytes_.data(); }
    void store(uint32_t address, uint32_t value) { std::memcpy(&bytes_.at(address & 0x1FFFFFFFu), &value, 4); }
    void store_float(uint32_t address, float value) { std::memcpy(&bytes_.at(address & 0x1FFFFFFFu), &value, 4); }
    void store_byte(uint32_t address, uint8_t value) { bytes_.at((address & 0x1FFFFFFFu) ^ 3u) = value; }
    uint32_t word(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, &bytes_.at(address & 0x1FFFFFFFu), 4);
        return value;
    }
    uint8_t byte(uint32_t address) const { return bytes_.at((address & 0x1FFFFFFFu) ^ 3u); }

    // The game's code and constants as the boot loads them: the words of its main section.
    void load_main_section() {
        const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
        const mipself::Section* main = elf.find_section(".main");
        if (main == nullptr) throw std::runtime_error("game.elf has no .main section");
        const std::span<const uint8_t> bytes = elf.section_bytes(*main);
        for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
            store(main->addr + static_cast<uint32_t>(offset), mipself::read_be32(bytes, offset));
        }
    }

private:
    std::vector<uint8_t> bytes_;
};

// The test game is built for 32-bit float registers: odd registers are the high halves.
inline recomp_context game_context(uint32_t sp) {
    recomp_context ctx{};
    ctx.mips3_float_mode = 0;
    ctx.f_odd = &ctx.f0.u32h;
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(sp));
    return ctx;
}

inline gpr guest_word(uint32_t value) { return static_cast<gpr>(static_cast<int32_t>(value)); }

// The child's "<name> <value>" lines whose name begins with `prefix`.
inline std::map<std::string, std::string> probe_values(const std::string& child_out, const std::string& prefix) {
    std::map<std::string, std::string> values;
    std::istringstream lines(child_out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.rfind(prefix, 0) == 0) {
            values[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return values;
}

// A qemu-mips reference table of the cartridge's folder: "<name>=<value>" lines.
inline std::map<std::string, std::string> reference_values(const std::string& table_name) {
    std::map<std::string, std::string> reference;
    std::istringstream table(read_text(cart_dir() / table_name));
    for (std::string line; std::getline(table, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) throw std::runtime_error(table_name + ": not a reference line: " + line);
        reference[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return reference;
}

} // namespace cart_test
