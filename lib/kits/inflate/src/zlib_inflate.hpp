#pragma once

#include <cstddef>
#include <cstdint>

namespace zlib_inflate {

// Inflates the raw DEFLATE stream into exactly `expected_size` bytes at `out`; true only when the
// stream ends there.
bool inflate_exactly(const uint8_t* stream, std::size_t stream_size, uint8_t* out, std::size_t expected_size);

} // namespace zlib_inflate
