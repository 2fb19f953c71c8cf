#include "effect_shader/effect_shader.hpp"
#include "mips_words.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace dwg::shader {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const Bytes& rom() {
    static const Bytes bytes = test::effect_rom();
    return bytes;
}

std::string failure_of(const Bytes& r, std::string_view shader_template) {
    try {
        cpu_effect_source(r, shader_template);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

const std::string kTemplate = "A\n{\nDWG_NATIVE_BLEND}\nB\n{\nDWG_NATIVE_OPAQUE}\nC\n";

TEST(CpuEffectSource, BodiesMatchTheGoldenFiles) {
    const std::string blend = read_file(std::string(DWG_EFFECT_GOLDEN_DIR) + "/blend_body.hlsl");
    const std::string opaque = read_file(std::string(DWG_EFFECT_GOLDEN_DIR) + "/opaque_body.hlsl");
    EXPECT_EQ(cpu_effect_source(rom(), kTemplate), "A\n{\n" + blend + "}\nB\n{\n" + opaque + "}\nC\n");
    // 16 declarations and a return; one declaration and a return.
    EXPECT_EQ(std::count(blend.begin(), blend.end(), '\n'), 17);
    EXPECT_EQ(std::count(opaque.begin(), opaque.end(), '\n'), 2);
}

TEST(CpuEffectSource, KitTemplateKeepsEveryCharacterButTheMarkers) {
    const std::string kit_template = read_file(std::string(DWG_SHADER_TEMPLATE_DIR) + "/CpuFramebufferEffectsPS.hlsl");
    const std::string source = cpu_effect_source(rom(), kit_template);
    const std::size_t blend_at = kit_template.find(kBlendMarker);
    const std::size_t opaque_at = kit_template.find(kOpaqueMarker);
    ASSERT_NE(blend_at, std::string::npos);
    ASSERT_LT(blend_at, opaque_at);
    const std::string blend = read_file(std::string(DWG_EFFECT_GOLDEN_DIR) + "/blend_body.hlsl");
    const std::string opaque = read_file(std::string(DWG_EFFECT_GOLDEN_DIR) + "/opaque_body.hlsl");
    EXPECT_EQ(source, kit_template.substr(0, blend_at) + blend +
                          kit_template.substr(blend_at + kBlendMarker.size(), opaque_at - blend_at - kBlendMarker.size()) +
                          opaque + kit_template.substr(opaque_at + kOpaqueMarker.size()));
    EXPECT_EQ(source.find("DWG_NATIVE"), std::string::npos);
}

TEST(CpuEffectSource, TemplateMarkersMustAppearExactlyOnce) {
    constexpr const char* kMarker = "Invalid native shader template marker";
    const std::pair<const char*, std::string> cases[] = {
        {"no_markers", "nothing here\n"},
        {"no_opaque", "{\nDWG_NATIVE_BLEND}\n"},
        {"no_blend", "{\nDWG_NATIVE_OPAQUE}\n"},
        {"blend_twice", "DWG_NATIVE_BLEND}\nDWG_NATIVE_OPAQUE}\nDWG_NATIVE_BLEND}\n"},
        {"blend_twice_adjacent", "DWG_NATIVE_BLENDDWG_NATIVE_BLEND DWG_NATIVE_OPAQUE"},
        {"opaque_twice", "DWG_NATIVE_OPAQUE DWG_NATIVE_BLEND DWG_NATIVE_OPAQUE"},
        {"truncated_marker", "DWG_NATIVE_BLEN DWG_NATIVE_OPAQUE"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(failure_of(rom(), text), kMarker) << name;
    // The markers may stand anywhere, in either order.
    EXPECT_EQ(failure_of(rom(), "DWG_NATIVE_OPAQUEDWG_NATIVE_BLEND"), "");
}

TEST(CpuEffectSource, RomSizeIsCheckedBeforeAnyTranslation) {
    // Junk where the code would be: a translation would fail differently.
    for (std::size_t size : {std::size_t{0x1FFFFFF}, std::size_t{0x2000001}, std::size_t{0x24400}}) {
        Bytes r(size, 0xFF);
        EXPECT_EQ(failure_of(r, kTemplate), "Invalid shader ROM size") << size;
    }
    Bytes junk(0x2000000, 0xFF);
    EXPECT_EQ(failure_of(junk, kTemplate), "Unsupported scalar shader instruction");
}

TEST(CpuEffectSource, FailuresOfTheOpaqueBlockEndTheWholeSource) {
    Bytes r = rom();
    test::put_words(r, 0x24340, {test::ori(15, 9, 1)}); // reads a register the opaque block has no name for
    EXPECT_EQ(failure_of(r, kTemplate), "Scalar shader reads an undefined register");
    test::put_words(r, 0x24340, {test::ori(15, 15, 1)});
    test::put_words(r, 0x2437C + 0x34, {test::i_type(9, 4, 8, 1)}); // addiu at the end of the blend block
    EXPECT_EQ(failure_of(r, kTemplate), "Unsupported scalar shader instruction");
}

} // namespace
} // namespace dwg::shader
