#include "re64/gbi/gbi_manager.hpp"

#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_f3d_variants.hpp"
#include "re64/gbi/gbi_f3dqrn.hpp"
#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/gbi/gbi_s2dex.hpp"

namespace RE64 {

namespace {

GBISetups makeProductionSetups() {
    GBISetups setups;
    setups.rdp = &GBI_RDP::setup;
    const auto family = [&setups](GBIFamily f, void (*setup)(GBI*)) { setups.families[uint32_t(f)] = setup; };
    family(GBIFamily::F3D, &GBI_F3D::setup);
    family(GBIFamily::F3DVOTMIR, &GBI_F3DVOTMIR::setup);
    family(GBIFamily::F3DQZ, &GBI_F3DQZ::setup);
    family(GBIFamily::F3DWAVE, &GBI_F3DWAVE::setup);
    family(GBIFamily::F3DQRN, &GBI_F3DQRN::setup);
    family(GBIFamily::F3DEX, &GBI_F3DEX::setup);
    family(GBIFamily::F3DEX2, &GBI_F3DEX2::setup);
    family(GBIFamily::F3DZEX2, &GBI_F3DZEX2::setup);
    family(GBIFamily::L3DEX2, &GBI_L3DEX2::setup);
    family(GBIFamily::S2DEX, &GBI_S2DEX::setup);
    family(GBIFamily::S2DEX2, &GBI_S2DEX2::setup);
    return setups;
}

} // namespace

// Each family's command table registers its setup here as it is built.
const GBISetups& productionGBISetups() {
    static const GBISetups setups = makeProductionSetups();
    return setups;
}

} // namespace RE64
