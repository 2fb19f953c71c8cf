#include "opcodes.hpp"

#include <algorithm>
#include <array>

#include "opcode_names.hpp"

namespace spvspec::detail {
namespace {

using namespace spv;

constexpr Op supportedOps[] = {
    OpUndef, OpSource, OpName, OpMemberName, OpExtension, OpExtInstImport, OpExtInst, OpMemoryModel,
    OpEntryPoint, OpExecutionMode, OpCapability, OpTypeVoid, OpTypeBool, OpTypeInt, OpTypeFloat, OpTypeVector,
    OpTypeMatrix, OpTypeImage, OpTypeSampler, OpTypeSampledImage, OpTypeArray, OpTypeRuntimeArray,
    OpTypeStruct, OpTypePointer, OpTypeFunction, OpConstantTrue, OpConstantFalse, OpConstant,
    OpConstantComposite, OpConstantNull, OpSpecConstant, OpFunction, OpFunctionParameter, OpFunctionEnd,
    OpFunctionCall, OpVariable, OpLoad, OpStore, OpAccessChain, OpDecorate, OpMemberDecorate,
    OpVectorShuffle, OpCompositeConstruct, OpCompositeExtract, OpCompositeInsert, OpCopyObject, OpTranspose,
    OpSampledImage, OpImageSampleImplicitLod, OpImageSampleExplicitLod, OpImageSampleDrefImplicitLod,
    OpImageSampleDrefExplicitLod, OpImageSampleProjImplicitLod, OpImageSampleProjExplicitLod,
    OpImageSampleProjDrefImplicitLod, OpImageSampleProjDrefExplicitLod, OpImageFetch, OpImageGather,
    OpImageDrefGather, OpImageRead, OpImageWrite, OpImage, OpImageQuerySizeLod, OpImageQueryLevels,
    OpConvertFToU, OpConvertFToS, OpConvertSToF, OpConvertUToF, OpBitcast, OpSNegate, OpFNegate, OpIAdd,
    OpFAdd, OpISub, OpFSub, OpIMul, OpFMul, OpUDiv, OpSDiv, OpFDiv, OpUMod, OpSRem, OpSMod, OpFRem, OpFMod,
    OpVectorTimesScalar, OpMatrixTimesScalar, OpVectorTimesMatrix, OpMatrixTimesVector, OpMatrixTimesMatrix,
    OpOuterProduct, OpDot, OpIAddCarry, OpISubBorrow, OpUMulExtended, OpSMulExtended, OpAny, OpAll, OpIsNan,
    OpIsInf, OpLogicalEqual, OpLogicalNotEqual, OpLogicalOr, OpLogicalAnd, OpLogicalNot, OpSelect, OpIEqual,
    OpINotEqual, OpUGreaterThan, OpSGreaterThan, OpUGreaterThanEqual, OpSGreaterThanEqual, OpULessThan,
    OpSLessThan, OpULessThanEqual, OpSLessThanEqual, OpFOrdEqual, OpFUnordEqual, OpFOrdNotEqual,
    OpFUnordNotEqual, OpFOrdLessThan, OpFUnordLessThan, OpFOrdGreaterThan, OpFUnordGreaterThan,
    OpFOrdLessThanEqual, OpFUnordLessThanEqual, OpFOrdGreaterThanEqual, OpFUnordGreaterThanEqual,
    OpShiftRightLogical, OpShiftRightArithmetic, OpShiftLeftLogical, OpBitwiseOr, OpBitwiseXor, OpBitwiseAnd,
    OpNot, OpBitFieldInsert, OpBitFieldSExtract, OpBitFieldUExtract, OpBitReverse, OpBitCount, OpDPdx, OpDPdy,
    OpFwidth, OpPhi, OpLoopMerge, OpSelectionMerge, OpLabel, OpBranch, OpBranchConditional, OpSwitch, OpKill,
    OpReturn, OpReturnValue, OpUnreachable, OpCopyLogical,
};
static_assert(std::size(supportedOps) == 155);

// Supported opcodes all lie below 512 except OpCopyLogical, so one small bitmap answers the common case.
constexpr uint32_t bitmapSize = 512;
constexpr std::array<bool, bitmapSize> supportedBitmap = [] {
    std::array<bool, bitmapSize> bitmap{};
    for (Op op : supportedOps)
        if (uint32_t(op) < bitmapSize) bitmap[op] = true;
    return bitmap;
}();

bool inRange(uint32_t opcode, Op first, Op last) { return opcode >= uint32_t(first) && opcode <= uint32_t(last); }

} // namespace

bool isSupported(uint32_t opcode) {
    if (opcode < bitmapSize) return supportedBitmap[opcode];
    return opcode == OpCopyLogical;
}

bool isTerminator(uint32_t opcode) {
    switch (Op(opcode)) {
    case OpBranch: case OpBranchConditional: case OpSwitch: case OpKill: case OpReturn: case OpReturnValue:
    case OpUnreachable:
        return true;
    default:
        return false;
    }
}

bool isMergeOrBranch(uint32_t opcode) {
    switch (Op(opcode)) {
    case OpLoopMerge: case OpSelectionMerge: case OpBranch: case OpBranchConditional: case OpSwitch:
        return true;
    default:
        return false;
    }
}

OperandRow operandRow(uint32_t opcode) {
    constexpr uint32_t all = OperandRow::AllOperands;
    switch (Op(opcode)) {
    case OpExtInst:
        return {.start = 3, .count = all, .skip = 1};
    case OpEntryPoint:
        return {.start = 2, .count = all, .skip = 1, .skipString = true};
    case OpExecutionMode: case OpDecorate: case OpMemberDecorate: case OpBranchConditional: case OpSwitch:
    case OpReturnValue:
        return {.start = 1, .count = 1};
    case OpTypeVector: case OpTypeImage: case OpTypeSampledImage: case OpTypeRuntimeArray:
        return {.start = 2, .count = 1};
    case OpTypeArray:
        return {.start = 2, .count = 2};
    case OpTypeStruct: case OpTypeFunction:
        return {.start = 2, .count = all};
    case OpStore:
        return {.start = 1, .count = 2};
    case OpFunction: case OpVariable:
        return {.start = 4, .count = 1};
    case OpConstantComposite: case OpFunctionCall: case OpAccessChain: case OpCompositeConstruct:
        return {.start = 3, .count = all};
    case OpTypePointer: case OpLoad: case OpCompositeExtract: case OpCopyObject: case OpTranspose: case OpImage:
    case OpImageQueryLevels: case OpConvertFToU: case OpConvertFToS: case OpConvertSToF: case OpConvertUToF:
    case OpBitcast: case OpSNegate: case OpFNegate: case OpAny: case OpAll: case OpIsNan: case OpIsInf:
    case OpLogicalNot: case OpNot: case OpBitReverse: case OpBitCount: case OpDPdx: case OpDPdy: case OpFwidth:
    case OpCopyLogical:
        return {.start = 3, .count = 1};
    case OpVectorShuffle: case OpCompositeInsert: case OpSampledImage: case OpImageQuerySizeLod:
        return {.start = 3, .count = 2};
    case OpImageSampleImplicitLod: case OpImageSampleExplicitLod: case OpImageSampleProjImplicitLod:
    case OpImageSampleProjExplicitLod: case OpImageFetch: case OpImageRead:
        return {.start = 3, .count = all, .skip = 2};
    case OpImageSampleDrefImplicitLod: case OpImageSampleDrefExplicitLod: case OpImageSampleProjDrefImplicitLod:
    case OpImageSampleProjDrefExplicitLod: case OpImageGather: case OpImageDrefGather:
        return {.start = 3, .count = all, .skip = 3};
    case OpImageWrite:
        return {.start = 1, .count = all, .skip = 3};
    case OpSelect: case OpBitFieldSExtract: case OpBitFieldUExtract:
        return {.start = 3, .count = 3};
    case OpBitFieldInsert:
        return {.start = 3, .count = 4};
    case OpPhi:
        return {.start = 3, .count = all, .stride = 2};
    default:
        break;
    }
    // Two-operand arithmetic, comparison, logical, shift and bitwise instructions of the supported list.
    if ((inRange(opcode, OpIAdd, OpSMulExtended) || inRange(opcode, OpLogicalEqual, OpLogicalAnd) ||
         inRange(opcode, OpIEqual, OpFUnordGreaterThanEqual) || inRange(opcode, OpShiftRightLogical, OpBitwiseAnd)) &&
        isSupported(opcode))
        return {.start = 3, .count = 2};
    return {};
}


const char* opcodeName(uint32_t opcode) {
    const OpcodeName* end = opcodeNames + opcodeNameCount;
    const OpcodeName* found =
        std::lower_bound(opcodeNames, end, opcode, [](const OpcodeName& entry, uint32_t value) {
            return entry.opcode < value;
        });
    return found != end && found->opcode == opcode ? found->name : "Unknown opcode";
}

} // namespace spvspec::detail
