#pragma once

// One save-state section payload, written and read as little-endian words. A read that finds too
// few bytes throws std::runtime_error "Truncated save-state section" and consumes nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace dwg::state {

class Writer {
public:
    void u32(uint32_t value);
    // Low word first.
    void u64(uint64_t value);
    void bytes(std::span<const uint8_t> data);
    // Room for a payload of this many bytes in all, so large sections grow once.
    void reserve(size_t total) { data_.reserve(total); }

    const std::vector<uint8_t>& data() const { return data_; }
    // Hands the payload over, leaving the writer empty.
    std::vector<uint8_t> take() { return std::move(data_); }

private:
    std::vector<uint8_t> data_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> payload) : next_(payload.data()), remaining_(payload.size()) {}

    // Any value.
    uint32_t u32();
    // Low word first.
    uint64_t u64();
    // One word narrowed to T (bool, short, unsigned short, unsigned char); a value outside T's range
    // throws std::runtime_error ("Save-state integer is outside its field range" for short,
    // "Save-state integer or boolean is outside its field range" for the others), the word consumed.
    template <typename T>
    T scalar();
    // The next count bytes, in place.
    std::span<const uint8_t> bytes(size_t count);

    size_t remaining() const { return remaining_; }

private:
    const uint8_t* next_;
    size_t remaining_;
};

template <>
bool Reader::scalar<bool>();
template <>
short Reader::scalar<short>();
template <>
unsigned short Reader::scalar<unsigned short>();
template <>
unsigned char Reader::scalar<unsigned char>();

} // namespace dwg::state
