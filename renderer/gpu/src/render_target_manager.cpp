#include "re64/gpu/render_target_manager.hpp"

#include <xxhash.h>

#include <cstring>

namespace RE64 {

namespace {

void putLittle32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        out[i] = uint8_t(value >> (8 * i));
    }
}

} // namespace

uint64_t RenderTargetKey::hash() const {
    uint8_t bytes[16];
    putLittle32(bytes, address);
    putLittle32(bytes + 4, width);
    putLittle32(bytes + 8, siz);
    putLittle32(bytes + 12, uint32_t(type));
    return XXH3_64bits(bytes, sizeof(bytes));
}

RenderTarget* RenderTargetManager::get(const RenderTargetKey& key, bool ignoreOverrides) {
    if (!ignoreOverrides) {
        auto found = overrides.find(key);
        if (found != overrides.end()) {
            return found->second;
        }
    }
    std::unique_ptr<RenderTarget>& slot = targets[key];
    if (slot == nullptr) {
        slot = std::make_unique<RenderTarget>(key.address, key.type, multisampling, usesHDR);
    }
    return slot.get();
}

void RenderTargetManager::setOverride(const RenderTargetKey& key, RenderTarget* target) {
    overrides[key] = target;
}

void RenderTargetManager::removeOverride(const RenderTargetKey& key) {
    overrides.erase(key);
}

void RenderTargetManager::destroyAll() {
    targets.clear();
}

} // namespace RE64
