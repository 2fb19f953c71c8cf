#pragma once

// An RDRAM image whose last byte sits right before an inaccessible page, so a read that leaves the
// image faults instead of quietly hashing whatever follows. Its bytes are those of a guest image.

#include "guest_image.hpp"

#include "re64/gbi/rdram.hpp"

#include <cstdint>

namespace re64_test {

class GuardedImage {
public:
    GuardedImage();
    ~GuardedImage();
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;

    // Copies the whole guest image in.
    void copyFrom(GuestImage& image);
    uint8_t* data() { return bytes_; }
    RE64::RDRAM rdram() { return RE64::RDRAM(bytes_, GuestImage::Size); }

private:
    uint8_t* bytes_ = nullptr;
    uint64_t mapped_ = 0;
};

} // namespace re64_test
