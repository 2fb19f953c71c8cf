#include "re64/hle/rsp.hpp"

#include "qrn_traces.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/gbi/rdram.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

namespace {

// The microcode's DMA reaches the first 8 MiB only, whatever the image maps.
constexpr uint64_t QRNMemoryEnd = 0x800000;
constexpr uint32_t MatrixBytes = 64;
constexpr uint32_t BankDeclaration = 1u << 30; // w1 bit of the offsets command
constexpr uint32_t BankCommandByte = 0xBF;
// Bone identities: the matrix's offset in 8-byte units from the bank's base, this bit, and the
// bank flag at bit 28.
constexpr uint32_t BankIdBit = 0x40000000u;
// Transform indices are 16 bits per vertex.
constexpr size_t CameraTransformLimit = 0x10000;

// Neither none nor the camera: an identity that frame interpolation matches between frames.
bool trackedId(uint32_t id) { return id != 0 && id != RSP::CameraIdQRN; }

void checkMatrixSlot(uint32_t slot) {
    if (slot >= RSP::MatrixSlotsQRN) {
        throw std::runtime_error("F3DQRN matrix index is not valid");
    }
}

// The entry of a list sorted by address that has exactly this address; null when there is none.
template <typename List, typename Key>
auto findByAddress(List& list, uint32_t address, Key key) -> decltype(&*list.begin()) {
    const auto found = std::lower_bound(list.begin(), list.end(), address,
                                        [&](const auto& entry, uint32_t a) { return key(entry) < a; });
    return found != list.end() && key(*found) == address ? &*found : nullptr;
}

// The slots' matrices are interpolated whole, never decomposed; position, rotation and perspective
// follow the identity when it is tracked, scale and skew never.
void setSlotInterpolation(TransformGroup& group, uint8_t tracked) {
    group.decompose = 0;
    group.positionInterpolation = tracked;
    group.rotationInterpolation = tracked;
    group.scaleInterpolation = 0;
    group.skewInterpolation = 0;
    group.perspectiveInterpolation = tracked;
}

// The group recorded for a retained camera's own world transform.
TransformGroup cameraGroup(uint32_t id) {
    TransformGroup group;
    group.matrixId = id;
    group.tag = 0;
    setSlotInterpolation(group, id != 0 ? 1 : 0);
    group.vertexInterpolation = 0;
    group.texcoordInterpolation = 0;
    group.wrapPeriodS = -1.0f;
    group.wrapPeriodT = -1.0f;
    group.tileInterpolation = 2;
    group.lookAtInterpolation = 2;
    group.ordering = id == 0 || id == TransformGroup::NoGroup ? 1 : 0;
    group.aspect = 0;
    group.editable = 0;
    return group;
}

} // namespace

uint32_t RSP::fromSegmentedQRN(uint32_t address, uint32_t offset, uint32_t mask) const {
    if (state->extendedRDRAM) {
        const uint32_t b = (address & 0x80000000u) != 0 ? address + offset : translated(address) + offset;
        return (b & 0x80000000u) != 0 ? b - 0x80000000u : b & mask;
    }
    return (translated(address) + offset) & mask;
}

void RSP::invalidateRetainedCameras() {
    for (RetainedCamera& camera : retainedCameras) {
        camera.workload = RetainedCamera::NoWorkload;
    }
}

void RSP::setDMAOffsetsQRN(uint32_t w0, uint32_t w1) {
    boneBankBase = 0;
    boneBankAddress = 0;
    boneBankCount = 0;
    boneBankFlag = 0;
    if ((w1 & BankDeclaration) == 0) {
        matrixDMAOffset = w0 & 0xFFFFFF;
        vertexDMAOffset = w1 & 0xFFFFFF;
        return;
    }
    const uint32_t bank = w0 & 0xFFFFF8;
    const uint32_t count = ((w1 >> 24) & 0x3F) | ((w0 & 1) << 6);
    const uint32_t prefix = (w0 & 2) != 0 ? count * MatrixBytes : 0;
    const uint32_t base = bank - prefix;
    const bool malformed = (w0 >> 24) != BankCommandByte || (w0 & 4) != 0 || count == 0 || bank < prefix ||
                           base == 0 || base > QRNMemoryEnd - 1 || QRNMemoryEnd - base < uint64_t(count) * 2 * MatrixBytes;
    if (malformed) {
        throw std::runtime_error("F3DQRN: malformed owned bone DMA metadata");
    }
    boneBankBase = base;
    boneBankAddress = bank;
    boneBankCount = count;
    boneBankFlag = uint8_t(w1 >> 31);
    matrixDMAOffset = bank;
    vertexDMAOffset = w1 & 0xFFFFFF;
}

