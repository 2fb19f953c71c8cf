#include "native_hud/effects_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include "re64/cpu_framebuffer_effects.hpp"

namespace dwg::framebuffer_effects {

namespace {

using Layout = RE64::CpuFramebufferEffects;

constexpr uint32_t IdentityMaps = 0xF800F800u; // red and green
constexpr uint32_t IdentityBlue = 0xF800u;
constexpr uint32_t AlphaBit = Layout::AdditionBit << 1;
constexpr uint32_t MaxOperation = 0x1FFFFFFu;
constexpr uint64_t MaxWords = 0xFFFFFFFFu;

constexpr uint64_t recordWord(uint32_t pixel) {
    return Layout::HeaderWords + Layout::PixelWords * pixel;
}

int32_t clamp_channel(int32_t value) {
    return std::clamp(value, 0, 31);
}

// Both words of an addition target composed with the deltas, or a throw before anything changes.
std::array<uint32_t, 2> composed(std::array<uint32_t, 2> maps, int32_t red, int32_t green, int32_t blue, bool alpha) {
    const uint32_t r = compose_channel(maps[0] & 0xFFFFu, red);
    const uint32_t g = compose_channel(maps[0] >> 16, green);
    const uint32_t b = compose_channel(maps[1] & 0xFFFFu, blue);
    const uint32_t flags = (maps[1] & AlphaBit) | (alpha ? AlphaBit : 0u) | Layout::AdditionBit;
    return {r | g << 16, b | flags};
}

} // namespace

uint32_t compose_channel(uint32_t map, int32_t delta) {
    const int32_t offset = int32_t(map << 26) >> 26; // signed 6 bits
    const int32_t lower = clamp_channel(int32_t((map >> 6) & 31u) + delta);
    const int32_t upper = clamp_channel(int32_t((map >> 11) & 31u) + delta);
    int32_t next = 0;
    if (lower != upper) {
        next = offset + delta;
        if (next < -31 || next > 31) {
            throw std::logic_error("CPU effect channel composition overflow");
        }
    }
    return uint32_t(upper) << 11 | uint32_t(lower) << 6 | (uint32_t(next) & 63u);
}

uint32_t Builder::width() const {
    return words_[Layout::WidthWord];
}

uint32_t Builder::pixelCount() const {
    return words_.empty() ? 0 : words_[Layout::PixelCountWord];
}

void Builder::requireOpen() const {
    if (sealed_) {
        throw std::logic_error("CPU cursor operands already sealed");
    }
}

void Builder::requirePixel(uint32_t pixel) const {
    if (pixel >= pixelCount()) {
        throw std::out_of_range("CPU framebuffer effect pixel outside image");
    }
}

void Builder::beginImage(uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels > Layout::MaxPixels) {
        throw std::invalid_argument("CPU framebuffer effect image dimensions exceed RDRAM");
    }
    const uint32_t count = uint32_t(pixels);
    words_.resize(recordWord(count));
    words_[0] = Layout::Magic;
    words_[Layout::KindWord] = Layout::KindPixels;
    words_[Layout::WidthWord] = width;
    words_[Layout::HeightWord] = height;
    words_[Layout::PixelCountWord] = count;
    words_[Layout::RainCountWord] = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t* record = &words_[recordWord(i)];
        record[0] = Layout::NoChain;
        record[1] = i;
        record[2] = 0;
        record[3] = IdentityMaps;
        record[4] = IdentityBlue;
    }
    tails_.assign(count, Layout::NoChain);
    has_operations_ = false;
    cursor_present_ = false;
    sealed_ = false;
    stage_ = PixelStage;
    displacement_x_ = 0;
    displacement_y_ = 0;
    for (EffectLayer& layer : layers_) {
        layer.initialised = false;
        layer.present = false;
    }
}

void Builder::appendRain(uint32_t pixel, uint32_t operation) {
    requireOpen();
    requirePixel(pixel);
    if (operation > MaxOperation) {
        throw std::invalid_argument("Invalid CPU framebuffer rain operation");
    }
    const uint32_t node = words_[Layout::RainCountWord];
    if (node == 0xFFFFFFFFu || words_.size() > MaxWords - 2) {
        throw std::length_error("CPU framebuffer rain journal exhausted");
    }
    words_.push_back(operation);
    words_.push_back(Layout::NoChain);
    const uint32_t tail = tails_[pixel];
    if (tail != Layout::NoChain) {
        words_[recordWord(pixelCount()) + Layout::RainWords * tail + 1] = node;
    } else {
        words_[recordWord(pixel)] = node;
    }
    tails_[pixel] = node;
    words_[Layout::RainCountWord] = node + 1;
    has_operations_ = true;
}

