#include "re64/gbi/gbi_rdp.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/hle/display_list_sink.hpp"

#include <cmath>

namespace RE64 {

namespace {

constexpr uint32_t EdgeWords = 8;
constexpr uint32_t ShadeWords = 16;
constexpr uint32_t TextureWords = 16;
constexpr uint32_t DepthWords = 4;
constexpr uint32_t ShadeBit = 1u << 26;
constexpr uint32_t TextureBit = 1u << 25;
constexpr uint32_t DepthBit = 1u << 24;
// Other-mode high word: perspective-correct texturing.
constexpr uint32_t PerspectiveTexturing = 1u << 19;

constexpr float FixedOne = 65536.0f;
constexpr float ColorScale = 0.003921569f; // 1 / 255
constexpr float DepthScale = 0x1p-31f;
constexpr float AffineTexcoordScale = 1024.0f * 0x1p-14f;

// The words of one triangle command, counted from its first word across its records.
class TriangleWords {
public:
    explicit TriangleWords(const DisplayList* first) : first_(first) {}

    uint32_t word(uint32_t k) const {
        const DisplayList& record = first_[k / 2];
        return (k % 2) == 0 ? record.w0 : record.w1;
    }
    // An s15.16 value whose integer half sits in word `integer` and fraction half in word
    // `integer + 4`, both upper (the first value of a pair) or lower.
    int32_t split(uint32_t integer, bool upper) const {
        const uint32_t whole = half(word(integer), upper);
        const uint32_t fraction = half(word(integer + 4), upper);
        return int32_t(whole << 16 | fraction);
    }

private:
    static uint32_t half(uint32_t value, bool upper) { return upper ? value >> 16 : value & 0xFFFFu; }

    const DisplayList* first_;
};

// One interpolated attribute: its value at the major edge's start, and its steps along x and along
// the major edge, already scaled to the unit the vertices take.
struct Gradient {
    float value = 0.0f;
    float dx = 0.0f;
    float de = 0.0f;
};

// A shade or texture gradient of the split layout: the value's pair sits at word `pair`, the x
// step at pair + 2 and the edge step at pair + 8 (block-relative), each with its fraction four
// words later.
Gradient splitGradient(const TriangleWords& words, uint32_t block, uint32_t pair, bool upper) {
    return {float(words.split(block + pair, upper)) / FixedOne, float(words.split(block + pair + 2, upper)) / FixedOne,
            float(words.split(block + pair + 8, upper)) / FixedOne};
}

// Where the vertices lie relative to the attributes' origin: the rows below the first whole
// scanline and, for the third vertex, the columns off the major edge.
struct VertexOffsets {
    float dy[3];
    float dX;

