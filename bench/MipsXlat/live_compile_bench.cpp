// Compile cost of a synthetic mod of 1,000 functions: the live generator (translation straight to
// machine code) next to the C generator followed by clang -O2 on the same functions, measured in
// one run. Prints milliseconds and code bytes per 1,000 functions and the ratios.

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/live_generator.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFunctions = 1000;
constexpr uint32_t kBase = 0x80000000u;

constexpr uint32_t r(uint32_t funct, int rs, int rt, int rd, int sa = 0) {
    return (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11) | (uint32_t(sa) << 6) | funct;
}
constexpr uint32_t i(uint32_t op, int rs, int rt, int32_t imm) {
    return (op << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(imm) & 0xFFFF);
}

// A mod function: a frame, a loop of loads, arithmetic, a multiply and stores, a call to the next
// function of the mod and a return; every fourth one a switch-free variant with a division.
std::vector<uint32_t> body(uint32_t callee, size_t index) {
    std::vector<uint32_t> w = {
        i(0x09, 29, 29, -32), // addiu sp, sp, -32
        i(0x2B, 29, 31, 28),  // sw ra, 28(sp)
        i(0x2B, 29, 16, 24),  // sw s0, 24(sp)
        r(0x25, 4, 0, 16),    // or s0, a0, zero
        i(0x09, 0, 8, 16),    // addiu t0, zero, 16
    };
    const uint32_t loop = static_cast<uint32_t>(w.size());
    w.insert(w.end(), {
        i(0x23, 16, 9, 0),     // lw t1, 0(s0)
        r(0x21, 9, 5, 10),     // addu t2, t1, a1
        r(0x00, 0, 10, 10, 3), // sll t2, t2, 3
        r(0x26, 10, 9, 11),    // xor t3, t2, t1
        r(0x18, 11, 5, 0),     // mult t3, a1
        r(0x12, 0, 0, 13),     // mflo t5
        r(0x2B, 13, 5, 12),    // sltu t4, t5, a1
        i(0x29, 16, 11, 2),    // sh t3, 2(s0)
        i(0x2B, 16, 13, 0),    // sw t5, 0(s0)
        i(0x09, 16, 16, 4),    // addiu s0, s0, 4
        i(0x09, 8, 8, -1),     // addiu t0, t0, -1
    });
    const int32_t back = static_cast<int32_t>(loop) - static_cast<int32_t>(w.size() + 1);
    w.push_back(i(0x05, 8, 0, back)); // bne t0, zero, loop
    w.push_back(0);                   // nop
    if (index % 4 == 0) {
        w.push_back(r(0x1B, 12, 5, 0)); // divu t4, a1
        w.push_back(r(0x10, 0, 0, 12)); // mfhi t4
    }
    w.push_back((3u << 26) | ((callee >> 2) & 0x03FFFFFF)); // jal callee
    w.push_back(r(0x25, 12, 0, 4));                       // or a0, t4, zero
    w.push_back(i(0x23, 29, 31, 28));                     // lw ra, 28(sp)
    w.push_back(i(0x23, 29, 16, 24));                     // lw s0, 24(sp)
    w.push_back(r(0x08, 31, 0, 0));                       // jr ra
    w.push_back(i(0x09, 29, 29, 32));                     // addiu sp, sp, 32
    return w;
}

