#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/gbi/rdram.hpp"

#include <algorithm>
#include <cstring>

namespace RE64 {

namespace {

// A slot holds the record in the image's word form: the console halfword at offset k is the host
// halfword at k XOR 2, the console byte at k the host byte at k XOR 3.
void putHalf(RSP::Record16& slot, uint32_t offset, uint16_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(slot.data()) + (offset ^ 2), &value, sizeof(value));
}

void putByte(RSP::Record16& slot, uint32_t offset, uint8_t value) {
    reinterpret_cast<uint8_t*>(slot.data())[offset ^ 3] = value;
}

// False for a load outside the 256 slots, which is ignored. Otherwise the whole run is checked
// against the image before a slot changes, so a run past it throws and leaves everything as it was.
bool acceptRun(const RDRAM& memory, uint32_t address, uint32_t count, uint32_t first, uint32_t stride) {
    if (first > 255 || uint64_t(first) + count > RSP::VertexSlots) {
        return false;
    }
    memory.checked(address, uint64_t(count) * stride);
    return true;
}

} // namespace

void RSP::setVertex(uint32_t address, uint32_t count, uint32_t first) {
    const uint32_t a = fromSegmentedMasked(address);
    const RDRAM memory = rdram();
    if (!acceptRun(memory, a, count, first, 16)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t w = 0; w < 4; ++w) {
            vertices[first + i][w] = memory.readWord(uint64_t(a) + 16 * i + 4 * w);
        }
    }
    setVertexCommon<true, 16>(a, first, first + count);
}

void RSP::setVertexQZ(uint32_t address, uint32_t count, uint32_t first) {
    const uint32_t a = fromSegmentedMaskedQZ(address);
    const RDRAM memory = rdram();
    if (!acceptRun(memory, a, count, first, 12)) {
        return;
    }
    // Every colour entry is read before a slot changes: an entry past the image throws first.
    std::array<Record16, VertexSlots> loaded{};
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t r = uint64_t(a) + 12 * i;
        Record16 slot = vertices[first + i];
        putHalf(slot, 0, memory.readHalf(r + 0));
        putHalf(slot, 2, memory.readHalf(r + 2));
        putHalf(slot, 4, memory.readHalf(r + 4));
        putHalf(slot, 8, memory.readHalf(r + 8));
        putHalf(slot, 10, memory.readHalf(r + 10));
        // The entry is taken as the host bytes c + 3 .. c, the console bytes 0 .. 3 of an aligned entry.
        const uint8_t* c = memory.checked(uint64_t(vertexColorTableAddress) + memory.readByte(r + 7), 4);
        putByte(slot, 12, c[3]);
        putByte(slot, 13, c[2]);
        putByte(slot, 14, c[1]);
        putByte(slot, 15, c[0]);
        loaded[i] = slot;
    }
    std::copy_n(loaded.begin(), count, vertices.begin() + first);
    setVertexCommon<true, 12>(a, first, first + count);
}

void RSP::setVertexEXV1(uint32_t address, uint32_t count, uint32_t first) {
    const uint32_t a = fromSegmentedMasked(address);
    const RDRAM memory = rdram();
    if (!acceptRun(memory, a, count, first, 24)) {
        return;
    }
    DrawData& data = state->drawData();
    const size_t velocityStart = data.velocities.size();
    const size_t texcoordVelocityStart = data.texcoordVelocities.size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t r = uint64_t(a) + 24 * i;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const int32_t now = int16_t(memory.readHalf(r + 2 * axis));
            const int32_t previous = int16_t(memory.readHalf(r + 16 + 2 * axis));
            data.velocities.push_back(float(now - previous));
        }
        data.texcoordVelocities.push_back(0.0f);
        data.texcoordVelocities.push_back(0.0f);
        for (uint32_t w = 0; w < 4; ++w) {
            vertices[first + i][w] = memory.readWord(r + 4 * w);
        }
    }
    try {
        setVertexCommon<false, 24>(a, first, first + count);
    } catch (...) {
        // A refused load leaves no velocities without their vertices.
        data.velocities.resize(velocityStart);
        data.texcoordVelocities.resize(texcoordVelocityStart);
        throw;
    }
}

} // namespace RE64
