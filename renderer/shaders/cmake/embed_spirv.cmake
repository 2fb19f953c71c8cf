# cmake -DNAME=<module> -DINPUT=<file.spv> -DOUTPUT=<file.cpp> -P embed_spirv.cmake
# Writes the module's bytes as `RE64::<NAME>BlobSPIRV` with its byte count.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line (CMake's expressions have no repeat counts, hence the 32 dots).
string(REGEX REPLACE "(................................)" "\\1\n    " hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${NAME}'s SPIR-V at build time.\n"
  "#include <cstdint>\n\n"
  "namespace RE64 {\n\n"
  "extern const uint8_t ${NAME}BlobSPIRV[];\n"
  "extern const uint64_t ${NAME}BlobSPIRV_size;\n"
  "alignas(4) const uint8_t ${NAME}BlobSPIRV[] = {\n    ${bytes}\n};\n"
  "const uint64_t ${NAME}BlobSPIRV_size = ${size};\n\n"
  "} // namespace RE64\n")
