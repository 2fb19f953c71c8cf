#include "vorezadi/image.hpp"

namespace vorezadi {

Image::Image(ResourceId resource_id, Element* parent, std::string_view source)
    : Element(resource_id, parent, 0u, "img", false) {
    set_src(source);
}

Svg::Svg(ResourceId resource_id, Element* parent, std::string_view path)
    : Element(resource_id, parent, 0u, "svg", false) {
    set_src(path);
}

} // namespace vorezadi
