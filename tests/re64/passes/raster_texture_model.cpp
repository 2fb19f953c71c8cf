#include "raster_texture_model.hpp"

#include <algorithm>
#include <cmath>

namespace raster_model {

int addressTexel(const TileAxis& axis, int i) {
    if (axis.clamp) {
        // The tile spans (lowerRight - upperLeft) / 4 texels past its first one, whole texels only.
        const int span = std::max(axis.lowerRight - axis.upperLeft, 0) / 4;
        const int last = std::max(int(std::floor((span + 1) * axis.scale)) - 1, 0);
        i = std::clamp(i, 0, last);
    }
    if (axis.mask != 0) {
        const int period = std::max(int(std::lround((1 << std::min(axis.mask, 10)) * axis.scale)), 1);
        // Floor division, so negative coordinates count their periods downwards.
        const int turn = int(std::floor(double(i) / period));
        int within = i - turn * period;
        if (axis.mirror && (turn % 2 != 0)) {
            within = period - 1 - within;
        }
        i = within;
    }
    return int(uint32_t(i >> std::min(axis.texelShift, 31)) & axis.texelMask);
}

namespace sampling {

// The coordinate in the sampled texture's texels, kept to the RDP's five fraction bits.
double coordinate(const TileAxis& axis, double uv) {
    const double exact = uv * axis.shift * axis.scale - axis.upperLeft / 4.0 * axis.cornerScale;
    return std::floor(exact * 32.0) / 32.0;
}

// The filter over the texels `texel` gives for addressed coordinates.
template <typename TexelAt>
Rgba filter(const TileAxis& s, const TileAxis& t, double u, double v, Filter filter, const TexelAt& texelAt) {
    auto at = [&](int i, int j) { return texelAt(addressTexel(s, i), addressTexel(t, j)); };
    const double cs = coordinate(s, u), ct = coordinate(t, v);
    const int i = int(std::floor(cs)), j = int(std::floor(ct));
    if (filter == Filter::Point) {
        return at(i, j);
    }
    const double fs = cs - i, ft = ct - j;
    const Rgba a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
    Rgba out{};
    for (int k = 0; k < 4; k++) {
        double value;
        if (filter == Filter::Bilinear) {
            value = (1 - fs) * (1 - ft) * a[k] + fs * (1 - ft) * b[k] + (1 - fs) * ft * c[k] + fs * ft * d[k];
        } else if (fs + ft < 1.0) {
            // The triangle of the upper-left texel.
            value = a[k] + fs * (b[k] - a[k]) + ft * (c[k] - a[k]);
        } else {
            // The triangle of the lower-right texel.
            value = d[k] + (1 - fs) * (c[k] - d[k]) + (1 - ft) * (b[k] - d[k]);
        }
        out[k] = std::clamp(int(std::floor(value + 0.5)), 0, 255);
    }
    return out;
}

} // namespace sampling

Rgba sampleTile(const Texture& texture, const TileAxis& s, const TileAxis& t, double u, double v, Filter filter) {
    return sampling::filter(s, t, u, v, filter, [&](int x, int y) {
        x = std::clamp(x, 0, texture.width - 1);
        y = std::clamp(y, 0, texture.height - 1);
        return texture.texels[size_t(y) * texture.width + x];
    });
}

Rgba sampleTile(const TmemTexture& texture, const TileAxis& s, const TileAxis& t, double u, double v, Filter filter) {
    return sampling::filter(s, t, u, v, filter, [&](int x, int y) {
        const RE64::TexelFormats::Color c = RE64::TexelFormats::readTMEMTexel(
            texture.bytes.data(), texture.bytes.size(), texture.tile, texture.tlutMode, x, y);
        Rgba out{};
        for (int k = 0; k < 4; k++) {
            out[k] = int(std::lround(c[k] * 255.0f));
        }
        return out;
    });
}

} // namespace raster_model