    float at(const Gradient& g, uint32_t vertex) const {
        const float value = g.value + g.de * dy[vertex];
        return vertex == 2 ? value + g.dx * dX : value;
    }
};

void growScratch(RDP& rdp, size_t triangles) {
    const size_t needed = 3 * triangles;
    if (rdp.trianglePositions.size() < needed) {
        rdp.trianglePositions.resize(needed + needed / 2);
    }
    if (rdp.triangleColors.size() < needed) {
        rdp.triangleColors.resize(needed + needed / 2);
    }
    if (rdp.triangleTexcoords.size() < needed) {
        rdp.triangleTexcoords.resize(needed + needed / 2);
    }
}

void decodeOne(RDP& rdp, const DisplayList* first, float4* positions, float4* colors, float2* texcoords) {
    const TriangleWords words(first);
    const uint32_t w0 = words.word(0);
    const float yl = float(int16_t(uint16_t(w0))) / 4.0f;
    const float ym = float(int16_t(uint16_t(words.word(1) >> 16))) / 4.0f;
    const float yh = float(int16_t(uint16_t(words.word(1)))) / 4.0f;
    const float xl = float(int32_t(words.word(2))) / FixedOne;
    const float xh = float(int32_t(words.word(4))) / FixedOne;
    const float dxhdy = float(int32_t(words.word(5))) / FixedOne;

    // The major edge runs from the first whole scanline at or above YH.
    const float top = std::floor(yh);
    const auto majorX = [&](float y) { return xh + dxhdy * (y - top); };
    const float xs[3] = {majorX(yh), majorX(yl), xl};
    const float ys[3] = {yh, yl, ym};
    const VertexOffsets offsets{{yh - top, yl - top, ym - top}, xl - majorX(ym)};

    uint32_t block = EdgeWords;
    const bool shaded = (w0 & ShadeBit) != 0;
    const bool textured = (w0 & TextureBit) != 0;
    const bool depth = (w0 & DepthBit) != 0;

    for (uint32_t v = 0; v < 3; ++v) {
        colors[v] = float4(0.0f, 0.0f, 0.0f, 0.0f);
        texcoords[v] = float2(0.0f, 0.0f);
        positions[v] = float4(xs[v], ys[v], 0.0f, 1.0f);
    }

    if (shaded) {
        const Gradient r = splitGradient(words, block, 0, true);
        const Gradient g = splitGradient(words, block, 0, false);
        const Gradient b = splitGradient(words, block, 1, true);
        const Gradient a = splitGradient(words, block, 1, false);
        for (uint32_t v = 0; v < 3; ++v) {
            colors[v] = float4(offsets.at(r, v) * ColorScale, offsets.at(g, v) * ColorScale,
                               offsets.at(b, v) * ColorScale, offsets.at(a, v) * ColorScale);
        }
        block += ShadeWords;
    }

    if (textured) {
        const Gradient s = splitGradient(words, block, 0, true);
        const Gradient t = splitGradient(words, block, 0, false);
        if ((rdp.otherMode.H & PerspectiveTexturing) != 0) {
            const Gradient w = splitGradient(words, block, 1, true);
            for (uint32_t v = 0; v < 3; ++v) {
                const float wv = offsets.at(w, v);
                texcoords[v] = float2(offsets.at(s, v) / wv * 1024.0f, offsets.at(t, v) / wv * 1024.0f);
                positions[v].w = 65536000.0f / wv;
            }
        } else {
            for (uint32_t v = 0; v < 3; ++v) {
                texcoords[v] = float2(offsets.at(s, v) * AffineTexcoordScale, offsets.at(t, v) * AffineTexcoordScale);
            }
        }
        block += TextureWords;
    }

    if (depth) {
        const Gradient z{float(int32_t(words.word(block))) * DepthScale,
                         float(int32_t(words.word(block + 1))) * DepthScale,
                         float(int32_t(words.word(block + 2))) * DepthScale};
        for (uint32_t v = 0; v < 3; ++v) {
            positions[v].z = offsets.at(z, v);
        }
    }
}

} // namespace

uint32_t GBI_RDP::triangleRecords(const DisplayList& command) {
    const uint32_t id = command.p0(24, 6);
    if (id < FirstTriangleId || id > LastTriangleId) {
        return 0;
    }
    const uint32_t words = EdgeWords + ((command.w0 & ShadeBit) != 0 ? ShadeWords : 0) +
                           ((command.w0 & TextureBit) != 0 ? TextureWords : 0) +
                           ((command.w0 & DepthBit) != 0 ? DepthWords : 0);
    return words / 2;
}

void GBI_RDP::getTrianglePointers(DisplayList* first, uint32_t n, DisplayList*& next,
                                  std::vector<DisplayList*>& pointers, bool& truncated) {
    pointers.clear();
    truncated = false;
    next = first;
    if (n == 0) {
        return;
    }
    const uint32_t records = triangleRecords(*first);
    if (records == 0) {
        return;
    }
    if (records > n) {
        truncated = true;
        return;
    }
    pointers.push_back(first);
    next = first + records;
}

DisplayList* GBI_RDP::decodeTriangles(DisplayListSink* sink, DisplayList* first, uint32_t n) {
    RDP& rdp = *sink->rdp;
    DisplayList* next = first;
    bool truncated = false;
    getTrianglePointers(first, n, next, rdp.triangleCommands, truncated);
    const size_t triangles = rdp.triangleCommands.size();
    if (triangles == 0) {
        return next;
    }
    growScratch(rdp, triangles);
    for (size_t i = 0; i < triangles; ++i) {
        decodeOne(rdp, rdp.triangleCommands[i], &rdp.trianglePositions[3 * i], &rdp.triangleColors[3 * i],
                  &rdp.triangleTexcoords[3 * i]);
    }
    const DisplayList& head = *rdp.triangleCommands[0];
    static_assert(sizeof(float4) == 4 * sizeof(float) && sizeof(float2) == 2 * sizeof(float));
    rdp.drawTris(uint32_t(triangles), &rdp.trianglePositions[0].x, &rdp.triangleTexcoords[0].x,
                 &rdp.triangleColors[0].x, uint8_t(head.p0(16, 3)), uint8_t(head.p0(19, 3)));
    return next;
}

void GBI_RDP::tri(DisplayListSink* sink, DisplayList** dl) { *dl = decodeTriangles(sink, *dl, TriangleLimit); }

} // namespace RE64
