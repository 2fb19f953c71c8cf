// The mod configuration modal opened from the mod menu over the registry double: its header and
// body, the Back rule with real key input, saving into a temporary configuration folder, focus
// returning to "Configure", and the texture-pack switch applied on closing, read back from the
// renderer bridge's pack-action queue as the graphics thread reads it.

#include "mod_menu_world.hpp"

#include "application_doubles.hpp"

#include <vorezadi/config_page_options_menu.hpp>
#include <vorezadi/menu_action_mapping.hpp>
#include <vorezadi/message_box.hpp>
#include <vorezadi/modal.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/renderer/texture_packs.hpp>
#include <vorezadi/theme.hpp>

#include <dazaredovir/renderer.hpp>

#include <uikit/property_registry.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mod_menu_test {
namespace {

using vorezadi::ModMenu;

std::vector<std::string> config_boxes;
void record_config_box(const char*, const char* text) { config_boxes.emplace_back(text); }

const std::string not_an_enum =
    "Mod has the special config option id for enabling an HD texture pack (\"_recomp_texture_pack_enabled\"), but "
    "the config option is not an enum.";

// What the bridge's pack-action queue holds, applied as the graphics thread applies it: "none" when
// nothing was queued, else whether the mod's pack ends switched on ("enable") or off ("disable").
std::string queued_pack_request(const std::string& mod_id) {
    re64_test::RecordingTextureCache cache(std::make_shared<re64_test::CallLog>());
    vorezadi::renderer::TexturePackState state;
    dazaredovir::renderer::GraphicsConfig applied;
    std::string result = "none";
    // Every applied batch prints a line; a pass that prints nothing found the queue empty.
    for (;;) {
        testing::internal::CaptureStderr();
        vorezadi::renderer::check_texture_pack_actions(state, cache, false, applied);
        if (testing::internal::GetCapturedStderr().empty()) {
            return result;
        }
        result = state.secondary_disabled_texture_packs.contains(mod_id) ? "disable" : "enable";
    }
}

class ModConfigModalTest : public ModMenuWorld<ModConfigModalTest> {
protected:
    void SetUp() override {
        ModMenuWorld::SetUp();
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::set_message_box_sink(record_config_box);
        config_boxes.clear();
        queued_pack_request("");
        std::filesystem::create_directories(config.path() / "mod_config");
        // Shown contexts show their documents, so that focus can land in the modal.
        vorezadi::UiStateCalls calls = vorezadi::installed_ui_state_calls();
        calls.show_context = [this](vorezadi::ContextId id, std::string_view) {
            shown_contexts.insert(id.slot_id);
            id.get_document()->show();
        };
        calls.is_context_shown = [this](vorezadi::ContextId id) { return shown_contexts.contains(id.slot_id); };
        calls.hide_context = [this](vorezadi::ContextId id) {
            shown_contexts.erase(id.slot_id);
            id.get_document()->hide();
        };
        vorezadi::install_ui_state_calls(std::move(calls));
    }
    void TearDown() override {
        vorezadi::set_message_box_sink(nullptr);
        ModMenuWorld::TearDown();
        EXPECT_EQ(vorezadi::get_mod_config_modal(), nullptr) << "the modal went with its context";
    }

