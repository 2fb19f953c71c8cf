#include "offline_support.hpp"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace mipsxlat_test {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

uint32_t symbol_address(const mipself::ElfFile& elf, const char* name) {
    const auto* symbol = elf.find_symbol(name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("no symbol ") + name);
    }
    return symbol->value;
}

fs::path make_workspace(const std::string& name, const fs::path& elf, const fs::path& rom, const std::string& sections) {
    const fs::path dir = fs::path(DWG_OFFLINE_WORK_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(elf, dir / "prog.elf");
    fs::copy_file(rom, dir / "prog.z64");
    write_text(dir / "sections.txt", sections);
    return dir;
}

std::string program_config(const mipself::ElfFile& elf) {
    char text[2048];
    std::snprintf(text, sizeof text, R"([input]
entrypoint = 0x80000400
elf_path = "prog.elf"
rom_file_path = "prog.z64"
output_func_path = "out"
relocatable_sections_path = "sections.txt"
functions_per_output_file = 4
uses_mips3_float_mode = false
recomp_include = '#include "mipsxlat_kit.h"'

[patches]
separate_context = ["separate_fn"]
reimplemented = ["osYieldThread"]
renamed = ["renamed_fn"]

[[patches.instruction]]
func = "patch_site"
vram = 0x%08X
value = 0x24820064

[[patches.hook]]
func = "patch_site"
before_vram = 0x%08X
text = "ctx->r4 = ctx->r4 * 2;"

[[patches.hook]]
func = "entry_site"
text = "ctx->r4 = 7;"

[[patches.hook]]
func = "store_site"
after_store_vram = 0x%08X
text = "MEM_W(0, ctx->r5) = MEM_W(0, ctx->r5) + 1;"

[[patches.fallthrough]]
func = "falls_into"
target = "lands"
)",
                  symbol_address(elf, "patch_site"), symbol_address(elf, "patch_site"),
                  symbol_address(elf, "store_site"));
    return text;
}

dwg::test::ProgramResult run_tool(const fs::path& config) {
    return dwg::test::run_program({DWG_MIPSXLAT_TOOL, config.string()});
}

const std::vector<std::string>& module_flags() {
    static const std::vector<std::string> flags = {
        "-std=c17", "-O2", "-DNDEBUG", "-fno-strict-aliasing", "-fexceptions", "-funwind-tables",
        "-msse4.1", "-frounding-math", "-ffp-contract=off", "-fvisibility=hidden", "-fPIC"};
    return flags;
}

ReadelfView run_readelf(const fs::path& elf) {
    const auto result = dwg::test::run_program({"mips-linux-gnu-readelf", "--wide", "-S", "-s", "-r", elf.string()});
    if (!result.exited || result.status != 0) {
        throw std::runtime_error("readelf failed: " + result.err);
    }
    ReadelfView view;
    const std::regex count_line(R"(^There are (\d+) section headers)");
    const std::regex section_line(R"(^\s*\[\s*(\d+)\]\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*)\s)");
    const std::regex symbol_line(R"(^\s*\d+:\s+([0-9a-f]{8})\s+(\d+)\s+(\S+)\s+\S+\s+\S+\s+(\S+)\s+(\S+)\s*$)");
    const std::regex rel_header(R"(^Relocation section '\.rel(\S+)')");
    const std::regex rel_line(R"(^([0-9a-f]{8})\s+[0-9a-f]{8}\s+(R_MIPS_\w+)\s+[0-9a-f]{8}\s+(\S+))");
    std::istringstream lines(result.out);
    std::string line, relocated;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, count_line)) {
            view.section_count = std::stoul(m[1]);
        } else if (std::regex_search(line, m, section_line) && m[1] != "0") {
            ReadelfView::Section s{m[2], static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)),
                                   static_cast<uint32_t>(std::stoul(m[5], nullptr, 16)),
                                   m[3] == "PROGBITS" && m[6].str().find('X') != std::string::npos &&
                                       m[6].str().find('A') != std::string::npos};
            view.sections[static_cast<unsigned>(std::stoul(m[1]))] = s;
        } else if (std::regex_search(line, m, symbol_line)) {
            view.symbols.push_back({m[5], static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                                    static_cast<uint32_t>(std::stoul(m[2])), m[3], m[4]});
        } else if (std::regex_search(line, m, rel_header)) {
            relocated = m[1];
        } else if (std::regex_search(line, m, rel_line)) {
            view.relocations.push_back({relocated, static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)), m[2], m[3]});
        }
    }
    return view;
}

OverlaysView parse_overlays(const std::string& inl) {
    OverlaysView view;
    const std::regex funcs_head(R"(^static FuncEntry section_(\d+)_funcs)");
    const std::regex relocs_head(R"(^static RelocEntry section_(\d+)_relocs)");
    const std::regex func_row(R"(^    \{ (\w+), 0x([0-9A-F]+)u, 0x([0-9A-F]+)u \},$)");
    const std::regex reloc_row(R"(^    \{ 0x([0-9A-F]+)u, 0x([0-9A-F]+)u, (\d+), (R_MIPS_\w+) \},$)");
    const std::regex table_row(
        R"(^    \{ 0x([0-9A-F]+)u, 0x([0-9A-F]+)u, 0x([0-9A-F]+)u, \w+, (\d+), \w+, (\d+), (\d+) \}, /\* (\S+) \*/$)");
    const std::regex total_line(R"(^const size_t dwg_total_section_count = (\d+);)");
    const std::regex overlay_values(R"(-?\d+)");
    std::istringstream lines(inl);
    std::string line;
    std::smatch m;
    unsigned current = 0;
    bool in_overlays = false;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, funcs_head) || std::regex_search(line, m, relocs_head)) {
            current = static_cast<unsigned>(std::stoul(m[1]));
        } else if (std::regex_match(line, m, func_row)) {
            view.funcs[current].insert({static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                                        static_cast<uint32_t>(std::stoul(m[3], nullptr, 16))});
            view.func_names[current].push_back(m[1]);
        } else if (std::regex_match(line, m, reloc_row)) {
            view.relocs[current].insert({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                                         static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                                         static_cast<unsigned>(std::stoul(m[3])), m[4]});
        } else if (std::regex_match(line, m, table_row)) {
            view.table.push_back({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                                  static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                                  static_cast<uint32_t>(std::stoul(m[3], nullptr, 16)), std::stoul(m[4]),
                                  std::stoul(m[5]), static_cast<unsigned>(std::stoul(m[6])), m[7]});
        } else if (std::regex_search(line, m, total_line)) {
            view.total = std::stoul(m[1]);
        } else if (line.starts_with("int dwg_overlay_sections_by_index[]")) {
            in_overlays = true;
        } else if (in_overlays && line.starts_with("};")) {
            in_overlays = false;
        } else if (in_overlays) {
            for (auto it = std::sregex_iterator(line.begin(), line.end(), overlay_values); it != std::sregex_iterator();
                 ++it) {
                view.overlays.push_back(std::stoi(it->str()));
            }
        }
    }
    return view;
}

} // namespace mipsxlat_test
