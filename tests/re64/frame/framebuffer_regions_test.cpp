#include "re64/frame/framebuffer_manager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace RE64 {

// Readable failures for region checks.
std::ostream& operator<<(std::ostream& os, const FramebufferManager::RegionCheck& r) {
    return os << "id=" << r.tileCopyId << " w=" << r.width << " h=" << r.height << " line=" << r.lineWidth
              << " siz=" << int(r.siz) << " fmt=" << int(r.fmt) << " reinterpret=" << r.reinterpret
              << " unsync=" << r.unsynchronized;
}

} // namespace RE64

namespace {

using namespace RE64;
using Region = FramebufferManager::RegionTMEM;

// A region as the list holds it, in order: range, whether its tile is still set, copy id, flag.
struct Shape {
    uint32_t start;
    uint32_t end;
    bool hasTile;
    uint64_t tileCopyId;
    bool unsynchronized;
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shape& s) {
    return os << "[" << s.start << ", " << s.end << ") tile=" << s.hasTile << " id=" << s.tileCopyId
              << " unsync=" << s.unsynchronized;
}

std::vector<Shape> shapes(const FramebufferManager& manager) {
    std::vector<Shape> out;
    for (const Region& r : manager.regionsTMEM) {
        out.push_back({r.start, r.end, r.tile.address != 0 || !r.tile.isEmpty(), r.tileCopyId, r.unsynchronized});
    }
    return out;
}

constexpr uint32_t Fb = 0x100000;
const FramebufferTile Rgba16{Fb, 2, 0, 0, 0, 64, 4, 64, 0};

// Inserts a load's regions and gives them the tile and copy the load check would.
void load(FramebufferManager& manager, uint32_t start, uint32_t size, uint32_t mask, bool is32, bool unsync,
          const FramebufferTile& tile, uint64_t id) {
    std::vector<FramebufferManager::RegionList::iterator> made;
    manager.insertRegionsTMEM(tile.address, start, size, mask, is32, unsync, &made);
    ASSERT_EQ(made.size(), is32 ? 2u : 1u);
    for (auto it : made) {
        EXPECT_EQ(it->tile.address, tile.address);
        EXPECT_TRUE(it->tile.isEmpty());
        EXPECT_EQ(it->tileCopyId, 0u);
        it->tile = tile;
        it->tileCopyId = id;
    }
}

struct LayoutCase {
    const char* name;
    std::function<void(FramebufferManager&)> steps;
    std::vector<Shape> expected;
};

TEST(FramebufferRegionsTest, LoadsAndDiscardsLayTheRegionsOut) {
    const LayoutCase cases[] = {
        {"a 16-bit load of 20 words at word 100",
         [](FramebufferManager& m) { load(m, 100, 20, 511, false, false, Rgba16, 1); },
         {{100, 120, true, 1, false}}},
        {"a later load of 10 words at 105 splits it",
         [](FramebufferManager& m) {
             load(m, 100, 20, 511, false, true, Rgba16, 1);
             m.discardRegionsTMEM(105, 10, 511);
         },
         {{100, 105, false, 1, true}, {115, 120, false, 1, true}}},
        {"a load of 20 words at 500 is not split at the mask",
         [](FramebufferManager& m) { load(m, 500, 20, 511, false, false, Rgba16, 1); },
         {{500, 520, true, 1, false}}},
        {"a later load of 8 words at 0 leaves it alone",
         [](FramebufferManager& m) {
             load(m, 500, 20, 511, false, false, Rgba16, 1);
             m.discardRegionsTMEM(0, 8, 511);
         },
         {{500, 520, true, 1, false}}},
        {"the start is masked", [](FramebufferManager& m) { load(m, 0x300 + 10, 4, 255, false, false, Rgba16, 1); },
         {{10, 14, true, 1, false}}},
        {"a load of size 0 makes nothing",
         [](FramebufferManager& m) {
             std::vector<FramebufferManager::RegionList::iterator> made(3);
             m.insertRegionsTMEM(Fb, 100, 0, 511, true, false, &made);
             EXPECT_TRUE(made.empty());
         },
         {}},
        {"a 32-bit load also fills the upper half, first in the list",
         [](FramebufferManager& m) { load(m, 10, 20, 255, true, false, Rgba16, 4); },
         {{266, 286, true, 4, false}, {10, 30, true, 4, false}}},
        {"newest first",
         [](FramebufferManager& m) {
             load(m, 0, 10, 511, false, false, Rgba16, 1);
             load(m, 50, 10, 511, false, false, Rgba16, 2);
         },
         {{50, 60, true, 2, false}, {0, 10, true, 1, false}}},
        {"discard inside: head stays, tail goes to the back",
         [](FramebufferManager& m) {
             load(m, 0, 40, 511, false, false, Rgba16, 1);
             load(m, 100, 10, 511, false, false, Rgba16, 2);
             m.discardRegionsTMEM(10, 10, 511);
         },
         {{100, 110, true, 2, false}, {0, 10, false, 1, false}, {20, 40, false, 1, false}}},
        {"discard of the head: the rest moves to the back",
         [](FramebufferManager& m) {
             load(m, 0, 40, 511, false, false, Rgba16, 1);
             load(m, 100, 10, 511, false, false, Rgba16, 2);
             m.discardRegionsTMEM(0, 10, 511);
         },
         {{100, 110, true, 2, false}, {10, 40, false, 1, false}}},
        {"discard of the tail trims in place",
         [](FramebufferManager& m) {
             load(m, 0, 40, 511, false, false, Rgba16, 1);
             load(m, 100, 10, 511, false, false, Rgba16, 2);
             m.discardRegionsTMEM(30, 20, 511);
         },
         {{100, 110, true, 2, false}, {0, 30, false, 1, false}}},
        {"discard over the start trims in place",
         [](FramebufferManager& m) {
             load(m, 10, 30, 511, false, false, Rgba16, 1);
             load(m, 100, 10, 511, false, false, Rgba16, 2);
             m.discardRegionsTMEM(0, 20, 511);
         },
         {{100, 110, true, 2, false}, {20, 40, false, 1, false}}},
        {"discard covering whole regions removes them",
         [](FramebufferManager& m) {
             load(m, 10, 10, 511, false, false, Rgba16, 1);
             load(m, 20, 10, 511, false, false, Rgba16, 2);
             load(m, 30, 10, 511, false, false, Rgba16, 3);
             m.discardRegionsTMEM(10, 20, 511);
         },
         {{30, 40, true, 3, false}}},
        {"a wrapping discard of 20 words at 500 takes [500, 512) and [0, 8)",
         [](FramebufferManager& m) {
             load(m, 490, 30, 511, false, false, Rgba16, 1); // [490, 520)
             load(m, 0, 16, 511, false, false, Rgba16, 2);
             load(m, 8, 4, 511, false, false, Rgba16, 3);
             m.discardRegionsTMEM(500, 20, 511);
         },
         {{8, 12, true, 3, false}, {490, 500, false, 1, false}, {512, 520, false, 1, false},
          {8, 16, false, 2, false}}},
        {"synchronizing clears every flag",
         [](FramebufferManager& m) {
             load(m, 0, 10, 511, false, true, Rgba16, 1);
             load(m, 20, 10, 511, true, true, Rgba16, 2);
             m.synchronizeRegionsTMEM();
         },
         {{276, 286, true, 2, false}, {20, 30, true, 2, false}, {0, 10, true, 1, false}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager manager;
        c.steps(manager);
        EXPECT_EQ(shapes(manager), c.expected);
    }
}

struct CheckCase {
    const char* name;
    std::function<void(FramebufferManager&)> regions;
    uint32_t start;
    uint32_t end;
    uint32_t lineWidth;
    uint8_t siz;
    uint8_t fmt;
    bool checkSecondRange;
    uint8_t palette;
    FramebufferManager::RegionCheck expected;
};


TEST(FramebufferRegionsTest, ChecksFindTheTileCopyBehindTMEMWords) {
    // A 64 x 4 tile of a 16-bit framebuffer fills 64 words (a 64-texel row is 16 words).
    const auto rgba16 = [](FramebufferManager& m) { load(m, 0, 64, 511, false, false, Rgba16, 7); };
    const FramebufferTile depth{Fb, 2, 5, 0, 0, 64, 4, 64, 0};
    const FramebufferTile rgba32{Fb, 3, 0, 8, 0, 40, 4, 32, 2};
    const FramebufferTile i8{Fb, 1, 4, 0, 0, 128, 4, 128, 0};
    using C = FramebufferManager::RegionCheck;
    const CheckCase cases[] = {
        {"16-bit RGBA read as itself", rgba16, 0, 64, 64, 2, 0, false, 0, C{7, 64, 4, 64, 2, 0, false, false}},
        {"a range inside the region", rgba16, 16, 32, 64, 2, 0, false, 0, C{7, 64, 4, 64, 2, 0, false, false}},
        {"a range reaching past the region finds nothing", rgba16, 32, 80, 64, 2, 0, false, 0, C{}},
        {"8-bit CI at twice the line width: double width, reinterpreted", rgba16, 0, 64, 128, 1, 2, false, 0,
         C{7, 128, 4, 128, 2, 0, true, false}},
        {"4-bit CI at four times the line width", rgba16, 0, 64, 256, 0, 2, false, 0,
         C{7, 256, 4, 256, 2, 0, true, false}},
        {"8-bit CI at the same line width is no match", rgba16, 0, 64, 64, 1, 2, false, 0, C{}},
        {"8-bit at a line width that is not the same row", rgba16, 0, 64, 96, 1, 2, false, 0, C{}},
        {"16-bit IA over RGBA is reinterpreted", rgba16, 0, 64, 64, 2, 3, false, 0,
         C{7, 64, 4, 64, 2, 0, true, false}},
        {"16-bit RGBA at another line width is no match", rgba16, 0, 64, 32, 2, 0, false, 0, C{}},
        {"a depth image read as 16-bit RGBA needs no reinterpretation",
         [&](FramebufferManager& m) { load(m, 0, 64, 511, false, false, depth, 3); }, 0, 64, 64, 2, 0, false, 0,
         C{3, 64, 4, 64, 2, 5, false, false}},
        {"a depth image read as 16-bit IA is reinterpreted",
         [&](FramebufferManager& m) { load(m, 0, 64, 511, false, false, depth, 3); }, 0, 64, 64, 2, 3, false, 0,
         C{3, 64, 4, 64, 2, 5, true, false}},
        {"32-bit RGBA with its upper-half twin",
         [&](FramebufferManager& m) { load(m, 0, 64, 255, true, false, rgba32, 5); }, 0, 64, 32, 3, 0, false, 0,
         C{5, 32, 4, 32, 3, 0, false, false}},
        {"32-bit RGBA without the twin is no match",
         [&](FramebufferManager& m) { load(m, 0, 64, 255, false, false, rgba32, 5); }, 0, 64, 32, 3, 0, false, 0,
         C{}},
        {"32-bit RGBA whose twin belongs to another copy is no match",
         [&](FramebufferManager& m) {
             load(m, 0, 64, 255, true, false, rgba32, 5);
             m.regionsTMEM.front().tileCopyId = 6;
         },
         0, 64, 32, 3, 0, false, 0, C{}},
        {"a 32-bit image read as 16-bit at twice the line width",
         [&](FramebufferManager& m) { load(m, 0, 64, 255, true, false, rgba32, 5); }, 0, 64, 64, 2, 0, false, 0,
         C{5, 64, 4, 64, 3, 0, true, false}},
        {"a 32-bit image read as 32-bit IA is reinterpreted without a twin check",
         [&](FramebufferManager& m) { load(m, 0, 64, 255, false, false, rgba32, 5); }, 0, 64, 32, 3, 3, false, 0,
         C{5, 32, 4, 32, 3, 0, true, false}},
        {"an 8-bit image read as itself is always reinterpreted",
         [&](FramebufferManager& m) { load(m, 0, 64, 511, false, false, i8, 9); }, 0, 64, 128, 1, 4, false, 0,
         C{9, 128, 4, 128, 1, 4, true, false}},
        {"an 8-bit image read as 16-bit at half the line width",
         [&](FramebufferManager& m) { load(m, 0, 64, 511, false, false, i8, 9); }, 0, 64, 64, 2, 0, false, 0,
         C{9, 64, 4, 64, 1, 4, true, false}},
        {"a trimmed region is no source",
         [&](FramebufferManager& m) {
             rgba16(m);
             m.discardRegionsTMEM(60, 4, 511);
         },
         0, 32, 64, 2, 0, false, 0, C{}},
        {"the newest covering region decides",
         [&](FramebufferManager& m) {
             rgba16(m);
             load(m, 0, 64, 511, false, false, depth, 8);
         },
         0, 64, 64, 2, 0, false, 0, C{8, 64, 4, 64, 2, 5, false, false}},
        {"an unsynchronized newer region over part of the range flags the match",
         [&](FramebufferManager& m) {
             rgba16(m);
             m.insertRegionsTMEM(Fb, 40, 8, 511, false, true, nullptr);
         },
         0, 64, 64, 2, 0, false, 0, C{7, 64, 4, 64, 2, 0, false, true}},
        {"an unsynchronized candidate flags itself",
         [&](FramebufferManager& m) { load(m, 0, 64, 511, false, true, Rgba16, 7); }, 0, 64, 64, 2, 0, false, 0,
         C{7, 64, 4, 64, 2, 0, false, true}},
        {"an unsynchronized candidate that does not match still flags",
         [&](FramebufferManager& m) { load(m, 0, 64, 511, false, true, Rgba16, 7); }, 0, 64, 64, 1, 2, false, 0,
         C{0, 0, 0, 0, 0, 0, false, true}},
        {"an unsynchronized older region behind the candidate is not seen",
         [&](FramebufferManager& m) {
             m.insertRegionsTMEM(Fb, 40, 8, 511, false, true, nullptr);
             rgba16(m);
         },
         0, 64, 64, 2, 0, false, 0, C{7, 64, 4, 64, 2, 0, false, false}},
        {"no candidate but an unsynchronized overlap",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 40, 8, 511, false, true, nullptr); }, 0, 64, 64, 2, 0,
         false, 0, C{0, 0, 0, 0, 0, 0, false, true}},
        {"second range of a 4-bit texture: its palette",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 256 + 32, 16, 511, false, true, nullptr); }, 0, 64,
         256, 0, 2, true, 2, C{0, 0, 0, 0, 0, 0, false, true}},
        {"second range of a 4-bit texture: another palette",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 256 + 32, 16, 511, false, true, nullptr); }, 0, 64,
         256, 0, 2, true, 3, C{}},
        {"second range of an 8-bit texture: the whole upper half",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 500, 4, 511, false, true, nullptr); }, 0, 64, 128, 1,
         2, true, 0, C{0, 0, 0, 0, 0, 0, false, true}},
        {"second range of a 32-bit texture: its twin",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 256 + 60, 8, 511, false, true, nullptr); }, 0, 64, 32,
         3, 0, true, 0, C{0, 0, 0, 0, 0, 0, false, true}},
        {"second range of a 32-bit texture: beyond its twin",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 256 + 64, 8, 511, false, true, nullptr); }, 0, 64, 32,
         3, 0, true, 0, C{}},
        {"second range not asked for",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 500, 4, 511, false, true, nullptr); }, 0, 64, 128, 1,
         2, false, 0, C{}},
        {"second range of a synchronized region",
         [&](FramebufferManager& m) { m.insertRegionsTMEM(Fb, 500, 4, 511, false, false, nullptr); }, 0, 64, 128, 1,
         2, true, 0, C{}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager manager;
        c.regions(manager);
        EXPECT_EQ(manager.checkRegionsTMEM(c.start, c.end, c.lineWidth, c.siz, c.fmt, 0, c.checkSecondRange,
                                           c.palette),
                  c.expected);
    }
}

} // namespace
