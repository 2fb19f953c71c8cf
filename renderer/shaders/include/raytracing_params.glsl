// RaytracingParams, the constant buffer RtParams (612 bytes), with the offsets its writers use.
layout(std140, set = RT_PARAMS_SET, binding = RT_PARAMS_BINDING) uniform RaytracingParams {
    layout(offset = 0) mat4 view;
    layout(offset = 64) mat4 viewI;
    layout(offset = 128) mat4 projection;
    layout(offset = 192) mat4 projectionI;
    layout(offset = 256) mat4 viewProj;
    layout(offset = 320) mat4 prevViewProj;
    layout(offset = 384) vec4 cameraU;
    layout(offset = 400) vec4 cameraV;
    layout(offset = 416) vec4 cameraW;
    layout(offset = 432) vec4 viewport;
    layout(offset = 448) vec4 resolution;
    layout(offset = 464) vec4 ambientBaseColor;
    layout(offset = 480) vec4 ambientNoGIColor;
    layout(offset = 496) vec4 eyeLightDiffuseColor;
    layout(offset = 512) vec4 eyeLightSpecularColor;
    layout(offset = 528) vec2 pixelJitter;
    layout(offset = 536) float fovRadians;
    layout(offset = 540) float nearDist;
    layout(offset = 544) float farDist;
    layout(offset = 548) float giDiffuseStrength;
    layout(offset = 552) float giBackgroundStrength;
    layout(offset = 556) float motionBlurStrength;
    layout(offset = 560) float tonemapExposure;
    layout(offset = 564) float tonemapWhite;
    layout(offset = 568) float tonemapBlack;
    layout(offset = 572) uint diSamples;
    layout(offset = 576) uint giSamples;
    layout(offset = 580) uint diReproject;
    layout(offset = 584) uint giReproject;
    layout(offset = 588) uint binaryLockMask;
    layout(offset = 592) uint maxLights;
    layout(offset = 596) uint motionBlurSamples;
    layout(offset = 600) uint lightsCount;
    layout(offset = 604) uint interleavedRastersCount;
    layout(offset = 608) int visualizationMode;
}
RtParams;
