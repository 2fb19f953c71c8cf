#pragma once

// Rendering: the engine hands the renderer batches of triangles through a render interface, one
// batch per piece of an element (background, border, text of one atlas page, image), with the
// element's absolute position as the translation, so that moving or scrolling an element
// regenerates nothing. Geometry is kept per element relative to its border box and made again only
// when what it is made of changes (box size, edges, colours, opacity, text placement, textures).
//
// Paint order: documents bottom first; within one, an element's background and border, then its
// in-flow descendants in tree order, then its positioned descendants in tree order (each painted
// the same way). Overflow other than visible clips descendants to the padding box (the bounding
// box of a transformed clipper); nested clips intersect; the scissor is clamped to the context and
// content clipped away entirely is skipped. A transformed element's subtree is drawn under its
// transform (set before, cleared after; nested ones multiply). Opacity multiplies down the tree
// into the vertex colours.
//
// Textures: texture 0 is "untextured". A load or generate that fails or answers handle 0 leaves
// the piece without a texture and nothing textured of it is drawn; every other handle is released
// exactly once. `img` loads its resolved source through `LoadTexture` (one load per source, shared
// by every element showing it); `svg` is rasterised with librsvg at its content box's whole-pixel
// size and handed over through `GenerateTexture`.

#include "uikit/glyph_atlas.hpp"
#include "uikit/layout.hpp"
#include "uikit/property.hpp"
#include "uikit/types.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace uikit {

class Context;
class Engine;

// Positions in pixels from the context's top-left; straight (not premultiplied) alpha.
struct Vertex {
    Vector2f position;
    Colour colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "the renderer reads vertices as 20-byte records");
static_assert(offsetof(Vertex, position) == 0 && offsetof(Vertex, colour) == 8 && offsetof(Vertex, tex_coord) == 12,
              "position at 0, colour at 8, texture coordinate at 12");

// What the engine draws through. Set before `initialise` (set_render_interface); not owned.
class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // One batch of triangles; `texture` 0 draws untextured. Vertices are moved by `translation`.
    virtual void RenderGeometry(const Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                                TextureHandle texture, const Vector2f& translation) = 0;
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    // A 4x4 column-major matrix applied after the translation; null for none.
    virtual void SetTransform(const float* matrix) = 0;
    // An image by its source; false (or handle 0) when it cannot be had.
    virtual bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const std::string& source) = 0;
    // RGBA8 pixels, rows top to bottom, straight alpha; false (or handle 0) when it cannot be made.
    virtual bool GenerateTexture(TextureHandle& texture_handle, const uint8_t* source, Vector2i source_dimensions) = 0;
    virtual void ReleaseTexture(TextureHandle texture_handle) = 0;
};

// Throws std::logic_error while the engine is initialised. Null removes it (nothing is drawn).
void set_render_interface(Engine& engine, RenderInterface* render_interface);
RenderInterface* render_interface(Engine& engine);

// Draws every shown document of the context, bottom first, through the engine's render interface.
// Call after `Context::update`.
void render(Context& context);

// Releases the texture loaded for this source (one ReleaseTexture) and the SVG textures made from
// it; elements showing it load or rasterise it again at the next render. False when nothing is
// held under that name.
bool release_texture(Engine& engine, std::string_view source);

struct RenderStats {
    uint64_t regenerated = 0; // element geometries made (again)
    uint64_t batches = 0;     // RenderGeometry calls
    uint64_t loads = 0;       // LoadTexture calls
    uint64_t generated = 0;   // GenerateTexture calls
};
const RenderStats& render_stats(Engine& engine);

// The largest side of a rasterised image.
inline constexpr int max_image_side = 16384;

} // namespace uikit
