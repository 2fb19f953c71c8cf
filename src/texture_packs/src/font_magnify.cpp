// Glyph cells and number sheets at eight times their size. The 2x step is a pixel-art magnifier: it
// keeps a glyph's strokes sharp and turns its stair steps into diagonals, deciding each output texel
// from equalities among the source texels around it. It runs on one channel at a time, the channel's
// byte standing in for luminance, so the grey of a glyph and its coverage are shaped each by itself.

#include "font_magnify.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "texture_packs/font_pack.hpp"

namespace dwg::textures {

namespace {

constexpr uint32_t largest_cell = 16;
constexpr uint32_t widest_sheet = 256;

// One channel of a cell, read with clamping at its edges.
class Channel {
public:
    Channel(const Image& image, uint32_t channel) : image_(image), channel_(channel) {}

    uint8_t operator()(int x, int y) const {
        const int cx = std::clamp(x, 0, int(image_.width) - 1);
        const int cy = std::clamp(y, 0, int(image_.height) - 1);
        return image_.pixels[(std::size_t(cy) * image_.width + std::size_t(cx)) * 4 + channel_];
    }

private:
    const Image& image_;
    uint32_t channel_;
};

struct Quad {
    uint8_t j, k, l, m; // top left, top right, bottom left, bottom right
};

bool all_equal(uint8_t v, uint8_t a, uint8_t b) { return v == a && v == b; }
bool all_equal(uint8_t v, uint8_t a, uint8_t b, uint8_t c) { return v == a && v == b && v == c; }
bool all_equal(uint8_t v, uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return v == a && v == b && v == c && v == d; }
bool differs_from_all(uint8_t v, uint8_t a, uint8_t b) { return v != a && v != b; }
bool differs_from_all(uint8_t v, uint8_t a, uint8_t b, uint8_t c) { return v != a && v != b && v != c; }
bool differs_from_all(uint8_t v, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return v != a && v != b && v != c && v != d;
}

// The four output values of the source texel E at (x, y).
Quad magnify(const Channel& s, int x, int y) {
    const uint8_t A = s(x - 1, y - 1), B = s(x, y - 1), C = s(x + 1, y - 1);
    const uint8_t D = s(x - 1, y), E = s(x, y), F = s(x + 1, y);
    const uint8_t G = s(x - 1, y + 1), H = s(x, y + 1), I = s(x + 1, y + 1);
    Quad q{E, E, E, E};
    if (A == E && B == E && C == E && D == E && F == E && G == E && H == E && I == E) {
        return q;
    }
    const uint8_t P = s(x, y - 2), Q = s(x - 2, y), R = s(x + 2, y), S = s(x, y + 2);

    // Corners: a texel on the diagonal between two equal neighbours takes their value.
    if (D == B && D != H && D != F && (E >= D || E == A) && (E == A || E == C || E == G) &&
        (E < D || A != D || E != P || E != Q)) {
        q.j = D;
    }
    if (B == F && B != D && B != H && (E >= B || E == C) && (E == A || E == C || E == I) &&
        (E < B || C != B || E != P || E != R)) {
        q.k = B;
    }
    if (H == D && H != F && H != B && (E >= H || E == G) && (E == A || E == G || E == I) &&
        (E < H || G != H || E != S || E != Q)) {
        q.l = H;
    }
    if (F == H && F != B && F != D && (E >= F || E == I) && (E == C || E == G || E == I) &&
        (E < F || I != H || E != R || E != S)) {
        q.m = F;
    }

    // Intersections: a line of one value crossing or meeting E's own.
    if (E != F && all_equal(E, C, I, D, Q) && all_equal(F, B, H) && F != s(x + 3, y)) q.k = q.m = F;
    if (E != D && all_equal(E, A, G, F, R) && all_equal(D, B, H) && D != s(x - 3, y)) q.j = q.l = D;
    if (E != H && all_equal(E, G, I, B, P) && all_equal(H, D, F) && H != s(x, y + 3)) q.l = q.m = H;
    if (E != B && all_equal(E, A, C, H, S) && all_equal(B, D, F) && B != s(x, y - 3)) q.j = q.k = B;
    if (B < E && all_equal(E, G, H, I, S) && differs_from_all(E, A, D, C, F)) q.j = q.k = B;
    if (H < E && all_equal(E, A, B, C, P) && differs_from_all(E, D, G, I, F)) q.l = q.m = H;
    if (F < E && all_equal(E, A, D, G, Q) && differs_from_all(E, B, C, I, H)) q.k = q.m = F;
    if (D < E && all_equal(E, C, F, I, R) && differs_from_all(E, B, A, G, H)) q.j = q.l = D;

    // Two-to-one slopes, along the rows.
    if (H != B) {
        if (differs_from_all(H, A, E, C)) {
            if (all_equal(H, G, F, R) && differs_from_all(H, D, s(x + 2, y - 1))) q.l = q.m;
            if (all_equal(H, I, D, Q) && differs_from_all(H, F, s(x - 2, y - 1))) q.m = q.l;
        }
        if (differs_from_all(B, I, G, E)) {
            if (all_equal(B, A, F, R) && differs_from_all(B, D, s(x + 2, y + 1))) q.j = q.k;
            if (all_equal(B, C, D, Q) && differs_from_all(B, F, s(x - 2, y + 1))) q.k = q.j;
        }
    }
    // And along the columns.
    if (F != D) {
        if (differs_from_all(D, I, E, C)) {
            if (all_equal(D, A, H, S) && differs_from_all(D, B, s(x + 1, y + 2))) q.j = q.l;
            if (all_equal(D, G, B, P) && differs_from_all(D, H, s(x + 1, y - 2))) q.l = q.j;
        }
        if (differs_from_all(F, E, A, G)) {
            if (all_equal(F, C, H, S) && differs_from_all(F, B, s(x - 1, y + 2))) q.k = q.m;
            if (all_equal(F, I, B, P) && differs_from_all(F, H, s(x - 1, y - 2))) q.m = q.k;
        }
    }
    return q;
}

bool valid_cell(const Image& cell) {
    return cell.width >= 1 && cell.width <= largest_cell && cell.height >= 1 && cell.height <= largest_cell &&
           cell.pixels.size() == std::size_t{cell.width} * cell.height * 4;
}

} // namespace

Image double_font_cell(const Image& cell) {
    Image out{cell.width * 2, cell.height * 2, {}};
    out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    const Channel red(cell, 0);
    const Channel alpha(cell, 3);
    auto put = [&](uint32_t x, uint32_t y, uint8_t grey, uint8_t a) {
        uint8_t* pixel = &out.pixels[(std::size_t{y} * out.width + x) * 4];
        pixel[0] = pixel[1] = pixel[2] = grey;
        pixel[3] = a;
    };
    for (uint32_t y = 0; y < cell.height; ++y) {
        for (uint32_t x = 0; x < cell.width; ++x) {
            const Quad r = magnify(red, int(x), int(y));
            const Quad a = magnify(alpha, int(x), int(y));
            put(2 * x, 2 * y, r.j, a.j);
            put(2 * x + 1, 2 * y, r.k, a.k);
            put(2 * x, 2 * y + 1, r.l, a.l);
            put(2 * x + 1, 2 * y + 1, r.m, a.m);
        }
    }
    return out;
}

Image reconstruct_font(const Image& cell) {
    if (!valid_cell(cell)) {
        throw std::runtime_error("Invalid native font image");
    }
    return reconstruct(double_font_cell(cell), 4);
}

Image reconstruct_number_sheet(const Image& sheet, uint32_t cell_width) {
    if (cell_width < 1 || cell_width > largest_cell || sheet.width < cell_width || sheet.width > widest_sheet ||
        sheet.height < 1 || sheet.height > largest_cell ||
        sheet.pixels.size() != std::size_t{sheet.width} * sheet.height * 4) {
        throw std::runtime_error("Invalid native number sheet dimensions");
    }
    Image out{sheet.width * 8, sheet.height * 8, {}};
    out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    for (uint32_t x0 = 0; x0 < sheet.width; x0 += cell_width) {
        const uint32_t w = std::min(cell_width, sheet.width - x0);
        Image cell{w, sheet.height, {}};
        cell.pixels.reserve(std::size_t{w} * sheet.height * 4);
        for (uint32_t y = 0; y < sheet.height; ++y) {
            const auto row = sheet.pixels.begin() + std::ptrdiff_t((std::size_t{y} * sheet.width + x0) * 4);
            cell.pixels.insert(cell.pixels.end(), row, row + std::ptrdiff_t(w) * 4);
        }
        const Image magnified = reconstruct_font(cell);
        const std::size_t row_bytes = std::size_t{magnified.width} * 4;
        for (uint32_t y = 0; y < magnified.height; ++y) {
            std::copy_n(magnified.pixels.begin() + std::ptrdiff_t(y * row_bytes), row_bytes,
                        out.pixels.begin() + std::ptrdiff_t((std::size_t{y} * out.width + 8 * x0) * 4));
        }
    }
    return out;
}

} // namespace dwg::textures
