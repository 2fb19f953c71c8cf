#include "re64/frame/state_io.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace RE64::StateIO {

namespace {

constexpr const char* IntegerRange = "Renderer integer outside field range";

uint64_t signExtended32(uint64_t word) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(word))));
}

} // namespace

void check(bool condition, const char* message) {
    if (!condition) {
        throw std::runtime_error(message);
    }
}

uint64_t encodeWord(bool value) { return value ? 1 : 0; }
uint64_t encodeWord(uint8_t value) { return value; }
uint64_t encodeWord(int8_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }
uint64_t encodeWord(uint16_t value) { return value; }
uint64_t encodeWord(uint32_t value) { return value; }
uint64_t encodeWord(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }
uint64_t encodeWord(uint64_t value) { return value; }
uint64_t encodeWord(float value) { return std::bit_cast<uint32_t>(value); }

void decodeWord(uint64_t word, bool& value) {
    check(word <= 1, IntegerRange);
    value = word == 1;
}

void decodeWord(uint64_t word, uint8_t& value) {
    check(word < 0x100, IntegerRange);
    value = static_cast<uint8_t>(word);
}

void decodeWord(uint64_t word, int8_t& value) {
    check(word == static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(static_cast<uint8_t>(word)))),
          IntegerRange);
    value = static_cast<int8_t>(static_cast<uint8_t>(word));
}

void decodeWord(uint64_t word, uint16_t& value) {
    check(word < 0x10000, IntegerRange);
    value = static_cast<uint16_t>(word);
}

void decodeWord(uint64_t word, uint32_t& value) {
    check((word >> 32) == 0, IntegerRange);
    value = static_cast<uint32_t>(word);
}

void decodeWord(uint64_t word, int32_t& value) {
    check(word == signExtended32(word), IntegerRange);
    value = static_cast<int32_t>(static_cast<uint32_t>(word));
}

void decodeWord(uint64_t word, uint64_t& value) { value = word; }

void decodeWord(uint64_t word, float& value) {
    check((word >> 32) == 0, "Invalid renderer float representation");
    value = std::bit_cast<float>(static_cast<uint32_t>(word));
}

int32_t decodeEnumerationWord(uint64_t word) {
    check(word == signExtended32(word), "Renderer enum outside field range");
    return static_cast<int32_t>(static_cast<uint32_t>(word));
}

void Writer::ensure(uint64_t length) const {
    const uint64_t size = image.size();
    if (size > FileBudget || FileBudget - size < length) {
        throw std::runtime_error(std::string("Renderer save-state exceeds file budget: component=") + component +
                                 " resource=" + resource + " address=" + std::to_string(address) +
                                 " width=" + std::to_string(width) + " height=" + std::to_string(height) +
                                 " samples=" + std::to_string(samples) + " serialized=" + std::to_string(size) +
                                 " requested=" + std::to_string(length) + " limit=" + std::to_string(FileBudget));
    }
}

void Writer::scalar(uint64_t word) {
    ensure(8);
    const size_t at = image.size();
    image.resize(at + 8);
    for (size_t i = 0; i < 8; ++i) {
        image[at + i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

void Writer::count(uint64_t& value, uint64_t bound) {
    check(value <= bound, "Renderer save-state collection exceeds bound");
    scalar(value);
}

void Writer::bytes(std::vector<uint8_t>& run, uint64_t bound) {
    check(run.size() <= bound, "Invalid renderer save-state byte extent");
    scalar(run.size());
    ensure(run.size());
    image.insert(image.end(), run.begin(), run.end());
}

void Writer::setContext(const char* component_, const char* resource_, uint32_t address_, uint32_t width_,
                        uint32_t height_, uint32_t samples_) {
    component = component_;
    resource = resource_;
    address = address_;
    width = width_;
    height = height_;
    samples = samples_;
}

uint64_t Reader::scalarWord() {
    check(remaining() >= 8, "Truncated renderer save-state scalar");
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word |= uint64_t{input[offset + i]} << (8 * i);
    }
    offset += 8;
    return word;
}

void Reader::count(uint64_t& value, uint64_t bound) {
    const uint64_t word = scalarWord();
    check(word <= bound, "Renderer save-state collection exceeds bound");
    value = word;
}

void Reader::bytes(std::vector<uint8_t>& out, uint64_t maximum) {
    const uint64_t length = scalarWord();
    check(length <= maximum && length <= remaining(), "Invalid renderer save-state byte extent");
    out.assign(input.begin() + static_cast<std::ptrdiff_t>(offset),
               input.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
}

void Reader::addGPUBytes(uint64_t size) {
    check(size <= GPUBudget && gpuBytes <= GPUBudget - size, "Restored GPU state exceeds 1 GiB resource budget");
    gpuBytes += size;
}

} // namespace RE64::StateIO
