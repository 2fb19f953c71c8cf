#include "re64/gbi/gbi.hpp"

namespace RE64 {

void setF3DConstants(GBI& gbi) {
    gbi.constants = {
        {F3DENUM::MtxModelView, 0},    {F3DENUM::MtxProjection, 1}, {F3DENUM::MtxMultiply, 0},
        {F3DENUM::MtxLoad, 2},         {F3DENUM::MtxNoPush, 0},     {F3DENUM::MtxPush, 4},
        {F3DENUM::TextureEnable, 2},   {F3DENUM::ShadingSmooth, 0x200}, {F3DENUM::CullFront, 0x1000},
        {F3DENUM::CullBack, 0x2000},   {F3DENUM::CullBoth, 0x3000},
    };
}

void setF3DEX2Constants(GBI& gbi) {
    gbi.constants = {
        {F3DENUM::MtxModelView, 0},    {F3DENUM::MtxProjection, 4},      {F3DENUM::MtxMultiply, 0},
        {F3DENUM::MtxLoad, 2},         {F3DENUM::MtxNoPush, 0},          {F3DENUM::MtxPush, 1},
        {F3DENUM::TextureEnable, 0},   {F3DENUM::ShadingSmooth, 0x200000}, {F3DENUM::CullFront, 0x200},
        {F3DENUM::CullBack, 0x400},    {F3DENUM::CullBoth, 0x600},
    };
}

} // namespace RE64
