# Modules with their bodies: re64_shader(<Name> <source> [DEFINES ...]). When a body replaces an
# interface-only module, its line moves here from interface_only.cmake.
re64_shader(FullScreenVS src/FullScreenVS.vert)
re64_shader(IdleCS src/IdleCS.comp)
re64_shader(TextureCopyPS src/TextureCopyPS.frag)
re64_shader(StateReadCS src/StateReadCS.comp)
re64_shader(StateReadCSMS src/StateReadCS.comp DEFINES MULTISAMPLED)
re64_shader(StateWritePS src/StateWritePS.frag)
re64_shader(StateWriteDepthPS src/StateWritePS.frag DEFINES DEPTH)
