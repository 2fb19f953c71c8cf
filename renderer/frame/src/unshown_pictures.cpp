#include "re64/frame/unshown_pictures.hpp"

#include <algorithm>

namespace RE64 {

bool UnshownPictures::shows(const VI& vi, const FramebufferPair& pair) {
    return vi.fbAddress() == pair.colorAddress && vi.fbSize().width == pair.colorWidth && vi.fbSiz() == pair.colorSiz;
}

void UnshownPictures::remember(const FramebufferPair& pair) {
    forget(pair.colorAddress);
    if (pictures.size() == Capacity) {
        pictures.erase(pictures.begin());
    }
    pictures.push_back({pair.colorAddress, pair.colorWidth, pair.colorSiz});
}

void UnshownPictures::forget(uint32_t address) {
    std::erase_if(pictures, [&](const Picture& picture) { return picture.address == address; });
}

bool UnshownPictures::takeShownBy(const VI& vi) {
    const uint32_t address = vi.fbAddress();
    const uint32_t width = vi.fbSize().width;
    const uint8_t siz = vi.fbSiz();
    const auto shown = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& picture) {
        return picture.address == address && picture.width == width && picture.siz == siz;
    });
    if (shown == pictures.end()) {
        return false;
    }
    pictures.erase(shown);
    return true;
}

} // namespace RE64
