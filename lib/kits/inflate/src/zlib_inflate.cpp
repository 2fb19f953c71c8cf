// zlib's own `inflate` function and this kit's namespace of the same name cannot meet in one
// translation unit, so the zlib calls live here, apart (and outside the unity build).

#include "zlib_inflate.hpp"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace zlib_inflate {

bool inflate_exactly(const uint8_t* stream, std::size_t stream_size, uint8_t* out, std::size_t expected_size) {
    // zlib refuses a null output pointer even with no room, as an empty buffer may have.
    Bytef no_room = 0;
    z_stream z{};
    z.next_out = &no_room;
    if (inflateInit2(&z, -15) != Z_OK) return false; // window 2^15, no header
    constexpr std::size_t chunk = std::numeric_limits<uInt>::max();
    const uint8_t* in = stream;
    std::size_t in_left = stream_size;
    uint8_t* next_out = out;
    std::size_t out_left = expected_size;
    int result = Z_OK;
    // zlib counts in uInt: spans past 4 GiB go in pieces.
    while (result == Z_OK) {
        if (z.avail_in == 0 && in_left > 0) {
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = static_cast<uInt>(std::min(in_left, chunk));
            in += z.avail_in;
            in_left -= z.avail_in;
        }
        if (z.avail_out == 0 && out_left > 0) {
            z.next_out = next_out;
            z.avail_out = static_cast<uInt>(std::min(out_left, chunk));
            next_out += z.avail_out;
            out_left -= z.avail_out;
        }
        result = inflate(&z, Z_NO_FLUSH);
    }
    const bool whole = result == Z_STREAM_END && z.avail_out == 0 && out_left == 0;
    inflateEnd(&z);
    return whole;
}

} // namespace zlib_inflate
