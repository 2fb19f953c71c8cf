#pragma once

// What the RDP asks of the texture cache when the sprite microcode checks a background: whether a
// replacement texture is known for a hash. The cache answers under its own lock.

#include <cstdint>

namespace RE64 {

class ReplacementLookup {
public:
    virtual ~ReplacementLookup() = default;
    virtual bool hasReplacement(uint64_t hash) = 0;
};

} // namespace RE64
