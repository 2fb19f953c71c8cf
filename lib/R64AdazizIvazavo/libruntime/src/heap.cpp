#include "recomp/heap.hpp"

#include "recomp/base_exports.hpp"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "pow2heap/pow2heap.hpp"

namespace {

constexpr uint64_t guest_base = 0x80000000u;
constexpr uint32_t window_size = 0x20000000u;

// Unguarded: guest threads run one at a time, and the save-state check runs while they are parked.
uint32_t heap_offset = 0;
pow2heap::Heap* heap = nullptr;
std::atomic<bool> bad_free_reported{false};

void report_bad_free(uint64_t guest_address) {
    if (!bad_free_reported.exchange(true)) {
        std::fprintf(stderr, "Ignoring recomp_free of 0x%08llX: not a block of the guest heap (reported once)\n",
                     static_cast<unsigned long long>(guest_address));
    }
}

// Frees the block at a guest address, refusing anything the heap cannot own.
void free_guest_address(uint8_t* rdram, uint64_t guest_address) {
    uint64_t heap_begin = guest_base + heap_offset;
    uint64_t heap_end = guest_base + window_size;
    if (heap == nullptr || guest_address < heap_begin || guest_address >= heap_end ||
        guest_address % pow2heap::alignment != 0 ||
        !pow2heap::free(heap, rdram + (guest_address - guest_base))) {
        report_bad_free(guest_address);
    }
}

} // namespace

extern "C" void recomp_alloc(uint8_t* rdram, recomp_context* ctx) {
    auto* block = static_cast<uint8_t*>(recomp::alloc(rdram, static_cast<uint32_t>(ctx->r4)));
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    uint32_t guest_address = static_cast<uint32_t>(guest_base + static_cast<uint64_t>(block - rdram));
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(guest_address)));
}

extern "C" void recomp_free(uint8_t* rdram, recomp_context* ctx) {
    uint32_t guest_address = static_cast<uint32_t>(ctx->r4);
    if (guest_address == 0) {
        return;
    }
    free_guest_address(rdram, guest_address);
}

namespace recomp {

void init_heap(uint8_t* rdram, uint32_t heap_start) {
    uint64_t start = (static_cast<uint64_t>(heap_start) + 15) & ~uint64_t{15};
    if (start < guest_base || start >= guest_base + window_size) {
        throw std::invalid_argument("Guest heap start lies outside the accessible guest memory");
    }
    uint32_t offset = static_cast<uint32_t>(start - guest_base);
    uint32_t size = window_size - offset;
    std::printf("Initializing recomp heap at offset 0x%08X with size 0x%08X\n", offset, size);
    pow2heap::Heap* placed = pow2heap::init(rdram + offset, size);
    if (placed == nullptr) {
        throw std::invalid_argument("Guest heap range is too small or not 16-byte aligned");
    }
    heap_offset = offset;
    heap = placed;
}

void* alloc(uint8_t*, size_t size) {
    return heap != nullptr ? pow2heap::allocate(heap, size) : nullptr;
}

void free(uint8_t* rdram, void* block) {
    if (block == nullptr) {
        return;
    }
    free_guest_address(rdram, guest_base + static_cast<uint64_t>(static_cast<uint8_t*>(block) - rdram));
}

void register_heap_exports() {
    overlays::register_base_export("recomp_alloc", recomp_alloc);
    overlays::register_base_export("recomp_free", recomp_free);
}

namespace state {

void validate_native_heap(uint8_t* rdram) {
    if (heap_offset < 0x01000000u || heap_offset > 0x1FFFFFFFu || heap == nullptr ||
        reinterpret_cast<uint8_t*>(heap) != rdram + heap_offset || !pow2heap::invariants_hold(heap)) {
        throw std::runtime_error("Invalid native heap at save-state boundary");
    }
    pow2heap::Diagnostics diagnostics = pow2heap::get_diagnostics(heap);
    if (diagnostics.allocated != 0 || diagnostics.peak_allocated != 0) {
        throw std::runtime_error("This session used native mod allocations not represented by the save-state format");
    }
}

} // namespace state

} // namespace recomp
