#pragma once

// The mod menu over a headless engine with real layout: the registry double behind the mods facade
// with mods the test writes into the mods folder, the settings UI's context slot naming the test's
// context, the named-image calls recorded, and the UI clock injected.

#include "mods_ui_stand_in.hpp"
#include "settings_stand_ins.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/mod_menu.hpp>
#include <vorezadi/ui_clock.hpp>

#include "mod_registry_double.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game_status.hpp"
#include "recomp/mods.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mod_menu_test {

inline const std::string mod_game = "menu-game";

// A mod file of the registry double: "key=value" lines.
struct ModFile {
    std::string id;
    std::string lines; // more fields, each ending in "\n"
};

// The test's registry: installed at its first use, taken out again when the test ends, so that the
// process's other tests may install their own.
inline mod_double::Registry*& installed_registry_slot() {
    static mod_double::Registry* installed = nullptr;
    return installed;
}

inline mod_double::Registry& registry() {
    mod_double::Registry*& installed = installed_registry_slot();
    if (installed == nullptr) {
        installed = &mod_double::install();
        installed->register_game(mod_game);
    }
    return *installed;
}

inline void end_registry() {
    if (installed_registry_slot() != nullptr) {
        installed_registry_slot() = nullptr;
        recomp::mods::uninstall_mod_system_for_testing();
    }
}

inline std::atomic<std::chrono::nanoseconds::rep> clock_ns{0};
inline std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(clock_ns.load()); }

// The named-image calls, any thread.
struct ImageLog {
    std::mutex mutex;
    std::map<std::string, int> queued;   // guarded by mutex
    std::map<std::string, int> released; // guarded by mutex
    int queued_count(const std::string& name) {
        std::lock_guard lock(mutex);
        return queued[name];
    }
    int released_count(const std::string& name) {
        std::lock_guard lock(mutex);
        return released[name];
    }
};

template <class Suite>
class ModMenuWorld : public vorezadi_test::UiDocumentTest<Suite> {
protected:
    using Base = vorezadi_test::UiDocumentTest<Suite>;

    void SetUp() override {
        Base::SetUp();
        // Room for five rows, so a drag stays inside the window.
        this->world->context->set_dimensions({1920, 1080});
        registry();
        clock_ns = std::chrono::nanoseconds(std::chrono::seconds(10)).count();
        vorezadi::clock::set_source(test_clock);
        vorezadi::UiStateCalls calls = vorezadi::installed_ui_state_calls();
        calls.queue_image_from_bytes_file = [this](const std::string& name, const std::vector<char>&) {
            std::lock_guard lock(images.mutex);
            ++images.queued[name];
        };
        calls.release_image = [this](const std::string& name) {
            std::lock_guard lock(images.mutex);
            ++images.released[name];
        };
        vorezadi::install_ui_state_calls(std::move(calls));

        recomp::register_config_path(config.path());
        std::filesystem::create_directories(mods_folder());
        registry().set_mods_config_path(config.path() / "mods.json");
        recomp::mods::close_mods();

        settings_modal.context = this->context;
        vorezadi::lend<vorezadi::SettingsModalLink>(settings_modal);
        vorezadi::update_game_mod_id(mod_game);
    }
    void TearDown() override {
        Base::TearDown();
        this->world->context->set_dimensions({640, 480});
        EXPECT_EQ(vorezadi::get_mod_menu(), nullptr) << "the menu went with its context";
        vorezadi::lend_null<vorezadi::SettingsModalLink>();
        vorezadi::lend_null<vorezadi::ModsUiLink>();
        vorezadi::update_game_mod_id("");
        vorezadi::clock::set_source(nullptr);
        recomp::game_status = static_cast<int32_t>(recomp::GameStatus::None);
        recomp::mods::close_mods();
        end_registry();
    }

    std::filesystem::path mods_folder() const { return config.path() / "mods"; }
    void write_mod(const ModFile& mod) {
        std::ofstream(mods_folder() / (mod.id + ".mod"))
            << "id=" << mod.id << "\nname=" << mod.id << " name\ngame=" << mod_game << "\n"
            << mod.lines;
    }
    // Writes the mods and opens them, in this order.
    void add_mods(const std::vector<ModFile>& mods) {
        for (const ModFile& mod : mods) {
            write_mod(mod);
        }
        recomp::mods::scan_mods();
    }
    vorezadi::ModMenu* build_menu() { return vorezadi::create_element<vorezadi::ModMenu>(this->root); }
    void advance(std::chrono::milliseconds by) {
        clock_ns += std::chrono::nanoseconds(by).count();
        this->context.process_updates();
    }
    // The ids the menu lists, in order.
    static std::vector<std::string> listed(const vorezadi::ModMenu* menu) {
        std::vector<std::string> ids;
        for (const recomp::mods::ModDetails& d : menu->get_mod_details()) {
            ids.push_back(d.mod_id);
        }
        return ids;
    }
    static bool displayed(const vorezadi::Element* element) {
        const uikit::Property* p = uikit::local_property(*element->get_base(), uikit::PropertyId::display);
        return p == nullptr || p->keyword != int(vorezadi::Display::None);
    }
    static float opacity(const vorezadi::Element* element) {
        const uikit::Property* p = uikit::local_property(*element->get_base(), uikit::PropertyId::opacity);
        return p == nullptr ? 1.0f : p->number;
    }

    dwg::test::TempFolder config{"mod-menu-config"};
    ImageLog images;
    // The settings modal's context is the menu's own.
    struct SettingsContext final : vorezadi_test::SettingsModalStandIn {
        vorezadi::ContextId context = vorezadi::no_context;
        vorezadi::ContextId config_context_id() override { return context; }
    } settings_modal;
};

} // namespace mod_menu_test
