#pragma once

// Which parts of the pending draw call's state changed since it was last loaded. Setters mark their
// attribute; the draw paths reload exactly the marked ones before they add geometry.

#include <cstdint>

namespace RE64 {

enum class DrawAttribute : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    NewFramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedDrawFlags = 27,
    Count = 28,
};

// Bit n of changed stands for attribute n; attributes are taken modulo 32.
struct DrawStatus {
    uint32_t changed = 0;

    constexpr DrawStatus() = default;
    constexpr explicit DrawStatus(uint32_t changed_) : changed(changed_) {}

    void reset() { changed = 0; }

    bool isChanged(DrawAttribute attribute) const { return (changed & bit(attribute)) != 0; }
    bool isChanged() const { return changed != 0; }
    void setChanged(DrawAttribute attribute) { changed |= bit(attribute); }
    void clearChange(DrawAttribute attribute) { changed &= ~bit(attribute); }
    void clearChanges() { changed = 0; }

private:
    static uint32_t bit(DrawAttribute attribute) { return 1u << (static_cast<uint32_t>(attribute) & 31u); }
};

} // namespace RE64
