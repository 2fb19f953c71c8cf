#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace recomp {

// The cartridge ROM image in the cartridge's own byte order: byte k sits at physical 0x10000000 + k.
// Installed before a game starts and replaced only while no guest thread runs, so it takes no lock.
void set_rom_contents(std::vector<uint8_t>&& new_rom);
std::span<const uint8_t> get_rom();
bool is_rom_loaded();

// Copies count ROM bytes from a physical cartridge address to guest memory, byte k landing at guest
// address ram_address + k. A range outside the image or outside the 512 MiB of accessible guest
// memory ends the process after a message box.
void do_rom_read(uint8_t* rdram, uint64_t ram_address, uint32_t physical_address, uint64_t count);
// The same for exactly one word.
void do_rom_pio(uint8_t* rdram, uint64_t ram_address, uint32_t physical_address);

} // namespace recomp
