#include "recomp/game.hpp"

#include "current_game.hpp"
#include "mod_context_access.hpp"
#include "registry.hpp"
#include "runtime_fatal.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace recomp {

std::mutex current_game_mutex;
std::optional<std::u8string> current_game;
std::string current_game_mode_id;

namespace {

std::mutex game_roms_mutex;
std::unordered_map<std::u8string, GameEntry> game_roms; // guarded by game_roms_mutex

// Written by the game start, read by guest threads through the save media.
std::atomic<SaveType> save_type{SaveType::None};

} // namespace

std::u8string GameEntry::stored_filename() const {
    return game_id + u8".z64";
}

void register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        dazaredovir::error_handling::message_box("Game display name was not set.");
        RECOMP_QUICK_EXIT(1);
    }
    {
        std::lock_guard lock(game_roms_mutex);
        game_roms.try_emplace(entry.game_id, entry);
    }
    if (!entry.mod_game_id.empty()) {
        std::lock_guard lock(mods::detail::mod_context_mutex);
        mods::detail::context_locked().register_game(entry.mod_game_id);
    }
}

const GameEntry* find_game_entry(const std::u8string& game_id) {
    std::lock_guard lock(game_roms_mutex);
    auto it = game_roms.find(game_id);
    // Map nodes never move and entries are never removed, so the pointer outlives the lock.
    return it == game_roms.end() ? nullptr : &it->second;
}

std::vector<const GameEntry*> registered_games() {
    std::lock_guard lock(game_roms_mutex);
    std::vector<const GameEntry*> entries;
    entries.reserve(game_roms.size());
    for (const auto& [id, entry] : game_roms) {
        entries.push_back(&entry);
    }
    return entries;
}

std::u8string current_game_id() {
    std::lock_guard lock(current_game_mutex);
    return current_game.value();
}

std::string current_mod_game_id() {
    std::u8string id = current_game_id();
    const GameEntry* entry = find_game_entry(id);
    return entry == nullptr ? std::string{} : entry->mod_game_id;
}

void set_current_game(std::optional<std::u8string> game_id) {
    std::lock_guard lock(current_game_mutex);
    current_game = std::move(game_id);
}

SaveType get_save_type() {
    return save_type.load();
}

void set_save_type(SaveType type) {
    save_type.store(type);
}

bool eeprom_allowed() {
    SaveType type = get_save_type();
    return type == SaveType::Eep4k || type == SaveType::Eep16k || type == SaveType::AllowAll;
}

bool sram_allowed() {
    SaveType type = get_save_type();
    return type == SaveType::Sram || type == SaveType::AllowAll;
}

bool flashram_allowed() {
    SaveType type = get_save_type();
    return type == SaveType::Flashram || type == SaveType::AllowAll;
}

} // namespace recomp
