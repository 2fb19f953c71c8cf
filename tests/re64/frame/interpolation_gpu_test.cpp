// The interpolation processors' uploads on the software rasteriser with validation on: after one
// frame's barriers and copies, every pair they write holds exactly the drawn lists.
#include "frame_gpu_fixture.hpp"
#include "re64/frame/draw_data_lists.hpp"
#include "re64/passes/look_at_processor.hpp"
#include "re64/passes/projection_processor.hpp"
#include "re64/passes/tile_processor.hpp"
#include "re64/frame/transform_processor.hpp"
#include "re64/frame/workload.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace RE64;
using frame_test::FrameGpuTest;

using InterpolationGpuTest = FrameGpuTest;

// Distinct values per element and field, so a misplaced byte shows.
interop::float4x4 patterned(uint32_t seed) {
    interop::float4x4 m;
    for (uint32_t i = 0; i < 16; i++) {
        m.m[i] = float(seed * 16 + i) * 0.5f + 1.0f;
    }
    return m;
}

void fill(Workload& w, uint32_t seed) {
    DrawData& d = w.drawData;
    const uint32_t transforms = 5;
    const uint32_t elements = 3;
    // A new workload's lists start with the defaults that make index 0 valid; these replace them.
    d.transformGroups.clear();
    d.transformGroupIndices.clear();
    d.worldTransforms.clear();
    d.viewTransforms.clear();
    d.projTransforms.clear();
    d.viewProjTransforms.clear();
    d.rdpTiles.clear();
    d.rspLookAts.clear();
    for (uint32_t t = 0; t < transforms; t++) {
        TransformGroup group;
        group.matrixId = 100 + t;
        d.transformGroups.push_back(group);
        d.transformGroupIndices.push_back(t);
        // Translations: invertible, so the inverse-transpose is exact too.
        interop::float4x4 m = toInterop(float4x4::identity());
        m.m[12] = float(seed + t);
        m.m[13] = float(t) * 2.0f;
        d.worldTransforms.push_back(m);
    }
    for (uint32_t i = 0; i < elements; i++) {
        d.viewTransforms.push_back(patterned(seed + i));
        d.projTransforms.push_back(patterned(seed + 7 + i));
        d.viewProjTransforms.push_back(patterned(seed + 14 + i));
        interop::RDPTile tile;
        tile.address = 0x40 * i;
        tile.uls = float(seed + i);
        tile.lrs = float(seed + i) + 32.0f;
        d.rdpTiles.push_back(tile);
        d.rspLookAts.push_back({{float(seed), float(i), 1.0f}, {0.0f, float(seed + i), 2.0f}});
    }
}

