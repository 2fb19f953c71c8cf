# Modules whose bodies are not written yet: each declares the interface its users rely on
# (bindings, push constants, group size, outputs) and computes nothing. A body replaces the
# module's line here with one in modules.cmake.
re64_interface_shader(FbChangesClearCS interface/FbChangesClearCS.comp)
re64_interface_shader(FbReadAnyChangesCS interface/FbReadAnyCS.comp DEFINES CHANGES)
re64_interface_shader(FbReadAnyFullCS interface/FbReadAnyCS.comp)
re64_interface_shader(FbReinterpretCS interface/FbReinterpretCS.comp)
re64_interface_shader(FbWriteColorCS interface/FbWriteCS.comp DEFINES COLOR)
re64_interface_shader(FbWriteDepthCS interface/FbWriteCS.comp)
re64_interface_shader(FbWriteDepthCSMS interface/FbWriteCS.comp DEFINES MULTISAMPLED)
re64_interface_shader(TextureDecodeCS interface/TextureDecodeCS.comp)
re64_interface_shader(VideoInterfacePSRegular interface/VideoInterfacePS.frag)
re64_interface_shader(VideoInterfacePSPixel interface/VideoInterfacePS.frag DEFINES PIXEL)
