// make_cart_profile <cartridge> <internal name> <cpu.toml> <guest_functions.txt> <recomp_overlays.inl> <game.elf>
//                   <definitions.digest> <texture_pack.identity> <out.cpp>
// Writes the test cartridge's game profile: the ROM's SHA-256 and XXH3-64 and header name, the
// guest function names the CPU recompiler gave the cartridge (already in strcmp order), the module
// counts from its section table, the routines and hooks of the hook records of cpu.toml, the
// sizes and digests of the graphics microcode segments the game's ELF file carries, and the
// digest of the Tribal dialogue span the definitions generator wrote (taken from the generator,
// not from the cartridge, so a cartridge carrying another span is refused), and the sizes and digests
// of the enhanced texture pack and the native font pack this build writes from the cartridge
// (texture_pack_identity's lines), with the real game's preload list the first was written with. The profile's ROM-confirmed hook
// reads the native game definitions with it.
#include "mipself/elf_file.hpp"

#include <sha256/sha256.hpp>
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(std::string("cannot read ") + path);
    return text;
}

std::size_t count_of(const std::string& text, const char* name) {
    const std::regex pattern(std::string("const size_t ") + name + R"( = (\d+);)");
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) throw std::runtime_error(std::string("no ") + name + " in the section table");
    return std::stoul(m[1]);
}

void check_identifier(const std::string& name) {
    if (name.empty()) throw std::runtime_error("an empty name");
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) throw std::runtime_error("not a plain name: " + name);
    }
}

std::string list(const std::string& name, const std::vector<std::string>& items) {
    std::string text = "constexpr std::string_view " + name + "[] = {\n";
    for (const std::string& item : items) {
        check_identifier(item);
        text += "    \"" + item + "\",\n";
    }
    return text + "};\n\n";
}

// The size and XXH3-64 of an object of the game as the renderer's RDRAM image holds it: each 32-bit
// word in host (little-endian) order, the console's bytes reversed within each word.
struct Segment {
    uint32_t size = 0;
    uint64_t digest = 0;
};

Segment segment_of(const mipself::ElfFile& elf, const char* name) {
    const mipself::Symbol* symbol = elf.find_symbol(name);
    if (symbol == nullptr || symbol->size == 0 || symbol->size % 8 != 0 || symbol->value % 8 != 0) {
        throw std::runtime_error(std::string("no 8-byte aligned object ") + name + " of whole 8-byte units");
    }
    const mipself::Section* section = nullptr;
    for (const mipself::Section& candidate : elf.sections()) {
        if (candidate.index == symbol->section_index) section = &candidate;
    }
    if (section == nullptr || !section->has_file_bytes() || symbol->value < section->addr ||
        symbol->value - section->addr > section->size) {
        throw std::runtime_error(std::string("the bytes of ") + name + " are not in its section");
    }
    const uint32_t offset = symbol->value - section->addr;
    if (section->size - offset < symbol->size) {
        throw std::runtime_error(std::string("the bytes of ") + name + " are not in its section");
    }
    const std::span<const uint8_t> bytes = elf.section_bytes(*section).subspan(offset, symbol->size);
    std::vector<uint8_t> image(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) image[i ^ 3] = bytes[i];
    return {symbol->size, XXH3_64bits(image.data(), image.size())};
}

std::string hex_size(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string hex64(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIX64 "u", value);
    return text;
}