TEST_F(InterpolationGpuTest, UploadedPairsReadBackAsTheDrawnLists) {
    std::array<std::unique_ptr<Workload>, 2> storage{std::make_unique<Workload>(), std::make_unique<Workload>()};
    std::array<Workload*, 2> pointers{storage[0].get(), storage[1].get()};
    const WorkloadRecords records(pointers.data(), pointers.size());
    fill(*storage[0], 1);
    fill(*storage[1], 9);
    GameFrame previous;
    GameFrame current;
    const uint32_t zero = 0;
    const uint32_t one = 1;
    previous.set(records, &zero, 1);
    current.set(records, &one, 1);
    GameFrame::MatchFlags flags;
    ASSERT_TRUE(current.match(records, previous, flags));

    TransformProcessor transforms;
    TileProcessor tiles;
    LookAtProcessor lookAts;
    ProjectionProcessor projections;
    transforms.setup(worker.get());
    tiles.setup(worker.get());
    lookAts.setup(worker.get());
    projections.setup(worker.get());
    const TransformProcessor::ProcessParams transformParams{worker.get(), records, &current, &previous, 0.5f, 0.25f,
                                                            true, true};
    const FrameProcessParams params{worker.get(), records, &current, &previous, 0.5f, 0.25f};
    const ProjectionProcessor::ProcessParams projectionParams{worker.get(), records, &current, &previous,
                                                              0.5f, 0.25f, 1.0f};
    transforms.process(transformParams);
    tiles.process(params);
    lookAts.process(params);
    projections.process(projectionParams);
    transforms.upload(transformParams);
    tiles.upload(params);
    lookAts.upload(params);
    projections.upload(projectionParams);

    Workload& w = *storage[1];
    const DrawData& d = w.drawData;
    struct Target {
        const char* name;
        const void* data;
        size_t bytes;
        uint32_t pair;
    };
    const Target targets[] = {
        {"world", d.drawnWorldTransforms.data(), d.drawnWorldTransforms.size() * 64, DrawBufferPair::WorldTransforms},
        {"previous world", d.drawnPrevWorldTransforms.data(), d.drawnPrevWorldTransforms.size() * 64,
         DrawBufferPair::PrevWorldTransforms},
        {"inverse-transpose world", d.drawnInvTWorldTransforms.data(), d.drawnInvTWorldTransforms.size() * 64,
         DrawBufferPair::InvTWorldTransforms},
        {"modern world", d.drawnModernWorldTransforms.data(), d.drawnModernWorldTransforms.size() * 64,
         DrawBufferPair::ModernWorldTransforms},
        {"modern previous world", d.drawnModernPrevWorldTransforms.data(), d.drawnModernPrevWorldTransforms.size() * 64,
         DrawBufferPair::ModernPrevWorldTransforms},
        {"modern inverse-transpose world", d.drawnModernInvTWorldTransforms.data(),
         d.drawnModernInvTWorldTransforms.size() * 64, DrawBufferPair::ModernInvTWorldTransforms},
        {"tiles", d.drawnRdpTiles.data(), d.drawnRdpTiles.size() * 64, DrawBufferPair::RDPTiles},
        {"look-ats", d.drawnRspLookAts.data(), d.drawnRspLookAts.size() * 24, DrawBufferPair::RSPLookAts},
        {"view-projections", d.drawnViewProjTransforms.data(), d.drawnViewProjTransforms.size() * 64,
         DrawBufferPair::ViewProjTransforms},
    };
    BufferUploader* uploaders[] = {transforms.uploadList().uploader(), tiles.uploadList().uploader(),
                                   lookAts.uploadList().uploader(), projections.uploadList().uploader()};
    std::vector<std::unique_ptr<rhi::RenderBuffer>> readbacks;
    run([&](rhi::RenderCommandList& list) {
        // With several uploaders: all before-barriers, then all copies, then all after-barriers.
        for (BufferUploader* u : uploaders) {
            u->commandListBeforeBarriers(worker.get());
        }
        for (BufferUploader* u : uploaders) {
            u->commandListCopyResources(worker.get());
        }
        for (BufferUploader* u : uploaders) {
            u->commandListAfterBarriers(worker.get());
        }
        for (const Target& t : targets) {
            readbacks.push_back(readbackBuffer(t.bytes));
            list.copyBufferRegion({readbacks.back().get(), 0}, {w.drawBuffers.pairs[t.pair].gpuBuffer.get(), 0},
                                  t.bytes);
            const rhi::RenderBufferBarrier toHost{readbacks.back().get(), rhi::RenderBufferAccess::READ};
            list.barriers(rhi::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        }
        for (BufferUploader* u : uploaders) {
            u->wait();
        }
    });
    for (size_t i = 0; i < std::size(targets); i++) {
        SCOPED_TRACE(targets[i].name);
        ASSERT_GT(targets[i].bytes, 0u);
        const std::vector<uint8_t> got = readBack<uint8_t>(*readbacks[i], targets[i].bytes);
        EXPECT_EQ(std::memcmp(got.data(), targets[i].data, targets[i].bytes), 0);
    }
    // The transforms moved half-way: transform 0 from x = 1 to x = 9.
    EXPECT_EQ(d.drawnWorldTransforms[0].m[12], 5.0f);
    EXPECT_EQ(d.drawnRdpTiles[0].uls, 5.0f);
}

} // namespace
