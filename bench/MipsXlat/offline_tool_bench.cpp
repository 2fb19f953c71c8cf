// Times the offline recompiler program over a synthetic image of about 3,000 functions, next to
// mips-linux-gnu-objdump -d -r of the same ELF and to clang compiling the generated sources with
// the module build's flags, all in one run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr int kFunctions = 3000;

double timed(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Functions with loops, branches, calls to earlier functions, a switch now and then, and a table.
std::string synthetic_source() {
    std::string text = "__asm__(\".section .text.start,\\\"ax\\\"\\n.globl _start\\n_start:\\n"
                       "lui $sp, 0x8040\\njal f2999\\nnop\\n1: b 1b\\nnop\\n.previous\");\n"
                       "volatile int sink[64];\n";
    for (int i = 0; i < kFunctions; ++i) {
        const std::string n = std::to_string(i);
        text += "__attribute__((noinline)) int f" + n + "(int a, int b) {\n    int s = a ^ " + n + ";\n";
        text += "    for (int k = 0; k < (b & 7); ++k) { s = s * 3 + sink[(k + " + n + ") & 63]; }\n";
        if (i > 0) {
            text += "    if (s & 1) { s += f" + std::to_string(i - 1) + "(s, b - 1); }\n";
        }
        if (i % 10 == 0) {
            text += "    switch (b & 7) { case 0: s += 1; break; case 1: s -= 7; break; case 2: s ^= 9; break;\n"
                    "    case 3: s <<= 2; break; case 4: s >>= 1; break; case 5: s |= 3; break; default: s = -s; }\n";
        }
        text += "    sink[" + std::to_string(i % 64) + "] = s;\n    return s;\n}\n";
    }
    return text;
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("offline_tool_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "image.c") << synthetic_source();

    const std::string gcc = std::string("mips-linux-gnu-gcc -march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 "
                                        "-ffreestanding -fno-builtin -nostdlib -no-pie -O2 -T ") +
                            DWG_FIXTURE_RUNTIME_DIR + "/bare.ld -Wl,--emit-relocs -Wl,--build-id=none -o " +
                            (dir / "image.elf").string() + " " + (dir / "image.c").string();
    const double build = timed(gcc);
    {
        std::ofstream rom(dir / "image.z64", std::ios::binary);
        const std::string zeros(4u << 20, '\0');
        rom << zeros;
    }
    std::ofstream(dir / "sections.txt") << ".text\n";
    std::ofstream(dir / "cpu.toml") << "[input]\nentrypoint = 0x80000400\nelf_path = \"image.elf\"\n"
                                       "rom_file_path = \"image.z64\"\noutput_func_path = \"cpu\"\n"
                                       "relocatable_sections_path = \"sections.txt\"\nfunctions_per_output_file = 50\n"
                                       "recomp_include = '#include \"mipsxlat_kit.h\"'\n";

    const double tool = timed(std::string(DWG_MIPSXLAT_TOOL) + " " + (dir / "cpu.toml").string() + " > /dev/null");
    const double objdump = timed("mips-linux-gnu-objdump -d -r " + (dir / "image.elf").string() + " > /dev/null");

    std::string compile;
    size_t sources = 0;
    for (const auto& entry : fs::directory_iterator(dir / "cpu")) {
        if (entry.path().extension() == ".c") {
            compile += std::string(DWG_CLANG) + " -std=c17 -O2 -DNDEBUG -fno-strict-aliasing -fexceptions " +
                       "-funwind-tables -msse4.1 -frounding-math -ffp-contract=off -fvisibility=hidden -fPIC -I " +
                       DWG_GUEST_ABI_DIR + " -I " + (dir / "cpu").string() + " -c " + entry.path().string() +
                       " -o " + (dir / (entry.path().stem().string() + ".o")).string() + " && ";
            ++sources;
        }
    }
    const double clang = timed(compile + "true");
    fs::remove_all(dir);

    std::printf("synthetic image: %d functions (gcc build %.2f s)\n", kFunctions, build);
    std::printf("MipsXlat                %8.3f s\n", tool);
    std::printf("objdump -d -r           %8.3f s   MipsXlat / objdump = %.2f\n", objdump, tool / objdump);
    std::printf("clang, %4zu sources     %8.3f s   MipsXlat / clang   = %.3f\n", sources, clang, tool / clang);
    return 0;
}
