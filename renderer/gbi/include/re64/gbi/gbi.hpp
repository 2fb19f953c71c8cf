#pragma once

// The command table of one microcode family: the function of every opcode, the family's matrix and
// geometry-mode bit values, and the variant flags of the build identified last.

#include "re64/gbi/display_list.hpp"

#include <array>
#include <cstdint>
#include <map>

namespace RE64 {

// Family numbers, as stored in tables and database rows (scoped: RDP is also the RDP state's name).
enum class GBIFamily : uint32_t {
    Unknown = 0, // recognised but unsupported: only the RDP commands
    RDP = 1,     // lists of raw RDP commands
    F3D = 2,
    F3DVOTMIR = 3,
    F3DQZ = 4,
    F3DWAVE = 5,
    F3DQRN = 6,
    F3DEX = 7,
    F3DEX2 = 8,
    F3DZEX2 = 9,
    S2DEX = 10,
    S2DEX2 = 11,
    L3DEX2 = 12,
};

constexpr uint32_t GBIFamilyCount = 13;

enum class F3DENUM : uint32_t {
    MtxModelView = 0,
    MtxProjection = 1,
    MtxMultiply = 2,
    MtxLoad = 3,
    MtxNoPush = 4,
    MtxPush = 5,
    TextureEnable = 6,
    ShadingSmooth = 7,
    CullFront = 8,
    CullBack = 9,
    CullBoth = 10,
};

struct GBI {
    uint32_t family = 0; // a GBIFamily; 0 also in a table never set up
    GBIResetFunction resetHook = nullptr;
    GBIResetFunction loadHook = nullptr;
    std::array<GBIFunction, 256> map{}; // by opcode; null = unsupported
    std::map<F3DENUM, uint32_t> constants;
    uint8_t lxVariant = 0;
    uint8_t NoN = 0;
    uint8_t rejVariant = 0;
    uint8_t hVariant = 0;
    uint8_t pointLighting = 0;
};

// The two value sets a family's setup installs (each replaces the whole map): F3D-style for F3D,
// F3DEX, F3DVOTMIR, F3DQZ, F3DWAVE, F3DQRN and S2DEX; F3DEX2-style for F3DEX2, F3DZEX2, L3DEX2 and
// S2DEX2.
void setF3DConstants(GBI& gbi);
void setF3DEX2Constants(GBI& gbi);

} // namespace RE64
