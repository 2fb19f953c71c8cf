#pragma once

// Picture elements. The engine draws both from their "src": an image through the render
// interface's texture loads (a name queued to the UI, or a path resolved against the document's
// base, the assets folder), an SVG rasterised at its box's size and tinted by its image colour, or
// by its text colour while the image colour is unset. Neither hears events nor holds text.

#include "vorezadi/element.hpp"

#include <string_view>

namespace vorezadi {

class Image : public Element {
public:
    Image(ResourceId resource_id, Element* parent, std::string_view source);
    std::string_view get_type_name() const override { return "ImageView"; }
};

class Svg : public Element {
public:
    // The path of the SVG file, relative to the assets folder ("icons/Trash.svg").
    Svg(ResourceId resource_id, Element* parent, std::string_view path);
    std::string_view get_type_name() const override { return "Svg"; }
};

} // namespace vorezadi
