#include "recomp/cartridge.hpp"

#include "guest_copy.hpp"
#include "rom_mapping.hpp"
#include "runtime_fatal.hpp"

#include <cinttypes>
#include <cstdio>

namespace recomp {

namespace {

constexpr uint32_t rom_physical_base = 0x10000000;

// Replaced only while no guest thread runs (stored-ROM load, ROM patch at mod load). The image is
// either held in memory (a patched image) or the stored file's mapping, never both.
std::vector<uint8_t> rom_bytes;
filebytes::FileMapping rom_mapping;
std::span<const uint8_t> rom_image;

// Why a transfer would reach outside the image or guest memory; false when it stays inside.
bool describe_bad_rom_transfer(uint64_t ram_address, uint32_t physical_address, uint64_t count, char (&text)[256]) {
    if (count == 0) {
        return false;
    }
    if (physical_address < rom_physical_base) {
        std::snprintf(text, sizeof(text), "ROM DMA from non-ROM address 0x%08X", physical_address);
        return true;
    }
    uint64_t offset = physical_address - rom_physical_base;
    if (offset > rom_image.size() || count > rom_image.size() - offset) {
        std::snprintf(text, sizeof(text),
                      "ROM DMA outside the ROM image: offset 0x%08" PRIX64 ", size 0x%" PRIX64
                      ", ROM image size 0x%zX",
                      offset, count, rom_image.size());
        return true;
    }
    if (!guest_range_fits(ram_address, count)) {
        std::snprintf(text, sizeof(text),
                      "ROM DMA outside guest memory: RAM address 0x%08" PRIX32 ", size 0x%" PRIX64,
                      static_cast<uint32_t>(ram_address), count);
        return true;
    }
    return false;
}

} // namespace

void set_rom_contents(std::vector<uint8_t>&& new_rom) {
    rom_bytes = std::move(new_rom);
    rom_mapping = {};
    rom_image = rom_bytes;
}

void set_rom_mapping(filebytes::FileMapping&& mapping) {
    rom_mapping = std::move(mapping);
    rom_bytes = std::vector<uint8_t>(); // gives the memory back, as assigning {} would not
    rom_image = rom_mapping.bytes();
}

std::span<const uint8_t> get_rom() {
    return rom_image;
}

bool is_rom_loaded() {
    return !rom_image.empty();
}

void do_rom_read(uint8_t* rdram, uint64_t ram_address, uint32_t physical_address, uint64_t count) {
    char text[256];
    if (describe_bad_rom_transfer(ram_address, physical_address, count, text)) {
        dazaredovir::error_handling::message_box(text);
        RECOMP_QUICK_EXIT(1);
    }
    if (count != 0) {
        copy_to_guest(rdram, ram_address, rom_image.data() + (physical_address - rom_physical_base), count);
    }
}

void do_rom_pio(uint8_t* rdram, uint64_t ram_address, uint32_t physical_address) {
    do_rom_read(rdram, ram_address, physical_address, 4);
}

} // namespace recomp
