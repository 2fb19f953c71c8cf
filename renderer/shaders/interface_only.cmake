# Modules whose bodies are not written yet: each declares the interface its users rely on
# (bindings, push constants, group size, outputs) and computes nothing. A body replaces the
# module's line here with one in modules.cmake.
re64_interface_shader(FbReinterpretCS interface/FbReinterpretCS.comp)
re64_interface_shader(RSPModifyCS interface/RSPModifyCS.comp)
re64_interface_shader(RSPProcessCS interface/RSPProcessCS.comp)
re64_interface_shader(RSPSmoothNormalCS interface/RSPSmoothNormalCS.comp)
re64_interface_shader(RSPWorldCS interface/RSPWorldCS.comp)
re64_interface_shader(TextureDecodeCS interface/TextureDecodeCS.comp)
re64_interface_shader(VideoInterfacePSRegular interface/VideoInterfacePS.frag)
re64_interface_shader(VideoInterfacePSPixel interface/VideoInterfacePS.frag DEFINES PIXEL)
re64_interface_shader(RSPVertexTestZCS interface/RSPVertexTestZCS.comp)
re64_interface_shader(RSPVertexTestZCSMS interface/RSPVertexTestZCS.comp DEFINES MULTISAMPLED)
