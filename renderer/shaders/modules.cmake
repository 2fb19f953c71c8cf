# Modules with their bodies: re64_shader(<Name> <source> [DEFINES ...]). When a body replaces an
# interface-only module, its line moves here from interface_only.cmake.
re64_shader(FullScreenVS src/FullScreenVS.vert)
re64_shader(IdleCS src/IdleCS.comp)
re64_shader(TextureCopyPS src/TextureCopyPS.frag)
re64_shader(RasterVSDynamic src/RasterVS.vert SPECIALISABLE DEFINES DYNAMIC_RENDER_PARAMS)
re64_shader(RasterVSSpecConstant src/RasterVS.vert SPECIALISABLE DEFINES SPEC_CONSTANTS)
re64_shader(RasterVSSpecConstantFlat src/RasterVS.vert SPECIALISABLE DEFINES SPEC_CONSTANTS FLAT)
re64_shader(RasterPSDynamic src/RasterPS.frag SPECIALISABLE DEFINES DYNAMIC_RENDER_PARAMS)
re64_shader(RasterPSDynamicMS src/RasterPS.frag SPECIALISABLE DEFINES DYNAMIC_RENDER_PARAMS MULTISAMPLED)
re64_shader(RasterPSSpecConstant src/RasterPS.frag SPECIALISABLE DEFINES SPEC_CONSTANTS)
re64_shader(RasterPSSpecConstantMS src/RasterPS.frag SPECIALISABLE DEFINES SPEC_CONSTANTS MULTISAMPLED)
re64_shader(RasterPSSpecConstantFlat src/RasterPS.frag SPECIALISABLE DEFINES SPEC_CONSTANTS FLAT)
re64_shader(RasterPSSpecConstantFlatMS src/RasterPS.frag SPECIALISABLE DEFINES SPEC_CONSTANTS FLAT MULTISAMPLED)