void Builder::addChannels(uint32_t pixel, int32_t red, int32_t green, int32_t blue, bool alpha) {
    requireOpen();
    requirePixel(pixel);
    for (int32_t delta : {red, green, blue}) {
        if (delta < -128 || delta > 255) {
            throw std::invalid_argument("CPU framebuffer channel delta outside native byte range");
        }
    }
    if (stage_ == PixelStage) {
        uint32_t* record = &words_[recordWord(pixel)];
        const auto maps = composed({record[3], record[4]}, red, green, blue, alpha);
        record[3] = maps[0];
        record[4] = maps[1];
        has_operations_ = true;
        return;
    }
    EffectLayer& layer = layers_[stage_ - 1];
    const std::array<uint32_t, 2> before =
        layer.initialised ? layer.pairs[pixel] : std::array<uint32_t, 2>{IdentityMaps, IdentityBlue};
    const auto maps = composed(before, red, green, blue, alpha);
    if (!layer.initialised) {
        layer.pairs.assign(pixelCount(), {IdentityMaps, IdentityBlue});
        layer.min_x = width();
        layer.min_y = words_[Layout::HeightWord];
        layer.max_x = 0;
        layer.max_y = 0;
        layer.initialised = true;
    }
    layer.pairs[pixel] = maps;
    const uint32_t x = pixel % width();
    const uint32_t y = pixel / width();
    layer.min_x = std::min(layer.min_x, x);
    layer.min_y = std::min(layer.min_y, y);
    layer.max_x = std::max(layer.max_x, x + 1);
    layer.max_y = std::max(layer.max_y, y + 1);
    layer.present = true;
    has_operations_ = true;
}

void Builder::setSource(uint32_t pixel, uint32_t source, uint32_t tint) {
    requireOpen();
    requirePixel(pixel);
    const bool literal = (source & Layout::LiteralSource) != 0;
    if (literal ? (source & 0x7FFF0000u) != 0 : source >= pixelCount()) {
        throw std::out_of_range("CPU framebuffer refraction source outside image");
    }
    if (tint > 0xFFFFu) {
        throw std::invalid_argument("Invalid CPU framebuffer source tint");
    }
    uint32_t* record = &words_[recordWord(pixel)];
    record[1] = source;
    record[2] = Layout::AdditionBit | tint;
    has_operations_ = true;
}

void Builder::setStage(uint32_t stage) {
    if (stage >= StageCount || (stage != PixelStage && !cursor_present_)) {
        throw std::logic_error("Invalid CPU cursor addition owner");
    }
    requireOpen();
    stage_ = stage;
}

void Builder::beginCursor(int32_t dx, int32_t dy) {
    const auto inRange = [](int32_t v) { return v >= -Layout::MaxDisplacement && v <= Layout::MaxDisplacement; };
    if (words_.empty() || sealed_ || !inRange(dx) || !inRange(dy)) {
        throw std::invalid_argument("Invalid CPU cursor motion");
    }
    cursor_present_ = true;
    displacement_x_ = dx;
    displacement_y_ = dy;
}

void Builder::sealCursor() {
    if (!cursor_present_ || sealed_ || !has_operations_) {
        return;
    }
    const uint64_t start = words_.size();
    uint64_t length = Layout::SpanHeaderWords;
    for (const EffectLayer& layer : layers_) {
        if (layer.present) {
            length += Layout::RainWords * uint64_t(layer.max_x - layer.min_x) * (layer.max_y - layer.min_y);
        }
    }
    if (start + length > MaxWords) {
        throw std::length_error("CPU cursor operand packet exhausted");
    }
    words_.resize(start + length, 0u);
    words_[Layout::KindWord] = Layout::KindCursor;
    uint32_t* span = &words_[start];
    span[0] = Layout::SpanMagic;
    span[1] = uint32_t(length);
    span[2] = uint32_t(displacement_x_);
    span[3] = uint32_t(displacement_y_);
    const uint32_t imageWidth = width();
    uint64_t data = start + Layout::SpanHeaderWords;
    for (uint32_t index = 0; index < Layout::LayerCount; ++index) {
        const EffectLayer& layer = layers_[index];
        if (!layer.present) {
            continue;
        }
        const uint32_t w = layer.max_x - layer.min_x;
        const uint32_t h = layer.max_y - layer.min_y;
        uint32_t* header = span + 4 + 5 * index;
        header[0] = layer.min_x;
        header[1] = layer.min_y;
        header[2] = w;
        header[3] = h;
        header[4] = uint32_t(data);
        for (uint32_t y = layer.min_y; y < layer.max_y; ++y) {
            for (uint32_t x = layer.min_x; x < layer.max_x; ++x) {
                const auto& pair = layer.pairs[size_t(y) * imageWidth + x];
                words_[data++] = pair[0];
                words_[data++] = pair[1];
            }
        }
    }
    sealed_ = true;
}

std::span<const uint32_t> Builder::packet() const {
    return {words_.data(), has_operations_ ? words_.size() : 0};
}

} // namespace dwg::framebuffer_effects
