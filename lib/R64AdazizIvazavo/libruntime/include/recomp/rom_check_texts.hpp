#pragma once

// What each outcome of recomp::select_rom says to the user, in one table: the reason the shell prints
// after "ROM validation failed: " and the message the launcher's dialog shows (none for an accepted
// ROM, which needs no dialog).

#include <optional>
#include <string_view>

#include "recomp/rom.hpp"

namespace recomp {

struct RomCheckTexts {
    std::string_view reason;
    std::optional<std::string_view> message;
};

// The row of a code of recomp::select_rom; a code outside the enumeration gets the generic reason and
// no message.
RomCheckTexts rom_check_texts(int code);

} // namespace recomp
