// Typing 10,000 characters into a text input one by one, each edit laid out and rendered, next to
// laying out and rendering the final text once; and one key press in the middle of a 10,000-character
// field next to one in a 100-character field.

#include "bench_support.hpp"
#include "uikit/uikit.hpp"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Takes the geometry and keeps nothing: the cost measured is the engine's own.
class NullRender final : public uikit::RenderInterface {
public:
    void RenderGeometry(const uikit::Vertex*, int vertices, const int*, int, uikit::TextureHandle,
                        const uikit::Vector2f&) override {
        drawn += static_cast<std::size_t>(vertices);
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    void SetTransform(const float*) override {}
    bool LoadTexture(uikit::TextureHandle&, uikit::Vector2i&, const std::string&) override { return false; }
    bool GenerateTexture(uikit::TextureHandle& handle, const uint8_t*, uikit::Vector2i) override {
        handle = ++textures;
        return true;
    }
    void ReleaseTexture(uikit::TextureHandle) override {}
    std::size_t drawn = 0;
    uikit::TextureHandle textures = 0;
};

constexpr int characters = 10000;

uikit::Document* page(uikit::Context& context, const std::string& value) {
    uikit::Document* doc = context.load_document_from_memory(
        "<rml><head><style>body { font-family: Lato; font-size: 16px; } input { display: block; width: 1200px; }"
        "</style></head><body><input id=\"field\" value=\"" + value + "\"/></body></rml>",
        "bench.rml");
    doc->show();
    return doc;
}

// Seconds for one key press (typed, laid out and rendered) in the middle of a field of `length`
// characters.
double key_press(uikit::Context& context, int length) {
    std::string value;
    for (int i = 0; i < length; ++i) {
        value += i % 10 == 9 ? ' ' : static_cast<char>('a' + i % 9);
    }
    uikit::Document* doc = page(context, value);
    context.update();
    uikit::Element* field = doc->element_by_id("field");
    uikit::focus(*field);
    uikit::set_caret(*field, value.size() / 2);
    bool add = true;
    const double seconds = uikit_bench::best_seconds([&] {
        if (add) {
            context.process_text_input("x");
        } else {
            context.process_key_down(uikit::key_backspace, 0);
        }
        add = !add;
        context.update();
        uikit::render(context);
    }, 50);
    doc->close();
    context.update();
    return seconds;
}

} // namespace

int main() {
    NullRender target;
    uikit::Engine engine;
    uikit::set_render_interface(engine, &target);
    engine.initialise();
    if (!uikit::load_font_face(engine, uikit_bench::font_path, false)) {
        std::fprintf(stderr, "%s is missing (fonts-lato)\n", uikit_bench::font_path);
        return 1;
    }
    uikit::Context* context = engine.create_context("bench", {1280, 720});

    uikit::Document* typed = page(*context, "");
    context->update();
    uikit::focus(*typed->element_by_id("field"));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < characters; ++i) {
        const char c[2] = {static_cast<char>('a' + i % 26), 0};
        context->process_text_input(c);
        context->update();
        uikit::render(*context);
    }
    const double typing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string final_value = typed->element_by_id("field")->attribute_or("value", "");
    typed->close();
    context->update();

    const double once = uikit_bench::best_seconds([&] {
        uikit::Document* doc = page(*context, final_value);
        context->update();
        uikit::render(*context);
        doc->close();
        context->update();
    }, 3);
    std::printf("typing %d characters (layout and render per edit): %.1f ms, %.1f us per character\n", characters,
                typing * 1e3, typing / characters * 1e6);
    std::printf("laying out and rendering the final text once: %.2f ms; typing costs %.0f times that\n", once * 1e3,
                typing / once);
    const double short_field = key_press(*context, 100);
    const double long_field = key_press(*context, characters);
    std::printf("a key press in a 100-character field: %.1f us; in a %d-character one: %.1f us, %.2f times\n",
                short_field * 1e6, characters, long_field * 1e6, long_field / short_field);
    return 0;
}
