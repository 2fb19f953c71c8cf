#include "self_tests/texture_availability.hpp"

#include "self_tests/harness.hpp"

#include "dazaredovir/renderer.hpp"
#include "filebytes/write_atomic.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/settings_ids.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;
namespace dr = dazaredovir::renderer;
namespace graphics = vorezadi::config::graphics;
using dwg::self_tests::FixtureDirectory;
using dwg::self_tests::require;
using recomp::config::Config;

constexpr char availability_pass_line[] = "DWG-78-A2 native configuration availability, shortcut and stale preference checks PASS";
constexpr char availability_refusal[] = "Refusing existing texture availability test directory";
const std::string& texture_option = graphics::options::texture_option;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Both the stored and the staged value are Off; a value of another kind throws bad_variant_access.
void expect_textures_off(const Config& config) {
    require(std::get<uint32_t>(config.get_option_value(texture_option)) == 0, "Unavailable permanent option is On");
    require(std::get<uint32_t>(config.get_temp_option_value(texture_option)) == 0, "Unavailable staged option is On");
}

uint32_t renderer_texture_mode() { return static_cast<uint32_t>(dr::get_graphics_config().texture_option); }

// The configuration folder is the fixture only while the test runs: nothing it does reaches the
// user's own folder, and what ran before it gets its folder back.
class RegisteredConfigFolder {
public:
    explicit RegisteredConfigFolder(const fs::path& folder) : previous_(recomp::get_config_path()) {
        recomp::register_config_path(folder);
    }
    ~RegisteredConfigFolder() { recomp::register_config_path(previous_); }
    RegisteredConfigFolder(const RegisteredConfigFolder&) = delete;
    RegisteredConfigFolder& operator=(const RegisteredConfigFolder&) = delete;

private:
    fs::path previous_;
};

// A saved "On" written behind the store's back, as an older run or a hand edit leaves it.
void write_stale_on_preference(const Config& config, const fs::path& file) {
    nlohmann::json document = config.get_json_config();
    document[texture_option] = "On";
    const std::string text = document.dump();
    dwg::files::write_atomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void check_availability(const fs::path& folder) {
    Config& config = vorezadi::config::create_graphics_tab("Graphics", {}, {});
    const size_t index = config.get_config_schema().option_index.at(texture_option);
    const fs::path file = folder / "graphics.json";
    const auto details = [&] { return config.get_enum_option_details(index); };

    // No pack installed.
    expect_textures_off(config);
    require(config.is_config_option_disabled(index), "Absent textures leave control enabled");
    require(contains(config.get_option(index).description, "Install enhanced textures"),
            "Missing installation instruction");
    require(graphics::visual_enhancements_ready(), "Unavailable shortcut edge would be deferred");

    graphics::toggle_visual_enhancements();
    expect_textures_off(config);
    require(!fs::exists(file), "Unavailable shortcut wrote configuration");

    config.update_option_value(texture_option, uint32_t{1});
    config.apply_option_value(texture_option);
    expect_textures_off(config);

    write_stale_on_preference(config, file);
    require(config.load_config(), "Cannot load stale texture selection fixture");
    expect_textures_off(config);
    require(renderer_texture_mode() == 0, "Saved On setting bypassed availability");

    const fs::file_time_type written = fs::last_write_time(file);
    for (int press = 0; press < 20; ++press) graphics::toggle_visual_enhancements();
    require(fs::last_write_time(file) == written, "Disabled shortcut rewrote saved preferences");

    // The pack is installed.
    graphics::set_enhanced_textures_available(true);
    require(!config.is_config_option_disabled(index), "Installation did not enable the control");
    require(!contains(details(), "Not installed"), "Installation retained unavailable status");

    graphics::toggle_visual_enhancements();
    require(std::get<uint32_t>(config.get_option_value(texture_option)) == 1, "Installed shortcut cannot enable textures");
    require(renderer_texture_mode() == 1, "Installed choice did not reach renderer configuration");

    // The renderer could not switch to the pack.
    const uint64_t failed_request = dr::get_graphics_config().texture_option_changes;
    graphics::report_texture_activation_failure(failed_request, dr::TextureMode::Off, "Fixture pack is unreadable");
    graphics::refresh_visual_enhancement_status();
    expect_textures_off(config);
    require(graphics::visual_enhancements_ready(), "Failed mount left shortcut permanently pending");
    require(contains(details(), "unreadable"), "Mount error was not exposed to the UI");

    require(config.save_config(), "Cannot persist corrected setting");
    graphics::refresh_visual_enhancement_status();
    require(contains(details(), "unreadable"), "Unrelated persistence cleared the texture failure");

    // A newer request, then the failure of the older one arrives late.
    graphics::toggle_visual_enhancements();
    graphics::report_texture_activation_failure(failed_request, dr::TextureMode::Off, "Stale failure");
    graphics::refresh_visual_enhancement_status();
    require(std::get<uint32_t>(config.get_option_value(texture_option)) == 1, "Stale failure overwrote newer request");

    // The pack is removed.
    graphics::toggle_visual_enhancements();
    expect_textures_off(config);
    graphics::toggle_visual_enhancements();
    graphics::set_enhanced_textures_available(false);
    expect_textures_off(config);
    require(config.is_config_option_disabled(index), "Removal did not disable control");
    require(contains(details(), "Not installed"), "Removal retained installed status");
    require(renderer_texture_mode() == 0, "Removal left enhanced renderer request active");

    config.update_option_value(texture_option, uint32_t{1});
    config.revert_temp_config();
    graphics::toggle_visual_enhancements();
    expect_textures_off(config);
    require(config.save_config(), "Cannot save normalized preferences");
    require(config.get_json_config().at(texture_option) == "Off", "Serialization retained unavailable On");

    dwg::self_tests::print_pass_line(availability_pass_line);
}

} // namespace

int dwg_test_texture_availability(const char* fixture_directory) {
    return dwg::self_tests::run_scenario("%s\n", [&] {
        FixtureDirectory fixture(fixture_directory, availability_refusal);
        {
            const RegisteredConfigFolder registered(fixture.path());
            check_availability(fixture.path());
        }
        fixture.remove();
        return dwg::self_tests::passed;
    });
}
