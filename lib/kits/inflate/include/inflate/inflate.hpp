#pragma once

// Raw DEFLATE streams (no zlib or gzip header) of a size known in advance, as the game's ROM stores
// its compressed models and textures. (zlib's <zlib.h> declares a global function named `inflate`,
// so it cannot be included beside this header in one translation unit; users need only this one.)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace inflate {

// The bytes the stream inflates to, when it ends after exactly `expected_size` of them; nothing
// when it is corrupt or truncated, or inflates to fewer or more bytes. The output buffer is
// `expected_size` long and never written past, so a caller bounds the allocation by checking the
// size before the call. Bytes after the stream's end are not read.
std::optional<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> stream, std::size_t expected_size);

} // namespace inflate
