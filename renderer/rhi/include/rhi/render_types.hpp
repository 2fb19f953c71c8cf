#pragma once

// The vocabulary of the render interface: plain enums and records that every backend and every
// caller shares. Enums are 32-bit and count from 1; 0 means none or unknown. Bit sets are plain
// 32-bit words with named bits. Records hold no Vulkan types, so renderer code stays API-neutral.

#include <cstdint>
#include <string>

namespace rhi {

enum class RenderFormat : uint32_t {
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS = 1,
    R32G32B32A32_FLOAT,
    R32G32B32A32_UINT,
    R32G32B32A32_SINT,
    R32G32B32_TYPELESS, // 5
    R32G32B32_FLOAT,
    R32G32B32_UINT,
    R32G32B32_SINT,
    R16G16B16A16_TYPELESS, // 9
    R16G16B16A16_FLOAT,
    R16G16B16A16_UNORM,
    R16G16B16A16_UINT,
    R16G16B16A16_SNORM,
    R16G16B16A16_SINT,
    R32G32_TYPELESS, // 15
    R32G32_FLOAT,
    R32G32_UINT,
    R32G32_SINT,
    R8G8B8A8_TYPELESS, // 19
    R8G8B8A8_UNORM,
    R8G8B8A8_UINT,
    R8G8B8A8_SNORM,
    R8G8B8A8_SINT,
    B8G8R8A8_UNORM,
    R16G16_TYPELESS, // 25
    R16G16_FLOAT,
    R16G16_UNORM,
    R16G16_UINT,
    R16G16_SNORM,
    R16G16_SINT,
    R32_TYPELESS, // 31
    D32_FLOAT,
    D32_FLOAT_S8_UINT,
    R32_FLOAT,
    R32_UINT,
    R32_SINT,
    R8G8_TYPELESS, // 37
    R8G8_UNORM,
    R8G8_UINT,
    R8G8_SNORM,
    R8G8_SINT,
    R16_TYPELESS, // 42
    R16_FLOAT,
    D16_UNORM,
    R16_UNORM,
    R16_UINT,
    R16_SNORM,
    R16_SINT,
    R8_TYPELESS, // 49
    R8_UNORM,
    R8_UINT,
    R8_SNORM,
    R8_SINT,
    BC1_TYPELESS, // 54
    BC1_UNORM,
    BC1_UNORM_SRGB,
    BC2_TYPELESS, // 57
    BC2_UNORM,
    BC2_UNORM_SRGB,
    BC3_TYPELESS, // 60
    BC3_UNORM,
    BC3_UNORM_SRGB,
    BC4_TYPELESS, // 63
    BC4_UNORM,
    BC4_SNORM,
    BC5_TYPELESS, // 66
    BC5_UNORM,
    BC5_SNORM,
    BC6H_TYPELESS, // 69
    BC6H_UF16,
    BC6H_SF16,
    BC7_TYPELESS, // 72
    BC7_UNORM,
    BC7_UNORM_SRGB, // 74
};

// Bytes of one texel, or of one 4x4 block for block-compressed formats; 0 for unlisted values.
uint32_t RenderFormatByteSize(RenderFormat format);
// 4 for block-compressed formats, 1 for every other value.
uint32_t RenderFormatBlockWidth(RenderFormat format);

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL,
    SHADER_READ,
    COLOR_WRITE,
    DEPTH_WRITE,
    DEPTH_READ,
    COPY_SOURCE,
    COPY_DEST,
    RESOLVE_SOURCE,
    RESOLVE_DEST,
    PRESENT,
};

enum class RenderCommandListType : uint32_t {
    UNKNOWN = 0,
    DIRECT,
    COMPUTE,
    COPY,
};

// The pipeline stages that use a resource or wait for a semaphore; any combination.
using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
inline constexpr RenderBarrierStages NONE = 0x0;
inline constexpr RenderBarrierStages GRAPHICS = 0x1;
inline constexpr RenderBarrierStages COMPUTE = 0x2;
inline constexpr RenderBarrierStages COPY = 0x4;
} // namespace RenderBarrierStage

enum class RenderShaderFormat : uint32_t {
    UNKNOWN = 0,
    SPIRV = 2,
};

enum class RenderHeapType : uint32_t {
    UNKNOWN = 0,
    DEFAULT,    // device-local
    UPLOAD,     // host-written, device-read
    READBACK,   // device-written, host-read
    GPU_UPLOAD, // device-local and host-visible
};

using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
inline constexpr RenderBufferFlags NONE = 0x0;
inline constexpr RenderBufferFlags VERTEX = 0x1;
inline constexpr RenderBufferFlags INDEX = 0x2;
inline constexpr RenderBufferFlags STORAGE = 0x4;
inline constexpr RenderBufferFlags CONSTANT = 0x8;
inline constexpr RenderBufferFlags FORMATTED = 0x10;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE = 0x20;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE_INPUT = 0x40;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE_SCRATCH = 0x80;
inline constexpr RenderBufferFlags SHADER_BINDING_TABLE = 0x100;
} // namespace RenderBufferFlag

