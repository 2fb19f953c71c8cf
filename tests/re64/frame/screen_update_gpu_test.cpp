// The screen update of a CPU-drawn picture on the software rasteriser with validation on: the
// picture's bytes go up on the framebuffer worker before the present is published, the first time
// whole and afterwards as the pixels the GPU counts as changed, and unchanged bytes go nowhere.
#include "frame_gpu_fixture.hpp"
#include "picture_vi.hpp"

#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/state/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace screen_update_gpu_test {

using namespace RE64;
using frame_test::FrameGpuTest;

constexpr uint32_t Address = 0x100000;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;

class ScreenUpdateGpuTest : public FrameGpuTest {
protected:
    void SetUp() override {
        FrameGpuTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(*renderInterface, *device);
        presents = std::make_unique<PresentQueue>();
        state = std::make_unique<State>(rdram.data(), &mi, nullptr);
        state->external.framebufferGraphicsWorker = worker.get();
        state->external.shaderLibrary = library.get();
        state->external.presentQueue = presents.get();
        state->renderTargetManager = std::make_unique<RenderTargetManager>();
        presents->setupRing({});
        // The picture the game's CPU drew: a 320 x 240 16-bit framebuffer the renderer tracks.
        for (uint32_t i = 0; i < Width * Height * 2; ++i) {
            rdram[Address + i] = uint8_t(i * 7 + 3);
        }
        Framebuffer& fb = state->framebufferManager.get(Address, 2, Width, Height);
        fb.largestImageBytes = Width * Height * 2;
        vi = re64_test::pictureVI(Address);
    }
    // Everything that holds GPU objects goes before the device.
    void TearDown() override {
        state.reset();
        presents.reset();
        library.reset();
        FrameGpuTest::TearDown();
    }

    // Publishes the next present and hands it to the consumer's side; false when nothing was published.
    bool update() {
        const int32_t before = presents->writeCursor;
        state->updateScreen(vi, false, nullptr, 0);
        if (presents->writeCursor == before) {
            return false;
        }
        Present* present = presents->threadTakePresent();
        shown = present->framebufferOperations;
        presents->notifyPresentId(*present);
        presents->threadAdvanceBarrier();
        return true;
    }
    Framebuffer& fb() { return *state->framebufferManager.find(Address); }

    std::unique_ptr<ShaderLibrary> library;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(RDRAM::DefaultSize);
    uint32_t mi = 0;
    std::unique_ptr<PresentQueue> presents;
    std::unique_ptr<State> state;
    VI vi;
    std::vector<FramebufferOperation> shown;
};

TEST_F(ScreenUpdateGpuTest, APictureGoesUpWholeThenOnlyItsChangedPixels) {
    ASSERT_TRUE(update());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, FramebufferOperation::Type::WriteChanges);
    EXPECT_EQ(shown[0].writeChanges.address, Address);
    EXPECT_EQ(fb().uploadedBytes, Width * Height * 2) << "the first upload counts every pixel";

    // Unchanged bytes: nothing uploaded, nothing published.
    EXPECT_FALSE(update());
    EXPECT_EQ(fb().uploadedBytes, Width * Height * 2);

    // The CPU rewrites 37 pixels spread over the picture (one byte of each).
    for (uint32_t i = 0; i < 37; ++i) {
        rdram[Address + (i * 2003 % (Width * Height)) * 2] ^= 0x5A;
    }
    ASSERT_TRUE(update());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, FramebufferOperation::Type::WriteChanges);
    EXPECT_EQ(fb().uploadedBytes, Width * Height * 2 + 37 * 2) << "the GPU counted the changed pixels";
    EXPECT_NE(presents->presentChangePool.get(shown[0].writeChanges.id), nullptr);
}

} // namespace screen_update_gpu_test
