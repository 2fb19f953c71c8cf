// F3DQRN matrix slots: DMA offsets and bone banks, slot loads with their identities, generations
// and cameras, slot selection and the retained camera transforms, checked against the RSP's fields
// and the current workload's draw data.

#include "qrn_fixture.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace qrn_matrix_test {

using namespace RE64;
using re64_test::expectRuntimeError;
using re64_test::sharedImage;

// A camera: a quarter turn about y, then a translation. Every product below is exact.
const float4x4 Camera(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -2, 3, 1);
const float4x4 Object(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);
const float4x4 Bone(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 4, 0, 1);

constexpr uint32_t BankDeclared = 1u << 30;
const char* const MalformedBank = "F3DQRN: malformed owned bone DMA metadata";
const char* const NotInBank = "F3DQRN: bone matrix DMA does not belong to the declared model bank";
const char* const BadSlot = "F3DQRN matrix index is not valid";

class QRNMatrixTest : public re64_test::QRNTest {
protected:
    // The group recorded for a retained camera with this id.
    static TransformGroup cameraGroup(uint32_t id) {
        TransformGroup g;
        g.matrixId = id;
        g.tag = 0;
        g.decompose = 0;
        g.positionInterpolation = g.rotationInterpolation = g.perspectiveInterpolation = id != 0 ? 1 : 0;
        g.scaleInterpolation = g.skewInterpolation = 0;
        g.vertexInterpolation = g.texcoordInterpolation = 0;
        g.wrapPeriodS = g.wrapPeriodT = -1.0f;
        g.tileInterpolation = g.lookAtInterpolation = 2;
        g.ordering = id == 0 || id == 0xFFFFFFFFu ? 1 : 0;
        g.aspect = 0;
        g.editable = 0;
        return g;
    }
};

