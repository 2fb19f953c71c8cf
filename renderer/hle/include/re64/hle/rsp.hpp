#pragma once

// The renderer's model of what the console's geometry microcode keeps while it runs a display list:
// segments, the modelview and projection matrix stacks, the vertex buffer, lights, look-at, viewport,
// fog, texture and geometry settings and the other-mode words that pass through to the RDP, plus the
// extended state (float matrices, matrix groups, viewport alignment, vertex segments, forced
// branches). One instance lives in the frame state. Used on the graphics thread only.
//
// Matrices are rows of four floats applied to row vectors, so mul(A, B) applies A first. Matrix,
// viewport, light and look-at records are read through the checked RDRAM accessor: a record past the
// image throws "Display-list data outside RDRAM" and changes nothing. Indices outside the records
// (light 8 or more, clip-ratio edge above 3, a light count above 7, a vertex slot above 255) change
// nothing either.

#include "re64/gbi/display_list.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/interop_rsp.hpp"
#include "re64/common/math.hpp"
#include "re64/hle/projection_type.hpp"
#include "re64/hle/retained_camera.hpp"
#include "re64/hle/transform_group.hpp"

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace RE64 {

class DisplayListSink;
struct DrawData;

class RDRAM;

struct RSP {
    static constexpr int32_t ModelViewCapacity = 32;
    static constexpr int32_t StackCapacity = 16;
    static constexpr int32_t GroupCapacity = 256;
    static constexpr uint32_t VertexSlots = 256;
    static constexpr uint32_t LightCapacity = 8;
    static constexpr uint32_t OtherModeHighDefault = 0x00080CFF;
    static constexpr uint32_t GeometryModeDefault = 0x00800000;
    // The F3DQRN microcode's matrix and vertex slots.
    static constexpr uint32_t MatrixSlotsQRN = 4;
    static constexpr uint32_t VertexSlotsQRN = 24;
    // Identity of the camera matrix in slotIds.
    static constexpr uint32_t CameraIdQRN = 0x80000001u;
    static constexpr uint64_t NoWorkload = ~uint64_t(0);

    struct OtherModeLevel {
        uint32_t L = 0;
        uint32_t H = 0;
        bool operator==(const OtherModeLevel&) const = default;
    };

    struct TextureSettings {
        uint8_t tile = 0;
        uint8_t levels = 0; // the command's level + 1
        uint8_t on = 0;
        uint16_t scaleS = 0;
        uint16_t scaleT = 0;
        bool operator==(const TextureSettings&) const = default;
    };

    struct FogSettings {
        float mul = 0.0f;
        float offset = 0.0f;
        bool operator==(const FogSettings&) const = default;
    };

    struct ViewportAlign {
        uint16_t origin = 0x800;
        int16_t offsetX = 0;
        int16_t offsetY = 0;
        bool operator==(const ViewportAlign&) const = default;
    };

    struct VertexSegment {
        uint32_t dataAddress = 0;
        uint32_t vertexAddress = 0;
        uint8_t enabled = 0;
        bool operator==(const VertexSegment&) const = default;
    };

    // Four RDRAM words, copied as they lie in the image.
    using Record16 = std::array<uint32_t, 4>;

    DisplayListSink* state = nullptr; // the frame state that owns this model
    std::array<float4x4, ModelViewCapacity> modelViewStack{};
    std::array<uint32_t, ModelViewCapacity> modelViewAddressStack{};
    std::array<uint32_t, ModelViewCapacity> modelViewPhysicalAddressStack{};
    int32_t modelViewStackSize = 1;
    std::array<float4x4, StackCapacity> viewMatrixStack{};
    std::array<float4x4, StackCapacity> projMatrixStack{};
    std::array<float4x4, StackCapacity> viewProjMatrixStack{};
    std::array<float4x4, StackCapacity> invViewProjMatrixStack{};
    std::array<uint32_t, StackCapacity> projectionAddressStack{};
    std::array<uint32_t, StackCapacity> projectionPhysicalAddressStack{};
    int32_t projectionStackSize = 1;
    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    uint16_t fogIndex = 0;
    uint16_t lightIndex = 0;
    uint16_t lookAtIndex = 0;
    uint8_t lightCount = 0;
    uint8_t projectionChanged = 0;
    uint8_t invViewProjValid = 0;
    uint8_t viewportChanged = 0;
    float4x4 modelViewProjMatrix;
    uint8_t modelViewProjChanged = 0;
    // The matrix was forced or edited directly and is not recomputed from the stacks.
    uint8_t modelViewProjInserted = 0;
    int32_t currentProjectionIndex = -1;
    std::array<interop::RSPViewport, StackCapacity> viewportStack{};
    int32_t viewportStackSize = 1;
    std::array<int16_t, 4> clipRatios{1, 1, -1, -1};
    std::array<Record16, VertexSlots> vertices{};
    std::array<uint32_t, VertexSlots> vertexIndices{}; // draw-data vertex of each slot
    std::bitset<VertexSlots> usedVertexSlots;
    // The frame state's workload count when each slot was loaded (NoWorkload: never since the
    // reset). Slots outlive a full sync in the middle of a task, the workload's vertices do not.
    std::array<uint64_t, VertexSlots> vertexSlotWorkloads{};
    std::array<Record16, LightCapacity> lights{};
    uint32_t numLights = 0;
    uint32_t fogRecordIndex = 0;
    uint32_t lightsRecordIndex = 0;
    uint32_t lightsRecordCount = 0;
    uint32_t lookAtRecordIndex = 0;
    uint32_t vertexColorTableAddress = 0;
    uint8_t fogChanged = 1;
    uint8_t lightsChanged = 0;
    uint8_t lookAtChanged = 1;
    std::array<interop::float3, 2> lookAt{};
    std::array<OtherModeLevel, StackCapacity> otherModeStack{};
    std::array<OtherModeLevel, StackCapacity> rdpOtherModeStack{};
    int32_t otherModeStackSize = 1;
    std::array<uint32_t, StackCapacity> geometryModeStack{};
    int32_t geometryModeStackSize = 1;
    TextureSettings texture;
    uint32_t objRenderMode = 0;
    FogSettings fog;
    uint8_t NoN = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projMask = 0;
    uint32_t loadMask = 0;
    uint32_t pushMask = 0;
    uint32_t shadingSmoothMask = 0;
    std::array<uint32_t, 16> segments{};
    std::array<uint8_t, 256> objStaging{};
    std::array<uint32_t, 4> objTextureStatus{};
    ViewportAlign viewportAlign;
    std::array<uint16_t, StackCapacity> viewportOriginStack{};
    uint8_t vertexTestZState = 0;
    uint32_t vertexTestZIndex = 0;
    std::array<TransformGroup, GroupCapacity> modelViewGroupStack{};
    int32_t modelViewGroupStackSize = 1;
    uint8_t modelViewGroupChanged = 0;
    uint32_t modelViewGroupIndex = 0;
    std::array<TransformGroup, GroupCapacity> projectionGroupStack{};
    int32_t projectionGroupStackSize = 1;
    uint8_t projectionGroupChanged = 0;
    uint32_t projectionGroupIndex = 0;
    float4x4 extendedViewMatrix = float4x4::identity();
    float4x4 extendedProjMatrix = float4x4::identity();
    float4x4 extendedViewProjMatrix = float4x4::identity();
    std::array<float4, 3> extendedViewProjRows{float4x4::identity()[0], float4x4::identity()[1],
                                               float4x4::identity()[2]};
    float4x4 invExtendedViewMatrix = float4x4::identity();
    float4x4 invExtendedProjMatrix = float4x4::identity();
    float4x4 invExtendedViewProjMatrix = float4x4::identity();
    std::array<VertexSegment, 2> vertexSegments{};
    uint8_t extendedForceBranch = 0;

    // F3DQRN: numbered matrix slots instead of a stack (slot 0 holds the camera), the bone bank the
    // slots' tagged identities come from, DMA offsets, the command table's texture-offset state,
    // the slot whose matrix is the modelview and the vertex-load mode.
    std::array<float4x4, MatrixSlotsQRN> slotModelViewMatrices{float4x4::identity(), float4x4::identity(),
                                                                float4x4::identity(), float4x4::identity()};
    // Without the camera: times slot 0's model matrix only when slot 0 itself was multiplied.
    std::array<float4x4, MatrixSlotsQRN> slotModelMatrices{float4x4::identity(), float4x4::identity(),
                                                            float4x4::identity(), float4x4::identity()};
    std::array<uint32_t, MatrixSlotsQRN> slotAddresses{};
    std::array<uint32_t, MatrixSlotsQRN> slotIds{};
    std::array<uint64_t, MatrixSlotsQRN> slotTags{}; // allocation generation of a tagged matrix
    std::array<uint8_t, MatrixSlotsQRN> slotMultiplied{};
    std::array<RetainedCamera, MatrixSlotsQRN> retainedCameras{};
    uint32_t boneBankBase = 0;
    uint32_t boneBankAddress = 0;
    uint32_t boneBankCount = 0;
    uint8_t boneBankFlag = 0;
    uint32_t matrixDMAOffset = 0;
    uint32_t vertexDMAOffset = 0;
    uint32_t textureOffsetTable = 0;
    uint32_t textureOffset = 0;
    uint32_t textureOffsetIndex = 0;
    uint8_t selectedSlot = 0;
    uint8_t vertexBase = 0;
    uint8_t billboard = 0;

    explicit RSP(DisplayListSink* state);

    void reset();
    void clearExtended();
    // A new workload's lists hold only their neutral entries, so the indices into the last one are
    // void: the transforms, projection, lights, fog and look-at in force are recorded again on the
    // next vertex load.
    void recordAgainInNewWorkload();
    // Takes the NoN flag (without a flush) and the matrix and geometry-mode values of the table.
    void setGBI(const GBI* gbi);

    // Address forms: a segmented address selects segment (a >> 24) & 15 and offset a & 0xFFFFFF.
    uint32_t fromSegmented(uint32_t address) const;
    uint32_t fromSegmentedMasked(uint32_t address) const;
    uint32_t fromSegmentedMaskedQZ(uint32_t address) const;

    void setSegment(uint32_t segment, uint32_t base);
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setVertexColorQZ(uint32_t address);

    void matrix(uint32_t address, uint8_t params);
    void matrixFloat(uint32_t address, uint8_t params);
    void matrixCommon(const float4x4& m, uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void forceMatrix(uint32_t address);
    void insertMatrix(uint16_t offset, uint32_t value);
    void computeModelViewProj();
    void specialComputeModelViewProj();
    void setModelViewProjChanged(bool changed);
    void setProjectionMatrixFloat(uint32_t address);
    void setViewMatrixFloat(uint32_t address);
    // With edit and byAddress both set, id is a segmented matrix address whose recorded editable
    // groups take the settings; otherwise a group is pushed or overwritten on one of the stacks.
    void matrixId(uint32_t id, bool push, bool projection, uint8_t decompose, uint8_t positionInterpolation,
                  uint8_t rotationInterpolation, uint8_t scaleInterpolation, uint8_t skewInterpolation,
                  uint8_t perspectiveInterpolation, uint8_t vertexInterpolation, uint8_t texcoordInterpolation,
                  uint8_t tileInterpolation, uint8_t lookAtInterpolation, uint8_t ordering, uint8_t aspect,
                  uint8_t editable, bool edit, bool byAddress);
    void popMatrixId(uint32_t count, bool projection);
    ProjectionType getCurrentProjectionType() const;

    void setViewport(uint32_t address);
    void setViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setClipRatioEdge(uint32_t edge, int16_t ratio);
    void setClipRatioAll(int16_t ratio);
    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t color);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t axis, uint32_t address);
    void setLookAtVectors(const interop::float3& x, const interop::float3& y);
    void setFog(int16_t mul, int16_t offset);
    void setPerspNorm(uint32_t value);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);

    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t andMask, uint32_t orBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setObjRenderMode(uint32_t mode);

    // Jumps the cursor to the target list (to the record before it, so the walk's step lands on it)
    // when forced or when the vertex in the slot passes the test.
    void branchZ(uint32_t target, uint32_t slot, uint32_t zValue, DisplayList** cursor);
    void branchW(uint32_t target, uint32_t slot, uint32_t wValue, DisplayList** cursor);
    void forceBranch(bool force);
    void setNoN(bool value);
    void setVertexSegmentV1(bool enabled, uint32_t segment, uint32_t dataAddress, uint32_t vertexAddress);

    // Vertex loading: the loaders fill slots [first, first + count) in the 16-byte layout and hand
    // them to setVertexCommon, which appends them to the current workload's draw data with the world
    // transform, projection and light, fog and look-at records they use. Loads outside the 256 slots
    // are ignored; records past the image throw "Display-list data outside RDRAM" before anything is
    // appended.
    void setVertex(uint32_t address, uint32_t count, uint32_t first);
    void setVertexQZ(uint32_t address, uint32_t count, uint32_t first);
    // 24-byte records that also carry the previous position, from which the velocities come.
    void setVertexEXV1(uint32_t address, uint32_t count, uint32_t first);
    // address is the translated RDRAM address of the load; end is first + count.
    template <bool zeroVelocities, uint32_t stride> void setVertexCommon(uint32_t address, uint32_t first, uint32_t end);
    // Replaces components floats per loaded vertex of list (from draw-data vertex base on) with the
    // floats of extended vertex segment n. A segment whose load lies before its vertex address or
    // whose floats leave the image is skipped.
    template <uint32_t components, uint32_t stride>
    void readExtendedVertexSegment(uint32_t address, uint32_t first, uint32_t end, uint32_t base, uint32_t n,
                                   std::vector<float>& list);
    // Records the current projection in the draw data when it changed and starts a projection of
    // this type in the current framebuffer pair.
    void addCurrentProjection(ProjectionType type);

    // F3DQRN. Each throws std::runtime_error with a fixed message for a command the microcode could
    // not have run; what was written before the failure stays.
    // Plain matrix and vertex offsets, or (w1 bit 30) the declaration of a bone matrix bank.
    void setDMAOffsetsQRN(uint32_t w0, uint32_t w1);
    // Loads slot (0..3) from the segmented address plus matrixDMAOffset, multiplied by slot 0 when
    // asked; records the slot's identity, allocation generation and camera, then selects it.
    void setMatrixQRN(uint32_t address, uint32_t slot, bool multiply, uint32_t id);
    // Makes the slot's matrix the one-level modelview with an identity projection.
    void selectMatrixQRN(uint32_t slot);
    // The world transform of the slot's camera in the current workload, recorded on first use;
    // RetainedCamera::NoTransform when the slot has no camera.
    uint32_t retainCameraQRN(uint32_t slot);
    // Loads count 10-byte records into slots [first, first + count) of the 24, each as a new world
    // transform; billboard loads place them around the vertex loaded before into slot 0.
    void setVertexQRN(uint32_t address, uint32_t count, uint32_t first);
    // Draws the 40-byte tracer record at the RDRAM address as a screen-facing quad of four vertices.
    void setTracerQRN(uint32_t address);
    void resetQRN();

    // Triangles: without raw the three numbers are vertex slots, with it draw-data vertices. A
    // suppressed or fully culled triangle, or one naming a vertex the current workload does not
    // hold, leaves no trace.
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool raw);
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c) { drawIndexedTri(a, b, c, false); }
    // Draws the slot's vertex as a degenerate triangle marked as the start of a vertex depth test;
    // endVertexTestZ draws it again as the end.
    void vertexTestZ(uint32_t slot);
    void endVertexTestZ();
    // Edits the colour (0x10), texture coordinate (0x14), screen x and y (0x18) or screen z (0x1C)
    // of a loaded vertex; once a triangle used it, the edit goes to a copy so that the triangle keeps
    // the old one.
    void modifyVertex(uint16_t slot, uint16_t what, uint32_t value);
    // The draw-data vertex of the slot when it was loaded into the current workload and that
    // workload holds it; false otherwise.
    bool slotVertex(uint32_t slot, uint32_t& vertex) const;
    // Whether every per-vertex list of the current workload holds vertex v.
    bool holdsVertex(uint32_t vertex) const;

    uint32_t geometryMode() const { return geometryModeStack[geometryModeStackSize - 1]; }
    const OtherModeLevel& otherMode() const { return otherModeStack[otherModeStackSize - 1]; }

    bool operator==(const RSP&) const = default;

