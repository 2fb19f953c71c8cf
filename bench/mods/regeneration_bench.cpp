// regenerate_with_hooks over 500 hooked game functions (the list walk, the context, the live
// compile, binding and redirecting every host function), next to the live generator compiling the
// same functions directly, in one run. Best of five for each; prints milliseconds and the ratio.

#include "bench_support.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/overlays.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFunctions = 500;
constexpr int kRounds = 5;
constexpr uint32_t kSectionRom = 0x1000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void compiled_game_function(uint8_t*, recomp_context*) {}

// One native function per page ("mov rax, <function>; jmp rax"), so each can be redirected alone.
std::vector<recomp_func_t*> paged_functions(size_t count) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<uint8_t*>(
        mmap(nullptr, page * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (pages == MAP_FAILED) {
        throw std::runtime_error("no pages");
    }
    std::vector<recomp_func_t*> functions;
    const uint64_t target = reinterpret_cast<uint64_t>(&compiled_game_function);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* code = pages + i * page;
        code[0] = 0x48;
        code[1] = 0xB8;
        std::memcpy(code + 2, &target, 8);
        code[10] = 0xFF;
        code[11] = 0xE0;
        std::memset(code + 12, 0xCC, 4);
        functions.push_back(reinterpret_cast<recomp_func_t*>(code));
    }
    mprotect(pages, page * count, PROT_READ | PROT_EXEC);
    return functions;
}

} // namespace

int main() {
    try {
        const MipsXlat::Context context = mipsxlat_bench::live_compile_mod(kFunctions);
        const MipsXlat::Section& code = context.sections.at(0);

        // The same functions as a game: their words in a ROM, a section table, native functions.
        std::vector<uint8_t> rom(kSectionRom, 0);
        for (const auto& function : context.functions) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(function.words.data());
            rom.insert(rom.end(), bytes, bytes + function.words.size() * 4);
        }
        const std::vector<recomp_func_t*> natives = paged_functions(kFunctions);
        std::vector<FuncEntry> funcs;
        recomp::mods::HookList hooks;
        for (size_t f = 0; f < kFunctions; ++f) {
            const auto& function = context.functions[f];
            funcs.push_back({natives[f], function.vram - code.ram_addr, static_cast<uint32_t>(function.words.size() * 4)});
            hooks.push_back({{kSectionRom, function.vram, false}, f});
        }
        std::vector<SectionTableEntry> sections = {
            {kSectionRom, code.ram_addr, code.size, funcs.data(), funcs.size(), nullptr, 0, 0}};
        std::vector<int> overlay_ids = {0};
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({sections.data(), sections.size(), sections.size()}, {overlay_ids.data(), 0});
        recomp::overlays::init_overlays();

        std::vector<int32_t> section_addresses = {static_cast<int32_t>(code.ram_addr)};
        recomp::mods::ModRegistry registry;
        double generator_ms = 1e30;
        double regenerate_ms = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            const auto generator_start = Clock::now();
            if (!mipsxlat_bench::compile_live(context, section_addresses.data()).good) {
                throw std::runtime_error("the live batch did not finish");
            }
            generator_ms = std::min(generator_ms, ms_since(generator_start));

            const auto regenerate_start = Clock::now();
            const auto errors = registry.regenerate_with_hooks(hooks, recomp::overlays::get_vrom_to_section_map(),
                                                               recomp::overlays::get_base_patched_funcs(), rom);
            if (!errors.empty()) {
                throw std::runtime_error("regeneration failed: " + errors[0].error_param);
            }
            regenerate_ms = std::min(regenerate_ms, ms_since(regenerate_start));
        }
        std::printf("%zu hooked functions, best of %d (one run):\n", kFunctions, kRounds);
        std::printf("  live generator alone     %8.1f ms\n", generator_ms);
        std::printf("  regenerate_with_hooks    %8.1f ms\n", regenerate_ms);
        std::printf("  regenerate / generator: %.2fx\n", regenerate_ms / generator_ms);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regeneration benchmark: %s\n", e.what());
        return 1;
    }
}
