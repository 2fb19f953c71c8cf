#include "pow2heap/pow2heap.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace pow2heap {

namespace {

// Every block starts with this header; free blocks also keep their free-list links right after it,
// in bytes that belong to the caller while the block is live.
struct Fragment {
    Fragment* next; // neighbour at the higher address, null for the last block
    Fragment* prev; // neighbour at the lower address, null for the first block
    std::size_t size;
    std::size_t used; // used_marker while live, 0 while free
    Fragment* next_free;
    Fragment* prev_free;
};

constexpr std::size_t header_size = offsetof(Fragment, next_free);
constexpr std::size_t fragment_size_min = 64;
constexpr std::size_t num_bins = sizeof(std::size_t) * CHAR_BIT;
constexpr std::size_t used_marker = 0x4445535541454850ull;

static_assert(header_size % alignment == 0, "blocks must stay aligned behind their header");
static_assert(sizeof(Fragment) <= fragment_size_min);
static_assert(std::has_single_bit(fragment_size_min) && fragment_size_min % alignment == 0);

std::byte* bytes(Fragment* fragment) {
    return reinterpret_cast<std::byte*>(fragment);
}

// Bin i holds free blocks of fragment_size_min * 2^i bytes up to (not including) twice that.
std::size_t bin_index(std::size_t size) {
    return static_cast<std::size_t>(std::bit_width(size / fragment_size_min) - 1);
}

} // namespace

class Heap {
public:
    Fragment* bins[num_bins];
    std::size_t nonempty_bin_mask;
    Diagnostics diagnostics;
    std::byte* arena_begin;
    std::byte* arena_end; // arena_begin + capacity

    bool holds_fragment_at(const std::byte* address) const {
        return address >= arena_begin && address < arena_end &&
               static_cast<std::size_t>(address - arena_begin) % fragment_size_min == 0;
    }

    void add_to_bin(Fragment* fragment) {
        std::size_t index = bin_index(fragment->size);
        fragment->prev_free = nullptr;
        fragment->next_free = bins[index];
        if (bins[index] != nullptr) {
            bins[index]->prev_free = fragment;
        }
        bins[index] = fragment;
        nonempty_bin_mask |= std::size_t{1} << index;
    }

    void remove_from_bin(Fragment* fragment) {
        std::size_t index = bin_index(fragment->size);
        if (fragment->next_free != nullptr) {
            fragment->next_free->prev_free = fragment->prev_free;
        }
        if (fragment->prev_free != nullptr) {
            fragment->prev_free->next_free = fragment->next_free;
        }
        if (bins[index] == fragment) {
            bins[index] = fragment->next_free;
        }
        if (bins[index] == nullptr) {
            nonempty_bin_mask &= ~(std::size_t{1} << index);
        }
    }
};

namespace {

constexpr std::size_t heap_record_size = (sizeof(Heap) + alignment - 1) / alignment * alignment;

} // namespace

Heap* init(void* base, std::size_t size) {
    if (base == nullptr || reinterpret_cast<std::uintptr_t>(base) % alignment != 0 ||
        size < heap_record_size + fragment_size_min) {
        return nullptr;
    }
    std::size_t capacity = (size - heap_record_size) / fragment_size_min * fragment_size_min;
    capacity = std::min(capacity, std::size_t{1} << (num_bins - 1));

    Heap* heap = new (base) Heap{};
    heap->arena_begin = static_cast<std::byte*>(base) + heap_record_size;
    heap->arena_end = heap->arena_begin + capacity;
    heap->diagnostics.capacity = capacity;

    Fragment* whole = reinterpret_cast<Fragment*>(heap->arena_begin);
    whole->next = nullptr;
    whole->prev = nullptr;
    whole->size = capacity;
    whole->used = 0;
    heap->add_to_bin(whole);
    return heap;
}

std::size_t max_allocation(const Heap* heap) {
    return std::bit_floor(heap->diagnostics.capacity) - header_size;
}

void* allocate(Heap* heap, std::size_t amount) {
    if (amount == 0) {
        return nullptr;
    }
    heap->diagnostics.peak_request_size = std::max(heap->diagnostics.peak_request_size, amount);
    if (amount > max_allocation(heap)) {
        ++heap->diagnostics.oom_count;
        return nullptr;
    }

    std::size_t fragment_size = std::max(std::bit_ceil(amount + header_size), fragment_size_min);
    std::size_t optimal_bin = bin_index(fragment_size);
    // Any block in the optimal bin or above is large enough, so the lowest such non-empty bin is
    // found with one mask and one count of trailing zeros.
    std::size_t suitable = heap->nonempty_bin_mask & ~((std::size_t{1} << optimal_bin) - 1);
    if (suitable == 0) {
        ++heap->diagnostics.oom_count;
        return nullptr;
    }
    Fragment* fragment = heap->bins[std::countr_zero(suitable)];
    heap->remove_from_bin(fragment);

    std::size_t leftover = fragment->size - fragment_size;
    if (leftover >= fragment_size_min) {
        Fragment* rest = reinterpret_cast<Fragment*>(bytes(fragment) + fragment_size);
        rest->size = leftover;
        rest->used = 0;
        rest->prev = fragment;
        rest->next = fragment->next;
        if (rest->next != nullptr) {
            rest->next->prev = rest;
        }
        fragment->next = rest;
        fragment->size = fragment_size;
        heap->add_to_bin(rest);
    }

    fragment->used = used_marker;
    heap->diagnostics.allocated += fragment->size;
    heap->diagnostics.peak_allocated = std::max(heap->diagnostics.peak_allocated, heap->diagnostics.allocated);
    return bytes(fragment) + header_size;
}

