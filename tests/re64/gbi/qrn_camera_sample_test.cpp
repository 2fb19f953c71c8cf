// A camera filed by the game's camera-pass hooks reaches the F3DQRN camera acquisition: the hooks
// mark the matrix command in the planted list, the graphics task's metadata carries the sample, and
// walking the marked command takes that sample into the workload's camera list.

#include "qrn_table_fixture.hpp"
#include "rsp_records.hpp"

#include "enhancements/camera_sample_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "render_metadata_world.hpp"

#include "re64/host/task_metadata.hpp"

#include <bit>

namespace qrn_camera_sample_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
namespace q = re64_test::dl::qrn;
namespace e = dwg::enhancements;

constexpr uint32_t Kseg0 = 0x80000000u;
constexpr uint32_t CameraMatrix = QRNMatrixArea + 0x400;
constexpr uint32_t UnfiledMatrix = QRNMatrixArea + 0x440;
constexpr uint32_t Task = 0x4A0010; // its scheduler record 16 bytes before
// A quarter turn about y, then a translation: exact in the fixed-point matrix.
const float4x4 Camera(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -2, 3, 1);

void storeFloats(uint32_t address, const float4x4& m) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            sharedImage().storeWord((address & 0x1FFFFFFFu) + 4 * uint32_t(row * 4 + column),
                                    std::bit_cast<uint32_t>(m[row][column]));
        }
    }
}

class QRNCameraSampleTest : public QRNWalkTest {
protected:
    QRNCameraSampleTest() {
        hook_harness::reset_render_metadata();
        // The game's words: the root's arena is bank 0 and the bank being built.
        sharedImage().storeWord(e::arena_bases_word & 0x1FFFFFFFu, Kseg0 | RootAddress);
        sharedImage().storeWord((e::arena_bases_word + 4) & 0x1FFFFFFFu, Kseg0 | 0x500000);
        sharedImage().storeWord(e::arena_capacity_word & 0x1FFFFFFFu, 0x100);
        sharedImage().storeWord(e::arena_bank_word & 0x1FFFFFFFu, 0);
        sharedImage().storeWord(e::camera_words::viewport & 0x1FFFFFFFu, 1);
        sharedImage().storeWord(e::camera_words::billboard_lens & 0x1FFFFFFFu, std::bit_cast<uint32_t>(0.75f));
        storeFloats(e::camera_words::projection_view, Camera);
        storeFloats(e::camera_words::projection, float4x4::identity());
        storeFixedMatrix(CameraMatrix, Camera);
        storeFixedMatrix(UnfiledMatrix, Camera);
        // The frame's last task, its display list the root.
        sharedImage().storeWord(Task - 16 + 8, 0x23);
        sharedImage().storeWord(Task - 16 + 12, Kseg0 | FramebufferAddress);
        sharedImage().storeWord(Task + 48, Kseg0 | RootAddress);
    }
    ~QRNCameraSampleTest() override { hook_harness::reset_render_metadata(); }

    // Walks the planted list as it is now, marks included.
    void walk(const d::ListAssembler& list) {
        qrn.processDisplayLists(list.address(), d::recordAt(list.address()), list.end());
    }
};

TEST_F(QRNCameraSampleTest, TheHooksCameraReachesTheAcquisitionThroughTheTasksMetadata) {
    d::ListAssembler list(RootAddress);
    list.add({q::matrix(0x000000, CameraMatrix), d::f3d::end()});
    list.plant();
    dwg_begin_camera_pass(0x80063788u);
    dwg_capture_camera_sample(sharedImage().data(), 0);
    dwg_tag_camera_matrix(sharedImage().data(), Kseg0 | RootAddress);
    ASSERT_EQ(sharedImage().loadWord(RootAddress + 4), CameraMatrix | 1) << "the camera mark";

    uint8_t* rdram = sharedImage().data();
    ASSERT_TRUE(e::graphics_task_is_frame(rdram, Kseg0 | Task));
    ASSERT_EQ(e::graphics_task_framebuffer(rdram, Kseg0 | Task), FramebufferAddress);
    RE64::applyTaskMetadata(state, e::graphics_task_metadata(rdram, Kseg0 | Task));
    const size_t before = data().cameraAcquisitions.size();
    walk(list);

    EXPECT_EQ(rsp.slotIds[0], RSP::CameraIdQRN);
    ASSERT_EQ(data().cameraAcquisitions.size(), before + 1);
    const CameraAcquisition& acquisition = data().cameraAcquisitions.back();
    EXPECT_EQ(acquisition.matrixAddress, CameraMatrix);
    EXPECT_EQ(acquisition.sampleTag, 0x00063788u + 1 + 1) << "the site, viewport 1";
    EXPECT_EQ(acquisition.sampleIdentity, 1u) << "the first camera lifecycle";
    EXPECT_EQ(acquisition.view, Camera);
    EXPECT_EQ(acquisition.projection, float4x4::identity());
    EXPECT_EQ(acquisition.billboardLens, 0.75f);

    // A camera command the hooks never filed has no sample in a task that declared some.
    d::ListAssembler unfiled(RootAddress + 0x80);
    unfiled.add({q::matrix(0x000000, UnfiledMatrix | 1), d::f3d::end()});
    unfiled.plant();
    expectRuntimeError([&] { walk(unfiled); }, "Tagged native camera is missing task-owned pose metadata");
}

} // namespace qrn_camera_sample_test
