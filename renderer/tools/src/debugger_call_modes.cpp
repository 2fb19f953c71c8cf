// The body of an open game call in the render debugger's tree, second half: the combiner, the
// other modes with the blender analysis, the geometry mode, the colours and the shader dumps.
#include "re64/tools/debugger_call_details.hpp"

#include "re64/tools/color_combiner.hpp"
#include "re64/common/color_converter.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/frame/framebuffer_pair.hpp"
#include "re64/frame/game_call.hpp"
#include "re64/passes/raster_shader.hpp"

#include <imgui.h>

#include <array>

namespace RE64 {

namespace {

uint32_t modeBits(uint32_t word, uint32_t shift, uint32_t width = 2) { return (word >> shift) & ((1u << width) - 1u); }

void modeLine(const char* label, const char* name) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    ImGui::Text("%s", name);
}

void combineNode(const DrawCall& call) {
    const interop::ColorCombiner combiner = interop::ColorCombiner::fromDrawCall(call.colorCombiner);
    if (!ImGui::TreeNode("Combine", "Combine: %u %u", combiner.L, combiner.H)) {
        return;
    }
    ImGui::Indent();
    for (uint8_t cycle = 0; cycle < 2; ++cycle) {
        ImGui::Text("Cycle #%u:", unsigned(cycle));
        ImGui::Indent();
        ImGui::Text("Color: %s", combiner.cycleColorText(cycle).c_str());
        ImGui::Text("Alpha: %s", combiner.cycleAlphaText(cycle).c_str());
        ImGui::Unindent();
    }
    ImGui::Unindent();
    ImGui::TreePop();
}

void blenderLines(uint32_t omL, uint32_t omH) {
    static constexpr std::array<const char*, 4> colorNames{"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR",
                                                           "FOG_COLOR"};
    static constexpr std::array<const char*, 4> alphaNames{"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
    static constexpr std::array<const char*, 4> betaNames{"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};
    const BlenderAnalysis a = analyzeBlender(omL, omH);
    ImGui::Text("Blender cycles used: %d", a.cyclesUsed);
    ImGui::Text("Blender cycles computed: %d", a.cyclesComputed);
    ImGui::Text("Blender simple emulation: %d", int(a.simpleEmulation));
    if (!a.simpleEmulation) {
        ImGui::Text("Blender approximation: %d", a.approximation);
    }
    for (int c = 0; c < 2; ++c) {
        const BlenderAnalysis::Cycle& cycle = a.cycles[c];
        ImGui::Text("Cycle #%d:", c);
        ImGui::Indent();
        ImGui::Text("P: %s", colorNames[cycle.P]);
        ImGui::Text("M: %s", colorNames[cycle.M]);
        ImGui::Text("A: %s", alphaNames[cycle.A]);
        ImGui::Text("B: %s", betaNames[cycle.B]);
        ImGui::Text("Color = (%s * %s + %s * %s)", colorNames[cycle.P], alphaNames[cycle.A], colorNames[cycle.M],
                    betaNames[cycle.B]);
        if (c == a.cyclesComputed - 1) {
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::Text(" / (%s + %s)", alphaNames[cycle.A], betaNames[cycle.B]);
        }
        if (!a.simpleEmulation) {
            ImGui::Text("Passthrough: %d", int(cycle.passthrough));
            ImGui::Text("Numerator can overflow: %d", int(cycle.numeratorCanOverflow));
            ImGui::Text("Uses framebuffer color: %d", int(cycle.usesFramebufferColor));
        }
        ImGui::Unindent();
    }
}

void otherModeLowNode(uint32_t omL, uint32_t omH) {
    if (!ImGui::TreeNode("Other mode low", "Other mode low: %u", omL)) {
        return;
    }
    static constexpr std::array<const char*, 4> alphaCompare{"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    static constexpr std::array<const char*, 4> coverage{"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL",
                                                         "CVG_DST_SAVE"};
    static constexpr std::array<const char*, 4> zModes{"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    ImGui::Indent();
    ImGui::Text("Alpha compare: %s", alphaCompare[modeBits(omL, 0)]);
    ImGui::Text("Coverage destination: %s", coverage[modeBits(omL, 8)]);
    ImGui::Text("Coverage multiply alpha: %d", int(modeBits(omL, 12, 1)));
    ImGui::Text("Alpha coverage select: %d", int(modeBits(omL, 13, 1)));
    ImGui::Text("Color on coverage: %d", int(modeBits(omL, 7, 1)));
    ImGui::Text("Anti-aliasing enabled: %d", int(modeBits(omL, 3, 1)));
    ImGui::Text("Z source: %s", modeBits(omL, 2, 1) ? "G_ZS_PRIM" : "G_ZS_PIXEL");
    ImGui::Text("Z compare: %d", int(modeBits(omL, 4, 1)));
    ImGui::Text("Z update: %d", int(modeBits(omL, 5, 1)));
    ImGui::Text("Z mode: %s", zModes[modeBits(omL, 10)]);
    ImGui::Text("Force blender: %d", int(modeBits(omL, 14, 1)));
    blenderLines(omL, omH);
    ImGui::Unindent();
    ImGui::TreePop();
}

void otherModeHighNode(uint32_t omH) {
    if (!ImGui::TreeNode("Other mode high", "Other mode high: %u", omH)) {
        return;
    }
    static constexpr std::array<const char*, 4> cycleTypes{"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static constexpr std::array<const char*, 4> filters{"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
    static constexpr std::array<const char*, 4> details{"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL",
                                                        "G_TD_SHARPEN | G_TD_DETAIL"};
    static constexpr std::array<const char*, 4> luts{"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
    static constexpr std::array<const char*, 4> alphaDither{"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE",
                                                            "G_AD_DISABLE"};
    static constexpr std::array<const char*, 4> rgbDither{"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    ImGui::Indent();
    modeLine("Cycle type:", cycleTypes[modeBits(omH, 20)]);
    modeLine("Texture filtering:", filters[modeBits(omH, 12)]);
    modeLine("Texture detail:", details[modeBits(omH, 17)]);
    modeLine("Texture LUT:", luts[modeBits(omH, 14)]);
    modeLine("Alpha Dither:", alphaDither[modeBits(omH, 4)]);
    modeLine("RGB Dither:", rgbDither[modeBits(omH, 6)]);
    ImGui::Text("Combiner key: %s", modeBits(omH, 8, 1) ? "G_CK_KEY" : "G_CK_NONE");
    ImGui::Text("Texture LOD: %s", modeBits(omH, 16, 1) ? "G_TL_LOD" : "G_TL_TILE");
    ImGui::Text("Texture perspective: %s", modeBits(omH, 19, 1) ? "G_TP_PERSP" : "G_TP_NONE");
    ImGui::Unindent();
    ImGui::TreePop();
}

void geometryModeNode(const DrawCall& call) {
    const uint32_t g = call.geometryMode;
    if (!ImGui::TreeNode("Geometry mode", "Geometry mode: %u", g)) {
        return;
    }
    ImGui::Indent();
    ImGui::Text("Lighting: %d", int(modeBits(g, 17, 1)));
    ImGui::Text("Point lighting: %d", int(modeBits(g, 22, 1)));
    ImGui::Text("Texture gen: %d", int(modeBits(g, 18, 1)));
    ImGui::Text("Texture gen linear: %d", int(modeBits(g, 19, 1)));
    ImGui::Text("Fog: %d", int(modeBits(g, 16, 1)));
    ImGui::Text("Cull flags: %u", g & call.cullBothMask);
    ImGui::Text("Shading: %u", modeBits(g, 2, 1));
    ImGui::Text("Shading smooth: %u", (g & call.shadingSmoothMask) != 0 ? 1u : 0u);
    ImGui::Unindent();
    ImGui::TreePop();
}

void colorLine(const char* format, const float4& c) { ImGui::Text(format, c.x, c.y, c.z, c.w); }

void colorLines(const FramebufferPair& pair, const DrawCall& call) {
    const interop::RDPParams& p = call.rdpParams;
    colorLine("Prim color: %f %f %f %f", p.primColor);
    ImGui::Text("Prim LOD (Frac/Min): %f %f", p.primLOD.x, p.primLOD.y);
    ImGui::Text("Prim depth (Z/DZ): %f %f", p.primDepth.x, p.primDepth.y);
    colorLine("Env color: %f %f %f %f", p.envColor);
    colorLine("Fog color: %f %f %f %f", p.fogColor);
    // The fill word is one 32-bit pixel, or two 16-bit ones of which the low one is shown.
    const float4 fill = pair.colorSiz == 3 ? ColorConverter::RGBA32::toRGBAF(call.fillColor)
                                           : ColorConverter::RGBA16::toRGBAF(uint16_t(call.fillColor & 0xFFFFu));
    colorLine("Fill color: %f %f %f %f", fill);
    colorLine("Blend color: %f %f %f %f", p.blendColor);
    ImGui::Text("Convert K: %d %d %d %d %d %d", p.convertK[0], p.convertK[1], p.convertK[2], p.convertK[3],
                p.convertK[4], p.convertK[5]);
    ImGui::Text("Key center: %f %f %f", p.keyCenter.x, p.keyCenter.y, p.keyCenter.z);
    ImGui::Text("Key scale: %f %f %f", p.keyScale.x, p.keyScale.y, p.keyScale.z);
    const FixedRect& s = call.scissorRect;
    ImGui::Text("Scissor: %d %d %d %d", s.ulx, s.uly, s.lrx, s.lry);
    ImGui::Text("Scissor Mode: %u", unsigned(call.scissorMode));
}

} // namespace

void dumpDebuggerShaderText(const ShaderDescription& description, bool pixelPressed, bool vertexPressed) {
    if (!pixelPressed && !vertexPressed) {
        return;
    }
    const auto [vertexText, pixelText] = RasterShader::generateShaderText(description);
    const std::filesystem::path path = FileDialog::getSaveFilename({{"HLSL", "hlsl"}});
    if (!path.empty()) {
        writeDebuggerDumpFile(path, pixelPressed ? pixelText : vertexText, false);
    }
}

void drawDebuggerCallModes(const FramebufferPair& pair, const GameCall& call) {
    const DrawCall& desc = call.callDesc;
    combineNode(desc);
    otherModeLowNode(desc.otherMode.L, desc.otherMode.H);
    otherModeHighNode(desc.otherMode.H);
    geometryModeNode(desc);
    colorLines(pair, desc);
    const bool pixel = ImGui::Button("Dump Pixel Shader");
    const bool vertex = ImGui::Button("Dump Vertex Shader");
    dumpDebuggerShaderText(call.shaderDesc, pixel, vertex);
}

} // namespace RE64
