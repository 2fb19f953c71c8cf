#include "inflate/inflate.hpp"

#include "zlib_inflate.hpp"

namespace inflate {

std::optional<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> stream, std::size_t expected_size) {
    std::vector<uint8_t> out(expected_size);
    if (!zlib_inflate::inflate_exactly(stream.data(), stream.size(), out.data(), out.size())) return std::nullopt;
    return out;
}

} // namespace inflate
