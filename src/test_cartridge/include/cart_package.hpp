#pragma once

#include <filesystem>
#include <optional>

// The cartridge image the package carries beside its "assets" folder, checked before the cartridge
// is offered as a game.
namespace dwg::test_cartridge {

inline constexpr char kPackageImageName[] = "test-cartridge.z64";

// "<program folder>/test-cartridge.z64" when it is the image this build made (the profile's size and
// SHA-256). Otherwise one line on stderr naming the file, "Test cartridge not registered: <path> is
// missing" or "Test cartridge not registered: <path> is not this build's test cartridge image", and
// nothing: the program goes on without the cartridge.
std::optional<std::filesystem::path> packaged_cart_image(const std::filesystem::path& program_folder);

} // namespace dwg::test_cartridge
