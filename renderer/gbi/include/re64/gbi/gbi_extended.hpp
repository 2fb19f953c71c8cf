#pragma once

// The renderer's extended command set: commands that travel under a prefix opcode registered by the
// display list itself. Sub-opcode = w0 bits 23..0 of the first record; the table is process-wide,
// filled by every GBIManager's construction and shared by every interpreter.
//
// Wire format as the decoders read it (records R1, R2, R3 of one command):
// - Rectangle coordinates of a record: ulx = w0 bits 31..16, uly = w0 bits 15..0, lrx = w1 bits
//   31..16, lry = w1 bits 15..0, all signed, in quarter pixels.
// - texrectV1 reads its flip flag from R1 w1 bit 7, which lies inside the left-origin field (bits
//   14..3): a left origin with its bit 4 set turns flip on, and a flipped rectangle always carries a
//   left origin with that bit set. Lists must pick origins to match.
// - popMatrixGroupV1 reads its projection flag from R1 w0 bit 8, inside the sub-opcode field, so a
//   valid record always pops the modelview group stack; w0 bit 8 set makes another sub-opcode.
// - The scissor bounds of setScissorAlignV1 (R3) are unsigned: 0xFFFF is 65535, not -1.
// Each command that passes alignment builds a fresh ExtendedAlignment (origins 0x800, offsets 0,
// open bounds) and overwrites only the fields it carries.

#include "re64/gbi/display_list.hpp"

#include <array>
#include <cstdint>

namespace RE64 {

struct GBI_EXTENDED {
    static constexpr uint32_t CommandCount = 57;

    static std::array<GBIFunction, CommandCount> Map;
    static uint8_t MapInitialized;

    // Fills Map (again, with the same functions, on later calls) and sets MapInitialized.
    static void initialize();
    // Runs the command at the cursor; an unknown or empty sub-opcode throws
    // "Unsupported extended display-list opcode".
    static void extendedOp(DisplayListSink* sink, DisplayList** dl);
    // The number of 8-byte records of the command, with the same test and error as extendedOp.
    static uint32_t commandWords(uint32_t subOpcode);

    // The hook command: the function of the microcode's no-op opcode (0x00 in the F3D-style tables,
    // 0xE0 in the F3DEX2-style ones). w0 bits 23..0 must be HookMagic, or the record is a plain
    // no-op; w1 bits 31..28 name the operation (HookOperation), bits 27..0 its argument. A refused
    // operation throws std::runtime_error and leaves the prefix, scope depth and enable flag as
    // they were.
    static void noOpHook(DisplayListSink* sink, DisplayList** dl);

    static constexpr uint32_t HookMagic = 0x525464;
    // Written by the version query.
    static constexpr uint32_t Version = 1;
    enum class HookOperation : uint32_t {
        Version = 0,
        Enable = 1,
        Disable = 2,
        Call = 3,
        Branch = 4,
        PushScope = 5,
        PopScope = 6,
    };

    // The shared decoder of matrixGroupV1 (both flags false) and editGroupByAddressV1 (both true);
    // the flags go to RSP::matrixId as its last two arguments.
    static void matrixGroupCommand(DisplayListSink* sink, DisplayList** dl, bool edit, bool byAddress);

