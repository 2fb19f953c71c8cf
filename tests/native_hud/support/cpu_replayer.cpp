#include "cpu_replayer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "re64/cpu_framebuffer_effects.hpp"

namespace native_hud_test {

namespace {

using Layout = RE64::CpuFramebufferEffects;

constexpr uint32_t Addition = Layout::AdditionBit;
constexpr uint32_t Alpha = Layout::AdditionBit << 1;

uint16_t apply_maps(uint16_t value, uint32_t redGreen, uint32_t blueFlags) {
    const uint32_t r = apply_map(redGreen & 0xFFFFu, value >> 11 & 31u);
    const uint32_t g = apply_map(redGreen >> 16, value >> 6 & 31u);
    const uint32_t b = apply_map(blueFlags & 0xFFFFu, value >> 1 & 31u);
    const uint32_t a = (blueFlags & Alpha) != 0 ? 1u : (value & 1u);
    return uint16_t(r << 11 | g << 6 | b << 1 | a);
}

struct CursorLayer {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    const uint32_t* data = nullptr;
    bool moves = false; // looked up at the position minus the displacement

    // The layer's pair at (px, py) when the layer covers it and its addition is on.
    const uint32_t* at(int64_t px, int64_t py) const {
        if (w == 0 || px < x || py < y || px >= int64_t(x) + w || py >= int64_t(y) + h) {
            return nullptr;
        }
        const uint32_t* pair = data + 2 * ((uint64_t(py) - y) * w + (uint64_t(px) - x));
        return (pair[1] & Addition) != 0 ? pair : nullptr;
    }
};

} // namespace

uint32_t apply_map(uint32_t map, uint32_t channel) {
    const int32_t offset = int32_t(map << 26) >> 26;
    const int32_t lower = int32_t(map >> 6 & 31u);
    const int32_t upper = int32_t(map >> 11 & 31u);
    return uint32_t(std::clamp(int32_t(channel) + offset, lower, upper));
}

std::vector<uint16_t> replay(std::span<const uint32_t> packet, std::span<const uint16_t> picture,
                             const RainArithmetic& rain) {
    const uint32_t width = packet[Layout::WidthWord];
    const uint32_t height = packet[Layout::HeightWord];
    const uint64_t pixels = uint64_t(width) * height;
    if (picture.size() != pixels) {
        throw std::invalid_argument("Replay picture does not match the packet");
    }
    const uint32_t* records = packet.data() + Layout::HeaderWords;
    const uint32_t* nodes = records + Layout::PixelWords * pixels;
    const uint64_t rainCount = packet[Layout::RainCountWord];
    std::array<CursorLayer, Layout::LayerCount> layers{};
    int32_t dx = 0, dy = 0;
    if (packet[Layout::KindWord] == Layout::KindCursor) {
        const uint32_t* span = nodes + Layout::RainWords * rainCount;
        dx = int32_t(span[2]);
        dy = int32_t(span[3]);
        for (uint32_t l = 0; l < Layout::LayerCount; ++l) {
            const uint32_t* header = span + 4 + 5 * l;
            layers[l] = {header[0], header[1], header[2], header[3], packet.data() + header[4], l % 2 == 0};
        }
    }

    std::vector<uint16_t> out(picture.begin(), picture.end());
    for (uint64_t i = 0; i < pixels; ++i) {
        const int64_t x = int64_t(i % width), y = int64_t(i / width);
        const uint32_t* record = records + Layout::PixelWords * i;
        std::array<const uint32_t*, Layout::LayerCount> pairs{};
        bool layered = false;
        for (uint32_t l = 0; l < Layout::LayerCount; ++l) {
            pairs[l] = layers[l].moves ? layers[l].at(x - dx, y - dy) : layers[l].at(x, y);
            layered = layered || pairs[l] != nullptr;
        }
        if (!Layout::pixelActive(record) && !layered) {
            continue;
        }
        // A literal is the value the game copied; only a pixel source runs that pixel's chain.
        uint16_t value = uint16_t(record[1]);
        if ((record[1] & Layout::LiteralSource) == 0) {
            value = picture[record[1]];
            for (uint32_t n = records[Layout::PixelWords * record[1]]; n != Layout::NoChain; n = nodes[2 * n + 1]) {
                const uint32_t operation = nodes[2 * n];
                value = (operation & 0x1000000u) != 0 ? rain.opaque(value, operation) : rain.blend(value, operation);
            }
        }
        if ((record[2] & Addition) != 0) {
            value = uint16_t(value + (record[2] & 0xFFFFu));
        }
        if ((record[4] & Addition) != 0) {
            value = apply_maps(value, record[3], record[4]);
        }
        for (const uint32_t* pair : pairs) {
            if (pair != nullptr) {
                value = apply_maps(value, pair[0], pair[1]);
            }
        }
        out[i] = value;
    }
    return out;
}

} // namespace native_hud_test
