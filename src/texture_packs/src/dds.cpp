// The DDS writer: a DX10 header for 8-bit RGBA and the mip chain, each level an exact area average
// of the level before it in integer arithmetic.

#include "texture_packs/dds.hpp"

#include <algorithm>
#include <bit>

#include "image_checks.hpp"

namespace dwg::textures {

namespace {

constexpr std::size_t header_size = 148;

void put32(std::vector<uint8_t>& out, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t level_count(uint32_t width, uint32_t height) {
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

void write_header(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    put32(out, 0, 0x20534444);      // "DDS "
    put32(out, 4, 124);             // dwSize
    put32(out, 8, 0x0002100F);      // caps, height, width, pitch, pixel format, mip count
    put32(out, 12, height);
    put32(out, 16, width);
    put32(out, 20, width * 4);      // pitch
    put32(out, 28, level_count(width, height));
    put32(out, 76, 32);             // ddspf.dwSize
    put32(out, 80, 4);              // DDPF_FOURCC
    put32(out, 84, 0x30315844);     // "DX10"
    put32(out, 108, 0x00401008);    // complex, texture, mipmap
    put32(out, 128, 28);            // DXGI_FORMAT_R8G8B8A8_UNORM
    put32(out, 132, 3);             // D3D10_RESOURCE_DIMENSION_TEXTURE2D
    put32(out, 140, 1);             // array size
}

// The current-level pixels one next-level pixel covers along one axis, with their overlaps. In
// units where a current pixel is `next` long and a next pixel `current` long, the overlaps of one
// next pixel add up to `current`.
struct Span {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t weights[4] = {};
};

std::vector<Span> spans(uint32_t current, uint32_t next) {
    std::vector<Span> result(next);
    for (uint32_t x = 0; x < next; ++x) {
        const uint64_t from = uint64_t{x} * current;
        const uint64_t to = uint64_t{x + 1} * current;
        const auto first = static_cast<uint32_t>(from / next);
        const auto end = static_cast<uint32_t>((to + next - 1) / next);
        Span& span = result[x];
        span.first = first;
        span.count = end - first;
        for (uint32_t i = first; i < end; ++i) {
            const uint64_t overlap = std::min(uint64_t{i + 1} * next, to) - std::max(uint64_t{i} * next, from);
            span.weights[i - first] = static_cast<uint32_t>(overlap);
        }
    }
    return result;
}

// The next level of a width x height level of RGBA bytes, appended to `out`. A current pixel's weight
// is its horizontal overlap times its vertical one, so each row's horizontal sums are weighted by the
// row's overlap; the sums are exact integers whichever way they are grouped.
void append_half(std::vector<uint8_t>& out, const uint8_t* level, uint32_t width, uint32_t height, uint32_t next_width,
                 uint32_t next_height) {
    const std::vector<Span> columns = spans(width, next_width);
    const std::vector<Span> rows = spans(height, next_height);
    const uint64_t area = uint64_t{width} * height;
    std::vector<uint64_t> sums(std::size_t{next_width} * 4);
    const std::size_t start = out.size();
    out.resize(start + std::size_t{next_width} * next_height * 4);
    uint8_t* target = out.data() + start;
    for (uint32_t y = 0; y < next_height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const Span& row_span = rows[y];
        for (uint32_t j = 0; j < row_span.count; ++j) {
            const uint8_t* source = level + std::size_t{row_span.first + j} * width * 4;
            const uint64_t row_weight = row_span.weights[j];
            uint64_t* sum = sums.data();
            for (uint32_t x = 0; x < next_width; ++x, sum += 4) {
                const Span& span = columns[x];
                const uint8_t* p = source + std::size_t{span.first} * 4;
                uint32_t row_sum[4] = {};
                for (uint32_t i = 0; i < span.count; ++i, p += 4) {
                    for (int c = 0; c < 4; ++c) row_sum[c] += span.weights[i] * p[c];
                }
                for (int c = 0; c < 4; ++c) sum[c] += row_weight * row_sum[c];
            }
        }
        for (std::size_t i = 0; i < sums.size(); ++i) {
            target[i] = static_cast<uint8_t>((sums[i] + area / 2) / area);
        }
        target += sums.size();
    }
}

} // namespace

std::vector<uint8_t> make_dds(const Image& image) {
    require_valid(image);
    std::size_t total = header_size;
    for (uint32_t w = image.width, h = image.height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        total += std::size_t{w} * h * 4;
        if (w == 1 && h == 1) break;
    }
    std::vector<uint8_t> out(header_size);
    out.reserve(total);
    write_header(out, image.width, image.height);
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());

    std::size_t level = header_size;
    uint32_t width = image.width;
    uint32_t height = image.height;
    while (width > 1 || height > 1) {
        const uint32_t next_width = std::max(1u, width / 2);
        const uint32_t next_height = std::max(1u, height / 2);
        const std::size_t next_level = out.size();
        // `out` has its whole size reserved, so the current level stays where it is while the next
        // one is appended.
        append_half(out, out.data() + level, width, height, next_width, next_height);
        level = next_level;
        width = next_width;
        height = next_height;
    }
    return out;
}

} // namespace dwg::textures
