#pragma once

// One overload per field type for writing and reading a section, so that a single template walk
// over a record serves both directions: one word (two for u64) per field, least significant byte
// first; narrow types are range-checked when read.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "state_sections/section_io.hpp"

namespace dwg::state {

inline void field(Writer& w, bool v) { w.u32(v ? 1u : 0u); }
inline void field(Writer& w, uint8_t v) { w.u32(v); }
inline void field(Writer& w, uint16_t v) { w.u32(v); }
inline void field(Writer& w, int16_t v) { w.u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
inline void field(Writer& w, uint32_t v) { w.u32(v); }
inline void field(Writer& w, int32_t v) { w.u32(static_cast<uint32_t>(v)); }
inline void field(Writer& w, float v) { w.u32(std::bit_cast<uint32_t>(v)); }
inline void field(Writer& w, uint64_t v) { w.u64(v); }

inline void field(Reader& r, bool& v) { v = r.scalar<bool>(); }
inline void field(Reader& r, uint8_t& v) { v = r.scalar<unsigned char>(); }
inline void field(Reader& r, uint16_t& v) { v = r.scalar<unsigned short>(); }
inline void field(Reader& r, int16_t& v) { v = r.scalar<short>(); }
inline void field(Reader& r, uint32_t& v) { v = r.u32(); }
inline void field(Reader& r, int32_t& v) { v = static_cast<int32_t>(r.u32()); }
inline void field(Reader& r, float& v) { v = std::bit_cast<float>(r.u32()); }
inline void field(Reader& r, uint64_t& v) { v = r.u64(); }

template <class T, size_t N>
void field(Reader& s, std::array<T, N>& values) {
    for (auto& v : values) field(s, v);
}
template <class T, size_t N>
void field(Writer& w, const std::array<T, N>& values) {
    for (const auto& v : values) field(w, v);
}
template <class T, size_t N>
void field(Reader& s, T (&values)[N]) {
    for (auto& v : values) field(s, v);
}
template <class T, size_t N>
void field(Writer& w, const T (&values)[N]) {
    for (const auto& v : values) field(w, v);
}

} // namespace dwg::state
