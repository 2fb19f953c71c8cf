#pragma once

// The enhanced texture pack on disk, below the application folder:
//   cache/textures/coordinate-v7.rtz        the pack
//   cache/textures/coordinate-v7.installed  its receipt
// A pack is installed when it has the game profile's pack size and a receipt that matches it: four
// lines ("DWG textures v7", the size, the pack digest as 16 hex digits, the pack's last-write time in
// file-clock ticks), so a later change to the pack makes the receipt stale. Preparation reuses a
// genuine pack (re-hashing it once when its receipt is missing) or writes a new one through a
// durable stream write, reads it back and checks it against the profile's identity before it
// replaces the old pack; only then is the receipt written.
//
// Every failure is a std::runtime_error with a fixed message (or a filesystem error where said);
// a stop is PreparationCancelled. A failure leaves the previous pack and receipt as they were.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>

#include "texture_packs/pack_writer.hpp"

namespace dwg::profile {
struct GameProfile;
}

namespace dwg::textures {

struct PreparationProgress {
    uint32_t phase = 0;     // 0 checking the existing pack, 1 preparing textures, 2 verifying the new pack
    uint64_t completed = 0; // phase 0 and 2: bytes hashed so far; phase 1: texture entries written
    uint64_t total = 0;     // phase 0: the existing pack's size; phase 1: 0; phase 2: the expected size
};
using ProgressCallback = std::function<void(const PreparationProgress&)>;

std::filesystem::path pack_path(const std::filesystem::path& app_folder);

// True when the cache folders are folders and the pack and receipt regular files, or absent; throws
// "Enhanced texture cache must contain regular files and directories, not links" otherwise.
bool validate_pack_location(const std::filesystem::path& app_folder);

// The pack's path when its receipt proves it installed, else an empty path. Never throws; a profile
// without a pack identity has nothing installed.
std::filesystem::path installed_pack(const profile::GameProfile& game, const std::filesystem::path& app_folder);

// Writes the receipt of the pack that is there. Throws "Enhanced texture installation path is not a
// regular local pack" when a location is not owned or the pack is not of the profile's size, and
// the filesystem errors of its size and last-write time.
void record_pack_installation(const profile::GameProfile& game, const std::filesystem::path& app_folder);

// Deletes the receipt, then the pack; absent files are no error. Throws the location message when a
// location is a link or of the wrong kind, and the filesystem errors of the removal.
void remove_pack(const std::filesystem::path& app_folder);

// Makes sure a verified pack and its receipt exist and returns the pack's path. A profile without
// the pack identity (or without the ROM digest) fails at once, before anything is read or written,
// naming the missing value. `entry_count` and `progress` may be empty; both are called on this
// thread.
std::filesystem::path prepare_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                   const std::filesystem::path& app_folder, const EntryCountCallback& entry_count,
                                   std::stop_token stop, const ProgressCallback& progress);

} // namespace dwg::textures
