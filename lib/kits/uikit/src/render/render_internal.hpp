#pragma once

// The render module's records, shared by its sources: per-element geometry, the image cache and
// the module that owns the render interface.

#include "uikit/element.hpp"
#include "uikit/factory.hpp"
#include "uikit/render.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace uikit::render_detail {

// One batch of an element, relative to its border box. An atlas batch names its page, whose
// texture is looked up when drawing (a page uploaded again regenerates nothing).
struct Batch {
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    TextureHandle texture = 0;
    int atlas_page = -1;
    bool textured = false; // drawn only with a live texture
};

// Everything an element's geometry is made of; geometry is made again only when this changes.
struct GeometryKey {
    float width = 0, height = 0;
    float border[4] = {};
    float padding[4] = {};
    float radii[4] = {};
    Colour background, border_colour[4], colour, image_colour;
    float opacity = 1.0f;
    std::vector<float> pieces; // text: cluster ranges and pen positions
    std::string text;
    TextureHandle texture = 0;
    Vector2i texture_size;
    uint64_t image_epoch = 0;
    bool text_node = false;
    friend bool operator==(const GeometryKey&, const GeometryKey&) = default;
};

class RenderModule;

class RenderAspect final : public ElementAspect {
public:
    ~RenderAspect() override;
    GeometryKey key;
    bool valid = false;
    uint64_t refreshed_in = 0; // the render that last brought the geometry up to date
    std::vector<Batch> batches;
    // `svg`: the rasterised texture, its size in pixels and the file it came from.
    RenderModule* owner = nullptr;
    TextureHandle svg_texture = 0;
    Vector2i svg_size;
    std::string svg_source;
    bool svg_failed = false;
};

struct LoadedImage {
    TextureHandle handle = 0;
    Vector2i size;
    bool ok = false; // the load answered true
};

// A parsed SVG file: its intrinsic size and bytes, read once per source.
struct SvgFile {
    bool ok = false;
    std::string bytes;
    Vector2f size;
};

class RenderModule final : public Plugin {
public:
    RenderInterface* render_interface = nullptr;
    RenderStats stats;
    std::map<std::string, LoadedImage, std::less<>> images;
    std::map<std::string, SvgFile, std::less<>> svg_files;
    std::set<std::string, std::less<>> reported; // sources that had their diagnostic
    std::set<RenderAspect*> svg_users;             // aspects holding an SVG texture
    uint64_t image_epoch = 0;
    uint64_t frame = 0; // renders so far
    Engine* engine = nullptr;

    bool on_initialise(Engine& engine) override;
    void on_shutdown(Engine& engine) override;

    // The image of a source, loaded on first use.
    const LoadedImage& image(const std::string& source);
    const SvgFile& svg_file(const std::string& source);
    void release(TextureHandle handle);
    // One diagnostic per source.
    void report(const std::string& source, const std::string& message);
};

RenderModule& render_module(Engine& engine);

// The source an `img` or `svg` shows, resolved against its document; empty for none.
std::string image_source(const Element& element);

// Makes the element's batches relative to its border box.
void build_box(const Element& element, float opacity, std::vector<Batch>& out);
void build_text(Element& text_node, const Element& parent, float opacity, std::vector<Batch>& out);
void build_image(const Vector2f& at, const Vector2f& size, TextureHandle texture, Colour tint, float opacity,
                 std::vector<Batch>& out);

// `svg`: rasterises the file at `size` whole pixels into straight RGBA; false when it cannot.
bool rasterise_svg(const SvgFile& file, Vector2i size, std::vector<uint8_t>& rgba, std::string& error);
bool parse_svg(const std::string& bytes, Vector2f& size, std::string& error);

} // namespace uikit::render_detail
