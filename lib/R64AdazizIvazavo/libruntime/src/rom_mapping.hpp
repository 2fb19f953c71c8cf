#pragma once

#include "filebytes/map_file.hpp"

namespace recomp {

// Installs the checked stored ROM's mapping as the cartridge image, in place of any image before it;
// the same rules as set_rom_contents.
void set_rom_mapping(filebytes::FileMapping&& mapping);

} // namespace recomp