private:
    uint32_t translated(uint32_t address) const;
    uint32_t masked(uint32_t address, uint32_t mask) const;
    RDRAM rdram() const;
    void setGeometryTop(uint32_t value);
    void updateRDPOtherMode();
    bool branchForced() const;
    void branchTo(uint32_t target, DisplayList** cursor);
    void setExtendedMatrixFloat(uint32_t address, bool projection);
    void recordWorldTransform(uint32_t camera);
    // The F3DQRN address rule: offset added, no segment for a physical address, masked to 24 bits
    // (and mask) otherwise.
    uint32_t fromSegmentedQRN(uint32_t address, uint32_t offset, uint32_t mask) const;
    bool qrnFamily() const;
    void rewriteSelectedGroupQRN(uint32_t slot);
    // The camera transforms were recorded against an extended view-projection that no longer holds:
    // the next use records them again.
    void invalidateRetainedCameras();
    void recordVertexRecords(uint32_t geometry, bool pointLights);
    interop::RSPLight lightRecord(const Record16& raw, bool pointLights) const;
    float3 byExtendedRows(const float3& v) const;
    bool triangleTagged(const DrawData& data, const std::array<uint32_t, 3>& vertices) const;
    FixedRect triangleBounds(const DrawData& data, const std::array<uint32_t, 3>& vertices) const;
    void addTriangleAreas(const FixedRect& bounds);
    uint32_t copyVertex(uint32_t vertex);

    // The viewport's area within the scissor, kept from the last triangle and worked out again
    // when the viewport, the clip ratios or the scissor differ in any bit. A memo, not state: it
    // never makes two models differ.
    struct ViewportArea {
        FixedRect of(const interop::RSPViewport& viewport, const std::array<int16_t, 4>& ratios,
                     const FixedRect& scissor);
        bool operator==(const ViewportArea&) const { return true; }

    private:
        FixedRect workedOut(const interop::RSPViewport& viewport, const std::array<int16_t, 4>& ratios,
                            const FixedRect& scissor);

        interop::RSPViewport lastViewport{};
        std::array<int16_t, 4> lastRatios{};
        FixedRect lastScissor;
        FixedRect area;
        bool valid = false;
    };
    ViewportArea viewportArea;
};

} // namespace RE64
