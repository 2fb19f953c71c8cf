#include "re64/gbi/gbi_manager.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace RE64 {

namespace {

constexpr size_t DeductionBytes = 2048;

// The data segment's first bytes in console order; fewer when the image ends sooner.
struct ConsoleBytes {
    uint8_t bytes[DeductionBytes];
    size_t count = 0;

    bool has(size_t offset, size_t length) const { return offset + length <= count; }
    uint32_t half(size_t offset) const { return (uint32_t(bytes[offset]) << 8) | bytes[offset + 1]; }
    uint32_t word(size_t offset) const { return (half(offset) << 16) | half(offset + 2); }
};

void printTextSize(const ConsoleBytes& data, size_t wordOffset, size_t halfOffset) {
    if (data.has(wordOffset, 4) && data.has(halfOffset, 2)) {
        std::fprintf(stderr, "Detected text size is 0x%X\n", data.word(wordOffset) + data.half(halfOffset) + 1);
    }
}

} // namespace

void GBIManager::deduceGBIInformation(const RDRAM& rdram, uint32_t, uint32_t dataAddress) const {
    ConsoleBytes data;
    if (rdram.contains(dataAddress, 0)) {
        data.count = static_cast<size_t>(std::min<uint64_t>(DeductionBytes, rdram.size() - dataAddress));
    }
    for (size_t i = 0; i < data.count; ++i) {
        data.bytes[i] = rdram.base()[(dataAddress + i) ^ 3];
    }

    const std::string_view buffer(reinterpret_cast<const char*>(data.bytes), data.count);
    const size_t start = buffer.find("RSP");
    if (start == std::string_view::npos) {
        return;
    }
    const auto end = std::find_if(buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.end(),
                                  [](char c) { return static_cast<uint8_t>(c) <= 0x0A; });
    const std::string_view name(buffer.data() + start, static_cast<size_t>(end - buffer.begin()) - start);
    std::fprintf(stderr, "Detected name in data: %.*s\n", static_cast<int>(name.size()), name.data());

    const bool f3dex = name.find("F3DEX") != std::string_view::npos;
    const bool versionTwo = name.find("2.") != std::string_view::npos;
    if (f3dex && versionTwo) {
        printTextSize(data, 0x410, 0x414);
        if (data.has(0x380, 2)) {
            std::fprintf(stderr, "Estimated data size is 0x%X\n", data.half(0x380));
        }
    }
    if (!f3dex && versionTwo && name.find("S2DEX") != std::string_view::npos) {
        printTextSize(data, 0x31C, 0x320);
    }
}

} // namespace RE64
