#include "re64/frame/framebuffer_manager.hpp"

#include <xxhash.h>

#include <algorithm>

namespace RE64 {

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() = default;

Framebuffer& FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& fb = framebuffers.try_emplace(address).first->second;
    fb.widthChanged = width != fb.width;
    fb.sizChanged = siz != fb.siz;
    if (!fb.widthChanged && !fb.sizChanged) {
        fb.maxHeight = std::max(fb.maxHeight, height);
        fb.height = fb.maxHeight;
    } else {
        // A new layout: every row has to come from RDRAM again before it is drawn over.
        fb.maxHeight = height;
        fb.height = height;
        fb.loadedRows = 0;
    }
    fb.siz = siz;
    fb.width = width;
    fb.addressStart = address;
    fb.addressEnd = address + fb.imageRowBytes(width) * fb.height;
    return fb;
}

Framebuffer* FramebufferManager::find(uint32_t address) const {
    const auto it = framebuffers.find(address);
    return it != framebuffers.end() ? const_cast<Framebuffer*>(&it->second) : nullptr;
}

Framebuffer* FramebufferManager::findMostRecentContaining(uint32_t start, uint32_t end) {
    Framebuffer* best = nullptr;
    for (auto& [address, fb] : framebuffers) {
        if (fb.overlaps(start, end) && (best == nullptr || fb.lastWriteTimestamp >= best->lastWriteTimestamp)) {
            best = &fb;
        }
    }
    return best;
}

uint64_t FramebufferManager::nextWriteTimestamp() {
    // 0 means "never written", so the counter skips it should it ever wrap.
    if (++writeTimestamp == 0) {
        ++writeTimestamp;
    }
    return writeTimestamp;
}

void FramebufferManager::resetTracking() {
    for (auto& [address, fb] : framebuffers) {
        fb.maxHeight = 0;
        fb.ditherPatterns = {};
    }
}

uint32_t FramebufferManager::ramBytes(const Framebuffer& fb, const RDRAM& rdram) {
    if (fb.addressStart >= rdram.size()) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(fb.largestImageBytes, rdram.size() - fb.addressStart));
}

namespace {

uint64_t hashRAM(const Framebuffer& fb, const RDRAM& rdram, uint32_t length) {
    static constexpr uint8_t Empty = 0;
    const uint8_t* bytes = length != 0 ? rdram.base() + fb.addressStart : &Empty;
    return XXH3_64bits(bytes, length);
}

} // namespace

void FramebufferManager::hashTracking(const RDRAM& rdram) {
    for (auto& [address, fb] : framebuffers) {
        const uint32_t length = ramBytes(fb, rdram);
        if (fb.maxHeight != 0 && length != 0) {
            fb.ramHash = hashRAM(fb, rdram, length);
        }
    }
}

void FramebufferManager::checkRAM(const RDRAM& rdram, std::vector<Framebuffer*>& changed, bool updateHashes) {
    changed.clear();
    for (auto& [address, fb] : framebuffers) {
        const uint64_t hash = hashRAM(fb, rdram, ramBytes(fb, rdram));
        if (hash != fb.ramHash) {
            changed.push_back(&fb);
            if (updateHashes) {
                fb.ramHash = hash;
            }
        }
    }
}

void FramebufferManager::changeRAM(const Framebuffer* written, uint32_t start, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        if (&fb != written && fb.overlaps(start, end)) {
            fb.otherChange = true;
        }
    }
}

void FramebufferManager::storeRAM(FramebufferStorage& storage, const RDRAM& rdram, uint32_t pairIndex) const {
    for (const auto& [address, fb] : framebuffers) {
        const uint32_t length = ramBytes(fb, rdram);
        storage.store(pairIndex, fb.addressStart, length != 0 ? rdram.base() + fb.addressStart : nullptr, length);
    }
}

void FramebufferManager::performDiscards(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        framebuffers.erase(address);
    }
}

} // namespace RE64