TEST_F(QRNMatrixTest, TheOffsetsCommandDecodesPlainOffsetsAndBankDeclarations) {
    struct Case {
        const char* name;
        uint32_t w0, w1;
        uint32_t base, address, count;
        uint8_t flag;
        uint32_t matrixOffset, vertexOffset;
    };
    const Case cases[] = {
        {"plain offsets ignore the top bytes", 0x01234568, 0x80ABCDEF, 0, 0, 0, 0, 0x234568, 0xABCDEF},
        {"four bones at 0x100000", 0xBF100000, BankDeclared | 0x04000123, 0x100000, 0x100000, 4, 0, 0x100000, 0x123},
        // Count bit 6 from w0 bit 0: 65 bones behind a prefix of 65 x 64 bytes, flag from w1 bit 31.
        {"prefix, flag and count bit 6", 0xBF200003, 0x80000000u | BankDeclared | 0x01000010, 0x200000 - 65 * 64,
         0x200000, 65, 1, 0x200000, 0x10},
        {"127 bones", 0xBF100001, BankDeclared | 0x3F000000, 0x100000, 0x100000, 127, 0, 0x100000, 0},
        {"exactly the room of 4 x 128 bytes", 0xBF7FFE00, BankDeclared | 0x04000000, 0x7FFE00, 0x7FFE00, 4, 0,
         0x7FFE00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rsp.setDMAOffsetsQRN(0xBF100000, BankDeclared | 0x02000000); // a bank the command replaces
        rsp.setDMAOffsetsQRN(c.w0, c.w1);
        EXPECT_EQ(rsp.boneBankBase, c.base);
        EXPECT_EQ(rsp.boneBankAddress, c.address);
        EXPECT_EQ(rsp.boneBankCount, c.count);
        EXPECT_EQ(rsp.boneBankFlag, c.flag);
        EXPECT_EQ(rsp.matrixDMAOffset, c.matrixOffset);
        EXPECT_EQ(rsp.vertexDMAOffset, c.vertexOffset);
    }
}

TEST_F(QRNMatrixTest, AMalformedBankDeclarationIsRefusedAndClearsTheBank) {
    struct Case {
        const char* name;
        uint32_t w0, w1;
    };
    const Case cases[] = {
        {"top byte not the command", 0xBE100000, BankDeclared | 0x04000000},
        {"bit 2 set", 0xBF100004, BankDeclared | 0x04000000},
        {"no bones", 0xBF100000, BankDeclared},
        {"bank below its prefix", 0xBF000042, BankDeclared | 0x04000000},
        {"base 0", 0xBF000102, BankDeclared | 0x04000000},
        {"base above 0x7FFFFF", 0xBF800000, BankDeclared | 0x04000000},
        {"too little room below 8 MiB", 0xBF7FFF00, BankDeclared | 0x04000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rsp.setDMAOffsetsQRN(0xBF100000, BankDeclared | 0x02000040);
        expectRuntimeError([&] { rsp.setDMAOffsetsQRN(c.w0, c.w1); }, MalformedBank);
        EXPECT_EQ(rsp.boneBankCount, 0u);
        EXPECT_EQ(rsp.boneBankAddress, 0u);
        EXPECT_EQ(rsp.boneBankBase, 0u);
        // The offsets of the earlier declaration stay.
        EXPECT_EQ(rsp.matrixDMAOffset, 0x100000u);
        EXPECT_EQ(rsp.vertexDMAOffset, 0x40u);
    }
}

TEST_F(QRNMatrixTest, AMultipliedBoneLoadTakesItsIdentityFromItsPlaceInTheBank) {
    struct Case {
        const char* name;
        uint32_t w0, w1;    // the bank
        uint32_t address;   // segmented, before the bank's offset
        uint32_t slot;
        bool multiply;
        uint32_t id;
        uint32_t wantId;    // 0xFFFFFFFF: refused
    };
    constexpr uint32_t Refused = 0xFFFFFFFFu;
    const uint32_t plain = BankDeclared | 0x04000000;       // four bones, no prefix, flag 0
    const uint32_t flagged = 0x80000000u | BankDeclared | 0x02000000; // two bones, flag 1
    const Case cases[] = {
        {"second bone of four", 0xBF100000, plain, 0x40, 2, true, 0, 0x40020008},
        {"first bone", 0xBF100000, plain, 0x00, 1, true, 0, 0x40020000},
        {"past the fourth bone", 0xBF100000, plain, 0x100, 2, true, 0, Refused},
        {"not on a 64-byte step", 0xBF100000, plain, 0x20, 3, true, 0, Refused},
        {"below the bank", 0xBF100040, plain, 0x01000000, 2, true, 0, Refused}, // segment 1 is -0x40
        // Behind a prefix of two matrices the identity counts from the base 0x100000 - 0x80.
        {"prefix and flag", 0xBF100002, flagged, 0x40, 2, true, 0, ((0x100040 - 0x80) >> 3) | 0x50000000},
        {"slot 0 takes no bone identity", 0xBF100000, plain, 0x100, 0, true, 0, 0},
        {"not multiplied", 0xBF100000, plain, 0x100, 2, false, 0, 0},
        {"an identity of its own", 0xBF100000, plain, 0x100, 2, true, 0x1234, 0x1234},
    };
    rsp.setSegment(1, 0xFFFFFFC0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rsp.setDMAOffsetsQRN(c.w0, c.w1);
        const uint32_t physical = (c.address & 0xFFFFFF) + ((c.address >> 24) == 1 ? 0xFFFFFFC0u : 0) + rsp.boneBankAddress;
        re64_test::storeFixedMatrix(physical & 0xFFFFFF, Bone);
        if (c.wantId == Refused) {
            expectRuntimeError([&] { rsp.setMatrixQRN(c.address, c.slot, c.multiply, c.id); }, NotInBank);
            continue;
        }
        rsp.setMatrixQRN(c.address, c.slot, c.multiply, c.id);
        EXPECT_EQ(rsp.slotIds[c.slot], c.wantId);
        EXPECT_EQ(rsp.slotAddresses[c.slot], physical & 0xFFFFFF);
        EXPECT_EQ(rsp.selectedSlot, c.slot);
    }
}

TEST_F(QRNMatrixTest, AMultipliedSlotIsSeenThroughSlot0AndKeepsItsModelMatrix) {
    const uint32_t camera = storeMatrix(0, Camera);
    const uint32_t object = storeMatrix(1, Object);
    rsp.setMatrixQRN(camera, 0, false, 0);
    rsp.setMatrixQRN(object, 1, true, 0);

    EXPECT_EQ(rsp.slotModelViewMatrices[1], mul(Object, Camera));
    EXPECT_EQ(rsp.slotModelMatrices[1], Object);
    EXPECT_EQ(rsp.slotMultiplied[1], 1);
    EXPECT_EQ(rsp.slotMultiplied[0], 0);
    EXPECT_TRUE(rsp.retainedCameras[1] == rsp.retainedCameras[0]);
    EXPECT_EQ(rsp.retainedCameras[1].matrix, Camera);
    EXPECT_EQ(rsp.retainedCameras[1].valid, 1);
    // The multiplied slot is now the modelview.
    EXPECT_EQ(rsp.selectedSlot, 1);
    EXPECT_EQ(rsp.modelViewStackSize, 1);
    EXPECT_EQ(rsp.modelViewStack[0], mul(Object, Camera));
    EXPECT_EQ(rsp.modelViewAddressStack[0], object);
    EXPECT_EQ(rsp.modelViewPhysicalAddressStack[0], object);

    // Once slot 0 is itself multiplied, the model matrices chain too.
    rsp.setMatrixQRN(camera, 0, true, 0);
    rsp.setMatrixQRN(object, 1, true, 0);
    EXPECT_EQ(rsp.slotModelMatrices[0], Camera);
    EXPECT_EQ(rsp.slotModelMatrices[1], mul(Object, Camera));
    EXPECT_EQ(rsp.slotModelViewMatrices[1], mul(Object, mul(Camera, Camera)));
}

TEST_F(QRNMatrixTest, SelectingASlotRewritesTheTopGroupFromItsIdentity) {
    struct Case {
        const char* name;
        uint32_t slotId;
        uint32_t wantId;
        uint8_t tracked;  // position, rotation and perspective interpolation
        uint8_t ordering;
    };
    const Case cases[] = {
        {"no identity", 0, 0, 0, 1},
        {"the camera", 0x80000001u, 0, 0, 1},
        {"all ones", 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1},
        {"a bone", 0x40020008u, 0x40020008u, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformGroup& top = rsp.modelViewGroupStack[rsp.modelViewGroupStackSize - 1];
        // Settings the rewrite leaves alone get values of their own.
        top = TransformGroup();
        top.vertexInterpolation = 3;
        top.texcoordInterpolation = 3;
        top.lookAtInterpolation = 1;
        top.aspect = 2;
        top.editable = 1;
        top.wrapPeriodS = 5.0f;
        top.wrapPeriodT = 6.0f;
        rsp.modelViewGroupChanged = 0;
        rsp.slotIds[2] = c.slotId;
        rsp.slotTags[2] = 0x123456789ull;
        rsp.selectMatrixQRN(2);

        TransformGroup want = TransformGroup();
        want.matrixId = c.wantId;
        want.tag = 0x123456789ull;
        want.decompose = 0;
        want.positionInterpolation = want.rotationInterpolation = want.perspectiveInterpolation = c.tracked;
        want.scaleInterpolation = want.skewInterpolation = 0;
        want.tileInterpolation = 0;
        want.ordering = c.ordering;
        want.vertexInterpolation = 3;
        want.texcoordInterpolation = 3;
        want.lookAtInterpolation = 1;
        want.aspect = 2;
        want.editable = 1;
        want.wrapPeriodS = 5.0f;
        want.wrapPeriodT = 6.0f;
        EXPECT_TRUE(top == want);
        EXPECT_EQ(rsp.modelViewGroupChanged, 1);
    }
}

TEST_F(QRNMatrixTest, SelectingASlotClearsAProjectionOnlyWhenThereIsOne) {
    rsp.slotModelViewMatrices[3] = Object;
    rsp.slotAddresses[3] = 0x123450;
    rsp.modelViewStackSize = 3;
    const int32_t top = rsp.projectionStackSize - 1;
    rsp.viewProjMatrixStack[top] = Camera;
    rsp.projectionChanged = 0;
    rsp.invViewProjValid = 1;
    rsp.modelViewProjChanged = 0;
    rsp.selectMatrixQRN(3);
    EXPECT_EQ(rsp.modelViewStackSize, 1);
    EXPECT_EQ(rsp.modelViewStack[0], Object);
    EXPECT_EQ(rsp.modelViewAddressStack[0], 0x123450u);
    EXPECT_EQ(rsp.modelViewPhysicalAddressStack[0], 0x123450u);
    EXPECT_EQ(rsp.viewProjMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.viewMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.projMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.projectionChanged, 1);
    EXPECT_EQ(rsp.invViewProjValid, 0);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);

    // Already identity: the projection is left as it is.
    rsp.projectionChanged = 0;
    rsp.invViewProjValid = 1;
    rsp.modelViewProjChanged = 0;
    rsp.selectMatrixQRN(3);
    EXPECT_EQ(rsp.projectionChanged, 0);
    EXPECT_EQ(rsp.invViewProjValid, 1);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
}

TEST_F(QRNMatrixTest, ACameraLoadRecordsTheCameraTransformOncePerWorkload) {
    struct Case {
        const char* name;
        uint32_t id;
    };
    for (const Case& c : {Case{"slot 0 without identity", 0}, Case{"the tagged camera", CameraId}}) {
        SCOPED_TRACE(c.name);
        re64_test::resetFrameLog();
        state.lastWorkloadId = Workload;
        rsp.clearExtended(); // the identity extended view-projection
        const uint32_t camera = storeMatrix(0, Camera);
        const size_t n = data().worldTransforms.size();
        const size_t groups = data().transformGroups.size();
        rsp.setMatrixQRN(camera, 0, false, c.id);

        ASSERT_EQ(data().worldTransforms.size(), n + 1);
        EXPECT_EQ(rsp.retainedCameras[0].transformIndex, n);
        EXPECT_EQ(rsp.retainedCameras[0].workload, Workload);
        EXPECT_EQ(fromInterop(data().worldTransforms[n]), Camera); // times the identity extended view-projection
        ASSERT_EQ(data().transformGroups.size(), groups + 1);
        EXPECT_TRUE(data().transformGroups[groups] == cameraGroup(c.id));
        EXPECT_EQ(data().transformGroupIndices[n], groups);
        EXPECT_EQ(data().transformCameraIndices[n], n);
        EXPECT_EQ(data().billboardAnchors[n], F3DQRNBillboardAnchor{});
        EXPECT_EQ(fromInterop(data().modelTransforms[n]), float4x4::identity());
        EXPECT_EQ(data().modelTransformFlags[n], 0);
        EXPECT_EQ(data().transformAddresses[n], camera);
        EXPECT_EQ(data().transformPhysicalAddresses[n], camera);
        EXPECT_EQ(workload().transformVertexStarts[n], data().vertexCount());
        EXPECT_EQ(data().transformAddressMap.count(camera), 0u);
        EXPECT_TRUE(data().cameraAcquisitions.empty()); // no sample declared

        // Vertex loads under the camera and under a multiplied slot reuse it.
        EXPECT_EQ(rsp.retainCameraQRN(0), n);
        rsp.setMatrixQRN(storeMatrix(1, Object), 1, true, 0);
        storeRecord(VertexArea, 1, 2, 3, 0xFFFFFFFF);
        rsp.setVertexQRN(VertexArea, 1, 0);
        rsp.setVertexQRN(VertexArea, 1, 1);
        ASSERT_EQ(data().worldTransforms.size(), n + 3);
        EXPECT_EQ(data().transformCameraIndices[n + 1], n);
        EXPECT_EQ(data().transformCameraIndices[n + 2], n);

        // The next workload records it again, and so does a new extended view-projection.
        state.lastWorkloadId = Workload + 1;
        rsp.setVertexQRN(VertexArea, 1, 0);
        ASSERT_EQ(data().worldTransforms.size(), n + 5);
        EXPECT_EQ(data().transformCameraIndices[n + 4], n + 3);
        rsp.setViewMatrixFloat(MatrixArea + 0x1000); // any new extended matrix
        EXPECT_EQ(rsp.retainedCameras[1].workload, RetainedCamera::NoWorkload);
        EXPECT_EQ(rsp.retainCameraQRN(1), n + 5);
        EXPECT_EQ(rsp.retainCameraQRN(1), n + 5);
    }
}

TEST_F(QRNMatrixTest, SlotsWithoutACameraGiveNone) {
    rsp.setMatrixQRN(storeMatrix(0, Object), 2, false, 0x55);
    EXPECT_EQ(rsp.retainedCameras[2].valid, 0);
    EXPECT_EQ(rsp.retainCameraQRN(2), RetainedCamera::NoTransform);
    EXPECT_EQ(rsp.retainCameraQRN(3), RetainedCamera::NoTransform);
    // The camera identity makes any slot a camera.
    rsp.setMatrixQRN(storeMatrix(1, Camera), 3, false, CameraId);
    EXPECT_EQ(rsp.retainedCameras[3].valid, 1);
    EXPECT_EQ(rsp.retainedCameras[3].transformIndex, data().worldTransforms.size() - 1);
    // clearExtended forgets the recorded transforms but keeps the cameras.
    rsp.clearExtended();
    EXPECT_EQ(rsp.retainedCameras[3].workload, RetainedCamera::NoWorkload);
    EXPECT_EQ(rsp.retainedCameras[3].valid, 1);
}

TEST_F(QRNMatrixTest, ATaggedCameraTakesTheTasksSampleIntoTheWorkload) {
    const uint32_t camera = storeMatrix(0, Camera);
    NativeCameraSample sample;
    sample.matrixAddress = camera;
    sample.sampleTag = 9;
    sample.sampleIdentity = 0xABCDEF0123ull;
    sample.view = Camera;
    sample.projection = float4x4::identity();
    sample.billboardLens = 0.5f;
    NativeCameraSample other = sample;
    other.matrixAddress = camera + 0x40;
    state.nativeCameraSamples = {sample, other};
    state.nativeCameraSamplesDeclared = true;

    const size_t n = data().worldTransforms.size();
    rsp.setMatrixQRN(camera, 0, false, CameraId);
    EXPECT_TRUE(rsp.retainedCameras[0].nativeSample == sample);
    EXPECT_EQ(rsp.retainedCameras[0].hasNativeSample, 1);
    ASSERT_EQ(data().cameraAcquisitions.size(), 1u);
    const CameraAcquisition& acquisition = data().cameraAcquisitions[0];
    EXPECT_EQ(acquisition.transformIndex, n);
    EXPECT_EQ(acquisition.matrixAddress, camera);
    EXPECT_EQ(acquisition.sampleIdentity, 0xABCDEF0123ull);
    EXPECT_EQ(acquisition.ownerIndices[0], CameraAcquisition::NoIndex);
    EXPECT_EQ(acquisition.ownerIndices[1], CameraAcquisition::NoIndex);
    EXPECT_NO_THROW(workload().validateCameraTransforms());

    // A camera without its sample while the task declared samples is refused.
    expectRuntimeError([&] { rsp.setMatrixQRN(storeMatrix(2, Camera), 0, false, CameraId); },
                       "Tagged native camera is missing task-owned pose metadata");
    // A sample that does not match the matrix is refused before the camera transform is recorded.
    state.nativeCameraSamples[0].view = Object;
    const size_t lists = data().worldTransforms.size();
    const size_t groups = data().transformGroups.size();
    expectRuntimeError([&] { rsp.setMatrixQRN(camera, 0, false, CameraId); },
                       "Camera sample does not reproduce native matrix DMA");
    EXPECT_EQ(data().worldTransforms.size(), lists);
    EXPECT_EQ(data().transformGroups.size(), groups);
    EXPECT_EQ(data().transformGroupIndices.size(), lists);
    EXPECT_EQ(data().transformCameraIndices.size(), lists);
    EXPECT_EQ(workload().transformVertexStarts.size(), lists);
    // Without declared samples a missing one is simply absent.
    state.nativeCameraSamplesDeclared = false;
    state.nativeCameraSamples.clear();
    rsp.setMatrixQRN(camera, 0, false, CameraId);
    EXPECT_EQ(rsp.retainedCameras[0].hasNativeSample, 0);
    EXPECT_EQ(data().cameraAcquisitions.size(), 1u);
}

TEST_F(QRNMatrixTest, ATaggedMatrixTakesItsAllocationGeneration) {
    const uint32_t tagged = storeMatrix(0, Object);
    state.matrixGenerations = {{tagged - 64, 5}, {tagged, 77}, {tagged + 64, 6}};
    state.matrixGenerationsDeclared = true;
    rsp.setMatrixQRN(tagged, 2, false, 0x20000003);
    EXPECT_EQ(rsp.slotTags[2], 77u);
    EXPECT_EQ(rsp.modelViewGroupStack[rsp.modelViewGroupStackSize - 1].tag, 77u);
    // Untagged loads (no identity, the camera) look nothing up.
    rsp.setMatrixQRN(storeMatrix(3, Object), 2, false, 0);
    EXPECT_EQ(rsp.slotTags[2], 0u);
    rsp.setMatrixQRN(storeMatrix(3, Camera), 0, false, CameraId);
    EXPECT_EQ(rsp.slotTags[0], 0u);

    const uint32_t missing = storeMatrix(4, Bone);
    expectRuntimeError([&] { rsp.setMatrixQRN(missing, 1, false, 0x20000004); },
                       "Tagged matrix is missing task-owned allocation generation");
    // The slot's matrices and identity were written before the refusal.
    EXPECT_EQ(rsp.slotIds[1], 0x20000004u);
    EXPECT_EQ(rsp.slotModelViewMatrices[1], Bone);
    state.matrixGenerationsDeclared = false;
    rsp.setMatrixQRN(missing, 1, false, 0x20000004);
    EXPECT_EQ(rsp.slotTags[1], 0u);
}

TEST_F(QRNMatrixTest, SlotsAndAddressesOutsideTheMicrocodesLimitsAreRefused) {
    const uint32_t matrix = storeMatrix(0, Object);
    expectRuntimeError([&] { rsp.setMatrixQRN(matrix, 4, false, 0); }, BadSlot);
    expectRuntimeError([&] { rsp.selectMatrixQRN(4); }, BadSlot);
    expectRuntimeError([&] { rsp.retainCameraQRN(4); }, BadSlot);

    struct Case {
        const char* name;
        bool extended;
        uint32_t offset; // plain matrix offset
        uint32_t address;
        bool refused;
    };
    const Case cases[] = {
        {"last whole matrix", false, 0, 0x7FFFC0, false},
        {"one matrix past", false, 0, 0x7FFFC8, true},
        {"through the offset", false, 0x7FFF00, 0xC8, true},
        {"physical address", true, 0, 0x807FFFC8, true},
        {"physical address plus offset", true, 0x40, 0x807FFF88, true},
        {"physical last matrix", true, 0, 0x807FFFC0, false},
    };
    const char* const outside = "F3DQRN matrix DMA is outside RDRAM";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.extendedRDRAM = c.extended;
        rsp.setDMAOffsetsQRN(c.offset, 0);
        if (c.refused) {
            expectRuntimeError([&] { rsp.setMatrixQRN(c.address, 1, false, 0); }, outside);
        } else {
            rsp.setMatrixQRN(c.address, 1, false, 0);
            EXPECT_EQ(rsp.slotAddresses[1], 0x7FFFC0u);
        }
    }
    state.extendedRDRAM = false;
}

TEST_F(QRNMatrixTest, ResetRestoresEveryF3DQRNField) {
    const auto freshRSP = std::make_unique<RSP>(&state);
    const RSP& fresh = *freshRSP;
    rsp.setMatrixQRN(storeMatrix(0, Camera), 0, false, CameraId);
    rsp.setDMAOffsetsQRN(0xBF100003, 0x80000000u | BankDeclared | 0x01000010);
    rsp.setMatrixQRN(0x40, 1, true, 0);
    rsp.textureOffsetTable = 1;
    rsp.textureOffset = 2;
    rsp.textureOffsetIndex = 3;
    rsp.vertexBase = 4;
    rsp.billboard = 1;
    const int32_t top = rsp.projectionStackSize - 1;
    rsp.invViewProjMatrixStack[top] = Camera;
    rsp.projMatrixStack[top] = Camera;
    rsp.projectionChanged = 0;
    rsp.invViewProjValid = 0;

    rsp.resetQRN();
    EXPECT_TRUE(rsp.slotModelViewMatrices == fresh.slotModelViewMatrices);
    EXPECT_EQ(rsp.slotModelViewMatrices[2], float4x4::identity());
    EXPECT_TRUE(rsp.slotModelMatrices == fresh.slotModelMatrices);
    EXPECT_TRUE(rsp.slotAddresses == fresh.slotAddresses);
    EXPECT_TRUE(rsp.slotIds == fresh.slotIds);
    EXPECT_TRUE(rsp.slotTags == fresh.slotTags);
    EXPECT_TRUE(rsp.slotMultiplied == fresh.slotMultiplied);
    EXPECT_TRUE(rsp.retainedCameras == fresh.retainedCameras);
    EXPECT_EQ(rsp.retainedCameras[0].workload, RetainedCamera::NoWorkload);
    EXPECT_EQ(rsp.retainedCameras[0].transformIndex, RetainedCamera::NoTransform);
    for (uint32_t value : {rsp.boneBankBase, rsp.boneBankAddress, rsp.boneBankCount, rsp.matrixDMAOffset,
                           rsp.vertexDMAOffset, rsp.textureOffsetTable, rsp.textureOffset, rsp.textureOffsetIndex}) {
        EXPECT_EQ(value, 0u);
    }
    for (uint8_t value : {rsp.boneBankFlag, rsp.selectedSlot, rsp.vertexBase, rsp.billboard}) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(rsp.viewMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.projMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.viewProjMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.invViewProjMatrixStack[top], float4x4::identity());
    EXPECT_EQ(rsp.projectionChanged, 1);
    EXPECT_EQ(rsp.invViewProjValid, 1);
}

} // namespace qrn_matrix_test