void RSP::setMatrixQRN(uint32_t address, uint32_t slot, bool multiply, uint32_t id) {
    checkMatrixSlot(slot);
    const uint32_t a = fromSegmentedQRN(address, matrixDMAOffset, 0xFFFFF8);
    if (uint64_t(a) + MatrixBytes > QRNMemoryEnd) {
        throw std::runtime_error("F3DQRN matrix DMA is outside RDRAM");
    }
    const float4x4 m = rdram().readMatrix(a).toMatrix4x4();

    bool tagged = false;
    if (id == 0 && multiply && slot != 0 && boneBankCount != 0) {
        // A bone of the declared bank: its identity is its place in the bank.
        const uint64_t offset = uint64_t(a) - boneBankAddress;
        if (a < boneBankAddress || offset % MatrixBytes != 0 || offset >= uint64_t(boneBankCount) * MatrixBytes) {
            throw std::runtime_error("F3DQRN: bone matrix DMA does not belong to the declared model bank");
        }
        id = ((a + boneBankBase - boneBankAddress) >> 3) | (uint32_t(boneBankFlag) << 28) | BankIdBit;
        tagged = true;
    } else {
        tagged = trackedId(id);
    }
    qrntrace::matrixLoad(*state, slot, multiply, id, a, matrixDMAOffset, vertexDMAOffset, slotIds);

    const RetainedCamera slot0Camera = retainedCameras[0];
    const float4x4 modelBase = slotMultiplied[0] != 0 ? slotModelMatrices[0] : float4x4::identity();
    slotModelViewMatrices[slot] = multiply ? mul(m, slotModelViewMatrices[0]) : m;
    slotModelMatrices[slot] = multiply ? mul(m, modelBase) : m;
    slotMultiplied[slot] = multiply ? 1 : 0;
    slotAddresses[slot] = a;
    slotIds[slot] = id;
    slotTags[slot] = 0;

    if (tagged) {
        const auto* generation =
            findByAddress(state->matrixGenerations, a, [](const std::pair<uint32_t, uint64_t>& e) { return e.first; });
        if (generation != nullptr) {
            slotTags[slot] = generation->second;
        } else if (state->matrixGenerationsDeclared) {
            throw std::runtime_error("Tagged matrix is missing task-owned allocation generation");
        }
    }

    RetainedCamera& camera = retainedCameras[slot];
    camera = RetainedCamera();
    if (multiply) {
        // A multiplied slot is seen through slot 0's camera.
        camera = slot0Camera;
    } else if (slot == 0 || id == CameraIdQRN) {
        camera.matrix = m;
        camera.address = a;
        camera.id = id;
        camera.valid = 1;
        if (id == CameraIdQRN) {
            const NativeCameraSample* sample = findByAddress(state->nativeCameraSamples, a,
                                                             [](const NativeCameraSample& s) { return s.matrixAddress; });
            if (sample != nullptr) {
                camera.nativeSample = *sample;
                camera.hasNativeSample = 1;
            } else if (state->nativeCameraSamplesDeclared) {
                throw std::runtime_error("Tagged native camera is missing task-owned pose metadata");
            }
        }
        retainCameraQRN(slot);
    }
    selectMatrixQRN(slot);
}

void RSP::rewriteSelectedGroupQRN(uint32_t slot) {
    const uint32_t id = slotIds[slot];
    TransformGroup& group = modelViewGroupStack[modelViewGroupStackSize - 1];
    group.matrixId = id == CameraIdQRN ? 0 : id;
    group.tag = slotTags[slot];
    setSlotInterpolation(group, trackedId(id) ? 1 : 0);
    group.tileInterpolation = 0;
    group.ordering = id == 0 || id == TransformGroup::NoGroup || id == CameraIdQRN ? 1 : 0;
    modelViewGroupChanged = 1;
}

