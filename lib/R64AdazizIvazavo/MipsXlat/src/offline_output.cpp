#include "MipsXlat/offline.hpp"

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/function_names.hpp"
#include "messages.hpp"
#include "stderr_capture.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace MipsXlat {
namespace {

// The translator's messages as one line.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "; ";
        } else {
            out += c;
        }
    }
    return out.empty() ? "no message" : out;
}

// A static function runs from its address to the next function of its section, or the section end.
void add_static_function(OfflineProgram& program, uint16_t section_index, uint32_t vram) {
    Context& ctx = program.context;
    const Section& section = ctx.sections[section_index];
    uint32_t end = section.ram_addr + section.size;
    // The caller's section names the static; a target outside it has no code to translate.
    if (vram < section.ram_addr || vram >= end || vram % 4 != 0) {
        throw ToolError(strformat("a call from section %s reaches 0x%08X, where no function starts and which lies "
                                  "outside that section",
                                  section.name.c_str(), vram));
    }
    for (size_t f : ctx.section_functions[section_index]) {
        if (ctx.functions[f].vram > vram) {
            end = std::min(end, ctx.functions[f].vram);
        }
    }
    Function function;
    function.vram = vram;
    function.rom = section.rom_addr + (vram - section.ram_addr);
    function.section_index = section_index;
    function.words.resize((end - vram) / 4);
    std::memcpy(function.words.data(), ctx.rom.data() + function.rom, 4 * function.words.size());
    function.name = static_function_name(section_index, vram);
    const size_t index = ctx.functions.size();
    ctx.functions_by_vram[vram].push_back(index);
    ctx.section_functions[section_index].push_back(index);
    ctx.functions.push_back(std::move(function));
    program.base_names.push_back(ctx.functions.back().name);
    program.host_provided.push_back(false);
}

bool has_function_at(const Context& ctx, uint16_t section_index, uint32_t vram) {
    const auto it = ctx.functions_by_vram.find(vram);
    if (it == ctx.functions_by_vram.end()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](size_t f) { return ctx.functions[f].section_index == section_index; });
}

// Translates every function with a body; the calls that reach code without a function create
// static functions, which are translated in turn until none are new.
std::vector<std::string> translate_all(OfflineProgram& program) {
    Context& ctx = program.context;
    std::vector<std::string> bodies;
    std::vector<std::vector<uint32_t>> statics(ctx.sections.size());
    size_t next = 0;
    while (next < ctx.functions.size()) {
        const size_t end = ctx.functions.size();
        bodies.resize(end);
        for (size_t i = next; i < end; ++i) {
            if (program.host_provided[i]) {
                continue;
            }
            std::ostringstream text;
            detail::StderrCapture capture;
            const bool ok = recompile_function(ctx, i, text, statics, false);
            const std::string messages = capture.finish();
            const Function& function = ctx.functions[i];
            if (!ok) {
                throw ToolError(strformat("function %s (0x%08X): %s", function.name.c_str(), function.vram,
                                          one_line(messages).c_str()));
            }
            if (!messages.empty()) {
                std::fputs(messages.c_str(), stderr);
            }
            bodies[i] = text.str();
        }
        next = end;
        for (uint16_t s = 0; s < statics.size(); ++s) {
            std::sort(statics[s].begin(), statics[s].end());
            statics[s].erase(std::unique(statics[s].begin(), statics[s].end()), statics[s].end());
            for (uint32_t vram : statics[s]) {
                if (!has_function_at(ctx, s, vram)) {
                    add_static_function(program, s, vram);
                }
            }
            statics[s].clear();
        }
    }
    return bodies;
}

std::string hex(uint32_t value) { return strformat("0x%Xu", value); }

const char* reloc_type_name(RelocType type) {
    switch (type) {
    case RelocType::R_MIPS_HI16: return "R_MIPS_HI16";
    case RelocType::R_MIPS_LO16: return "R_MIPS_LO16";
    case RelocType::R_MIPS_26: return "R_MIPS_26";
    case RelocType::R_MIPS_32: return "R_MIPS_32";
    default: return "R_MIPS_NONE";
    }
}

// The relocations a relocatable section's code needs when it moves: those into relocatable sections.
std::vector<Reloc> moving_relocs(const Context& ctx, const Section& section) {
    std::vector<Reloc> out;
    if (section.relocatable) {
        std::copy_if(section.relocs.begin(), section.relocs.end(), std::back_inserter(out), [&](const Reloc& r) {
            return r.target_section != SectionAbsolute && ctx.sections[r.target_section].relocatable;
        });
    }
    return out;
}

