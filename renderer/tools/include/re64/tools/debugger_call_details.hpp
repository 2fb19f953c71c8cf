#pragma once

// The body of an open game call in the render debugger's tree: everything the renderer recorded
// about the call, from the button that turns it into a draw-call preset down to the buttons that
// save its generated shaders.

#include "re64/tools/debugger_inspector.hpp"
#include "re64/textures/replacement_resolved_path.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace RE64 {

struct FramebufferPair;
struct GameCall;
struct ShaderDescription;

// What `inspect` hands the calls' bodies: the tile-copy and texture tools and the outputs of
// "Create draw call mod".
struct DebuggerCallTools {
    FramebufferManager& framebufferManager;
    TextureCache* textureCache; // none: no TMEM to dump
    DrawCallKey& createKey;
    bool& createRequested;
};

// The whole body, indented; the call must exist in the workload.
void drawDebuggerCallDetails(DebuggerInspector& debugger, const Workload& workload,
                             const DebuggerInspector::CallIndices& indices, const DebuggerCallTools& tools);

// The combiner, other modes, geometry mode, colours and the shader dump buttons.
void drawDebuggerCallModes(const FramebufferPair& pair, const GameCall& call);

// The buttons "Dump Pixel Shader" and "Dump Vertex Shader" of one frame: the call's shader text,
// the pixel shader's when both were pressed, into a file the user names.
void dumpDebuggerShaderText(const ShaderDescription& description, bool pixelPressed, bool vertexPressed);

// How the blender of a render mode will be emulated.
struct BlenderAnalysis {
    struct Cycle {
        uint32_t P = 0, A = 0, M = 0, B = 0;
        bool passthrough = false;
        bool numeratorCanOverflow = false;
        bool usesFramebufferColor = false;
    };
    int cyclesUsed = 0;
    int cyclesComputed = 0;
    bool simpleEmulation = true;
    int approximation = 0;
    Cycle cycles[2];
};
BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH);

// The texture-replacement tools of a tile's texture.
void drawDebuggerReplacementTools(TextureCache* textureCache, uint64_t textureHash, ReplacementShift shift);

// Writes a dump file whole (created or replaced); a file that cannot be opened or fully written
// prints one line with its path and the reason to standard error and gives false.
bool writeDebuggerDumpFile(const std::filesystem::path& path, std::string_view bytes, bool binary);

} // namespace RE64
