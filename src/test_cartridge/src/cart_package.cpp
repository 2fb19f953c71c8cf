#include "cart_package.hpp"

#include "cart_profile.hpp"

#include "filebytes/read_file.hpp"
#include "sha256/sha256.hpp"

#include <cstdio>
#include <string>

namespace dwg::test_cartridge {

std::optional<std::filesystem::path> packaged_cart_image(const std::filesystem::path& program_folder) {
    const std::filesystem::path image = program_folder / kPackageImageName;
    const dwg::profile::GameProfile& profile = cart_profile();
    const filebytes::FileRead read = filebytes::read_file_limited(image, profile.rom_size);
    const char* fault = nullptr;
    if (read.status == filebytes::FileRead::Status::unopenable) {
        fault = "is missing";
    } else if (read.status != filebytes::FileRead::Status::ok || read.size != profile.rom_size) {
        fault = "is not this build's test cartridge image";
    } else {
        RE64::ProfilerDetail::Sha256 digest;
        digest.update(read.bytes);
        if (digest.hex() != profile.rom_sha256) fault = "is not this build's test cartridge image";
    }
    if (fault != nullptr) {
        std::fprintf(stderr, "Test cartridge not registered: %s %s\n", image.string().c_str(), fault);
        return std::nullopt;
    }
    return image;
}

} // namespace dwg::test_cartridge