    // Builds the menu over the mods, selects `index` and presses its "Configure".
    ModMenu* configure(uint32_t index) {
        ModMenu* menu = build_menu();
        settle();
        menu->mod_selected(index);
        menu->get_mod_details_panel()->configure_button_pressed();
        settle_both();
        return menu;
    }
    static vorezadi::Modal* modal() { return vorezadi::get_mod_config_modal(); }
    // Both contexts' queued texts applied, restyled and laid out.
    void settle_both() {
        in_modal([] { modal()->context.process_updates(); });
        settle();
    }
    // Runs `step` with the modal's context open in place of the menu's.
    template <class Step>
    void in_modal(const Step& step) {
        context.close();
        modal()->context.open();
        step();
        modal()->context.close();
        context.open();
    }
    // The engine's key for the Back action, pressed on whatever has the focus.
    void press_back() {
        context.close();
        world->context->process_key_down(vorezadi::menu_action_mapping::back.rml_key, 0);
        world->context->process_key_up(vorezadi::menu_action_mapping::back.rml_key, 0);
        context.open();
    }
    std::set<uint32_t> shown_contexts;
    vorezadi::Element* focused_in_modal() {
        vorezadi::Element* focused = nullptr;
        in_modal([&] { focused = modal()->context.get_focused_element(); });
        return focused;
    }
    vorezadi::Element* back_button() const { return modal()->header->left->get_children().at(0); }
    std::filesystem::path mod_config_file(const std::string& mod_id) const {
        return config.path() / "mod_config" / (mod_id + ".json");
    }
    void close_modal() {
        in_modal([] { modal()->close(); });
    }
    static const uikit::Property* local(const vorezadi::Element* element, uikit::PropertyId id) {
        return uikit::local_property(*element->get_base(), id);
    }
};

TEST_F(ModConfigModalTest, ConfigureShowsBackTheNameAndTheOptionsWithoutAFooterAndFocusesBack) {
    add_mods({{"plain", ""}, {"tuned", "option=level\noption_type=enum3\noption2=extra\n"}});
    ModMenu* menu = configure(1);
    ASSERT_NE(modal(), nullptr);
    EXPECT_TRUE(modal()->is_open());

    const std::vector<vorezadi::Element*>& header = modal()->header->left->get_children();
    ASSERT_EQ(header.size(), 2u);
    auto* back = dynamic_cast<vorezadi::Button*>(header[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(vorezadi_test::shown_text(back->get_label()), "Back");
    EXPECT_EQ(back->get_button_style(), vorezadi::ButtonStyle::Secondary);
    EXPECT_FLOAT_EQ(local(back, uikit::PropertyId::height)->number, 48.0f - 2.0f * vorezadi::theme::border::width);
    auto* name = dynamic_cast<vorezadi::Label*>(header[1]);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(vorezadi_test::shown_text(name), "tuned name");
    EXPECT_FLOAT_EQ(local(name, uikit::PropertyId::font_size)->number,
                    vorezadi::theme::get_typography_preset(vorezadi::theme::Typography::Header3).font_size);
    EXPECT_FLOAT_EQ(local(modal()->header->left, uikit::PropertyId::column_gap)->number, 24.0f);
    EXPECT_FLOAT_EQ(local(modal()->header->left, uikit::PropertyId::padding_left)->number, 20.0f);

    ASSERT_EQ(modal()->body->get_children().size(), 1u);
    auto* page = dynamic_cast<vorezadi::ConfigPageOptionsMenu*>(modal()->body->get_children()[0]);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->get_rows().size(), 2u);
    EXPECT_EQ(page->get_apply_button(), nullptr) << "no confirmation footer";
    EXPECT_EQ(focused_in_modal(), back);

    // A row's edit goes into the mod's configuration at once.
    page->on_set_option_value("level", uint32_t{2});
    EXPECT_EQ(std::get<uint32_t>(recomp::mods::get_mod_config("tuned")->get_option_value("level")), 2u);

    // The Back rule: with a row focused the first Back focuses the button, the second closes.
    in_modal([&] { page->get_rows()[1]->focus(); });
    settle();
    ASSERT_EQ(focused_in_modal(), page->get_rows()[1]);
    press_back();
    EXPECT_EQ(focused_in_modal(), back);
    EXPECT_TRUE(modal()->is_open());
    press_back();
    EXPECT_FALSE(modal()->is_open());
    EXPECT_EQ(context.get_focused_element(), menu->get_mod_details_panel()->get_configure_button());
}

TEST_F(ModConfigModalTest, ClosingSavesTheUnchangedConfigAndFocusesConfigure) {
    add_mods({{"quiet", "option=flag\n"}});
    ModMenu* menu = configure(0);
    ASSERT_FALSE(std::filesystem::exists(mod_config_file("quiet")));
    // Pressing the Back button closes.
    in_modal([&] { static_cast<vorezadi::Button*>(back_button())->handle_event({vorezadi::EventType::Click, vorezadi::EventClick{}}); });
    EXPECT_FALSE(modal()->is_open());
    ASSERT_TRUE(std::filesystem::exists(mod_config_file("quiet"))) << "saved although nothing changed";
    const std::string written = dwg::test::read_file_text(mod_config_file("quiet"));
    EXPECT_NE(written.find("\"flag\""), std::string::npos) << written;
    EXPECT_EQ(context.get_focused_element(), menu->get_mod_details_panel()->get_configure_button());
    EXPECT_EQ(queued_pack_request("quiet"), "none") << "no texture-pack switch";
    EXPECT_TRUE(config_boxes.empty());
}

TEST_F(ModConfigModalTest, ClosingAppliesTheTexturePackSwitchOfEachForm) {
    struct Case {
        std::string name;
        std::string option_type;
        recomp::config::ConfigValueVariant value;
        std::string request;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"enum at 1", "enum2", uint32_t{1}, "enable", {}},
        {"enum back at 0", "enum2", uint32_t{0}, "disable", {}},
        {"bool true", "bool", true, "enable", {}},
        {"bool false", "bool", false, "disable", {}},
        {"number", "number", 1.0, "none", {not_an_enum}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "pack_" + c.option_type;
        add_mods({{id, "option=_recomp_texture_pack_enabled\noption_type=" + c.option_type + "\n"}});
        config_boxes.clear();
        ModMenu* menu = configure(0);
        ASSERT_EQ(listed(menu), std::vector<std::string>{id});
        recomp::mods::get_mod_config(id)->set_option_value("_recomp_texture_pack_enabled", c.value);
        close_modal();
        EXPECT_EQ(queued_pack_request(id), c.request);
        EXPECT_EQ(config_boxes, c.boxes);
        // Every close reports a malformed switch again.
        if (!c.boxes.empty()) {
            in_modal([] { modal()->open(); });
            close_modal();
            EXPECT_EQ(config_boxes.size(), 2u);
            EXPECT_EQ(queued_pack_request(id), "none");
        }
        root->clear_children();
        std::filesystem::remove(mods_folder() / (id + ".mod"));
        recomp::mods::close_mods();
    }
}

TEST_F(ModConfigModalTest, TheSpecialOptionRuleAndTheValueHelpersActOnTheSelectedMod) {
    add_mods({{"alpha", "option=_recomp_texture_pack_enabled\noption_type=enum2\n"},
              {"beta", "option=_recomp_texture_pack_enabled\noption_type=enum3\n"}});
    ModMenu* menu = build_menu();
    settle();
    const recomp::config::ConfigOption alpha_switch = recomp::mods::get_mod_config("alpha")->get_option(0);
    const recomp::config::ConfigOption three_values = recomp::mods::get_mod_config("beta")->get_option(0);
    recomp::config::ConfigOption other = alpha_switch;
    other.id = "colour";

    EXPECT_FALSE(menu->handle_special_config_options(other, uint32_t{1}));
    EXPECT_EQ(queued_pack_request("alpha"), "none");
    // A value of the wrong kind applies nothing and still counts as the switch.
    EXPECT_TRUE(menu->handle_special_config_options(alpha_switch, std::string("1")));
    EXPECT_EQ(queued_pack_request("alpha"), "none");
    EXPECT_TRUE(menu->handle_special_config_options(alpha_switch, uint32_t{1}));
    EXPECT_EQ(queued_pack_request("alpha"), "enable");
    // An enum of three values is reported and is not the switch.
    EXPECT_FALSE(menu->handle_special_config_options(three_values, uint32_t{1}));
    ASSERT_EQ(config_boxes.size(), 1u);
    EXPECT_NE(config_boxes[0].find("doesn't have exactly 2 values."), std::string::npos);
    EXPECT_EQ(queued_pack_request("beta"), "none");

    menu->mod_hd_textures_enabled_changed(0);
    EXPECT_EQ(queued_pack_request("alpha"), "disable");
    menu->mod_selected(1);
    menu->mod_hd_textures_enabled_changed(7);
    EXPECT_EQ(queued_pack_request("beta"), "enable");
    menu->mod_enum_option_changed("_recomp_texture_pack_enabled", 2);
    EXPECT_EQ(std::get<uint32_t>(recomp::mods::get_mod_config("beta")->get_option_value("_recomp_texture_pack_enabled")),
              2u);
    EXPECT_EQ(std::get<uint32_t>(recomp::mods::get_mod_config("alpha")->get_option_value("_recomp_texture_pack_enabled")),
              0u);
}

TEST_F(ModConfigModalTest, ConfigureWithoutSelectionDoesNothingAndASecondConfigureRebuildsForItsMod) {
    add_mods({{"first", "option=one\n"}, {"second", "option=_recomp_texture_pack_enabled\n"}});
    ModMenu* menu = build_menu();
    settle();
    ASSERT_NE(modal(), nullptr) << "made with the first menu";
    menu->mod_selected(9);
    menu->mod_configure_requested();
    EXPECT_FALSE(modal()->is_open());
    EXPECT_TRUE(modal()->body->get_children().empty());

    menu->mod_selected(0);
    menu->mod_configure_requested();
    settle_both();
    EXPECT_EQ(vorezadi_test::shown_text(modal()->header->left->get_children().at(1)), "first name");
    close_modal();
    EXPECT_EQ(queued_pack_request("first"), "none");

    menu->mod_selected(1);
    menu->mod_configure_requested();
    settle_both();
    ASSERT_EQ(modal()->header->left->get_children().size(), 2u) << "the header's content rebuilt";
    EXPECT_EQ(vorezadi_test::shown_text(modal()->header->left->get_children()[1]), "second name");
    ASSERT_EQ(modal()->body->get_children().size(), 1u);
    auto* page = static_cast<vorezadi::ConfigPageOptionsMenu*>(modal()->body->get_children()[0]);
    ASSERT_EQ(page->get_rows().size(), 1u);
    EXPECT_EQ(page->get_rows()[0]->get_option_id(), "_recomp_texture_pack_enabled");
    recomp::mods::get_mod_config("second")->set_option_value("_recomp_texture_pack_enabled", true);
    close_modal();
    // One close, for the mod selected now: its switch alone is applied, and only "second" saved.
    EXPECT_EQ(queued_pack_request("second"), "enable");
    EXPECT_TRUE(std::filesystem::exists(mod_config_file("second")));
}

} // namespace
} // namespace mod_menu_test
