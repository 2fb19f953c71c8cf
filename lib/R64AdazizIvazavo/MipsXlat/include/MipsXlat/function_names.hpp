#pragma once

// Names the offline recompiler gives guest functions. Generated C shares one namespace with the
// host's C library and compression code, so a guest name that collides takes a "_recomp" suffix.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace MipsXlat {

// "func_" + 8 upper-case hexadecimal digits of the guest address.
std::string main_function_name(uint32_t vram);
// The same + "_" + the ROM offset in upper-case hexadecimal without leading zeros, for an address
// that more than one unnamed function shares.
std::string main_function_name(uint32_t vram, uint32_t rom);
// "func_overlay_" + decimal overlay number + "_" + 8-digit link-space address + "_" + ROM offset.
std::string overlay_function_name(unsigned overlay, uint32_t link_vram, uint32_t rom);
// "static_" + file number + "_" + 8-digit guest address.
std::string static_function_name(unsigned file, uint32_t vram);

// True for a name the host's libraries already define with another meaning.
bool is_reserved_host_name(std::string_view name);

// The name the generated code uses: `name` + "_recomp" when it is reserved or listed in `renamed`.
std::string generated_function_name(std::string_view name, std::span<const std::string> renamed);

} // namespace MipsXlat
