#include "re64/frame/vi.hpp"

#include <cmath>

namespace RE64 {

namespace {

constexpr uint32_t field10(uint32_t word, uint32_t shift) { return (word >> shift) & 0x3FF; }
constexpr uint32_t field12(uint32_t word, uint32_t shift) { return (word >> shift) & 0xFFF; }

constexpr uint32_t pixelType(const VI& vi) { return vi.status & 0x3; }
constexpr bool serrated(const VI& vi) { return (vi.status & 0x40) != 0; }

} // namespace

VI VI::fromRegisters(const uint32_t* registers) {
    VI vi;
    vi.status = registers[0];
    vi.origin = registers[1] & 0xFFFFFF;
    vi.width = registers[2] & 0xFFF;
    vi.intr = registers[3] & 0x3FF;
    vi.current = registers[4] & 0x3FF;
    vi.burst = registers[5];
    vi.v_sync = registers[6] & 0x3FF;
    vi.h_sync = registers[7];
    vi.leap = registers[8];
    vi.h_start = registers[9];
    vi.v_start = registers[10];
    vi.v_burst = registers[11];
    vi.x_scale = registers[12];
    vi.y_scale = registers[13];
    return vi;
}

std::array<float, 4> VI::viewRectangle() const {
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

std::array<float, 4> VI::cropRectangle() const {
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

float VI::gamma() const {
    // The single-precision quotient, one unit below the float nearest to 1/2.2.
    constexpr float correction = 1.0f / 2.2f;
    return (status & 0x8) != 0 ? correction : 1.0f;
}

bool VI::compatibleWith(const VI& other) const {
    constexpr uint32_t rangeMask = 0x03FF03FF;
    constexpr uint32_t scaleMask = 0x0FFF0FFF;
    return width == other.width && (h_start & rangeMask) == (other.h_start & rangeMask) &&
           (v_start & rangeMask) == (other.v_start & rangeMask) &&
           (x_scale & scaleMask) == (other.x_scale & scaleMask) &&
           (y_scale & scaleMask) == (other.y_scale & scaleMask);
}

bool VI::visible() const {
    return pixelType(*this) != 0 && field10(h_start, 16) != 0;
}

uint8_t VI::fbSiz() const {
    switch (pixelType(*this)) {
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

uint32_t VI::fbAddress() const {
    uint32_t stride;
    switch (pixelType(*this)) {
    case 2:
        stride = width * 2;
        break;
    case 3:
        stride = width * 4;
        break;
    default:
        return origin;
    }
    if (serrated(*this) && (current & 1) != 0) {
        stride *= 2;
    }
    return origin >= stride ? origin - stride : origin;
}

VI::Size VI::fbSize() const {
    uint32_t w = width;
    const float fullWidth = float(w);
    if (serrated(*this)) {
        const float hVisible = float(int32_t(field10(h_start, 0)) - int32_t(field10(h_start, 16)));
        if (fullWidth / 1.875f > hVisible / (1024.0f / float(field12(x_scale, 0)))) {
            w >>= 1;
        }
    }
    // No width, no picture; this also keeps the ratio below finite.
    if (w == 0) {
        return {};
    }
    const float ratio = float(w) / fullWidth;
    const float vVisible = float(int32_t(field10(v_start, 0)) - int32_t(field10(v_start, 16)));
    // A y scale of 0 makes the divisor infinite and the height 0.
    const float h = std::round(vVisible / ((1024.0f / float(field12(y_scale, 0))) * 2.0f * ratio));
    // A vertical end before the start describes no picture either: its size would wrap around.
    if (!(h > 0.0f)) {
        return {};
    }
    return {w, uint32_t(4.0f * std::round((h + 2.0f) * 0.25f))};
}

float VI::xScaleFloat() const {
    return 1024.0f / float(field12(x_scale, 0));
}

float VI::yScaleFloat() const {
    return 1024.0f / float(field12(y_scale, 0));
}

float VI::xOffsetFloat() const {
    return float(field12(x_scale, 16)) * (1.0f / 1024.0f);
}

float VI::yOffsetFloat() const {
    return float(field12(y_scale, 16)) * (1.0f / 1024.0f);
}

} // namespace RE64
