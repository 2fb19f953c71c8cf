#pragma once

// Run-time switches that are never saved: how faithfully console behaviour is reproduced, and
// departures from the console that improve the picture or the timing. Both start at their defaults
// every run; the embedding application sets a few at set-up and the inspector edits them. They are
// read on the graphics thread without a lock.
//
// The inspector's sections and labels are data here (the *Switches tables), in display order.

#include <array>
#include <cstdint>

namespace RE64 {

struct EmulatorConfiguration {
    bool postBlendNoise = true;
    bool postBlendNoiseNegative = false;
    // The default for writing rendered framebuffers back to RDRAM when a workload does not choose.
    bool renderToRAM = true;
    bool copyWithGPU = true;
};

enum class PresentationMode : uint32_t {
    Console = 0,
    SkipBuffering = 1,
    PresentEarly = 2,
};

struct EnhancementConfiguration {
    bool reinterpretFixULS = true;
    PresentationMode presentationMode = PresentationMode::SkipBuffering;
    bool removeBlackBorders = true;
    bool fixRectLR = true;
    bool forceBranch = false;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
    bool scaleLOD = false;
};

// One inspector row: a boolean field, or (flag null) the presentation-mode choice.
template <typename Configuration>
struct SwitchField {
    const char* section;
    const char* label;
    bool Configuration::*flag;
};

inline constexpr const char* EmulatorConfigurationHeading = "Emulator Configuration (not persistent)";
inline constexpr const char* EnhancementConfigurationHeading = "Enhancement Configuration (not persistent)";

inline constexpr std::array<SwitchField<EmulatorConfiguration>, 4> EmulatorSwitches{{
    {"Dither", "Post Blend Noise", &EmulatorConfiguration::postBlendNoise},
    {"Dither", "Post Blend Noise Negative", &EmulatorConfiguration::postBlendNoiseNegative},
    {"Framebuffer", "Render to RAM", &EmulatorConfiguration::renderToRAM},
    {"Framebuffer", "Copy with GPU", &EmulatorConfiguration::copyWithGPU},
}};

inline constexpr std::array<SwitchField<EnhancementConfiguration>, 8> EnhancementSwitches{{
    {"Framebuffer", "Reinterpretation Fix ULS", &EnhancementConfiguration::reinterpretFixULS},
    {"Presentation", "Mode##Presentation", nullptr},
    {"Presentation", "Remove Black Borders", &EnhancementConfiguration::removeBlackBorders},
    {"Rect", "Fix LR with Scissor", &EnhancementConfiguration::fixRectLR},
    {"F3DEX", "Force Branch", &EnhancementConfiguration::forceBranch},
    {"S2DEX", "Fix Bilerp Mismatch", &EnhancementConfiguration::fixBilerpMismatch},
    {"S2DEX", "Framebuffer Fast Path", &EnhancementConfiguration::framebufferFastPath},
    {"Textures", "Scale LOD", &EnhancementConfiguration::scaleLOD},
}};

// Indexed by PresentationMode.
inline constexpr std::array<const char*, 3> PresentationModeLabels{"Console", "Skip Buffering", "Present Early"};

} // namespace RE64
