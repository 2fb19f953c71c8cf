#include "c_program_writer.hpp"

#include "MipsXlat/c_generator.hpp"
#include "test_support/elf_context.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace mipsxlat_test {
namespace {

namespace fs = std::filesystem;

// Unique C names: static functions of different files may share a name.
std::string c_name(const MipsXlat::Function& function) {
    std::string name = function.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "f_%08X_", function.vram);
    return prefix + name;
}

uint32_t symbol_address(const ElfContext& ec, const char* name) {
    const auto* symbol = ec.elf.find_symbol(name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("no symbol ") + name);
    }
    return symbol->value;
}

} // namespace

const std::vector<std::string>& module_c_flags() {
    static const std::vector<std::string> flags = {
        "-std=c17", "-O2", "-DNDEBUG", "-fno-strict-aliasing", "-fexceptions", "-funwind-tables",
        "-msse4.1", "-frounding-math", "-ffp-contract=off", "-fvisibility=hidden", "-fPIC"};
    return flags;
}

void write_c_program(const fs::path& elf, bool fr_mode, const fs::path& dir) {
    ElfContext ec = load_elf_context(elf);
    auto& context = ec.context;
    const size_t entry = ec.function_index("fixture_bare_main");
    for (auto& function : context.functions) {
        function.name = c_name(function);
    }

    std::ofstream code(dir / "program.c");
    code << "#include \"recomp.h\"\n\n";
    for (const auto& function : context.functions) {
        code << "void " << function.name << "(uint8_t* rdram, recomp_context* ctx);\n";
    }
    std::vector<std::vector<uint32_t>> statics(context.sections.size());
    for (size_t i = 0; i < context.functions.size(); ++i) {
        code << '\n';
        if (!MipsXlat::recompile_function(context, i, code, statics, false)) {
            throw std::runtime_error("cannot translate " + context.functions[i].name);
        }
    }
    for (const auto& list : statics) {
        if (!list.empty()) {
            throw std::runtime_error("a call to an address without a function");
        }
    }
    code << "\nstruct FunctionEntry { uint32_t vram; recomp_func_t* func; };\n"
         << "extern const struct FunctionEntry program_functions[];\n"
         << "const struct FunctionEntry program_functions[] = {\n";
    for (const auto& function : context.functions) {
        code << "    {0x" << std::hex << function.vram << std::dec << "u, " << function.name << "},\n";
    }
    code << "};\nextern const size_t program_function_count;\nconst size_t program_function_count = "
         << context.functions.size() << ";\n";

    std::ofstream header(dir / "program.h");
    char defines[512];
    std::snprintf(defines, sizeof defines,
                  "#define PROGRAM_IMAGE_BASE 0x%08Xu\n#define PROGRAM_FR_MODE %d\n#define PROGRAM_ENTRY %s\n"
                  "#define PROGRAM_RESULTS 0x%08Xu\n#define PROGRAM_RESULT_COUNT 0x%08Xu\n"
                  "void PROGRAM_ENTRY(uint8_t* rdram, recomp_context* ctx);\n",
                  context.sections.front().ram_addr, fr_mode ? 1 : 0, context.functions[entry].name.c_str(),
                  symbol_address(ec, "fixture_results"), symbol_address(ec, "fixture_result_count"));
    header << defines;

    // The loaded bytes from the first section on; bss stays zero (the start-up clears it too).
    const uint32_t base = context.sections.front().ram_addr;
    std::vector<uint8_t> image;
    for (const auto& section : ec.elf.sections()) {
        if (!section.is_alloc() || !section.has_file_bytes() || section.size == 0 || section.addr < base) {
            continue;
        }
        const auto bytes = ec.elf.section_bytes(section);
        const size_t at = section.addr - base;
        image.resize(std::max(image.size(), (at + bytes.size() + 3) & ~size_t{3}));
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::ofstream(dir / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

} // namespace mipsxlat_test