// The section table of the code sections (ascending ROM), the number of all sections and the
// overlay-by-index table, under the names the module glue declares.
std::string overlays_inl(const OfflineProgram& program) {
    const Context& ctx = program.context;
    std::ostringstream out;
    out << "/* Generated by MipsXlat; do not edit. The code sections in ascending ROM order, each with its\n"
           " * functions (start offset, code size) and the relocations the code needs when it moves. */\n";
    std::ostringstream table;
    for (uint16_t s : program.code_sections) {
        const Section& section = ctx.sections[s];
        const std::string name = "section_" + std::to_string(s);
        std::vector<size_t> functions = ctx.section_functions[s];
        std::sort(functions.begin(), functions.end(),
                  [&](size_t a, size_t b) { return ctx.functions[a].vram < ctx.functions[b].vram; });
        if (!functions.empty()) {
            out << "\nstatic FuncEntry " << name << "_funcs[] = {\n";
            for (size_t f : functions) {
                const Function& function = ctx.functions[f];
                out << "    { " << function.name << ", " << hex(function.vram - section.ram_addr) << ", "
                    << hex(4 * static_cast<uint32_t>(function.words.size())) << " },\n";
            }
            out << "};\n";
        }
        const std::vector<Reloc> relocs = moving_relocs(ctx, section);
        if (!relocs.empty()) {
            out << "\nstatic RelocEntry " << name << "_relocs[] = {\n";
            for (const Reloc& reloc : relocs) {
                out << "    { " << hex(reloc.address - section.ram_addr) << ", " << hex(reloc.target_section_offset)
                    << ", " << reloc.target_section << ", " << reloc_type_name(reloc.type) << " },\n";
            }
            out << "};\n";
        }
        table << "    { " << hex(section.rom_addr) << ", " << hex(section.ram_addr) << ", " << hex(section.size) << ", "
              << (functions.empty() ? "NULL" : name + "_funcs") << ", " << functions.size() << ", "
              << (relocs.empty() ? "NULL" : name + "_relocs") << ", " << relocs.size() << ", " << s << " }, /* "
              << section.name << " */\n";
    }
    if (program.code_sections.empty()) {
        table << "    { 0 },\n";
    }
    out << "\nSectionTableEntry dwg_section_table[] = {\n"
        << table.str() << "};\n"
        << "const size_t dwg_section_table_count = " << program.code_sections.size() << ";\n"
        << "const size_t dwg_total_section_count = " << ctx.sections.size() << ";\n\n"
        << "int dwg_overlay_sections_by_index[] = {";
    for (size_t i = 0; i < program.overlays.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << program.overlays[i] << ",";
    }
    if (program.overlays.empty()) {
        out << " -1 "; // C has no empty array; the count below stays 0
    }
    out << "\n};\n"
        << "const size_t dwg_overlay_count = " << program.overlays.size() << ";\n";
    return out.str();
}

} // namespace

OutputFiles translate_program(OfflineProgram& program, const CpuConfig& config) {
    const std::vector<std::string> bodies = translate_all(program);
    const Context& ctx = program.context;
    OutputFiles files;

    const std::string head = config.recomp_include + "\n#include \"funcs.h\"\n";
    size_t in_file = 0;
    size_t file_number = 0;
    std::string* current = nullptr;
    for (size_t i = 0; i < ctx.functions.size(); ++i) {
        if (program.host_provided[i]) {
            continue;
        }
        if (current == nullptr || in_file == config.functions_per_output_file) {
            current = &files["funcs_" + std::to_string(file_number++) + ".c"];
            *current = head;
            in_file = 0;
        }
        *current += "\n" + bodies[i];
        ++in_file;
    }

    std::vector<std::string> declared;
    std::vector<std::string> guests;
    for (size_t i = 0; i < ctx.functions.size(); ++i) {
        declared.push_back(ctx.functions[i].name);
        if (!program.host_provided[i]) {
            guests.push_back(ctx.functions[i].name);
        }
    }
    // std::string compares bytes as unsigned char, as strcmp does.
    std::sort(declared.begin(), declared.end());
    std::sort(guests.begin(), guests.end());

    std::string& header = files["funcs.h"];
    header = "/* Generated by MipsXlat; do not edit. Every guest function of the module and every host entry\n"
             " * that stands for one. */\n#ifndef MIPSXLAT_FUNCS_H\n#define MIPSXLAT_FUNCS_H\n\n"
             "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    for (const auto& name : declared) {
        header += "void " + name + "(uint8_t* rdram, recomp_context* ctx);\n";
    }
    header += "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";

    files["recomp_overlays.inl"] = overlays_inl(program);
    files["funcs_sections.c"] = head + "#include \"recomp_sections.h\"\n\n#include \"recomp_overlays.inl\"\n";

    std::string& list = files["guest_functions.txt"];
    std::string& inc = files["dwg_guest_functions.inc"];
    inc = "/* Generated by MipsXlat; do not edit. The module's guest function table in strcmp order. */\n";
    for (const auto& name : guests) {
        list += name + "\n";
        inc += "DWG_GUEST_FUNCTION(" + name + ")\n";
    }
    return files;
}

void write_output(const std::filesystem::path& folder, const OutputFiles& files) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw ToolError(folder.string() + ": cannot create the output folder: " + error.message());
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.starts_with("funcs_") && entry.path().extension() == ".c") {
            fs::remove(entry.path());
        }
    }
    for (const auto& [name, text] : files) {
        const fs::path path = folder / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            throw ToolError(path.string() + ": cannot be written");
        }
    }
}

} // namespace MipsXlat
