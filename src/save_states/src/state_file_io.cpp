#include "save_states/state_file.hpp"

#include <optional>
#include <stdexcept>
#include <system_error>

#include "filebytes/read_file.hpp"
#include "filebytes/replace_file.hpp"
#include "recomp/game.hpp"

namespace dwg::state {

GameIdentity current_game_identity() {
    std::optional<std::u8string> game_id;
    try {
        game_id = recomp::current_game_id();
    } catch (const std::bad_optional_access&) {
    }
    const recomp::GameEntry* entry = game_id ? recomp::find_game_entry(*game_id) : nullptr;
    if (entry == nullptr) {
        throw std::runtime_error("Save states need a registered running game");
    }
    return {entry->rom_digest, *game_id};
}

bool write_state_file(const std::filesystem::path& path, const Sections& sections) {
    const std::vector<uint8_t> file = encode_state_file(current_game_identity(), sections);
    switch (filebytes::replace_file(path, file)) {
    case filebytes::ReplaceResult::failed:
        break;
    case filebytes::ReplaceResult::not_durable:
        return false;
    case filebytes::ReplaceResult::durable:
        return true;
    }
    throw std::runtime_error("Could not write the save state file");
}

Sections read_state_file(const std::filesystem::path& path) {
    const GameIdentity game = current_game_identity();
    filebytes::FileRead read = filebytes::read_file_limited(path, max_state_file_size);
    switch (read.status) {
    case filebytes::FileRead::Status::ok:
        break;
    case filebytes::FileRead::Status::too_large:
        throw std::runtime_error(too_large_message);
    case filebytes::FileRead::Status::unopenable: {
        std::error_code error;
        const bool present = std::filesystem::exists(path, error);
        throw std::runtime_error(present || error ? unreadable_message : no_state_message);
    }
    case filebytes::FileRead::Status::read_error:
        throw std::runtime_error(unreadable_message);
    }
    return decode_state_file(read.bytes, game);
}

} // namespace dwg::state
