#include "local_aot/native_mapping_check.hpp"

#include "local_aot/module_loader.hpp"
#include "local_aot/prepare.hpp"

#include "filebytes/read_file.hpp"
#include "recomp/config_path.hpp"
#include "recomp/overlays.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kRomSize = 0x2000000;
constexpr uint32_t kGuestMemorySize = 0x800000;
constexpr uint32_t kMissingCallback = 0x8009A710;
constexpr uint32_t kSoundFreeList = 0x800A95A8;
constexpr uint32_t kMappingAddresses[] = {0x80200000, 0x80400000};
constexpr uint32_t kMappingRegion = 0x400000;

// The runtime keeps pointers into the registered table for the rest of the process.
std::vector<SectionTableEntry> working_sections;
std::vector<FuncEntry> shortened_functions;

// Guest memory holds words in host order at their offset from 0x80000000; bytes flip the low bits.
void store_word(std::vector<uint8_t>& rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram.data() + (address - RECOMP_RDRAM_BASE), &value, 4);
}
uint32_t load_word(const std::vector<uint8_t>& rdram, uint32_t address) {
    uint32_t value = 0;
    std::memcpy(&value, rdram.data() + (address - RECOMP_RDRAM_BASE), 4);
    return value;
}
void store_text(std::vector<uint8_t>& rdram, uint32_t address, std::string_view text) {
    for (size_t i = 0; i <= text.size(); i++) {
        rdram[((address - RECOMP_RDRAM_BASE) + i) ^ 3] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    }
}
uint64_t guest_pointer(uint32_t address) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(address))); }

std::vector<uint8_t> read_rom(const char* rom_path) {
    filebytes::FileRead read = filebytes::read_file_limited(rom_path, kRomSize);
    if (read.status == filebytes::FileRead::Status::unopenable || read.status == filebytes::FileRead::Status::too_large ||
        read.size != kRomSize) {
        throw std::runtime_error("Invalid native test ROM size");
    }
    if (read.status != filebytes::FileRead::Status::ok) throw std::runtime_error("Cannot read native test ROM");
    return std::move(read.bytes);
}

recomp_func_t* sound_play_forwarder() {
    for (const auto& forwarder : dwg::local_aot::preparation_forwarders()) {
        if (forwarder.name == "ad_sndp_play") return forwarder.function;
    }
    throw std::runtime_error("The prepared game has no forwarder of ad_sndp_play");
}

// The game's sound player asked for a voice while its free list is empty: the routine must report
// through its warning callback, hand back no voice and leave the stack and the list as they were.
void run_sound_allocation_fixture() {
    std::vector<uint8_t> rdram(kGuestMemorySize, 0);
    recomp_context ctx{};
    ctx.r4 = guest_pointer(0x80600000);
    ctx.r5 = 1;
    ctx.r6 = 0x7FFF;
    ctx.r7 = 0x40;
    ctx.r29 = guest_pointer(0x80510000);
    store_word(rdram, 0x8060000C, 0x80600100);
    store_word(rdram, 0x80600110, 0x80600200);
    store_word(rdram, 0x80600204, 0x80600300);
    store_word(rdram, 0x80510018, 0x80600400);
    store_word(rdram, 0x80600400, 0x12345678);
    store_text(rdram, 0x800AF4A4, "native mapping allocation warning %d");

    if (load_word(rdram, kSoundFreeList) != 0) throw std::runtime_error("Sound free-list fixture is not empty");
    sound_play_forwarder()(rdram.data(), &ctx);
    if (ctx.r2 != 0 || static_cast<uint32_t>(ctx.r29) != 0x80510000 || load_word(rdram, 0x80600400) != 0 ||
        load_word(rdram, kSoundFreeList) != 0) {
        throw std::runtime_error("Native allocation-failure path did not preserve its return/stack/free-list contract");
    }
    std::fputs("DWG-36-A1 native_sound_allocation_failure=returned\n", stderr);
    std::fflush(stderr);
}

size_t check_functions_at(const SectionTableEntry& section, uint32_t address, const char* caller, const char* failure) {
    for (size_t i = 0; i < section.num_funcs; i++) {
        const FuncEntry& function = section.funcs[i];
        if (get_function_with_caller(static_cast<int32_t>(address + function.offset), caller) != function.func) {
            throw std::runtime_error(failure);
        }
    }
    return section.num_funcs;
}

} // namespace

int dwg_check_native_mappings(bool reject_missing_callback, const char* rom_path) {
    namespace overlays = recomp::overlays;
    const std::vector<uint8_t> rom = read_rom(rom_path);

    const fs::path app_folder = dwg::local_aot::preparation_application_folder();
    if (app_folder.empty()) throw std::runtime_error("No application folder is configured");
    fs::create_directories(app_folder);
    recomp::register_config_path(app_folder);

    if (!dwg::local_aot::prepare(rom)) throw std::runtime_error("Cannot prepare native mapping test module");
    const DwgAotModule& module = dwg::local_aot::module();
    working_sections.assign(module.sections, module.sections + module.section_count);

    if (reject_missing_callback) {
        std::signal(SIGABRT, [](int) { std::_Exit(134); });
        SectionTableEntry& first = working_sections.at(0);
        shortened_functions.clear();
        size_t removed = 0;
        for (size_t i = 0; i < first.num_funcs; i++) {
            if (first.ram_addr + first.funcs[i].offset == kMissingCallback) removed++;
            else shortened_functions.push_back(first.funcs[i]);
        }
        if (removed != 1) throw std::runtime_error("Missing-callback fixture did not remove exactly one entry");
        first.funcs = shortened_functions.data();
        first.num_funcs = shortened_functions.size();
    }

    overlays::register_overlays({working_sections.data(), module.section_count, module.total_sections},
                                {module.overlays, module.overlay_count});
    overlays::init_overlays();
    const SectionTableEntry first = working_sections.front(); // the lowest ROM address after sorting
    load_overlays(first.rom_addr, first.ram_addr, first.size);
    run_sound_allocation_fixture();
    unload_overlays(first.ram_addr, first.size);

    size_t lookups = 0;
    for (const SectionTableEntry& section : working_sections) {
        for (const uint32_t address : kMappingAddresses) {
            if (section.size > kMappingRegion) throw std::runtime_error("Mapping fixture region is too small");
            load_overlays(section.rom_addr, address, section.size);
            lookups += check_functions_at(section, address, "native_mapping_check", "Loaded function identity mismatch");
            const auto bindings = overlays::capture_state(kGuestMemorySize);
            overlays::prepare_state(bindings, kGuestMemorySize).commit();
            lookups +=
                check_functions_at(section, address, "restored_mapping_check", "Restored function identity mismatch");
            unload_overlays(address, section.size);
            if (!overlays::capture_state(kGuestMemorySize).empty()) {
                throw std::runtime_error("Unloaded mapping remains resident");
            }
        }
    }
    std::fprintf(stderr, "DWG-36-A1 native_mapping_checks=%zu sections=%zu PASS\n", lookups, module.section_count);
    std::fflush(stderr);
    return 0;
}