MipsXlat::Context synthetic_mod() {
    MipsXlat::Context context;
    std::vector<std::vector<uint32_t>> bodies;
    std::vector<uint32_t> addresses;
    uint32_t at = kBase;
    for (size_t f = 0; f < kFunctions; ++f) {
        addresses.push_back(at);
        at += static_cast<uint32_t>(body(0, f).size() * 4);
    }
    MipsXlat::Section section;
    section.ram_addr = kBase;
    section.size = at - kBase;
    section.relocatable = true;
    context.sections.push_back(section);
    context.section_functions.resize(1);
    for (size_t f = 0; f < kFunctions; ++f) {
        MipsXlat::Function function;
        function.vram = addresses[f];
        function.rom = function.vram - kBase;
        function.name = "mod_func_" + std::to_string(f);
        for (uint32_t word : body(addresses[(f + 1) % kFunctions], f)) {
            function.words.push_back(__builtin_bswap32(word));
        }
        context.functions_by_vram[function.vram].push_back(f);
        context.section_functions[0].push_back(f);
        context.functions.push_back(std::move(function));
    }
    return context;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        if (out != nullptr) {
            out->append(buffer, static_cast<size_t>(n));
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The size of the .text section of an object file, from `size -A`.
size_t text_bytes(const fs::path& object) {
    std::string out;
    if (run({"size", "-A", object.string()}, &out) != 0) {
        throw std::runtime_error("size failed");
    }
    std::istringstream in(out);
    for (std::string name; in >> name;) {
        size_t bytes = 0;
        if (name == ".text" && (in >> bytes)) {
            return bytes;
        }
    }
    throw std::runtime_error("no .text in " + object.string());
}

} // namespace

int main() {
    try {
        const MipsXlat::Context context = synthetic_mod();
        std::vector<int32_t> sections = {static_cast<int32_t>(kBase)};

        // Live: translation and code generation, as the mod loader does it.
        const auto live_start = Clock::now();
        MipsXlat::LiveGeneratorInputs inputs;
        inputs.local_section_addresses = sections.data();
        inputs.reference_section_addresses = sections.data();
        MipsXlat::LiveGenerator generator(context.functions.size(), inputs);
        std::ostringstream scratch;
        for (size_t f = 0; f < context.functions.size(); ++f) {
            if (!MipsXlat::recompile_function_live(generator, context, f, scratch, {}, true)) {
                throw std::runtime_error("live translation failed at " + context.functions[f].name);
            }
        }
        const auto output = generator.finish();
        const double live_ms = ms_since(live_start);
        if (!output.good) {
            throw std::runtime_error("the live batch did not finish");
        }

        // C: the generator's text, then clang -O2 to an object.
        const fs::path dir = fs::path(DWG_BENCH_DIR) / "live_compile";
        fs::create_directories(dir);
        const auto c_start = Clock::now();
        {
            std::ofstream code(dir / "mod.c");
            code << "#include \"recomp.h\"\n";
            for (const auto& function : context.functions) {
                code << "void " << function.name << "(uint8_t* rdram, recomp_context* ctx);\n";
            }
            std::vector<std::vector<uint32_t>> statics(context.sections.size());
            for (size_t f = 0; f < context.functions.size(); ++f) {
                if (!MipsXlat::recompile_function(context, f, code, statics, false)) {
                    throw std::runtime_error("C translation failed at " + context.functions[f].name);
                }
            }
        }
        const double translate_ms = ms_since(c_start);
        const auto clang_start = Clock::now();
        if (run({DWG_CLANG, "-std=c17", "-O2", "-fno-strict-aliasing", "-ffp-contract=off", "-I", DWG_GUEST_ABI_DIR,
                 "-c", (dir / "mod.c").string(), "-o", (dir / "mod.o").string()}) != 0) {
            throw std::runtime_error("clang failed");
        }
        const double clang_ms = ms_since(clang_start);
        const size_t c_bytes = text_bytes(dir / "mod.o");
        const double c_ms = translate_ms + clang_ms;
        const double per = 1000.0 / static_cast<double>(kFunctions);

        std::printf("synthetic mod, per 1,000 functions (one run):\n");
        std::printf("  live generator         %9.1f ms   %9zu code bytes\n", live_ms * per,
                    static_cast<size_t>(static_cast<double>(output.code_size) * per));
        std::printf("  C generator + clang -O2 %8.1f ms   %9zu code bytes   (translate %.1f ms, clang %.1f ms)\n",
                    c_ms * per, static_cast<size_t>(static_cast<double>(c_bytes) * per), translate_ms * per,
                    clang_ms * per);
        std::printf("  C path / live: time %.1fx, code bytes %.2fx\n", c_ms / live_ms,
                    static_cast<double>(c_bytes) / static_cast<double>(output.code_size));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live compile benchmark: %s\n", e.what());
        return 1;
    }
}
