// Rendering to RAM on the recording driver: what each batch's submission holds when the pairs go
// one batch each.
#include "render_to_ram_rig.hpp"

#include "re64/frame/draw_data_lists.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_commands.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace render_to_ram_recording {

RE64::FixedRect pixels(int32_t right, int32_t bottom) { return RE64::FixedRect(0, 0, right * 4, bottom * 4); }

TEST(RenderToRAMRecorded, TheDrawDataCopiesGoIntoTheFirstBatchOnly) {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    auto& recording = static_cast<rhi::RecordingDevice&>(*device);
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface, *device);
    library.setupMultisamplingShaders(renderInterface, *device, {});
    RE64::RasterShaderCache cache(1, 1);
    cache.setup(device.get(), rhi::RenderShaderFormat::SPIRV, library, {});
    cache.getGPUShaderUber()->waitForPipelineCreation();
    {
        re64_test::RenderToRAMRig rig(device.get(), &library, &cache);
        rig.emulator.copyWithGPU = false;
        rig.addFill(0x100000, pixels(32, 8), 0xF801, 0, 32);
        rig.addFill(0x110000, pixels(32, 8), 0x07C1, 0, 32);
        rig.addFill(0x120000, pixels(32, 8), 0x003F, 0, 32);
        RE64::Workload& workload = rig.state.currentWorkload();
        const size_t before = recording.submissions().size();
        rig.fullSync();

        // The frame state's render parameters travel with the first draw-data uploader.
        const rhi::RenderBuffer* renderParams =
            workload.drawBuffers.pairs[RE64::DrawBufferPair::RenderParams].gpuBuffer.get();
        ASSERT_NE(renderParams, nullptr);
        std::vector<uint32_t> copiesPerBatch;
        for (size_t s = before; s < recording.submissions().size(); ++s) {
            const rhi::RecordedSubmission submission = recording.submissions()[s];
            if (submission.queue != rig.worker.commandQueue) {
                continue;
            }
            uint32_t copies = 0;
            for (const auto& list : submission.commandLists) {
                for (const auto& copy : rhi::recordedOfType<rhi::RecordedCopyBufferRegion>(list)) {
                    copies += copy.dstBuffer.ref == renderParams;
                }
            }
            copiesPerBatch.push_back(copies);
        }
        EXPECT_EQ(copiesPerBatch, (std::vector<uint32_t>{1, 0, 0})) << "three batches, the copy in the first";
        EXPECT_EQ(rig.state.nativeCopyCounter, 3u);
    }
}

} // namespace render_to_ram_recording