    // The commands, in sub-opcode order.
    static void noOp(DisplayListSink* sink, DisplayList** dl);
    static void print(DisplayListSink* sink, DisplayList** dl);
    static void texrectV1(DisplayListSink* sink, DisplayList** dl);
    static void fillrectV1(DisplayListSink* sink, DisplayList** dl);
    static void setViewportV1(DisplayListSink* sink, DisplayList** dl);
    static void setScissorV1(DisplayListSink* sink, DisplayList** dl);
    static void setRectAlignV1(DisplayListSink* sink, DisplayList** dl);
    static void setViewportAlignV1(DisplayListSink* sink, DisplayList** dl);
    static void setScissorAlignV1(DisplayListSink* sink, DisplayList** dl);
    static void setRefreshRateV1(DisplayListSink* sink, DisplayList** dl);
    static void vertexZTestV1(DisplayListSink* sink, DisplayList** dl);
    static void endVertexZTestV1(DisplayListSink* sink, DisplayList** dl);
    static void matrixGroupV1(DisplayListSink* sink, DisplayList** dl);
    static void popMatrixGroupV1(DisplayListSink* sink, DisplayList** dl);
    static void forceUpscale2DV1(DisplayListSink* sink, DisplayList** dl);
    static void forceTrueBilerpV1(DisplayListSink* sink, DisplayList** dl);
    static void forceScaleLODV1(DisplayListSink* sink, DisplayList** dl);
    static void forceBranchV1(DisplayListSink* sink, DisplayList** dl);
    static void setRenderToRAMV1(DisplayListSink* sink, DisplayList** dl);
    static void editGroupByAddressV1(DisplayListSink* sink, DisplayList** dl);
    static void vertexV1(DisplayListSink* sink, DisplayList** dl);
    static void pushViewportV1(DisplayListSink* sink, DisplayList** dl);
    static void popViewportV1(DisplayListSink* sink, DisplayList** dl);
    static void pushScissorV1(DisplayListSink* sink, DisplayList** dl);
    static void popScissorV1(DisplayListSink* sink, DisplayList** dl);
    static void pushOtherModeV1(DisplayListSink* sink, DisplayList** dl);
    static void popOtherModeV1(DisplayListSink* sink, DisplayList** dl);
    static void pushCombineV1(DisplayListSink* sink, DisplayList** dl);
    static void popCombineV1(DisplayListSink* sink, DisplayList** dl);
    static void pushProjectionMatrixV1(DisplayListSink* sink, DisplayList** dl);
    static void popProjectionMatrixV1(DisplayListSink* sink, DisplayList** dl);
    static void pushEnvColorV1(DisplayListSink* sink, DisplayList** dl);
    static void popEnvColorV1(DisplayListSink* sink, DisplayList** dl);
    static void pushBlendColorV1(DisplayListSink* sink, DisplayList** dl);
    static void popBlendColorV1(DisplayListSink* sink, DisplayList** dl);
    static void pushFogColorV1(DisplayListSink* sink, DisplayList** dl);
    static void popFogColorV1(DisplayListSink* sink, DisplayList** dl);
    static void pushFillColorV1(DisplayListSink* sink, DisplayList** dl);
    static void popFillColorV1(DisplayListSink* sink, DisplayList** dl);
    static void pushPrimColorV1(DisplayListSink* sink, DisplayList** dl);
    static void popPrimColorV1(DisplayListSink* sink, DisplayList** dl);
    static void pushGeometryModeV1(DisplayListSink* sink, DisplayList** dl);
    static void popGeometryModeV1(DisplayListSink* sink, DisplayList** dl);
    static void setDitherNoiseStrengthV1(DisplayListSink* sink, DisplayList** dl);
    static void setRDRAMExtendedV1(DisplayListSink* sink, DisplayList** dl);
    static void setProjectionMatrixFloatV1(DisplayListSink* sink, DisplayList** dl);
    static void setViewMatrixFloatV1(DisplayListSink* sink, DisplayList** dl);
    static void setNearClippingV1(DisplayListSink* sink, DisplayList** dl);
    static void matrixFloatV1(DisplayListSink* sink, DisplayList** dl);
    static void setVertexSegmentV1(DisplayListSink* sink, DisplayList** dl);
    static void setTexcoordWrapPointV1(DisplayListSink* sink, DisplayList** dl);
    static void setRectAspectV1(DisplayListSink* sink, DisplayList** dl);
    static void setRectBatchV1(DisplayListSink* sink, DisplayList** dl);
    static void setDrawScaleV1(DisplayListSink* sink, DisplayList** dl);
    static void setDrawSuppressedV1(DisplayListSink* sink, DisplayList** dl);
    static void setModernLightingSceneV1(DisplayListSink* sink, DisplayList** dl);
    static void uiAlphaScopeV1(DisplayListSink* sink, DisplayList** dl);
};

} // namespace RE64
