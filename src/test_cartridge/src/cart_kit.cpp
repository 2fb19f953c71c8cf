// The test kit in the test executable's read-only data, as the program carries its own kit.
#include "cart_profile.hpp"

#include DWG_CART_KIT_IDENTITY

#include <cstdint>
#include <span>

asm(R"(.pushsection .rodata.cart_kit,"a",@progbits
.balign 64
.globl cart_kit_start
.hidden cart_kit_start
cart_kit_start:
.incbin ")" DWG_CART_KIT_ARCHIVE R"("
.globl cart_kit_end
.hidden cart_kit_end
cart_kit_end:
.popsection
)");

extern "C" const std::uint8_t cart_kit_start[];
extern "C" const std::uint8_t cart_kit_end[];

namespace dwg::test_cartridge {

std::span<const std::uint8_t> cart_kit_archive() {
    return {cart_kit_start, static_cast<std::size_t>(cart_kit_end - cart_kit_start)};
}

std::string_view cart_kit_identity() {
    return dwg::local_aot::kKitIdentity;
}

} // namespace dwg::test_cartridge