bool free(Heap* heap, void* block) {
    if (block == nullptr) {
        return true;
    }
    std::byte* address = static_cast<std::byte*>(block) - header_size;
    if (static_cast<std::byte*>(block) < heap->arena_begin + header_size || !heap->holds_fragment_at(address)) {
        return false;
    }
    Fragment* fragment = reinterpret_cast<Fragment*>(address);
    if (fragment->used != used_marker) {
        return false;
    }
    fragment->used = 0;
    heap->diagnostics.allocated -= fragment->size;

    Fragment* prev = fragment->prev;
    if (prev != nullptr && prev->used == 0) {
        heap->remove_from_bin(prev);
        prev->size += fragment->size;
        prev->next = fragment->next;
        if (prev->next != nullptr) {
            prev->next->prev = prev;
        }
        fragment = prev;
    }
    Fragment* next = fragment->next;
    if (next != nullptr && next->used == 0) {
        heap->remove_from_bin(next);
        fragment->size += next->size;
        fragment->next = next->next;
        if (fragment->next != nullptr) {
            fragment->next->prev = fragment;
        }
    }
    heap->add_to_bin(fragment);
    return true;
}

bool invariants_hold(const Heap* heap) {
    const Diagnostics& d = heap->diagnostics;
    if (heap->arena_begin != reinterpret_cast<const std::byte*>(heap) + heap_record_size ||
        heap->arena_end < heap->arena_begin ||
        static_cast<std::size_t>(heap->arena_end - heap->arena_begin) != d.capacity ||
        d.capacity % fragment_size_min != 0 || d.allocated > d.capacity || d.allocated % fragment_size_min != 0 ||
        d.peak_allocated < d.allocated || d.peak_allocated > d.capacity) {
        return false;
    }
    for (std::size_t i = 0; i < num_bins; ++i) {
        const Fragment* head = heap->bins[i];
        bool marked = (heap->nonempty_bin_mask >> i) & 1;
        if (marked != (head != nullptr)) {
            return false;
        }
        if (head == nullptr) {
            continue;
        }
        if (!heap->holds_fragment_at(reinterpret_cast<const std::byte*>(head)) || head->used != 0 ||
            head->prev_free != nullptr || head->size < fragment_size_min || bin_index(head->size) != i) {
            return false;
        }
    }
    return true;
}

bool verify_all_blocks(const Heap* heap) {
    if (!invariants_hold(heap)) {
        return false;
    }
    const std::size_t most_blocks = heap->diagnostics.capacity / fragment_size_min;
    std::size_t seen = 0;
    std::size_t total = 0;
    std::size_t live = 0;
    std::size_t free_blocks = 0;
    const Fragment* prev = nullptr;
    const Fragment* fragment = reinterpret_cast<const Fragment*>(heap->arena_begin);
    while (fragment != nullptr) {
        const std::byte* at = reinterpret_cast<const std::byte*>(fragment);
        if (++seen > most_blocks || !heap->holds_fragment_at(at) || fragment->prev != prev ||
            at != heap->arena_begin + total || fragment->size < fragment_size_min ||
            fragment->size % fragment_size_min != 0 || fragment->size > heap->diagnostics.capacity - total) {
            return false;
        }
        if (fragment->used == used_marker) {
            live += fragment->size;
        } else if (fragment->used == 0) {
            if (prev != nullptr && prev->used == 0) {
                return false; // two free neighbours should have been merged
            }
            ++free_blocks;
        } else {
            return false;
        }
        total += fragment->size;
        prev = fragment;
        fragment = fragment->next;
    }
    if (total != heap->diagnostics.capacity || live != heap->diagnostics.allocated) {
        return false;
    }

    std::size_t binned = 0;
    for (std::size_t i = 0; i < num_bins; ++i) {
        const Fragment* before = nullptr;
        for (const Fragment* f = heap->bins[i]; f != nullptr; f = f->next_free) {
            if (++binned > free_blocks || !heap->holds_fragment_at(reinterpret_cast<const std::byte*>(f)) ||
                f->used != 0 || f->prev_free != before || bin_index(f->size) != i) {
                return false;
            }
            before = f;
        }
    }
    return binned == free_blocks;
}

Diagnostics get_diagnostics(const Heap* heap) {
    return heap->diagnostics;
}

} // namespace pow2heap
