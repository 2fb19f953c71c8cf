#pragma once

// Shared by the TMEM hash tests: the recorded byte stream of one hash, digests of byte streams by the
// xxhsum tool, and hashes by the Python model.

#include "re64/load_tile.hpp"
#include "re64/tmem_hash_stream.hpp"

#include <cstdint>
#include <vector>

namespace tmem_hash_test {

struct RecordingSink {
    std::vector<uint8_t> bytes;
    void append(const uint8_t* data, size_t count) { bytes.insert(bytes.end(), data, data + count); }
};

inline std::vector<uint8_t> recordStream(const uint8_t* tmem, const RE64::LoadTile& tile, uint16_t width,
                                         uint16_t height, uint32_t tlut, uint32_t version) {
    RecordingSink sink;
    RE64::TMEMHashStream::stream(sink, tmem, tile, width, height, tlut, version);
    return std::move(sink.bytes);
}

inline RE64::LoadTile tileOf(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
    RE64::LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.tmem = tmem;
    tile.palette = palette;
    return tile;
}

// One load for the independent Python model of the hash.
struct ModelCase {
    std::vector<uint8_t> image; // 4096 bytes
    RE64::LoadTile tile;
    uint16_t width;
    uint16_t height;
    uint32_t tlut;
    uint32_t version;
};

// The Python model's hashes of the loads, one child process for all of them.
std::vector<uint64_t> modelHashes(const std::vector<ModelCase>& cases);

// XXH3-64 digests of byte streams by `xxhsum -H3`, one child process for all of them: each stream is
// written to a file of its own.
std::vector<uint64_t> xxhsumDigests(const std::vector<std::vector<uint8_t>>& streams);

} // namespace tmem_hash_test
