#include "live_program.hpp"

#include "MipsXlat/live_generator.hpp"
#include "test_support/elf_context.hpp"
#include "guest_memory.hpp"
#include "recomp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace mipsxlat_test {
namespace {

constexpr uint64_t kUsable = 16ull << 20;

// The runtime doubles see one program at a time (the tests run their cases one after another).
std::map<uint32_t, MipsXlat::GuestFunc*>* current_functions = nullptr;
std::string* current_failure = nullptr;

MipsXlat::GuestFunc* lookup(int32_t vram) {
    auto it = current_functions->find(static_cast<uint32_t>(vram));
    if (it == current_functions->end()) {
        std::fprintf(stderr, "no function at 0x%08X\n", static_cast<uint32_t>(vram));
        std::abort();
    }
    return it->second;
}

void switch_error(const char* name, uint32_t vram, uint32_t jtbl) {
    std::ostringstream s;
    s << "switch out of range in " << name << " at " << std::hex << vram << " (table " << jtbl << ")";
    *current_failure = s.str();
}

void do_break(uint32_t vram) {
    std::fprintf(stderr, "break at 0x%08X\n", vram);
    std::abort();
}

void pause_self(uint8_t*) {
    std::fprintf(stderr, "pause_self\n");
    std::abort();
}

} // namespace

std::vector<std::string> run_live_program(const std::filesystem::path& elf, bool fr_mode, double* run_seconds) {
    ElfContext ec = load_elf_context(elf, true);
    const auto& context = ec.context;
    GuestMemory memory(kUsable);
    std::vector<int32_t> addresses(context.sections.size());
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const auto& section = context.sections[i];
        addresses[i] = static_cast<int32_t>(section.ram_addr);
        const auto* elf_section = ec.elf.find_section(section.name);
        if (elf_section == nullptr || !elf_section->has_file_bytes()) {
            continue;
        }
        const auto bytes = ec.elf.section_bytes(*elf_section);
        for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
            uint32_t big;
            std::memcpy(&big, bytes.data() + k, 4);
            memory.word(section.ram_addr + static_cast<uint32_t>(k)) = __builtin_bswap32(big);
        }
    }

    MipsXlat::LiveGeneratorInputs inputs;
    inputs.get_function = lookup;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.pause_self = pause_self;
    inputs.local_section_addresses = addresses.data();
    inputs.reference_section_addresses = addresses.data();
    MipsXlat::LiveGenerator generator(context.functions.size(), inputs);
    std::ostringstream scratch;
    for (size_t i = 0; i < context.functions.size(); ++i) {
        if (!MipsXlat::recompile_function_live(generator, context, i, scratch, {}, true)) {
            throw std::runtime_error("the live generator refused " + context.functions[i].name);
        }
    }
    auto output = generator.finish();
    if (!output.good) {
        throw std::runtime_error("the live batch did not finish");
    }
    std::map<uint32_t, MipsXlat::GuestFunc*> functions;
    for (size_t i = 0; i < context.functions.size(); ++i) {
        functions[context.functions[i].vram] = output.function_entries[i];
    }
    std::string failure;
    current_functions = &functions;
    current_failure = &failure;

    recomp_context ctx{};
    ctx.mips3_float_mode = fr_mode ? 1 : 0;
    ctx.status_reg = fr_mode ? RECOMP_STATUS_FR : 0;
    ctx.f_odd = fr_mode ? &ctx.f1.u32l : &ctx.f0.u32h;
    ctx.r29 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(0x803FFFF0u)));
    const auto start = std::chrono::steady_clock::now();
    output.function_entries[ec.function_index("fixture_bare_main")](memory.rdram(), reinterpret_cast<void*>(&ctx));
    if (run_seconds != nullptr) {
        *run_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    current_functions = nullptr;
    current_failure = nullptr;
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }

    const auto* count_symbol = ec.elf.find_symbol("fixture_result_count");
    const auto* results_symbol = ec.elf.find_symbol("fixture_results");
    if (count_symbol == nullptr || results_symbol == nullptr) {
        throw std::runtime_error("the program has no result table");
    }
    const uint32_t count = memory.word(count_symbol->value);
    const uint32_t results = results_symbol->value;
    std::vector<std::string> lines;
    for (uint32_t k = 0; k < count; ++k) {
        std::string line;
        for (uint32_t c = memory.word(results + 8 * k); memory.byte(c) != 0; ++c) {
            line += static_cast<char>(memory.byte(c));
        }
        char value[16];
        std::snprintf(value, sizeof value, "=%08X", memory.word(results + 8 * k + 4));
        lines.push_back(line + value);
    }
    return lines;
}

} // namespace mipsxlat_test
