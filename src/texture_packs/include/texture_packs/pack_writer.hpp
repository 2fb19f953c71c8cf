#pragma once

// The enhanced texture pack: a zip archive with one DDS image per distinct texture of the ROM's
// texture banks, reconstructed at nine times its size, and the renderer's texture database
// "re64.json" that maps each original texture's replacement hash to its image.
//
// The walk runs on the calling thread; each accepted tile is reconstructed and encoded on a task of
// its own, at most four at a time, and the results are written strictly in walk order, so the same
// ROM always gives the same archive bytes, whatever the timing or the time zone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <span>
#include <stop_token>

namespace dwg::profile {
struct GameProfile;
}

namespace dwg::textures {

// Thrown by the pack writer and the pack preparation when a stop was requested.
class PreparationCancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// Called with the number of texture entries written so far: at every multiple of 32, then once
// more with the final count before the database is written.
using EntryCountCallback = std::function<void(uint64_t)>;

// Writes the pack of `rom` into `output` from its current position: the entries "<16 hex digits>.dds"
// in walk order, then "re64.json", each deflated at level 1 with the fixed 1980 timestamp, then the
// central directory. The stream is neither flushed nor closed. The ROM must be the profile's
// (std::runtime_error "Reconstruction requires the validated SMR US revision0 ROM"); a null stream
// throws "Reconstruction requires an owned seekable output". Failures: "Cannot create
// reconstruction archive", "Conflicting original texture identity", "Cannot write reconstruction
// archive texture", "Cannot finalize reconstruction archive", the walk's own failures and a task's
// exception (when its entry is reached); a stop throws PreparationCancelled. Every exception leaves
// the running tasks finished and the stream holding an unfinished archive.
void write_pack(const profile::GameProfile& game, std::span<const uint8_t> rom, std::FILE* output,
                const EntryCountCallback& progress, std::stop_token stop);

// What write_pack does differently for tests and the benchmark; the defaults are write_pack's.
struct PackWriterOptions {
    std::size_t tasks = 4; // tasks running at once, 1 to 4
    // The identity of a tile's decoded pixels (XXH3-64 when empty).
    std::function<uint64_t(std::span<const uint8_t>)> pixel_digest;
    // Runs on each task before its work, with the entry's position in walk order (from 0).
    std::function<void(uint64_t entry)> task_started;
};

struct PackWriterStats {
    uint64_t entries = 0;
    std::size_t most_pending = 0; // the largest number of entries waiting to be written at once
};

PackWriterStats write_pack(const profile::GameProfile& game, std::span<const uint8_t> rom, std::FILE* output,
                           const EntryCountCallback& progress, std::stop_token stop, const PackWriterOptions& options);

} // namespace dwg::textures
