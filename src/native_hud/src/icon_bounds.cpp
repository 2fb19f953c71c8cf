#include "icon_bounds.hpp"

#include "inflate/inflate.hpp"

#include <algorithm>
#include <vector>

namespace dwg::native_data {

namespace {

using namespace rom;

constexpr uint32_t min_model_size = 32;
constexpr uint32_t max_model_size = 0x100000;
constexpr uint32_t vertex_size = 10;

// The model inflated from its raw DEFLATE stream into a buffer of exactly the declared size.
std::vector<uint8_t> inflate_model(Bytes model) {
    const uint32_t size = word(model, 0, 4, true);
    if (size < min_model_size || size > max_model_size) fail("Invalid native model inflate size");
    const Bytes stream = slice(model, 5, model.size() < 5 ? 0 : model.size() - 5);
    std::optional<std::vector<uint8_t>> inflated = inflate::inflate_raw(stream, size);
    if (!inflated) fail("Invalid native model deflate stream");
    return std::move(*inflated);
}

} // namespace

IconBounds icon_bounds(Bytes image, uint32_t item, uint32_t variant) {
    const uint32_t type = u16(asset(image, 26), 2ull * item);
    const uint32_t definition_index = u16(asset(image, 48), 2ull * (type % 16384));
    const Bytes definition = indexed(asset(image, 46), asset(image, 47), definition_index);
    if (definition.size() < 32) fail("Native definition extent outside input");
    if (variant >= definition[31]) fail("Invalid native model variant");
    const uint32_t model_index = u32(definition, static_cast<uint64_t>(u32(definition, 48)) + 4ull * variant);
    const std::vector<uint8_t> model = inflate_model(indexed(asset(image, 38), asset(image, 39), model_index));

    const uint32_t vertex_count = u16(model, 18);
    const uint32_t vertices = u32(model, 28);
    if (vertex_count == 0) fail("Empty native icon model");
    const Bytes vertex_bytes = slice(model, vertices, static_cast<uint64_t>(vertex_count) * vertex_size);

    IconBounds bounds{32767, -32768, 32767, -32768};
    for (uint32_t v = 0; v < vertex_count; ++v) {
        const int32_t x = static_cast<int16_t>(u16(vertex_bytes, v * vertex_size));
        const int32_t y = static_cast<int16_t>(u16(vertex_bytes, v * vertex_size + 2));
        bounds.min_x = std::min(bounds.min_x, x);
        bounds.max_x = std::max(bounds.max_x, x);
        bounds.min_y = std::min(bounds.min_y, y);
        bounds.max_y = std::max(bounds.max_y, y);
    }
    if (bounds.min_x == bounds.max_x || bounds.min_y == bounds.max_y) fail("Degenerate native icon model");
    return bounds;
}

} // namespace dwg::native_data
