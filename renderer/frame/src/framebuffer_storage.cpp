#include "re64/frame/framebuffer_storage.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr uint64_t AddressSpace = uint64_t(1) << 32;

} // namespace

void FramebufferStorage::reset() {
    size = 0;
    handles.clear();
}

void FramebufferStorage::store(uint32_t pairIndex, uint32_t address, const uint8_t* source, uint32_t length) {
    const uint64_t newSize = uint64_t(size) + length;
    if ((length != 0 && source == nullptr) || uint64_t(address) + length > AddressSpace || newSize > UINT32_MAX) {
        throw std::runtime_error("Invalid framebuffer snapshot range");
    }
    if (bytes.size() < newSize) {
        // Grow by half again so that a workload that keeps storing settles on one allocation.
        const uint64_t grown = newSize * 3 / 2;
        bytes.resize(grown > UINT32_MAX ? UINT32_MAX : grown);
    }
    // The handle goes in first: if that fails, size still hides whatever was copied.
    handles.push_back({pairIndex, address, size, length});
    if (length != 0) {
        std::memcpy(bytes.data() + size, source, length);
    }
    size = static_cast<uint32_t>(newSize);
}

const FramebufferStorage::Handle* FramebufferStorage::get(uint32_t pairIndex, uint32_t address) const {
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        if (it->pairIndex <= pairIndex && it->address == address) {
            return &*it;
        }
    }
    return nullptr;
}

bool FramebufferStorage::holds(const Handle& handle) const {
    return size >= uint64_t(handle.offset) + handle.length && bytes.size() >= size;
}

const uint8_t* FramebufferStorage::getRDRAM(const Handle& handle) const {
    if (!holds(handle)) {
        throw std::runtime_error("Invalid framebuffer snapshot storage extent");
    }
    return bytes.data() + handle.offset;
}

void FramebufferStorage::read(uint32_t pairIndex, uint32_t address, uint32_t length, std::vector<uint8_t>& out) const {
    const uint64_t end = uint64_t(address) + length;
    if (end > AddressSpace) {
        throw std::runtime_error("Framebuffer snapshot read address overflow");
    }
    out.resize(length);
    uint64_t cursor = address;
    while (cursor < end) {
        // The piece from cursor on ends where any visible snapshot starts or a covering one ends, so
        // within it the covering snapshot stored last is the same for every byte.
        uint64_t pieceEnd = end;
        const Handle* covering = nullptr;
        for (const Handle& handle : handles) {
            if (handle.pairIndex > pairIndex || handle.length == 0) {
                continue;
            }
            const uint64_t handleEnd = uint64_t(handle.address) + handle.length;
            if (handleEnd > AddressSpace) {
                throw std::runtime_error("Framebuffer snapshot address overflow");
            }
            if (handle.address > cursor) {
                pieceEnd = std::min<uint64_t>(pieceEnd, handle.address);
            } else if (handleEnd > cursor) {
                covering = &handle;
                pieceEnd = std::min(pieceEnd, handleEnd);
            }
        }
        if (covering == nullptr) {
            throw std::runtime_error("Missing framebuffer snapshot coverage: address=" + std::to_string(cursor) +
                                     " end=" + std::to_string(end) + " pair=" + std::to_string(pairIndex));
        }
        if (!holds(*covering)) {
            throw std::runtime_error("Invalid framebuffer snapshot storage extent");
        }
        std::memcpy(out.data() + (cursor - address), bytes.data() + covering->offset + (cursor - covering->address),
                    pieceEnd - cursor);
        cursor = pieceEnd;
    }
}

} // namespace RE64
