#include "recomp/rom_check_texts.hpp"

#include <array>

namespace recomp {

namespace {

constexpr std::string_view generic_reason = "the ROM could not be validated";

// Indexed by the code; every RomCheck has its row.
constexpr std::array<RomCheckTexts, 10> rom_check_table = {{
    {"none: valid and stored", std::nullopt},
    {"the file could not be opened", "Failed to open ROM file."},
    {"the selected file is not an N64 ROM", "This is not a valid ROM file."},
    {"the ROM must be exactly 33,554,432 bytes; it may be truncated or modified",
     "This ROM has the wrong size. It may be truncated or modified."},
    {"the ROM byte order is unsupported; use a valid .z64, .v64 or .n64 image",
     "This ROM has an unsupported byte order. Use a big-endian .z64 image."},
    {"the ROM is not Starmoor", "This ROM is not the correct game."},
    {"this ROM revision is not supported yet", "This game isn't supported yet."},
    {"the ROM content does not match the supported US revision 0 image; modified images are unsupported",
     "This ROM is the correct game, but it is the wrong version or has been modified.\n"
     "This project requires the exact supported N64 release."},
    {generic_reason, "An unknown error has occurred."},
    // Accepted, but the copy could not be written: the old one is kept, and the user must know.
    {generic_reason, "The ROM could not be saved. Check that the game data folder is writable, then try again."},
}};

static_assert(rom_check_table.size() == static_cast<size_t>(RomCheck::store_failed) + 1,
              "every ROM check outcome has its row");

} // namespace

RomCheckTexts rom_check_texts(int code) {
    if (code < 0 || static_cast<size_t>(code) >= rom_check_table.size()) return {generic_reason, std::nullopt};
    return rom_check_table[static_cast<size_t>(code)];
}

} // namespace recomp
