#include "texture_pack_double.hpp"

#include <utility>

namespace dwg::local_aot::test {

std::filesystem::path TexturePackDouble::prepare_font_pack(const profile::GameProfile& game,
                                                           std::span<const uint8_t> rom,
                                                           const std::filesystem::path& app_folder) {
    std::exception_ptr failure;
    Preparation preparation;
    {
        std::lock_guard lock(mutex_);
        font_pack_calls_.push_back({&game, rom.data(), rom.size(), app_folder});
        failure = font_pack_failure_;
        preparation = preparation_;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (preparation) {
        return preparation(game, rom, app_folder);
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

void TexturePackDouble::fail_font_pack_with(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    font_pack_failure_ = std::move(failure);
}

void TexturePackDouble::prepare_with(Preparation prepare) {
    std::lock_guard lock(mutex_);
    preparation_ = std::move(prepare);
}

std::vector<std::vector<std::filesystem::path>> TexturePackDouble::queued_lists() {
    std::lock_guard lock(mutex_);
    return lists_;
}

} // namespace dwg::local_aot::test
