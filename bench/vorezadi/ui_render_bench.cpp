// One UI frame of 10,000 vertices in 250 batches: prepared (mapped, copied, kept as draws) and
// recorded into a command list, next to a single memcpy of the same vertex and index bytes. The
// ratio says what the per-batch bookkeeping and recording cost over the bytes themselves.

#include "vorezadi/ui_render_impl.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int batches = 250;
constexpr int quads_per_batch = 10; // 40 vertices, 60 indices
constexpr int frame_width = 1280;
constexpr int frame_height = 720;

double best_seconds(const std::function<void()>& run, int runs) {
    double best = 1e9;
    for (int repeat = 0; repeat < 7; repeat++) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; i++) {
            run();
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs);
    }
    return best;
}

} // namespace

int main() {
    auto render_interface = rhi::CreateVulkanInterface(nullptr);
    auto device = render_interface != nullptr ? render_interface->createDevice("") : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = frame_width;
    desc.height = frame_height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
    desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
    auto target = device->createTexture(desc);
    const rhi::RenderTexture* attachments[] = {target.get()};
    rhi::RenderFramebufferDesc framebuffer_desc;
    framebuffer_desc.colorAttachments = attachments;
    framebuffer_desc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebuffer_desc);
    {
        vorezadi::RmlRenderInterface_RE64_impl ui(render_interface.get(), device.get(), rhi::RenderSampleCount::COUNT_1);

        std::vector<uikit::Vertex> vertices(quads_per_batch * 4);
        std::vector<int> indices(quads_per_batch * 6);
        for (int q = 0; q < quads_per_batch; q++) {
            const float x = float(q * 10);
            const uikit::Colour colour{200, 100, 50, 255};
            vertices[q * 4 + 0] = {{x, 0}, colour, {0, 0}};
            vertices[q * 4 + 1] = {{x + 8, 0}, colour, {1, 0}};
            vertices[q * 4 + 2] = {{x + 8, 8}, colour, {1, 1}};
            vertices[q * 4 + 3] = {{x, 8}, colour, {0, 1}};
            const int at[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; i++) {
                indices[q * 6 + i] = q * 4 + at[i];
            }
        }
        const auto frame = [&] {
            ui.prepare(frame_width, frame_height);
            for (int b = 0; b < batches; b++) {
                ui.RenderGeometry(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()), 0,
                                  {float(b % 25) * 50, float(b / 25) * 50});
            }
            ui.finish_prepare();
            list->begin();
            list->setFramebuffer(framebuffer.get());
            ui.record_frame(list.get(), framebuffer.get());
            list->end();
        };
        frame(); // warm: the built-in texture and the grown buffers

        const size_t vertex_bytes = size_t(batches) * vertices.size() * sizeof(uikit::Vertex);
        const size_t index_bytes = size_t(batches) * indices.size() * sizeof(int);
        std::vector<uint8_t> source(vertex_bytes + index_bytes, 7), destination(vertex_bytes + index_bytes);
        const double framed = best_seconds(frame, 20);
        const double copied = best_seconds([&] {
            std::memcpy(destination.data(), source.data(), source.size());
            asm volatile("" : : "r"(destination.data()) : "memory");
        }, 200);
        std::printf("UI frame, %d vertices in %d batches, prepared and recorded: %.1f us\n",
                    batches * int(vertices.size()), batches, framed * 1e6);
        std::printf("memcpy of its %zu vertex and index bytes: %.1f us; the frame takes %.1f times as long\n",
                    source.size(), copied * 1e6, framed / copied);
    }
    return 0;
}
