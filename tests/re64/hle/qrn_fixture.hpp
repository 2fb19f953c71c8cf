#pragma once

// A fresh RSP driven as the F3DQRN microcode drives it: the table in use is of the F3DQRN family,
// the F3DQRN fields are reset, a viewport is loaded and the frame state is inside workload 7.
// Records are written into the shared guest image in the console's byte order.

#include "rsp_records.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/frame/workload.hpp"

#include <cstdint>

namespace re64_test {

class QRNTest : public RSPTest {
protected:
    static constexpr uint32_t ViewportAddress = 0x300000;
    static constexpr uint32_t MatrixArea = 0x310000;
    static constexpr uint32_t VertexArea = 0x320000;
    static constexpr uint32_t PayloadArea = 0x330000;
    static constexpr uint64_t Workload = 7;
    static constexpr uint32_t CameraId = 0x80000001u;

    QRNTest() {
        RE64::setF3DConstants(gbi);
        gbi.family = static_cast<uint32_t>(RE64::GBIFamily::F3DQRN);
        rsp.setGBI(&gbi);
        interpreter().currentGBI = &gbi;
        state.external.interpreter = &interpreter();
        state.lastWorkloadId = Workload;
        rsp.resetQRN();
        // Scale 160.25 x 120.5 (floored to 160 x 120 for tracers), centred.
        storeViewport(ViewportAddress, {641, 482, 511, 0, 640, 480, 511, 0});
        rsp.setViewport(ViewportAddress);
    }

    static RE64::Interpreter& interpreter() {
        static RE64::Interpreter shared;
        return shared;
    }

    RE64::DrawData& data() { return frameLog().workload.drawData; }
    RE64::Workload& workload() { return frameLog().workload; }

    // A fixed-point matrix at MatrixArea + 64 x index; returns the address.
    static uint32_t storeMatrix(uint32_t index, const RE64::float4x4& m) {
        const uint32_t address = MatrixArea + 64 * index;
        storeFixedMatrix(address, m);
        return address;
    }

    // One 10-byte record: x, y, z, then red, green, blue, alpha; byte by byte, so at any address.
    static void storeRecord(uint32_t address, int16_t x, int16_t y, int16_t z, uint32_t rgba) {
        const uint16_t halves[3] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)};
        for (uint32_t i = 0; i < 3; ++i) {
            sharedImage().storeByte(address + 2 * i, static_cast<uint8_t>(halves[i] >> 8));
            sharedImage().storeByte(address + 2 * i + 1, static_cast<uint8_t>(halves[i]));
        }
        for (uint32_t i = 0; i < 4; ++i) {
            sharedImage().storeByte(address + 6 + i, static_cast<uint8_t>(rgba >> (24 - 8 * i)));
        }
    }

    RE64::GBI gbi;
};

} // namespace re64_test
