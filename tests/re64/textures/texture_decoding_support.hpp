#pragma once

// What the texture-decoding tests share: the fixtures the build made (tests/dds), and synthetic
// DDS files with the "DX10" extension.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace re64_test {

inline const std::string textureFixtures = DWG_DDS_FIXTURES;

inline std::vector<uint8_t> fixtureBytes(const std::string& name) {
    std::ifstream in(textureFixtures + "/" + name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing fixture " + name);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// A DDS file with the DX10 extension and `dataBytes` bytes after it, byte i of the data being
// (i * 7 + 3) mod 256 so that copies can be told apart.
inline std::vector<uint8_t> dx10File(uint32_t width, uint32_t height, uint32_t mips, uint32_t dxgi, size_t dataBytes,
                                     uint32_t dimension = 3, uint32_t misc = 0, uint32_t arraySize = 1) {
    std::vector<uint8_t> bytes(148 + dataBytes, 0);
    putU32(bytes, 0, 0x20534444);
    putU32(bytes, 4, 124);
    putU32(bytes, 8, 0x0002100F);
    putU32(bytes, 12, height);
    putU32(bytes, 16, width);
    putU32(bytes, 28, mips);
    putU32(bytes, 76, 32);
    putU32(bytes, 80, 4);
    putU32(bytes, 84, 0x30315844);
    putU32(bytes, 108, 0x00401008);
    putU32(bytes, 128, dxgi);
    putU32(bytes, 132, dimension);
    putU32(bytes, 136, misc);
    putU32(bytes, 140, arraySize);
    for (size_t i = 0; i < dataBytes; i++) {
        bytes[148 + i] = uint8_t(i * 7 + 3);
    }
    return bytes;
}

} // namespace re64_test