enum class RenderTextureDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D,
    TEXTURE_2D,
    TEXTURE_3D,
};

enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D,
    TEXTURE_2D,
    TEXTURE_3D,
    TEXTURE_CUBE,
};

using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
inline constexpr RenderTextureFlags NONE = 0x0;
inline constexpr RenderTextureFlags RENDER_TARGET = 0x1;
inline constexpr RenderTextureFlags DEPTH_TARGET = 0x2;
inline constexpr RenderTextureFlags STORAGE = 0x4;
inline constexpr RenderTextureFlags CUBE = 0x10;
} // namespace RenderTextureFlag

enum class RenderTextureTiling : uint32_t {
    OPTIMAL = 0,
    LINEAR = 1,
};

// Bits equal Vulkan's sample-count bits, so a single count passes through unchanged.
using RenderSampleCounts = uint32_t;
namespace RenderSampleCount {
inline constexpr RenderSampleCounts COUNT_0 = 0x0;
inline constexpr RenderSampleCounts COUNT_1 = 0x1;
inline constexpr RenderSampleCounts COUNT_2 = 0x2;
inline constexpr RenderSampleCounts COUNT_4 = 0x4;
inline constexpr RenderSampleCounts COUNT_8 = 0x8;
inline constexpr RenderSampleCounts COUNT_16 = 0x10;
inline constexpr RenderSampleCounts COUNT_32 = 0x20;
inline constexpr RenderSampleCounts COUNT_64 = 0x40;
} // namespace RenderSampleCount

enum class RenderFilter : uint32_t {
    UNKNOWN = 0,
    NEAREST,
    LINEAR,
};

enum class RenderMipmapMode : uint32_t {
    UNKNOWN = 0,
    NEAREST,
    LINEAR,
};

enum class RenderTextureAddressMode : uint32_t {
    UNKNOWN = 0,
    WRAP,
    MIRROR,
    CLAMP,
    BORDER,
    MIRROR_ONCE,
};

enum class RenderBorderColor : uint32_t {
    UNKNOWN = 0,
    TRANSPARENT_BLACK,
    OPAQUE_BLACK,
    OPAQUE_WHITE,
};

enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0,
    NEVER,
    LESS,
    EQUAL,
    LESS_EQUAL,
    GREATER,
    NOT_EQUAL,
    GREATER_EQUAL,
    ALWAYS,
};

// One channel source; values equal Vulkan's component swizzles.
enum class RenderSwizzle : uint8_t {
    IDENTITY = 0,
    ZERO,
    ONE,
    R,
    G,
    B,
    A,
};

enum class RenderDeviceType : uint32_t {
    UNKNOWN = 0,
    INTEGRATED,
    DISCRETE,
    VIRTUAL,
    CPU,
};

struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0; // exclusive
};

struct RenderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
};

struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

class RenderBuffer;
class RenderSampler;

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER,
    FORMATTED_BUFFER,
    READ_WRITE_FORMATTED_BUFFER,
    TEXTURE,
    READ_WRITE_TEXTURE,
    SAMPLER,
    STRUCTURED_BUFFER,
    READ_WRITE_STRUCTURED_BUFFER,
    BYTE_ADDRESS_BUFFER,
    READ_WRITE_BYTE_ADDRESS_BUFFER,
    ACCELERATION_STRUCTURE,
};

// One binding of a descriptor set: `count` descriptors of one type.
struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    const RenderSampler* const* immutableSampler = nullptr; // `count` samplers fixed in the layout, or null
};

// Descriptors are addressed by a flat index: the ranges' descriptors numbered one after another.
struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    bool lastRangeIsBoundless = false; // the last range is a variable-size array
    uint32_t boundlessRangeSize = 0;   // descriptors allocated for it; 0 counts as 1
};

using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStageFlag {
inline constexpr RenderShaderStageFlags NONE = 0x0;
inline constexpr RenderShaderStageFlags VERTEX = 0x1;
inline constexpr RenderShaderStageFlags GEOMETRY = 0x2;
inline constexpr RenderShaderStageFlags PIXEL = 0x4;
inline constexpr RenderShaderStageFlags COMPUTE = 0x8;
inline constexpr RenderShaderStageFlags RAYGEN = 0x10;
inline constexpr RenderShaderStageFlags ANY_HIT = 0x20;
inline constexpr RenderShaderStageFlags CLOSEST_HIT = 0x40;
inline constexpr RenderShaderStageFlags MISS = 0x80;
inline constexpr RenderShaderStageFlags CALLABLE = 0x200;
} // namespace RenderShaderStageFlag

struct RenderPushConstantRange {
    uint32_t binding = 0; // binding and set travel with the range; Vulkan needs neither
    uint32_t set = 0;
    uint32_t offset = 0; // bytes
    uint32_t size = 0;   // bytes
    RenderShaderStageFlags stageFlags = RenderShaderStageFlag::NONE;
};

