#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/common/fixed_matrix.hpp"
#include "re64/common/matrix_transform.hpp"
#include "re64/gbi/rdram.hpp"

#include <cmath>

namespace RE64 {

namespace {

// 16 native 32-bit floats, row by row.
float4x4 readFloatMatrix(const RDRAM& memory, uint32_t address) {
    memory.checked(address, 64);
    float4x4 m;
    for (uint32_t i = 0; i < 16; ++i) {
        m[static_cast<int>(i / 4)][static_cast<int>(i % 4)] = memory.readFloat(address + 4 * i);
    }
    return m;
}

// Writes one halfword of the console's matrix layout: halfwords 0..15 are the integer halves of
// the elements row by row, 16..31 their fraction halves.
void writeMatrixHalf(float4x4& m, uint32_t half, uint16_t value) {
    if (half < 16) {
        FixedMatrix::modifyMatrix4x4Integer(m, static_cast<int>(half / 4), static_cast<int>(half % 4),
                                            static_cast<int16_t>(value));
    } else if (half < 32) {
        FixedMatrix::modifyMatrix4x4Fraction(m, static_cast<int>((half - 16) / 4), static_cast<int>(half % 4), value);
    }
}

} // namespace

void RSP::matrix(uint32_t address, uint8_t params) {
    const FixedMatrix fixed = rdram().readMatrix(fromSegmentedMasked(address));
    matrixCommon(fixed.toMatrix4x4(), address, params);
}

void RSP::matrixFloat(uint32_t address, uint8_t params) {
    matrixCommon(readFloatMatrix(rdram(), fromSegmentedMasked(address)), address, params);
}

void RSP::matrixCommon(const float4x4& m, uint32_t address, uint8_t params) {
    if ((params & projMask) != 0) {
        const int32_t i = projectionStackSize - 1;
        if ((params & loadMask) != 0) {
            viewProjMatrixStack[i] = m;
            if (isMatrixViewProj(m)) {
                matrixDecomposeViewProj(m, viewMatrixStack[i], projMatrixStack[i]);
            } else {
                projMatrixStack[i] = m;
                viewMatrixStack[i] = float4x4::identity();
            }
        } else {
            viewProjMatrixStack[i] = mul(m, viewProjMatrixStack[i]);
            if (!isMatrixAffine(m) || isMatrixIdentity(m)) {
                projMatrixStack[i] = mul(m, projMatrixStack[i]);
            } else {
                viewMatrixStack[i] = mul(m, viewMatrixStack[i]);
            }
        }
        projectionAddressStack[i] = address;
        projectionPhysicalAddressStack[i] = fromSegmentedMasked(address);
        projectionChanged = 1;
        invViewProjValid = 0;
    } else {
        if ((params & pushMask) != 0 && modelViewStackSize < ModelViewCapacity) {
            modelViewStack[modelViewStackSize] = modelViewStack[modelViewStackSize - 1];
            modelViewAddressStack[modelViewStackSize] = modelViewAddressStack[modelViewStackSize - 1];
            modelViewPhysicalAddressStack[modelViewStackSize] = modelViewPhysicalAddressStack[modelViewStackSize - 1];
            ++modelViewStackSize;
        }
        const int32_t i = modelViewStackSize - 1;
        modelViewStack[i] = (params & loadMask) != 0 ? m : mul(m, modelViewStack[i]);
        modelViewAddressStack[i] = address;
        modelViewPhysicalAddressStack[i] = fromSegmentedMasked(address);
    }
    modelViewProjChanged = 1;
}

void RSP::popMatrix(uint32_t count) {
    for (uint32_t i = 0; i < count && modelViewStackSize > 1; ++i) {
        --modelViewStackSize;
        modelViewProjChanged = 1;
    }
}

void RSP::pushProjectionMatrix() {
    if (projectionStackSize >= StackCapacity) {
        return;
    }
    const int32_t top = projectionStackSize - 1;
    viewMatrixStack[top + 1] = viewMatrixStack[top];
    projMatrixStack[top + 1] = projMatrixStack[top];
    viewProjMatrixStack[top + 1] = viewProjMatrixStack[top];
    invViewProjMatrixStack[top + 1] = invViewProjMatrixStack[top];
    projectionAddressStack[top + 1] = projectionAddressStack[top];
    projectionPhysicalAddressStack[top + 1] = projectionPhysicalAddressStack[top];
    ++projectionStackSize;
}

void RSP::popProjectionMatrix() {
    if (projectionStackSize > 1) {
        --projectionStackSize;
        modelViewProjChanged = 1;
        projectionChanged = 1;
        invViewProjValid = 0;
    }
}

void RSP::forceMatrix(uint32_t address) {
    modelViewProjMatrix = rdram().readMatrix(fromSegmentedMasked(address)).toMatrix4x4();
    modelViewProjInserted = 1;
    modelViewProjChanged = 0;
}

void RSP::insertMatrix(uint16_t offset, uint32_t value) {
    const int32_t o = static_cast<int16_t>(offset);
    float4x4* target = nullptr;
    uint32_t b = 0;
    if (o >= 0 && o <= 0x3F) {
        target = &modelViewProjMatrix;
        b = static_cast<uint32_t>(o);
        modelViewProjInserted = 1;
    } else if (o >= -0x40 && o <= -1) {
        target = &viewProjMatrixStack[projectionStackSize - 1];
        b = static_cast<uint32_t>(o + 0x40);
        projectionChanged = 1;
        invViewProjValid = 0;
    } else if (o >= -0x80 && o <= -0x41) {
        target = &modelViewStack[modelViewStackSize - 1];
        b = static_cast<uint32_t>(o + 0x80);
    } else {
        return;
    }
    // The value covers the halfword at byte b and the one after it.
    const uint32_t half = b >> 1;
    writeMatrixHalf(*target, half, static_cast<uint16_t>(value >> 16));
    writeMatrixHalf(*target, half + 1, static_cast<uint16_t>(value & 0xFFFF));
}

void RSP::computeModelViewProj() {
    modelViewProjMatrix = mul(modelViewStack[modelViewStackSize - 1], viewProjMatrixStack[projectionStackSize - 1]);
    modelViewProjChanged = 0;
    modelViewProjInserted = 0;
}

void RSP::specialComputeModelViewProj() { computeModelViewProj(); }

void RSP::setModelViewProjChanged(bool changed) { modelViewProjChanged = changed ? 1 : 0; }

void RSP::setExtendedMatrixFloat(uint32_t address, bool projection) {
    const float4x4 m = readFloatMatrix(rdram(), fromSegmentedMasked(address));
    (projection ? extendedProjMatrix : extendedViewMatrix) = m;
    (projection ? invExtendedProjMatrix : invExtendedViewMatrix) = inverse(m);
    extendedViewProjMatrix = mul(extendedViewMatrix, extendedProjMatrix);
    extendedViewProjRows = {extendedViewProjMatrix[0], extendedViewProjMatrix[1], extendedViewProjMatrix[2]};
    invExtendedViewProjMatrix = inverse(extendedViewProjMatrix);
    invalidateRetainedCameras();
    projectionChanged = 1;
    modelViewProjChanged = 1;
    lightsChanged = 1;
    lookAtChanged = 1;
}

void RSP::setProjectionMatrixFloat(uint32_t address) { setExtendedMatrixFloat(address, true); }

void RSP::setViewMatrixFloat(uint32_t address) { setExtendedMatrixFloat(address, false); }

void RSP::matrixId(uint32_t id, bool push, bool projection, uint8_t decompose, uint8_t positionInterpolation,
                   uint8_t rotationInterpolation, uint8_t scaleInterpolation, uint8_t skewInterpolation,
                   uint8_t perspectiveInterpolation, uint8_t vertexInterpolation, uint8_t texcoordInterpolation,
                   uint8_t tileInterpolation, uint8_t lookAtInterpolation, uint8_t ordering, uint8_t aspect,
                   uint8_t editable, bool edit, bool byAddress) {
    const auto applySettings = [&](TransformGroup& group) {
        group.decompose = decompose;
        group.positionInterpolation = positionInterpolation;
        group.rotationInterpolation = rotationInterpolation;
        group.scaleInterpolation = scaleInterpolation;
        group.skewInterpolation = skewInterpolation;
        group.perspectiveInterpolation = perspectiveInterpolation;
        group.vertexInterpolation = vertexInterpolation;
        group.texcoordInterpolation = texcoordInterpolation;
        group.tileInterpolation = tileInterpolation;
        group.lookAtInterpolation = lookAtInterpolation;
        group.ordering = ordering;
        group.aspect = aspect;
        group.editable = editable;
    };

    if (!(edit && byAddress)) {
        auto& stack = projection ? projectionGroupStack : modelViewGroupStack;
        int32_t& size = projection ? projectionGroupStackSize : modelViewGroupStackSize;
        if (push && size < GroupCapacity) {
            ++size;
        }
        TransformGroup& group = stack[size - 1];
        group.matrixId = id;
        group.tag = 0;
        applySettings(group);
        (projection ? projectionGroupChanged : modelViewGroupChanged) = 1;
        return;
    }

    DrawData& drawData = state->drawData();
    const auto [first, last] = drawData.transformAddressMap.equal_range(fromSegmentedMasked(id));
    for (auto entry = first; entry != last; ++entry) {
        const uint32_t record = entry->second;
        uint32_t groupIndex = 0;
        if (projection && record < drawData.projectionGroupIndices.size()) {
            groupIndex = drawData.projectionGroupIndices[record];
        } else if (record < drawData.transformGroupIndices.size()) {
            groupIndex = drawData.transformGroupIndices[record];
        } else {
            continue;
        }
        if (groupIndex < drawData.transformGroups.size() && drawData.transformGroups[groupIndex].editable == 1) {
            applySettings(drawData.transformGroups[groupIndex]);
        }
    }
}

void RSP::popMatrixId(uint32_t count, bool projection) {
    int32_t& size = projection ? projectionGroupStackSize : modelViewGroupStackSize;
    for (uint32_t i = 0; i < count && size > 1; ++i) {
        --size;
        (projection ? projectionGroupChanged : modelViewGroupChanged) = 1;
    }
}

ProjectionType RSP::getCurrentProjectionType() const {
    const float4x4& p = projMatrixStack[projectionStackSize - 1];
    return p[3][3] == 0.0f && std::fabs(p[1][1]) > 1e-6f ? ProjectionType::Perspective
                                                         : ProjectionType::Orthographic;
}

} // namespace RE64
