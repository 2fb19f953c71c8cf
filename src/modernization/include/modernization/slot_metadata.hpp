#pragma once

// The modernization progress kept per save slot of the game, beside the game's own save data: the
// committed metadata of the six slots (what "modernization.sav" holds) and up to eight bindings,
// each the working copy of one live game record tied to the slot it was loaded from or is being
// saved to. Everything here is guarded by `metadata_mutex`; the hooks that keep bindings and slots
// in step with the game's save transactions take it, change the state and persist under it.

#include <array>
#include <cstdint>
#include <mutex>

namespace dwg::modernization {

inline constexpr int save_slot_count = 6;
inline constexpr int game_binding_count = 8;

inline constexpr int rescue_word_count = 2048;
// Words 0..63 are the ones older files carry; words 64 × (region + 1) + level are per region.
inline constexpr int legacy_rescue_word_count = 64;
inline constexpr int sequence_key_count = 64;
inline constexpr int shortcut_character_count = 3;
inline constexpr int shortcuts_per_character = 4;
inline constexpr uint8_t default_quick_throwable = 8;

// Sequence keys: 0 (empty), an identity key 1..max_identity_key, or a legacy sequence id
// legacy_sequence_key_bit | id with id 1..0xFFFF. Every other value is invalid.
inline constexpr uint64_t max_identity_key = 0x4000000000000000ull;
inline constexpr uint64_t legacy_sequence_key_bit = 0x8000000000000000ull;

bool valid_sequence_key(uint64_t key);
// A shortcut entry: 0 empty, else weapon number + 1 (1..16).
bool valid_weapon_shortcut(uint8_t entry);
// A quick-throw weapon: 8..12 or 14.
bool valid_quick_throwable(uint8_t weapon);

struct SlotMetadata {
    std::array<uint16_t, rescue_word_count> rescue_words{};
    std::array<uint64_t, sequence_key_count> landing_keys{};
    std::array<uint64_t, sequence_key_count> travel_keys{};
    bool final_gate_unlocked = false;
    std::array<std::array<uint8_t, shortcuts_per_character>, shortcut_character_count> weapon_shortcuts{};
    std::array<uint8_t, shortcut_character_count> quick_throwables{
        default_quick_throwable, default_quick_throwable, default_quick_throwable};

    friend bool operator==(const SlotMetadata&, const SlotMetadata&) = default;
};
// A default-constructed SlotMetadata is the empty metadata.

struct GameBinding {
    uint32_t owner = 0; // guest address of the bound game record; 0 = free
    int32_t slot = -1;  // save slot 0..5 the metadata belongs to, or -1
    SlotMetadata metadata;

    friend bool operator==(const GameBinding&, const GameBinding&) = default;
};

// The process-wide state of the save-slot metadata; every member is guarded by metadata_mutex.
struct SaveMetadataState {
    std::array<SlotMetadata, save_slot_count> slots{};      // committed metadata of slots 0..5
    std::array<GameBinding, game_binding_count> bindings{}; // live bindings
    int32_t pending_save_slot = -1;                         // slot of the save in progress
    uint32_t pending_save_game = 0;                         // game record of the save in progress
    int32_t pending_clear_slot = -1;                        // slot of the clear in progress
    // Incremented by every bind, persist, sidecar commit and start-up load; caches compare it.
    uint64_t metadata_revision = 1;
};

// Taken before the metadata writer's own mutex; the writer thread never takes it.
extern std::mutex metadata_mutex;
extern SaveMetadataState save_metadata; // guarded by metadata_mutex

// Back to the initial values: empty slots, free bindings, nothing pending. Does not touch the
// revision. The caller holds metadata_mutex.
void reset_save_metadata_locked();

} // namespace dwg::modernization
