#pragma once

// Builds CPU framebuffer effect packets for the replay tests, word by word from the packet's
// published layout: header, one 5-word record per native pixel, the operation nodes, for kind 2 the
// cursor span (24 header words and each layer's pairs), the conversion history of 2 words per row
// and the packed rows that mode-4 rows point at. Records start empty with a literal black source.

#include <array>
#include <cstdint>
#include <vector>

namespace re64_test {

class ReplayPacket {
public:
    static constexpr uint32_t Magic = 0x43464531;
    static constexpr uint32_t SpanMagic = 0x43525331;
    static constexpr uint32_t None = 0xFFFFFFFF;
    static constexpr uint32_t Literal = 0x80000000;
    static constexpr uint32_t Enabled = 0x10000;   // tint added, or an addition switched on
    static constexpr uint32_t AlphaSet = 0x20000;  // an addition that sets the alpha bit
    static constexpr uint32_t Opaque = 0x1000000;  // an operation word of the opaque kind

    struct Record {
        uint32_t head = None;
        uint32_t source = Literal;
        uint32_t tint = 0;
        uint32_t redGreen = 0;
        uint32_t blueFlags = 0;
    };
    struct Layer {
        uint32_t originX = 0, originY = 0, width = 0, height = 0;
        std::vector<std::array<uint32_t, 2>> pairs; // width x height, row-major
    };
    struct Row {
        uint32_t mode = 3; // no dithering
        uint32_t seed = 0;
        std::vector<uint32_t> packed; // mode 4: W pixels
    };

    ReplayPacket(uint32_t kind, uint32_t width, uint32_t height)
        : kind(kind), width(width), height(height), records(size_t(width) * height), rows(height) {}

    Record& at(uint32_t x, uint32_t y) { return records[size_t(y) * width + x]; }
    // Appends a node and returns its index.
    uint32_t node(uint32_t operation, uint32_t next = None) {
        nodes.push_back({operation, next});
        return uint32_t(nodes.size() - 1);
    }
    void packRow(uint32_t y, std::vector<uint32_t> pixels) {
        rows[y].mode = 4;
        rows[y].packed = std::move(pixels);
    }

    // An addition map of one channel: a signed 6-bit offset, clamped to [lowest, highest].
    static uint32_t map(int32_t offset, uint32_t lowest, uint32_t highest) {
        return (uint32_t(offset) & 63u) | (lowest << 6) | (highest << 11);
    }
    // A 16-bit pixel from 5-bit channels and the alpha bit.
    static uint32_t rgba16(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r << 11 | g << 6 | b << 1 | a; }

    // Where the parts land in the finished packet.
    uint64_t operandsEnd() const { return 6 + 5 * records.size() + 2 * nodes.size(); }
    uint64_t spanLength() const {
        uint64_t length = 24;
        for (const Layer& layer : layers) {
            length += 2 * uint64_t(layer.width) * layer.height;
        }
        return length;
    }
    uint64_t conversionOffset() const { return operandsEnd() + (kind == 2 ? spanLength() : 0); }
    uint64_t historyEnd() const { return conversionOffset() + 2 * uint64_t(height); }

    std::vector<uint32_t> words() const {
        std::vector<uint32_t> w = {Magic, kind, width, height, uint32_t(records.size()), uint32_t(nodes.size())};
        for (const Record& r : records) {
            w.insert(w.end(), {r.head, r.source, r.tint, r.redGreen, r.blueFlags});
        }
        for (const auto& n : nodes) {
            w.insert(w.end(), {n[0], n[1]});
        }
        if (kind == 2) {
            const uint64_t span = w.size();
            w.insert(w.end(), {SpanMagic, uint32_t(spanLength()), uint32_t(deltaX), uint32_t(deltaY)});
            uint64_t data = span + 24;
            for (const Layer& layer : layers) {
                const bool empty = layer.width == 0;
                w.insert(w.end(), {layer.originX, layer.originY, layer.width, layer.height, empty ? 0u : uint32_t(data)});
                data += 2 * uint64_t(layer.width) * layer.height;
            }
            for (const Layer& layer : layers) {
                for (const auto& pair : layer.pairs) {
                    w.insert(w.end(), {pair[0], pair[1]});
                }
            }
        }
        uint64_t packed = historyEnd();
        for (const Row& row : rows) {
            w.insert(w.end(), {row.mode, row.mode == 4 ? uint32_t(packed) : row.seed});
            if (row.mode == 4) {
                packed += width;
            }
        }
        for (const Row& row : rows) {
            if (row.mode == 4) {
                w.insert(w.end(), row.packed.begin(), row.packed.end());
            }
        }
        return w;
    }

    uint32_t kind;
    uint32_t width;
    uint32_t height;
    std::vector<Record> records;
    std::vector<std::array<uint32_t, 2>> nodes;
    int32_t deltaX = 0;
    int32_t deltaY = 0;
    std::array<Layer, 4> layers;
    std::vector<Row> rows;
};

} // namespace re64_test
