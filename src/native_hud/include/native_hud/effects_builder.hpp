#pragma once

// Writes the CPU framebuffer effects packet of one CPU-drawn image: per native pixel a record of
// where its value comes from, its rain chain, a tint and composed channel additions; the rain nodes;
// and, once the aim cursor was separated, the cursor section with its four layers of additions.
// The words follow the layout the renderer reads (re64/cpu_framebuffer_effects.hpp).
//
// Every operation checks its arguments before it writes, so a refused call leaves the packet as it
// was. The lists keep their storage from image to image: a steady stream of images of one size
// allocates nothing after the first.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dwg::framebuffer_effects {

// The additions of one cursor layer, kept for the whole image; only the touched box is packed.
struct EffectLayer {
    std::vector<std::array<uint32_t, 2>> pairs; // one per pixel, as pixel record words 3 and 4
    uint32_t min_x = 0, min_y = 0;
    uint32_t max_x = 0, max_y = 0; // exclusive
    bool initialised = false;
    bool present = false;
};

class Builder {
public:
    // Addition stages: the pixel records, then the cursor layers 0..3.
    static constexpr uint32_t PixelStage = 0;
    static constexpr uint32_t StageCount = 5;

    // Starts the packet of a width x height image. Throws std::invalid_argument for a size of 0 or
    // more pixels than a packet holds.
    void beginImage(uint32_t width, uint32_t height);
    // Appends a rain node to the pixel's chain.
    void appendRain(uint32_t pixel, uint32_t operation);
    // Composes channel deltas (each in -128..255) into the pixel's maps of the current stage.
    void addChannels(uint32_t pixel, int32_t red, int32_t green, int32_t blue, bool alpha);
    // The pixel takes its value from `source` (a pixel index, or LiteralSource | colour) plus `tint`.
    void setSource(uint32_t pixel, uint32_t source, uint32_t tint);
    void setStage(uint32_t stage);
    // The cursor was separated in this image, displaced by (dx, dy) since the previous frame.
    void beginCursor(int32_t dx, int32_t dy);
    // Appends the cursor section; does nothing without a separated cursor or without operations.
    void sealCursor();

    // The packet handed to the renderer: empty when the image has no operation.
    std::span<const uint32_t> packet() const;

    const std::vector<uint32_t>& words() const { return words_; }
    const std::vector<uint32_t>& tails() const { return tails_; }
    const EffectLayer& layer(uint32_t index) const { return layers_.at(index); }
    bool hasOperations() const { return has_operations_; }
    bool cursorPresent() const { return cursor_present_; }
    bool sealed() const { return sealed_; }
    uint32_t stage() const { return stage_; }

private:
    uint32_t width() const;
    uint32_t pixelCount() const;
    void requireOpen() const;
    void requirePixel(uint32_t pixel) const;

    std::vector<uint32_t> words_;
    std::vector<uint32_t> tails_; // last node of each pixel's chain
    std::array<EffectLayer, 4> layers_;
    bool has_operations_ = false;
    bool cursor_present_ = false;
    bool sealed_ = false;
    uint32_t stage_ = PixelStage;
    int32_t displacement_x_ = 0;
    int32_t displacement_y_ = 0;
};

// Composes the step "add delta, clamp to 0..31" onto a 16-bit channel map. Throws std::logic_error
// when the resulting offset leaves -31..31.
uint32_t compose_channel(uint32_t map, int32_t delta);

} // namespace dwg::framebuffer_effects
