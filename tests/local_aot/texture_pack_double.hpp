#pragma once

#include "local_aot/start_services.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The application shell, texture packs and the UI's texture-pack queue as the bootstrap hook sees them: the font
// pack is "built" at its real place under the application folder (or fails as told, or is really
// prepared), and every queued pack list is kept in order.
namespace dwg::local_aot::test {

class TexturePackDouble : public TexturePackServices {
public:
    explicit TexturePackDouble(std::filesystem::path app_folder) : app_folder_(std::move(app_folder)) {}

    std::filesystem::path app_folder_path() override { return app_folder_; }
    std::filesystem::path prepare_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                            const std::filesystem::path& app_folder) override;
    void set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) override;

    // What prepare_font_pack was given: the game, the ROM's first byte's address and size, the folder.
    struct FontPackCall {
        const profile::GameProfile* game = nullptr;
        const uint8_t* rom = nullptr;
        size_t rom_size = 0;
        std::filesystem::path app_folder;
    };
    std::vector<FontPackCall> font_pack_calls();
    // From now on prepare_font_pack records its call and throws this; null to succeed again.
    void fail_font_pack_with(std::exception_ptr failure);
    // From now on prepare_font_pack records its call and returns what `prepare` returns (the real
    // preparation, say); null to name the pack's path again without writing anything.
    using Preparation = std::function<std::filesystem::path(const profile::GameProfile&, std::span<const uint8_t>,
                                                            const std::filesystem::path&)>;
    void prepare_with(Preparation prepare);
    std::vector<std::vector<std::filesystem::path>> queued_lists();

private:
    const std::filesystem::path app_folder_;
    std::mutex mutex_;
    std::vector<FontPackCall> font_pack_calls_;              // guarded by mutex_
    std::exception_ptr font_pack_failure_;                   // guarded by mutex_
    Preparation preparation_;                                // guarded by mutex_
    std::vector<std::vector<std::filesystem::path>> lists_;  // guarded by mutex_
};

} // namespace dwg::local_aot::test
