#include "re64/gbi/transform_group_text.hpp"

#include <cstdio>

namespace RE64 {

std::string transformGroupText(const TransformGroup& g) {
    // The longest text (every value 255, a ten-digit id) needs well under 160 bytes.
    char text[192];
    const int length = std::snprintf(
        text, sizeof(text),
        "0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u EDIT %u)",
        unsigned(g.matrixId), unsigned(g.positionInterpolation), unsigned(g.rotationInterpolation),
        unsigned(g.scaleInterpolation), unsigned(g.skewInterpolation), unsigned(g.perspectiveInterpolation),
        unsigned(g.vertexInterpolation), unsigned(g.texcoordInterpolation), unsigned(g.tileInterpolation),
        unsigned(g.lookAtInterpolation), unsigned(g.ordering), unsigned(g.aspect), unsigned(g.editable));
    return std::string(text, length > 0 ? size_t(length) : 0);
}

} // namespace RE64
