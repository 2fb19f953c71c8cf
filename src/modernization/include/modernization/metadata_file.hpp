#pragma once

// "modernization.sav": the committed metadata of the six save slots in one file in the application
// folder, read once at start-up and rewritten after every change. The file has six schemas; the
// reader accepts all of them and upgrades older ones in memory, the writer always writes schema 6.
// A file that fails any check is ignored as a whole (and kept aside), so the slots start empty
// rather than half-loaded.
//
// Layout (little-endian): the 8-byte magic "DIDOZA\0\0", u32 schema, u32 payload length, u32 CRC-32
// of the payload, then the six slot records, slot 0 first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "modernization/slot_metadata.hpp"

namespace dwg::modernization {

inline constexpr char metadata_file_name[] = "modernization.sav";
inline constexpr uint32_t current_metadata_schema = 6;
inline constexpr size_t metadata_header_size = 20;
// The sizes of a whole file of schema 1..6.
inline constexpr std::array<size_t, 6> metadata_file_sizes{1'178, 2'330, 6'938, 7'010, 7'028, 30'836};

using SlotImages = std::array<SlotMetadata, save_slot_count>;

// The schema 6 image of the six slots.
std::vector<uint8_t> encode_metadata(const SlotImages& slots);
// The six slots of a file image of any schema, upgraded; nothing when any check fails.
std::optional<SlotImages> decode_metadata(std::span<const uint8_t> image);

// Parses a file image into the six slots; false (slots untouched) when any check fails. The caller
// holds metadata_mutex.
bool deserialize_metadata(std::span<const uint8_t> image);

// Queues the image of the six slots for writing, after merging the live bindings' per-region rescue
// words into their slots and refreshing the bindings from their slots. True when an image was
// queued; false when persistence is off or the writer refused it (the message is printed, the
// in-memory slots keep their values). The caller holds metadata_mutex.
bool persist_locked();

// Stores the function that shows a save failure to the user; it runs on the writer thread, so it
// must only queue. Set before initialize_save_metadata.
void set_save_metadata_error_reporter(void (*reporter)(const char* text));

// Start-up: resets slots and bindings, sets the file to folder / "modernization.sav" and loads it.
// False when start-up must end: a write failure held from before, a folder that cannot be made, a
// file that cannot be looked at or read, or a rejected file that cannot be kept aside.
bool initialize_save_metadata(const std::filesystem::path& folder);

// Waits until every submitted image is written; rethrows a stored write failure.
void flush_save_metadata();

// Waits for the writer, then forgets its stored write failure, so a later start-up in the same
// process may save again. For tests only: the program keeps a failure for the rest of its run.
void forget_save_metadata_failure_for_testing();

// The file this run writes; empty while persistence is off. The caller holds metadata_mutex.
const std::filesystem::path& metadata_path_locked();

} // namespace dwg::modernization
