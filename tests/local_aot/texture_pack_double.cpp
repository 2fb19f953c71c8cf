#include "texture_pack_double.hpp"

#include <stdexcept>

namespace dwg::local_aot::test {

std::filesystem::path TexturePackDouble::prepare_font_pack(std::span<const uint8_t> rom,
                                                           const std::filesystem::path& app_folder) {
    {
        std::lock_guard lock(mutex_);
        font_pack_calls_.push_back({rom.data(), rom.size(), app_folder});
    }
    if (rom.empty()) {
        throw std::runtime_error("Texture bank requires validated SMR US revision0 ROM");
    }
    return app_folder / "cache" / "textures" / "native-fonts-v2.rtz";
}

void TexturePackDouble::set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) {
    std::lock_guard lock(mutex_);
    lists_.push_back(paths);
}

std::vector<TexturePackDouble::FontPackCall> TexturePackDouble::font_pack_calls() {
    std::lock_guard lock(mutex_);
    return font_pack_calls_;
}

std::vector<std::vector<std::filesystem::path>> TexturePackDouble::queued_lists() {
    std::lock_guard lock(mutex_);
    return lists_;
}

} // namespace dwg::local_aot::test