// Set i of the layout is entry i of descriptorSetDescs.
struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
};

// A view of a buffer as an array of structures, starting at structureByteStride x firstElement.
struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

// Borrowed for the call only.
struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;
};

struct RenderSampleLocation {
    int8_t x = 0; // -8..7 across the pixel
    int8_t y = 0;
};

struct RenderMultisampling {
    static constexpr uint32_t MaxLocations = 16;
    RenderSampleCounts sampleCount = RenderSampleCount::COUNT_1;
    RenderSampleLocation sampleLocations[MaxLocations] = {};
    bool sampleLocationsEnabled = false;
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    RenderBufferFlags flags = RenderBufferFlag::NONE;
    bool committed = false; // memory of its own instead of a sub-allocation
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureTiling tiling = RenderTextureTiling::OPTIMAL;
    const void* reserved = nullptr; // carried for other backends; the Vulkan one never reads it
    RenderTextureFlags flags = RenderTextureFlag::NONE;
    bool committed = false;
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::UNKNOWN;
    RenderFilter magFilter = RenderFilter::UNKNOWN;
    RenderMipmapMode mipmapMode = RenderMipmapMode::UNKNOWN;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::UNKNOWN;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::UNKNOWN;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::UNKNOWN;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 0;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::UNKNOWN;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::UNKNOWN;
    float minLOD = 0.0f;
    float maxLOD = 0.0f;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
};

struct RenderInterfaceCapabilities {
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

// What the device offers, filled once when the device is created. Paths that need a feature or
// limit read it here; nothing may assume one the device did not report.
struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    // A rectangle of a multisampled texture can be resolved by the device (resolveTextureRegion);
    // without it the renderer resolves such a rectangle in a raster pass.
    bool resolveTextureRegion = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    uint64_t maxTextureSize = 0; // texels per side of a 2D image
    uint64_t maxTextureSize1D = 0;
    uint64_t maxTextureSize3D = 0;   // texels per side of a 3D image
    uint64_t maxTextureSizeCube = 0; // texels per side of a cube face
    uint64_t maxTextureArraySize = 0; // layers
    bool unalignedBlockTextures = false;
    bool preferHDR = false;
    bool uma = false;

    // Core features and limits that pipelines, samplers and queries depend on; each is on only
    // when the device reported it (and it was therefore enabled).
    bool samplerAnisotropy = false;
    float maxSamplerAnisotropy = 0.0f;
    bool logicOp = false;
    bool depthClamp = false;
    bool depthBiasClamp = false;
    bool dualSourceBlend = false;
    bool independentBlend = false;
    bool multiViewport = false;
    uint32_t maxViewports = 0;
    bool textureCompressionBC = false;
    bool shaderInt64 = false;
    bool timestampQueries = false; // timestamps on every graphics and compute queue
    // Shaders may write storage images declared without a format; otherwise a shader declares the
    // format of the view bound to each storage image it writes.
    bool storageImageWriteWithoutFormat = false;

    // Descriptor limits the renderer sizes its texture tables by. Every binding is visible to
    // every stage, so a pipeline layout counts all its sets against each per-stage limit.
    uint32_t maxPerStageDescriptorSamplers = 0;
    uint32_t maxPerStageDescriptorSampledImages = 0;
    uint32_t maxPerStageDescriptorStorageImages = 0;
    uint32_t maxPerStageDescriptorUniformBuffers = 0;
    uint32_t maxPerStageDescriptorStorageBuffers = 0;
    uint32_t maxPerStageResources = 0;
    uint32_t maxDescriptorSetSampledImages = 0; // over all sets of a pipeline layout
    uint32_t maxBoundDescriptorSets = 0;
    uint32_t maxPushConstantsSize = 0; // bytes
};

// One GPU timestamp paired with one host timestamp taken at the same moment, so the profiler can
// place GPU work on the host's time line.
struct ProfileClockCalibration {
    uint64_t gpuTimestamp = 0;   // nanoseconds: the masked GPU tick count times the quantised period
    uint64_t hostTimestamp = 0;  // ticks of hostTimeDomain
    uint64_t hostFrequency = 0;  // host ticks per second
    uint64_t maxDeviation = 0;   // nanoseconds, as the driver reported it for the pair
    bool maxDeviationValid = false;
    uint32_t timestampValidBits = 0;
    uint64_t wrapPeriod = 0;     // nanoseconds until the GPU counter wraps; 0 with 64 valid bits
    uint32_t hostTimeDomain = 0; // 2: the monotonic clock; 0: none
    double periodError = 0.0;    // parts per billion the quantised period runs short; never negative
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = 0;         // PCI vendor id
    uint64_t driverVersion = 0;  // the driver's own numbering
    uint64_t dedicatedVideoMemory = 0;
};

} // namespace rhi
