#pragma once

// An RSP test under the F3D table (the RSP holds its constants and the interpreter names it as the
// current table), with a modelview, a float projection and a 640 x 480 viewport (scale and
// translate 320 x 240 pixels) loaded from records in the guest image.

#include "rsp_records.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/common/math.hpp"

#include <cstdint>

namespace re64_test {

class F3DSceneTest : public RSPTest {
protected:
    static constexpr uint8_t ProjectionBit = 1; // F3D parameter bits
    static constexpr uint8_t Load = 2;
    static constexpr uint32_t ModelViewAddress = 0x200000;
    static constexpr uint32_t ProjectionAddress = 0x200100;
    static constexpr uint32_t ViewportAddress = 0x200200;

    F3DSceneTest(const RE64::float4x4& modelView, const RE64::float4x4& projection) {
        RE64::setF3DConstants(gbi);
        rsp.setGBI(&gbi);
        interpreter().currentGBI = &gbi;
        state.external.interpreter = &interpreter();
        storeFixedMatrix(ModelViewAddress, modelView);
        storeFloatMatrix(ProjectionAddress, projection);
        storeViewport(ViewportAddress, {640, 480, 511, 0, 640, 480, 511, 0});
        rsp.matrix(ModelViewAddress, Load);
        rsp.matrixFloat(ProjectionAddress, ProjectionBit | Load);
        rsp.setViewport(ViewportAddress);
    }

    static RE64::Interpreter& interpreter() {
        static RE64::Interpreter shared;
        return shared;
    }

    RE64::GBI gbi;
};

} // namespace re64_test
