#include "fb_image.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace re64_test {

GuardedImage::GuardedImage() {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    mapped_ = GuestImage::Size + page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::runtime_error("cannot map the guarded RDRAM image");
    }
    bytes_ = static_cast<uint8_t*>(p);
    if (mprotect(bytes_ + GuestImage::Size, page, PROT_NONE) != 0) {
        munmap(bytes_, mapped_);
        throw std::runtime_error("cannot protect the guard page");
    }
}

GuardedImage::~GuardedImage() { munmap(bytes_, mapped_); }

void GuardedImage::copyFrom(GuestImage& image) { std::memcpy(bytes_, image.data(), GuestImage::Size); }

} // namespace re64_test
