#include "extended_assembler.hpp"

namespace re64_test::dl {

namespace hook {

Command record(uint32_t noOpOpcode, uint32_t operation, uint32_t argument) {
    return {word(op(noOpOpcode, Magic), (operation & 0xF) << 28 | (argument & 0x0FFFFFFF))};
}
Command version(uint32_t noOpOpcode, uint32_t address) { return record(noOpOpcode, 0, address); }
Command enable(uint32_t noOpOpcode, uint32_t prefix) { return record(noOpOpcode, 1, prefix); }
Command disable(uint32_t noOpOpcode) { return record(noOpOpcode, 2, 0); }
Command call(uint32_t noOpOpcode, uint32_t address) { return record(noOpOpcode, 3, address); }
Command branch(uint32_t noOpOpcode, uint32_t address) { return record(noOpOpcode, 4, address); }
Command pushScope(uint32_t noOpOpcode, uint32_t prefix) { return record(noOpOpcode, 5, prefix); }
Command popScope(uint32_t noOpOpcode) { return record(noOpOpcode, 6, 0); }

} // namespace hook

namespace ext {

Command command(uint32_t prefix, uint32_t subOpcode, uint32_t w1, std::initializer_list<RE64::DisplayList> more) {
    Command c{word(op(prefix, subOpcode), w1)};
    c.insert(c.end(), more.begin(), more.end());
    return c;
}

RE64::DisplayList halves(int32_t a, int32_t b, int32_t c, int32_t d) {
    const auto pair = [](int32_t high, int32_t low) { return uint32_t(uint16_t(high)) << 16 | uint16_t(low); };
    return word(pair(a, b), pair(c, d));
}

uint32_t groupSettingsWord(const GroupSettings& s) {
    return (s.push & 1) | (s.projection & 1) << 1 | (s.decompose & 1) << 2 | (s.position & 3) << 3 |
           (s.rotation & 3) << 5 | (s.scale & 3) << 7 | (s.skew & 3) << 9 | (s.perspective & 3) << 11 |
           (s.vertex & 3) << 13 | (s.tile & 3) << 15 | (s.ordering & 3) << 17 | (s.editable & 1) << 19 |
           (s.aspect & 3) << 20 | (s.texcoord & 3) << 22 | (s.lookAt & 3) << 24;
}

} // namespace ext

namespace {
Command f3dGeometryBits(uint32_t bits) { return f3d::setGeometryMode(bits); }
Command f3dex2GeometryBits(uint32_t bits) { return f3dex2::geometryMode(0xFFFFFF, bits); }
} // namespace

const std::vector<TableStyle>& tableStyles() {
    static const std::vector<TableStyle> styles = {
        {"F3D", RE64::GBIFamily::F3D, hook::F3DNoOp, &f3d::end, &f3dGeometryBits, &f3d::rdpHalf1, 4},
        {"F3DEX2", RE64::GBIFamily::F3DEX2, hook::F3DEX2NoOp, &f3dex2::end, &f3dex2GeometryBits, &f3dex2::rdpHalf1, 1},
    };
    return styles;
}

} // namespace re64_test::dl
