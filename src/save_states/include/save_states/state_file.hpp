#pragma once

// The game's save-state file. Little-endian throughout:
//
//   "DWGSTATE", u32 version (1), u32 section count (1..16),
//   u64 ROM digest of the game, u32 game id length (1..64) and the game id's bytes,
//   per section: u32 id, u32 0, u64 offset, u64 length, u32 CRC-32 of the payload,
//   u32 CRC-32 of every byte before it,
//   the payloads, back to back in table order, to the end of the file.
//
// A file names each of the ten sections exactly once. Every refusal is a std::runtime_error with
// one of the texts below, and the file is never changed by reading it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace dwg::state {

enum class SectionId : uint32_t {
    guest_memory = 1,
    overlays = 2,
    timers = 3,
    external_messages = 4,
    video = 5,
    audio = 6,          // the audio output's own bytes
    save_media = 7,
    enhancements = 8,   // the enhancements sidecar's own bytes
    modernization = 9,  // the modernization sidecar's own bytes
    renderer = 10,      // the renderer context's own bytes
};
inline constexpr uint32_t section_count = 10;

// The payloads of one state, indexed by id - 1.
struct Sections {
    std::array<std::vector<uint8_t>, section_count> payloads;

    std::vector<uint8_t>& operator[](SectionId id) { return payloads[static_cast<uint32_t>(id) - 1]; }
    const std::vector<uint8_t>& operator[](SectionId id) const { return payloads[static_cast<uint32_t>(id) - 1]; }
};

// Which game a state belongs to.
struct GameIdentity {
    uint64_t rom_digest = 0;
    std::u8string game_id;

    bool operator==(const GameIdentity&) const = default;
};

inline constexpr uint64_t max_state_file_size = uint64_t{1} << 30;
inline constexpr size_t max_game_id_length = 64;

inline constexpr const char* no_state_message = "No save state in this slot";
inline constexpr const char* too_large_message = "Save state file is too large";
inline constexpr const char* unreadable_message = "Save state file could not be read";
inline constexpr const char* not_a_state_message = "Not a save state file";
inline constexpr const char* truncated_message = "Save state file is truncated";
inline constexpr const char* damaged_message = "Save state file is damaged";
inline constexpr const char* invalid_table_message = "Save state file has an invalid section table";
inline constexpr const char* other_game_message = "Save state belongs to another game";
// Followed by the version number.
inline constexpr const char* unsupported_version_message = "Unsupported save state version ";

// The whole file. Throws std::invalid_argument for an identity the header cannot carry.
std::vector<uint8_t> encode_state_file(const GameIdentity& game, const Sections& sections);
// Checks the whole file (layout, both checksums, then the game) before handing out anything.
Sections decode_state_file(std::span<const uint8_t> file, const GameIdentity& expected);

// The game whose start was requested last: its id and its entry's ROM digest. Throws
// std::runtime_error "Save states need a registered running game" before a game was started.
GameIdentity current_game_identity();

// Shown when the state file is in place but the system did not confirm it reached the disk.
inline constexpr const char* not_durable_message =
    "The save state file was written, but the system could not confirm it is safely on disk";

// Encodes for the current game and replaces the file whole (the old file stays on any failure);
// throws std::runtime_error "Could not write the save state file" when it cannot be put in place.
// True when the new file is on disk; false when it is in place but its folder's sync failed, so a
// crash or power loss may still bring back the old file (the caller shows not_durable_message).
[[nodiscard]] bool write_state_file(const std::filesystem::path& path, const Sections& sections);
// Reads at most 1 GiB and decodes it for the current game.
Sections read_state_file(const std::filesystem::path& path);

} // namespace dwg::state
