#include "enhancements/texture_scroll_hooks.hpp"

#include <algorithm>
#include <bit>
#include <mutex>
#include <stdexcept>

#include "enhancements/allocation_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

// Named apart from the other hooks' files, which share a translation unit in unity builds.
namespace texture_scrolling {

namespace {

constexpr uint32_t vertex_bytes = 16;
constexpr uint32_t max_vertices = 0x80000u;
constexpr uint32_t longest_wrap = 65536;
constexpr uint32_t last_batch_record = 0x7FFFDCu;

bool is_wrap(uint32_t wrap) { return wrap <= longest_wrap && std::has_single_bit(wrap); }

} // namespace

} // namespace texture_scrolling

void forget_texture_scrolls(uint32_t begin, uint32_t length) {
    const uint64_t end = uint64_t{begin} + length;
    const auto first = std::partition_point(texture_scrolls.begin(), texture_scrolls.end(),
                                            [&](const TextureScrollRange& range) { return range.end <= begin; });
    const auto last = std::partition_point(first, texture_scrolls.end(),
                                           [&](const TextureScrollRange& range) { return range.begin < end; });
    texture_scrolls.erase(first, last);
}

void trim_texture_scrolls(uint32_t begin, uint32_t end) { forget_texture_scrolls(begin, end - begin); }

// The hooks are defined inside the namespace to reach its helpers; C linkage makes them the
// global functions the header declares.
namespace texture_scrolling {

extern "C" void dwg_record_texture_scroll(uint32_t address, uint32_t count, uint32_t wrap_s, uint32_t wrap_t,
                                          int32_t delta_s, int32_t delta_t) {
    if (count == 0) {
        return;
    }
    if (count > max_vertices || !guest::direct_mapped(address) || address % 4 != 0 ||
        uint64_t{guest::offset_of(address)} + vertex_bytes * count > guest_memory_size) {
        throw std::runtime_error("Native texture scroll range is outside RDRAM");
    }
    const uint32_t begin = guest::offset_of(address);
    const uint32_t bytes = vertex_bytes * count;
    const uint32_t end = begin + bytes;

    std::lock_guard lock(allocation_generations_mutex);
    const uint64_t lifetime = allocation_generations.generation_at(begin);
    if (!is_wrap(wrap_s) || !is_wrap(wrap_t) || lifetime == 0 ||
        allocation_generations.generation_at(end - 1) != lifetime) {
        forget_texture_scrolls(begin, bytes); // no single known lifetime: nothing to interpolate
        return;
    }
    const auto at = std::partition_point(texture_scrolls.begin(), texture_scrolls.end(),
                                         [&](const TextureScrollRange& range) { return range.begin < begin; });
    if (at != texture_scrolls.end() && at->begin == begin && at->end == end && at->wrap_s == wrap_s &&
        at->wrap_t == wrap_t) {
        int64_t phase_s = 0;
        int64_t phase_t = 0;
        if (__builtin_add_overflow(at->phase_s, int64_t{delta_s}, &phase_s) ||
            __builtin_add_overflow(at->phase_t, int64_t{delta_t}, &phase_t)) {
            throw std::runtime_error("Native texture scroll phase overflow");
        }
        at->phase_s = phase_s;
        at->phase_t = phase_t;
        return;
    }
    if (texture_scroll_serial == UINT64_MAX) {
        throw std::runtime_error("Native texture scroll generation overflow");
    }
    // Make room first, so that a failed allocation leaves the list and the serial as they were.
    texture_scrolls.reserve(texture_scrolls.size() + 1);
    ++texture_scroll_serial;
    forget_texture_scrolls(begin, bytes);
    const auto place = std::partition_point(texture_scrolls.begin(), texture_scrolls.end(),
                                            [&](const TextureScrollRange& range) { return range.begin < begin; });
    texture_scrolls.insert(place,
                           TextureScrollRange{begin, end, texture_scroll_serial, wrap_s, wrap_t, delta_s, delta_t});
}

extern "C" void dwg_record_object_texture_scroll(uint8_t* rdram, recomp_context* ctx) {
    const auto first = static_cast<int32_t>(ctx->r18);
    const auto last = static_cast<int32_t>(ctx->r14);
    if (first >= last) {
        return;
    }
    const auto batch = static_cast<uint32_t>(ctx->r2);
    if (rdram == nullptr || !guest::direct_mapped(batch) || guest::offset_of(batch) > last_batch_record || first < 0) {
        throw std::runtime_error("Invalid native object scroll batch");
    }
    const uint64_t vertices = guest::read_u32(rdram, batch + 32);
    const uint64_t address = vertices + uint64_t{16} * static_cast<uint32_t>(first);
    if (address > UINT32_MAX) {
        throw std::runtime_error("Native object scroll address overflow");
    }
    dwg_record_texture_scroll(static_cast<uint32_t>(address), static_cast<uint32_t>(last - first),
                              static_cast<uint32_t>(ctx->r4), static_cast<uint32_t>(ctx->r5),
                              static_cast<int32_t>(ctx->r3), static_cast<int32_t>(ctx->r6));
}

} // namespace texture_scrolling

} // namespace dwg::enhancements
