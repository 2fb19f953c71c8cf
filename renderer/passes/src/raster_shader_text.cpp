#include "re64/passes/raster_shader.hpp"

namespace RE64 {

namespace {

// The declarations both texts start with: the select helpers and the RenderParams record that the
// parameter function fills.
std::string prelude(const ShaderDescription& description) {
    std::string text;
    text += "       \n";
    text += "       \n";
    text += "uint select_uint(bool cond, uint val1, uint val2) {\n";
    text += "    return select(cond, val1, val2);\n";
    text += "}\n";
    text += "int select_int(bool cond, int val1, int val2) {\n";
    text += "    return select(cond, val1, val2);\n";
    text += "}\n";
    text += "    typedef uint RenderFlags;\n";
    text += "    struct RenderParams {\n";
    text += "        uint ccL;\n";
    text += "        uint ccH;\n";
    text += "        uint omL;\n";
    text += "        uint omH;\n";
    text += "        RenderFlags flags;\n";
    text += "        uint simulateF3DEarlyFarClip;\n";
    text += "    };\n";
    text += "RenderParams getRenderParams() {";
    text += description.toShader();
    text += "; return rp; }";
    return text;
}

} // namespace

std::pair<std::string, std::string> RasterShader::generateShaderText(const ShaderDescription& description) {
    const bool smooth = (description.flags >> 3) & 1;
    const bool modern = description.modernLighting == 1;
    const char* modernArgument = modern ? "true" : "false";

    std::string vertex = prelude(description);
    vertex += "void RasterVS(const RenderParams, in float4, in float2, in float4, in uint, in bool, out float4, "
              "out float2, out float4, out float4, out float3, out float3);";
    vertex += "[shader(\"vertex\")]";
    vertex += "void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in float4 iColor : COLOR,"
              "   in uint vertexIndex : SV_VertexID,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,"
              "   out float4 oSmoothColor : COLOR0";
    if (!smooth) {
        vertex += ", out float4 oFlatColor : COLOR1";
    }
    if (modern) {
        vertex += ", out float3 oWorldPosition : TEXCOORD1, out float3 oWorldNormal : TEXCOORD2";
    }
    vertex += ") {";
    if (smooth) {
        vertex += "float4 oFlatColor;";
    }
    if (!modern) {
        vertex += "float3 oWorldPosition; float3 oWorldNormal;";
    }
    vertex += "   RasterVS(getRenderParams(), iPosition, iUV, iColor, vertexIndex, ";
    vertex += modernArgument;
    vertex += ", oPosition, oUV, oSmoothColor, oFlatColor, oWorldPosition, oWorldNormal);}";

    std::string pixel = prelude(description);
    pixel += "bool RasterPS(const RenderParams, float4, float2, float4, float4, float3, float3, bool, bool, "
             "out float4, out float4, out uint);";
    pixel += "[shader(\"pixel\")]";
    pixel += "void PSMain(  in float4 vertexPosition : SV_POSITION, in uint incomingCoverage : SV_Coverage,"
             " in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0";
    if (!smooth) {
        pixel += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    }
    if (modern) {
        pixel += ", in float3 worldPosition : TEXCOORD1, in float3 worldNormal : TEXCOORD2";
    }
    pixel += ", [[vk::location(0)]] [[vk::index(0)]] out float4 pixelColor : SV_TARGET0, [[vk::location(0)]]"
             " [[vk::index(1)]] out float4 pixelAlpha : SV_TARGET1, out uint pixelCoverage : SV_Coverage) {";
    if (smooth) {
        pixel += "float4 vertexFlatColor = vertexSmoothColor;";
    }
    if (!modern) {
        pixel += "float3 worldPosition = 0.0f; float3 worldNormal = 0.0f;";
    }
    pixel += "   float4 resultColor;   float4 resultAlpha;   uint resultCoverage;   if (!RasterPS(getRenderParams(),"
             " vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, worldPosition, worldNormal, ";
    pixel += modernArgument;
    pixel += ", false, resultColor, resultAlpha, resultCoverage)) discard;   pixelColor = resultColor;   pixelAlpha ="
             " resultAlpha;   pixelCoverage = incomingCoverage & resultCoverage;}";
    return {vertex, pixel};
}

} // namespace RE64
