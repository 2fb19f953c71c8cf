#pragma once

// Present Early: the finished pictures whose full sync found no recent VI showing them. Each waits,
// one per framebuffer, for the first VI change that shows it, which then presents it once. Owned by
// the graphics thread; no locking.

#include "re64/frame/framebuffer_pair.hpp"
#include "re64/frame/vi.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

class UnshownPictures {
public:
    // As many framebuffers as a triple-buffered game flips between; the oldest goes first.
    static constexpr size_t Capacity = 3;

    struct Picture {
        uint32_t address = 0;
        uint32_t width = 0;
        uint8_t siz = 0;
    };

    // The VI shows the pair's colour image: same address, width and pixel size.
    static bool shows(const VI& vi, const FramebufferPair& pair);

    // The pair's picture replaces whatever was waiting for its framebuffer.
    void remember(const FramebufferPair& pair);
    // A newer picture went into the framebuffer, or it was presented.
    void forget(uint32_t address);
    // True, and the picture is forgotten, when one waits for this VI's framebuffer.
    bool takeShownBy(const VI& vi);
    void clear() { pictures.clear(); }
    const std::vector<Picture>& waiting() const { return pictures; }

private:
    std::vector<Picture> pictures; // oldest first
};

} // namespace RE64
