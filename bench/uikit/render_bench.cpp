// Renders a 500-element settings-like page through a render interface that only counts, and
// prints: the geometries an unchanged page makes again (0 expected), the render's cost next to one
// copy of all the vertex and index bytes it hands over, and what one element's colour change and
// transform change make again. Each timing is the best of several repeats.

#include "bench_support.hpp"

#include "uikit/uikit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using uikit_bench::best_seconds;
using uikit_bench::font_path;

// Counts what it is handed; textures are plain numbers.
class CountingRender final : public uikit::RenderInterface {
public:
    void RenderGeometry(const uikit::Vertex*, int vertices, const int*, int indices, uikit::TextureHandle,
                        const uikit::Vector2f&) override {
        bytes += static_cast<std::size_t>(vertices) * sizeof(uikit::Vertex) +
                 static_cast<std::size_t>(indices) * sizeof(int);
        ++batches;
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    void SetTransform(const float*) override {}
    bool LoadTexture(uikit::TextureHandle& handle, uikit::Vector2i& size, const std::string&) override {
        handle = next++;
        size = {16, 16};
        return true;
    }
    bool GenerateTexture(uikit::TextureHandle& handle, const uint8_t*, uikit::Vector2i) override {
        handle = next++;
        return true;
    }
    void ReleaseTexture(uikit::TextureHandle) override {}
    std::size_t bytes = 0;
    std::size_t batches = 0;
    uikit::TextureHandle next = 1;
};

} // namespace

int main() {
    CountingRender counter;
    uikit::Engine engine;
    uikit::set_render_interface(engine, &counter);
    engine.initialise();
    if (!uikit::load_font_face(engine, font_path, false)) {
        std::fprintf(stderr, "%s is missing (fonts-lato)\n", font_path);
        return 1;
    }
    uikit::Context* context = engine.create_context("bench", {1280, 720});
    const std::string body = uikit_bench::settings_rows();
    uikit::Document* doc = context->load_document_from_memory(
        "<rml><head><style>body { font-family: Lato; font-size: 16px; } div { display: block; }"
        ".row { height: 24px; border-bottom: 1px #404040; background-color: #202020; }"
        ".label { display: inline-block; width: 300px; color: #ffffff; }"
        ".option { padding: 0 6px; border-radius: 4px; background-color: #303030; color: #c0c0c0; }"
        ".button { display: inline-block; border: 1px #808080; border-radius: 6px; color: #ffffff; }"
        "</style></head><body>" +
            body + "</body></rml>",
        "bench.rml");
    doc->show();
    context->update();
    uikit::render(*context); // the first render makes every geometry

    const uint64_t made = uikit::render_stats(engine).regenerated;
    counter.bytes = 0;
    counter.batches = 0;
    context->update();
    uikit::render(*context);
    const std::size_t bytes = counter.bytes;
    const std::size_t batches = counter.batches;
    std::printf("page: %llu geometries made at first; an unchanged render makes %llu again (%zu batches, %zu bytes)\n",
                static_cast<unsigned long long>(made),
                static_cast<unsigned long long>(uikit::render_stats(engine).regenerated - made), batches, bytes);

    const double render = best_seconds([&] { uikit::render(*context); }, 20);
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const double copy = best_seconds(
        [&] {
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" : : "r"(to.data()) : "memory");
        },
        200);
    std::printf("unchanged render: %.1f us; one copy of its bytes: %.2f us; ratio %.1f\n", render * 1e6, copy * 1e6,
                render / copy);

    uikit::Element* label = doc->element_by_id("label7");
    uint64_t before = uikit::render_stats(engine).regenerated;
    uikit::set_property(*label, uikit::PropertyId::color, uikit::Property::make_colour({255, 0, 0, 255}));
    context->update();
    uikit::render(*context);
    std::printf("one label's colour change makes %llu geometries again (its box, whose unset border colours follow it, and its text)\n",
                static_cast<unsigned long long>(uikit::render_stats(engine).regenerated - before));
    before = uikit::render_stats(engine).regenerated;
    uikit::set_property(*label, uikit::PropertyId::transform,
                        uikit::Property::make_transform({{uikit::TransformPrimitive::Kind::translate, 4, 2}}));
    context->update();
    uikit::render(*context);
    std::printf("its transform change makes %llu geometries again (the matrix is set around it instead)\n",
                static_cast<unsigned long long>(uikit::render_stats(engine).regenerated - before));
    return 0;
}