// One row of the profile's graphics microcode table: the build of `family` whose text and data are
// the game's objects `text` and `data`.
std::string microcode_row(const mipself::ElfFile& elf, const char* name, const char* family, const char* text,
                          const char* data) {
    const Segment text_segment = segment_of(elf, text);
    const Segment data_segment = segment_of(elf, data);
    return std::string("    {.name = \"") + name + "\", .family = \"" + family + "\", .text_size = 0x" +
           hex_size(text_segment.size) + "u, .text_xxh3 = " + hex64(text_segment.digest) + ", .data_size = 0x" +
           hex_size(data_segment.size) + "u, .data_xxh3 = " + hex64(data_segment.digest) + "},\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr, "usage: make_cart_profile <cartridge> <internal name> <cpu.toml> <guest_functions.txt> "
                             "<recomp_overlays.inl> <game.elf> <definitions.digest> <texture_pack.identity> <out.cpp>\n");
        return 2;
    }
    try {
        const std::string rom = read_file(argv[1]);
        const std::string name = argv[2];
        for (char c : name) {
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') throw std::runtime_error("the internal name must be plain ASCII");
        }
        RE64::ProfilerDetail::Sha256 sha;
        sha.update(rom.data(), rom.size());
        const uint64_t xxh3 = XXH3_64bits(rom.data(), rom.size());

        std::vector<std::string> functions;
        std::istringstream lines(read_file(argv[4]));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) functions.push_back(line);
        }
        if (functions.empty()) throw std::runtime_error("no guest functions");

        // The hook records: their functions and the host hooks their texts call.
        const std::string config = read_file(argv[3]);
        std::set<std::string> routines, hooks;
        const std::regex record(R"re(\[\[patches\.hook\]\]\s*\nfunc = "(\w+)"[^\[]*?text = "([^"]*)")re");
        for (auto it = std::sregex_iterator(config.begin(), config.end(), record); it != std::sregex_iterator(); ++it) {
            routines.insert((*it)[1]);
            const std::string text = (*it)[2];
            const std::regex call(R"re((dwg_\w+)\()re");
            for (auto c = std::sregex_iterator(text.begin(), text.end(), call); c != std::sregex_iterator(); ++c) {
                hooks.insert((*c)[1]);
            }
        }

        const std::string overlays = read_file(argv[5]);
        const std::string tribal_digest = read_file(argv[7]);
        if (tribal_digest.size() != 65 || tribal_digest[64] != '\n' ||
            !std::all_of(tribal_digest.begin(), tribal_digest.begin() + 64,
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); })) {
            throw std::runtime_error(std::string(argv[7]) + " does not hold 64 lowercase hex digits and a line feed");
        }
        // "<size> <16 hex digits>\n" for the enhanced pack, then for the font pack, as
        // texture_pack_identity writes them.
        const std::string pack_identity = read_file(argv[8]);
        const std::regex identity_lines(R"(([1-9][0-9]{0,19}) ([0-9a-f]{16})\n([1-9][0-9]{0,19}) ([0-9a-f]{16})\n)");
        std::smatch identity;
        if (!std::regex_match(pack_identity, identity, identity_lines)) {
            throw std::runtime_error(std::string(argv[8]) + " does not hold two pack sizes with a 16-digit digest each");
        }
        const mipself::ElfFile elf = mipself::ElfFile::load(argv[6]);
        const std::string microcode_rows =
            microcode_row(elf, "cartridge graphics microcode", "F3DEX2", "cart_gfx_ucode_text", "cart_gfx_ucode_data") +
            microcode_row(elf, "cartridge HUD microcode", "F3DQRN", "cart_hud_ucode_text", "cart_hud_ucode_data");
        char digest[32];
        std::snprintf(digest, sizeof digest, "0x%016" PRIX64 "u", xxh3);
        std::string text = "// Generated by make_cart_profile from the test cartridge; do not edit.\n"
                           "#include \"cart_profile.hpp\"\n\nnamespace dwg::test_cartridge {\n\nnamespace {\n\n";
        text += list("guest_functions", functions);
        text += list("host_called", {"ad_sndp_play", "cart_camera_select", "cart_is_tribal", "fontBackground", "fontColour",
                                     "fontPrintXY", "fontStringWidth", "fontUseFont", "frontDrawObj", "func_800577D8",
                                     "func_80057C50", "recomp_entrypoint", "texDPInit", "texDPTextureX"});
        text += list("hooked", {routines.begin(), routines.end()});
        text += list("hooks", {hooks.begin(), hooks.end()});
        text += "constexpr dwg::profile::GraphicsMicrocode graphics_microcode[] = {\n" + microcode_rows + "};\n\n";
        text += "constexpr dwg::profile::PinnedFunction pinned[] = {\n    {\"" + functions.front() + "\", 0},\n    {\"" +
                functions.back() + "\", " + std::to_string(functions.size() - 1) + "},\n};\n\n} // namespace\n\n";
        text += "const dwg::profile::GameProfile& cart_profile() {\n"
                "    static const dwg::profile::GameProfile profile{\n"
                "        .id = \"cart\",\n"
                "        .rom_name = \"dwgcart.z64\",\n"
                "        .entry_address = 0x80000400u,\n"
                "        .module_shape = {.functions = " + std::to_string(functions.size()) +
                ", .code_sections = " + std::to_string(count_of(overlays, "dwg_section_table_count")) +
                ", .total_sections = " + std::to_string(count_of(overlays, "dwg_total_section_count")) +
                ", .overlays = " + std::to_string(count_of(overlays, "dwg_overlay_count")) + "},\n"
                "        .guest_functions = guest_functions,\n"
                "        .host_called_functions = host_called,\n"
                "        .pinned_functions = pinned,\n"
                "        .module_registered = cart_module_registered,\n"
                "        .rom_sha256 = \"" + sha.hex() + "\",\n"
                "        .rom_xxh3 = " + digest + ",\n"
                "        .internal_name = \"" + name + "\",\n"
                "        .bootstrap_function = \"main_recomp\",\n"
                "        .hooked_routines = hooked,\n"
                "        .recording_hooks = hooks,\n"
                "        .kit = {.archive = cart_kit_archive, .identity = cart_kit_identity()},\n"
                "        .rom_confirmed = cart_rom_confirmed,\n"
                "        .graphics_microcode = graphics_microcode,\n"
                "        .tribal_dialogue_sha256 = \"" + tribal_digest.substr(0, 64) + "\",\n"
                "        .texture_preload_hashes = dwg::profile::production_profile().texture_preload_hashes,\n"
                "        .enhanced_pack = dwg::profile::PackIdentity{.size = " + identity[1].str() + "u, .xxh3 = 0x" +
                identity[2].str() + "u},\n"
                "        .font_pack = dwg::profile::PackIdentity{.size = " + identity[3].str() + "u, .xxh3 = 0x" +
                identity[4].str() + "u},\n"
                "    };\n    return profile;\n}\n\n} // namespace dwg::test_cartridge\n";

        const std::string temp = std::string(argv[9]) + ".temp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush()) throw std::runtime_error("cannot write " + temp);
        }
        if (std::rename(temp.c_str(), argv[9]) != 0) throw std::runtime_error(std::string("cannot replace ") + argv[9]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_cart_profile: %s\n", e.what());
        return 1;
    }
    return 0;
}
