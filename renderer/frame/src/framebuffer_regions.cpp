#include "re64/frame/framebuffer_manager.hpp"

#include <algorithm>

namespace RE64 {

void FramebufferManager::insertRegionsTMEM(uint32_t fbAddress, uint32_t tmemStart, uint32_t size, uint32_t mask,
                                           bool is32, bool unsynchronized, std::vector<RegionList::iterator>* out) {
    if (out != nullptr) {
        out->clear();
    }
    const uint32_t start = tmemStart & mask;
    if (size == 0) {
        return;
    }
    // Not split at the mask: the region describes the load as a whole.
    const auto insert = [&](uint32_t from) {
        RegionTMEM region;
        region.start = from;
        region.end = from + size;
        region.tile.address = fbAddress;
        region.unsynchronized = unsynchronized;
        regionsTMEM.push_front(region);
        if (out != nullptr) {
            out->push_back(regionsTMEM.begin());
        }
    };
    insert(start);
    if (is32) {
        // The upper half holds the blue and alpha halves of the same texels.
        insert(start + UpperHalfWords);
    }
}

void FramebufferManager::discardRegionsTMEM(uint32_t tmemStart, uint32_t count, uint32_t mask) {
    const uint64_t a = tmemStart & mask;
    const uint64_t b = a + count;
    const uint64_t n = uint64_t(mask) + 1;
    if (b > n) {
        // The load wrapped around the end of TMEM.
        discardRangeTMEM(static_cast<uint32_t>(a), static_cast<uint32_t>(n));
        discardRangeTMEM(0, static_cast<uint32_t>(std::min(a, b - n)));
        return;
    }
    discardRangeTMEM(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

void FramebufferManager::discardRangeTMEM(uint32_t a, uint32_t b) {
    // What is left of a cut region keeps its tile copy, but with its tile cleared no later check can
    // take it as the source of a texture.
    const auto splitOffTail = [this](const RegionTMEM& region, uint32_t from) {
        RegionTMEM tail;
        tail.start = from;
        tail.end = region.end;
        tail.tileCopyId = region.tileCopyId;
        tail.unsynchronized = region.unsynchronized;
        regionsTMEM.push_back(tail);
    };
    for (auto it = regionsTMEM.begin(); it != regionsTMEM.end();) {
        RegionTMEM& region = *it;
        const uint32_t f = region.start;
        const uint32_t g = region.end;
        if (!(f < b && a < g)) {
            ++it;
            continue;
        }
        if (f < a) {
            if (g > b) {
                splitOffTail(region, b);
            }
            region.end = a;
            region.tile = {};
            ++it;
        } else if (g <= b) {
            it = regionsTMEM.erase(it);
        } else if (f > a) {
            region.start = b;
            region.tile = {};
            ++it;
        } else {
            splitOffTail(region, b);
            it = regionsTMEM.erase(it);
        }
    }
}

void FramebufferManager::synchronizeRegionsTMEM() {
    for (RegionTMEM& region : regionsTMEM) {
        region.unsynchronized = false;
    }
}

namespace {

bool overlapsRange(const FramebufferManager::RegionTMEM& region, uint64_t start, uint64_t end) {
    return start < region.end && region.start < end;
}

} // namespace

FramebufferManager::RegionCheck FramebufferManager::checkRegionsTMEM(uint32_t tmemStart, uint32_t tmemEnd,
                                                                     uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                                                     uint16_t tileSize, bool checkSecondRange,
                                                                     uint8_t palette) const {
    (void)tileSize;
    const uint32_t a = tmemStart;
    const uint32_t b = tmemEnd;
    const uint32_t c = lineWidth;
    const bool is32 = siz == 3 && fmt == 0;
    RegionCheck result;
    bool pending = false;
    for (auto it = regionsTMEM.begin(); it != regionsTMEM.end(); ++it) {
        const RegionTMEM& region = *it;
        if (!pending) {
            pending = region.unsynchronized && overlapsRange(region, a, b);
        }
        if (region.tile.isEmpty() || region.start > a || region.end < b) {
            continue;
        }

        // The newest region holding the whole range decides; a mismatch returns no copy.
        result.unsynchronized = pending;
        const FramebufferTile& tile = region.tile;
        const uint32_t g = tile.siz;
        const uint32_t j = tile.fmt;
        const uint32_t h = tile.lineWidth;
        uint32_t w = tile.right - tile.left;
        if (g > 3 || siz > 3) {
            return result;
        }
        bool reinterpret;
        if (h == c) {
            if (g != 2) {
                if (siz != g) {
                    return result;
                }
                reinterpret = g == 1 || fmt != j;
            } else if (siz == 2) {
                // Depth is stored as 16-bit RGBA, so either reading of it is the same texels.
                const bool depthAsColor = (j == Framebuffer::DepthFormat && fmt == 0) ||
                                          (j == 0 && fmt == Framebuffer::DepthFormat);
                reinterpret = depthAsColor ? false : fmt != j;
            } else {
                return result;
            }
        } else {
            // The same TMEM row counted in texels of another size.
            if (h < c && siz < g && uint64_t(c) == (uint64_t(h) << (g - siz))) {
                w <<= g - siz;
            } else if (h > c && g < siz && uint64_t(h) == (uint64_t(c) << (siz - g))) {
                w >>= siz - g;
            } else {
                return result;
            }
            reinterpret = true;
        }
        if (is32) {
            const uint64_t upperStart = uint64_t(region.start) + UpperHalfWords;
            const uint64_t upperEnd = uint64_t(region.end) + UpperHalfWords;
            bool twin = false;
            for (const RegionTMEM& other : regionsTMEM) {
                if (&other != &region && other.tileCopyId == region.tileCopyId && other.start == upperStart &&
                    other.end == upperEnd) {
                    twin = true;
                    break;
                }
            }
            if (!twin) {
                return result;
            }
        }
        result.tileCopyId = region.tileCopyId;
        result.width = w;
        result.height = tile.bottom - tile.top;
        result.lineWidth = c;
        result.siz = static_cast<uint8_t>(g);
        result.fmt = static_cast<uint8_t>(j);
        result.reinterpret = reinterpret;
        return result;
    }

    if (pending) {
        result.unsynchronized = true;
        return result;
    }
    if (checkSecondRange) {
        // The upper half this texture also reads: its 32-bit twin, its palette, or all palettes.
        uint64_t from = UpperHalfWords;
        uint64_t to = 2 * UpperHalfWords;
        if (is32) {
            from = uint64_t(a) + UpperHalfWords;
            to = uint64_t(b) + UpperHalfWords;
        } else if (siz == 0) {
            from = UpperHalfWords + 16u * palette;
            to = from + 16;
        }
        for (const RegionTMEM& region : regionsTMEM) {
            if (region.unsynchronized && overlapsRange(region, from, to)) {
                result.unsynchronized = true;
                break;
            }
        }
    }
    return result;
}

} // namespace RE64
