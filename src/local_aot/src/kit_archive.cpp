#include "local_aot/kit.hpp"

// The packed kit is pulled into read-only data by the assembler. The compiler cache does not see
// .incbin inputs, but it does see the identity header below, which changes with every new archive.
static_assert(dwg::local_aot::kKitIdentity.size() == 64);

asm(R"(.pushsection .rodata.dwg_kit,"a",@progbits
.balign 64
.globl _binary_bundle_zip_start
.hidden _binary_bundle_zip_start
_binary_bundle_zip_start:
.incbin ")" DWG_KIT_ARCHIVE R"("
.globl _binary_bundle_zip_end
.hidden _binary_bundle_zip_end
_binary_bundle_zip_end:
.popsection
)");

extern "C" const uint8_t _binary_bundle_zip_start[];
extern "C" const uint8_t _binary_bundle_zip_end[];

namespace dwg::local_aot {

std::span<const uint8_t> kit_archive() {
    return {_binary_bundle_zip_start, static_cast<size_t>(_binary_bundle_zip_end - _binary_bundle_zip_start)};
}

} // namespace dwg::local_aot