void RSP::selectMatrixQRN(uint32_t slot) {
    checkMatrixSlot(slot);
    selectedSlot = uint8_t(slot);
    rewriteSelectedGroupQRN(slot);
    modelViewStackSize = 1;
    modelViewStack[0] = slotModelViewMatrices[slot];
    modelViewAddressStack[0] = slotAddresses[slot];
    modelViewPhysicalAddressStack[0] = slotAddresses[slot];
    // The slots carry the whole transform; the projection stays out of the way.
    const int32_t top = projectionStackSize - 1;
    const float4x4 identity = float4x4::identity();
    if (viewMatrixStack[top] != identity || projMatrixStack[top] != identity || viewProjMatrixStack[top] != identity) {
        viewMatrixStack[top] = identity;
        projMatrixStack[top] = identity;
        viewProjMatrixStack[top] = identity;
        projectionChanged = 1;
        invViewProjValid = 0;
    }
    modelViewProjChanged = 1;
}

uint32_t RSP::retainCameraQRN(uint32_t slot) {
    checkMatrixSlot(slot);
    RetainedCamera& camera = retainedCameras[slot];
    if (camera.valid == 0) {
        return RetainedCamera::NoTransform;
    }
    if (camera.workload == state->lastWorkloadId) {
        return camera.transformIndex;
    }
    DrawData& data = state->drawData();
    const size_t n = data.worldTransforms.size();
    if (n >= CameraTransformLimit) {
        throw std::runtime_error("RSP transform index capacity exceeded");
    }
    const uint32_t index = uint32_t(n);
    // Checked before anything is appended, so that a refused sample leaves the per-transform
    // lists the same length.
    CameraAcquisition acquisition;
    if (camera.hasNativeSample != 0) {
        acquisition.initialize(camera.nativeSample, camera.matrix, extendedViewProjMatrix, index);
    }
    data.transformGroupIndices.push_back(uint32_t(data.transformGroups.size()));
    data.transformGroups.push_back(cameraGroup(camera.id));
    data.worldTransforms.push_back(toInterop(mul(camera.matrix, extendedViewProjMatrix)));
    if (camera.hasNativeSample != 0) {
        data.cameraAcquisitions.push_back(acquisition);
    }
    data.transformCameraIndices.push_back(index);
    data.billboardAnchors.push_back(F3DQRNBillboardAnchor());
    data.modelTransforms.push_back(toInterop(float4x4::identity()));
    data.modelTransformFlags.push_back(0);
    data.transformAddresses.push_back(camera.address);
    data.transformPhysicalAddresses.push_back(camera.address);
    state->addTransformVertexStart(uint32_t(data.worldIndices.size()));
    camera.transformIndex = index;
    camera.workload = state->lastWorkloadId;
    return index;
}

void RSP::resetQRN() {
    const float4x4 identity = float4x4::identity();
    slotModelViewMatrices.fill(identity);
    slotModelMatrices.fill(identity);
    slotAddresses.fill(0);
    slotIds.fill(0);
    slotTags.fill(0);
    slotMultiplied.fill(0);
    retainedCameras.fill(RetainedCamera());
    boneBankBase = 0;
    boneBankAddress = 0;
    boneBankCount = 0;
    boneBankFlag = 0;
    matrixDMAOffset = 0;
    vertexDMAOffset = 0;
    textureOffsetTable = 0;
    textureOffset = 0;
    textureOffsetIndex = 0;
    selectedSlot = 0;
    vertexBase = 0;
    billboard = 0;
    const int32_t top = projectionStackSize - 1;
    viewMatrixStack[top] = identity;
    projMatrixStack[top] = identity;
    viewProjMatrixStack[top] = identity;
    invViewProjMatrixStack[top] = identity;
    projectionChanged = 1;
    invViewProjValid = 1;
}

} // namespace RE64
