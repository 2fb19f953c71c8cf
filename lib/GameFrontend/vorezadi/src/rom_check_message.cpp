#include "vorezadi/game_options_menu.hpp"

#include "recomp/rom.hpp"

namespace vorezadi {

std::optional<std::string_view> rom_check_message(recomp::RomCheck check) {
    using recomp::RomCheck;
    switch (check) {
    case RomCheck::unreadable: return "Failed to open ROM file.";
    case RomCheck::not_a_rom: return "This is not a valid ROM file.";
    case RomCheck::wrong_size: return "This ROM has the wrong size. It may be truncated or modified.";
    case RomCheck::byte_order_refused: return "This ROM has an unsupported byte order. Use a big-endian .z64 image.";
    case RomCheck::other_game: return "This ROM is not the correct game.";
    case RomCheck::unsupported_game: return "This game isn't supported yet.";
    case RomCheck::other_revision:
        return "This ROM is the correct game, but it is the wrong version or has been modified.\n"
               "This project requires the exact supported N64 release.";
    case RomCheck::unknown_game: return "An unknown error has occurred.";
    // Accepted, but the copy could not be written: the old one is kept, and the user must know.
    case RomCheck::store_failed:
        return "The ROM could not be saved. Check that the game data folder is writable, then try again.";
    default: return std::nullopt;
    }
}

} // namespace vorezadi
