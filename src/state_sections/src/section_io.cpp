#include "state_sections/section_io.hpp"

#include <stdexcept>

namespace dwg::state {

namespace {

[[noreturn]] void out_of_range() {
    throw std::runtime_error("Save-state integer or boolean is outside its field range");
}

} // namespace

void Writer::u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        data_.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void Writer::u64(uint64_t value) {
    u32(static_cast<uint32_t>(value));
    u32(static_cast<uint32_t>(value >> 32));
}

void Writer::bytes(std::span<const uint8_t> data) {
    data_.insert(data_.end(), data.begin(), data.end());
}

std::span<const uint8_t> Reader::bytes(size_t count) {
    if (count > remaining_) {
        throw std::runtime_error("Truncated save-state section");
    }
    std::span<const uint8_t> taken(next_, count);
    next_ += count;
    remaining_ -= count;
    return taken;
}

uint32_t Reader::u32() {
    std::span<const uint8_t> word = bytes(4);
    return uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
}

uint64_t Reader::u64() {
    if (remaining_ < 8) {
        throw std::runtime_error("Truncated save-state section");
    }
    uint64_t low = u32();
    return low | uint64_t{u32()} << 32;
}

template <>
bool Reader::scalar<bool>() {
    uint32_t word = u32();
    if (word > 1) {
        out_of_range();
    }
    return word == 1;
}

template <>
short Reader::scalar<short>() {
    auto word = static_cast<int32_t>(u32());
    if (word < -32768 || word > 32767) {
        throw std::runtime_error("Save-state integer is outside its field range");
    }
    return static_cast<short>(word);
}

template <>
unsigned short Reader::scalar<unsigned short>() {
    uint32_t word = u32();
    if (word > 0xFFFF) {
        out_of_range();
    }
    return static_cast<unsigned short>(word);
}

template <>
unsigned char Reader::scalar<unsigned char>() {
    uint32_t word = u32();
    if (word > 0xFF) {
        out_of_range();
    }
    return static_cast<unsigned char>(word);
}

} // namespace dwg::state
