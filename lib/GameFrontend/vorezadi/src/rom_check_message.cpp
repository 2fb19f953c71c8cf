#include "vorezadi/game_options_menu.hpp"

#include "recomp/rom_check_texts.hpp"

namespace vorezadi {

std::optional<std::string_view> rom_check_message(recomp::RomCheck check) {
    return recomp::rom_check_texts(static_cast<int>(check)).message;
}

} // namespace vorezadi
