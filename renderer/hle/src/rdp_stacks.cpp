#include "re64/hle/rdp.hpp"

#include "re64/hle/display_list_sink.hpp"

namespace RE64 {

namespace {

// Copies the top of each of the stacks one level up; false at the capacity.
template <typename... Stacks>
bool pushLevel(int32_t& size, Stacks&... stacks) {
    if (size >= RDP::StackCapacity) {
        return false;
    }
    ((stacks[size] = stacks[size - 1]), ...);
    ++size;
    return true;
}

bool popLevel(int32_t& size) {
    if (size <= 1) {
        return false;
    }
    --size;
    return true;
}

} // namespace

void RDP::pushCombine() { pushLevel(combineStackSize, combineStack); }
void RDP::pushEnvColor() { pushLevel(envColorStackSize, envColorStack); }
void RDP::pushPrimColor() { pushLevel(primColorStackSize, primColorStack, primLODStack); }
void RDP::pushBlendColor() { pushLevel(blendColorStackSize, blendColorStack); }
void RDP::pushFogColor() { pushLevel(fogColorStackSize, fogColorStack); }
void RDP::pushFillColor() { pushLevel(fillColorStackSize, fillColorStack); }
void RDP::pushScissor() {
    pushLevel(scissorStackSize, scissorStack, scissorModeStack, scissorLeftOrigins, scissorRightOrigins);
}

void RDP::popCombine() {
    if (popLevel(combineStackSize)) {
        mark(DrawAttribute::Combine);
    }
}

void RDP::popEnvColor() {
    if (popLevel(envColorStackSize)) {
        mark(DrawAttribute::EnvColor);
    }
}

void RDP::popPrimColor() {
    if (popLevel(primColorStackSize)) {
        mark(DrawAttribute::PrimColor);
    }
}

void RDP::popBlendColor() {
    if (popLevel(blendColorStackSize)) {
        mark(DrawAttribute::BlendColor);
    }
}

void RDP::popFogColor() {
    if (popLevel(fogColorStackSize)) {
        mark(DrawAttribute::FogColor);
    }
}

void RDP::popFillColor() {
    if (popLevel(fillColorStackSize)) {
        mark(DrawAttribute::FillColor);
    }
}

void RDP::popScissor() {
    if (popLevel(scissorStackSize)) {
        mark(DrawAttribute::Scissor);
    }
}

} // namespace RE64
