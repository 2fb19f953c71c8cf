#include "guest_memory.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace hook_harness {

namespace {

uint8_t* map_window() {
    void* base = mmap(nullptr, GuestMemory::WindowSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        throw std::runtime_error("cannot map the guest memory window");
    }
    return static_cast<uint8_t*>(base);
}

uint32_t offset_of(uint32_t address) { return address & 0x1FFFFFFFu; }

// The image's stores take RDRAM offsets inside the 8 MiB.
uint32_t image_offset(uint32_t address, uint32_t width) {
    const uint32_t offset = offset_of(address);
    if ((address >> 30) != 2u || offset > GuestMemory::RdramSize - width) {
        throw std::out_of_range("test access outside the guest's 8 MiB");
    }
    return offset;
}

} // namespace

GuestMemory::GuestMemory() : base_(map_window()), image_(base_) {}

GuestMemory::~GuestMemory() { munmap(base_, WindowSize); }

void GuestMemory::store_word(uint32_t address, uint32_t value) { image_.storeWord(image_offset(address, 4), value); }

uint32_t GuestMemory::load_word(uint32_t address) { return image_.loadWord(image_offset(address, 4)); }

void GuestMemory::store_half(uint32_t address, uint16_t value) { image_.storeHalf(image_offset(address, 2), value); }

void GuestMemory::store_byte(uint32_t address, uint8_t value) { image_.storeByte(image_offset(address, 1), value); }

void GuestMemory::clear() {
    std::memset(base_, 0, RdramSize);
    // Dropping the pages beyond gives them back zero-filled.
    madvise(base_ + RdramSize, WindowSize - RdramSize, MADV_DONTNEED);
}

std::vector<uint8_t> GuestMemory::snapshot() const { return std::vector<uint8_t>(base_, base_ + RdramSize); }

std::vector<ByteRange> GuestMemory::changes_since(const std::vector<uint8_t>& snapshot) const {
    std::vector<ByteRange> ranges;
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(RdramSize, snapshot.size()));
    constexpr uint32_t chunk = 4096;
    // Whole chunks compare quickly; only the ones that differ are walked byte by byte.
    for (uint32_t first = 0; first < size; first += chunk) {
        const uint32_t end = std::min(first + chunk, size);
        if (std::memcmp(base_ + first, snapshot.data() + first, end - first) == 0) {
            continue;
        }
        for (uint32_t i = first; i < end; ++i) {
            if (base_[i] == snapshot[i]) {
                continue;
            }
            if (!ranges.empty() && ranges.back().end == i) {
                ranges.back().end = i + 1;
            } else {
                ranges.push_back({i, i + 1});
            }
        }
    }
    return ranges;
}

std::vector<uint32_t> GuestMemory::stray_bytes() const {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = (WindowSize - RdramSize) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(base_ + RdramSize, WindowSize - RdramSize, resident.data()) != 0) {
        throw std::runtime_error("cannot inspect the guest memory window");
    }
    std::vector<uint32_t> stray;
    for (size_t p = 0; p < pages; ++p) {
        if ((resident[p] & 1) == 0) {
            continue;
        }
        const uint8_t* bytes = base_ + RdramSize + p * page;
        for (size_t i = 0; i < page; ++i) {
            if (bytes[i] != 0) {
                stray.push_back(static_cast<uint32_t>(RdramSize + p * page + i));
            }
        }
    }
    return stray;
}

GuestMemory& shared_guest_memory() {
    static GuestMemory memory;
    return memory;
}

} // namespace hook_harness
