// The settings page frame, the option rows and the options page over real configurations saved in a
// temporary folder, in a UI context over an engine document: the trees they build, the values they
// show, the edits they hand to the configuration, the queued changes they apply, the description
// pane and the navigation they set up.

#include "ui_context_world.hpp"

#include <vorezadi/config_option_element.hpp>
#include <vorezadi/config_page.hpp>
#include <vorezadi/config_page_options_menu.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/theme.hpp>

#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "test_support/files.hpp"

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace settings_page_test {
namespace {

using recomp::config::Config;
using recomp::config::ConfigOptionUpdateType;
using recomp::config::ConfigValueVariant;
using recomp::config::OptionChangeContext;
using uikit::PropertyId;
using vorezadi::ConfigOptionBool;
using vorezadi::ConfigOptionElement;
using vorezadi::ConfigOptionEnum;
using vorezadi::ConfigOptionNumber;
using vorezadi::ConfigOptionString;
using vorezadi::ConfigPage;
using vorezadi::ConfigPageOptionsMenu;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;

// The element's own length property in dp; -1 when unset.
float own_length(const vorezadi::Style* style, PropertyId id) {
    const auto& properties = style->get_properties();
    const auto found = properties.find(id);
    return found == properties.end() ? -1.0f : found->second.number;
}

// The markup the engine holds for an element after the queued texts were applied.
std::string shown(const Element* element) { return element->get_base()->inner_markup(); }

// Every option kind, with an enum whose values are not positions and one option without a name.
void add_every_kind(Config& config) {
    config.add_enum_option("quality", "Quality", "The <b>quality</b>.", {{0u, "Low"}, {2u, "Mid"}, {4u, "High"}}, 2);
    config.add_number_option("volume", "Volume", "How loud.", 0, 100, 1, 0, true, 40);
    config.add_number_option("scale", "", "A factor.", 0, 2, 0.25, 2, false, 1.5);
    config.add_string_option("name", "Name", "Your name.", "Ada");
    config.add_bool_option("subtitles", "Subtitles", "Show subtitles.", true);
}

class SettingsPage : public vorezadi_test::UiDocumentTest<SettingsPage> {
protected:
    static void SetUpTestSuite() {
        UiDocumentTest::SetUpTestSuite();
        ASSERT_TRUE(uikit::load_font_face(world->engine, std::string(DWG_ASSETS_DIR) + "/LatoLatin-Regular.ttf", false,
                                          uikit::font_weight_automatic, "LatoLatin"));
    }
    void SetUp() override {
        UiDocumentTest::SetUp();
        document->set_source(std::string(DWG_ASSETS_DIR) + "/");
        root->set_font_family("LatoLatin");
        recomp::register_config_path(folder.path());
    }
    void TearDown() override {
        UiDocumentTest::TearDown();
        recomp::register_config_path({});
    }
    ConfigPageOptionsMenu* make_page(Config& config, bool markup = true) {
        return vorezadi::create_element<ConfigPageOptionsMenu>(root, &config, markup);
    }
    // One update pass of the context: the page's Update, then the queued texts.
    void pass() { settle(); }
    template <class Row>
    Row* row(ConfigPageOptionsMenu* page, const std::string& id) {
        auto* found = dynamic_cast<Row*>(page->get_element_from_option_id(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    dwg::test::TempFolder folder{"dwg-settings-page"};
};

TEST_F(SettingsPage, TheFrameShowsOnlyItsBodyAndSquaresItsCornersWhileTheFooterShows) {
    auto* page = vorezadi::create_element<ConfigPage>(root, 0u);
    EXPECT_EQ(page->get_type_name(), "ConfigPage");
    EXPECT_EQ(page->header->get_type_name(), "ConfigHeaderFooter");
    EXPECT_EQ(page->body->get_type_name(), "ConfigBody");
    EXPECT_EQ(page->get_children(), (std::vector<Element*>{page->header, page->body, page->footer}));
    EXPECT_EQ(page->body->get_children(), (std::vector<Element*>{page->body->left, page->body->right}));
    EXPECT_EQ(page->header->get_display(), vorezadi::Display::None);
    EXPECT_EQ(page->footer->get_display(), vorezadi::Display::None);
    EXPECT_EQ(own_length(page->body->left, PropertyId::padding_top), 16.0f);
    // The header's border is at its bottom, the footer's at its top with round bottom corners.
    EXPECT_GT(own_length(page->header, PropertyId::border_bottom_width), 0.0f);
    EXPECT_EQ(own_length(page->header, PropertyId::border_top_width), -1.0f);
    EXPECT_GT(own_length(page->footer, PropertyId::border_top_width), 0.0f);
    EXPECT_EQ(own_length(page->footer, PropertyId::border_bottom_left_radius), 16.0f);

    struct Step {
        const char* what;
        void (*apply)(ConfigPage*);
        float radius;
        vorezadi::Display footer;
    };
    const Step steps[] = {
        {"fresh", [](ConfigPage*) {}, 16.0f, vorezadi::Display::None},
        {"add_footer", [](ConfigPage* p) { p->add_footer(); }, 0.0f, vorezadi::Display::Flex},
        {"add_footer again", [](ConfigPage* p) { p->add_footer(); }, 0.0f, vorezadi::Display::Flex},
        {"hide_footer", [](ConfigPage* p) { p->hide_footer(); }, 16.0f, vorezadi::Display::None},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply(page);
        EXPECT_EQ(own_length(page, PropertyId::border_bottom_left_radius), step.radius);
        EXPECT_EQ(own_length(page, PropertyId::border_bottom_right_radius), step.radius);
        EXPECT_EQ(page->footer->get_display(), step.footer);
    }
    EXPECT_EQ(page->add_header(), page->header);
    EXPECT_EQ(page->header->get_display(), vorezadi::Display::Flex);
    page->hide_header();
    EXPECT_EQ(page->header->get_display(), vorezadi::Display::None);
}

TEST_F(SettingsPage, RowsFollowTheSchemaWithTheirKindsNamesAndMargins) {
    Config config("Test", "test", false);
    add_every_kind(config);
    auto* page = make_page(config);
    pass();
    EXPECT_EQ(page->get_type_name(), "ConfigPageOptionsMenu");
    struct Expected {
        const char* id;
        const char* type;
        const char* name;
        float name_margin;
        float top_padding;
    };
    const Expected expected[] = {
        {"quality", "ConfigOptionEnum", "Quality", 4, 12},   {"volume", "ConfigOptionNumber", "Volume", 8, 12},
        {"scale", "ConfigOptionNumber", "", -1, 0},           {"name", "ConfigOptionString", "Name", 4, 12},
        {"subtitles", "ConfigOptionBool", "Subtitles", 4, 12},
    };
    ASSERT_EQ(page->get_rows().size(), std::size(expected));
    EXPECT_EQ(page->get_option_list()->get_children().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        ConfigOptionElement* r = page->get_rows()[i];
        EXPECT_EQ(r->get_option_id(), expected[i].id);
        EXPECT_EQ(r->get_option_index(), i);
        EXPECT_EQ(r->get_type_name(), expected[i].type);
        EXPECT_EQ(r->get_parent(), page->get_option_list());
        EXPECT_EQ(shown(r->get_name_label()), expected[i].name);
        EXPECT_EQ(own_length(r->get_name_label(), PropertyId::margin_bottom), expected[i].name_margin);
        EXPECT_EQ(own_length(r, PropertyId::padding_top), expected[i].top_padding);
        EXPECT_EQ(r->get_nav_type(), vorezadi::NavigationType::Spatial);
    }
    EXPECT_EQ(page->get_element_from_option_id("missing"), nullptr);
    // No confirmation: no Apply button, the footer stays hidden.
    EXPECT_EQ(page->get_apply_button(), nullptr);
    EXPECT_EQ(page->footer->get_display(), vorezadi::Display::None);
    EXPECT_EQ(shown(page->get_description_pane()), "");
}

TEST_F(SettingsPage, RowsShowStoredOrTemporaryValuesWithoutReportingThem) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        Config config("Test", confirm ? "confirm" : "plain", confirm);
        add_every_kind(config);
        config.set_option_value("volume", 75.0);
        auto* page = make_page(config);
        pass();
        // With confirmation the edit is temporary: the row shows it, not the stored 40.
        EXPECT_EQ(row<ConfigOptionNumber>(page, "volume")->get_slider()->get_value(), 75.0);
        EXPECT_EQ(shown(row<ConfigOptionNumber>(page, "volume")->get_slider()->get_value_label()), "75%");
        EXPECT_EQ(shown(row<ConfigOptionNumber>(page, "scale")->get_slider()->get_value_label()), "1.50");
        EXPECT_EQ(row<ConfigOptionEnum>(page, "quality")->get_radio()->get_index(), 1u) << "value 2 is the second entry";
        EXPECT_EQ(row<ConfigOptionString>(page, "name")->get_text_input()->get_text(), "Ada");
        EXPECT_TRUE(row<ConfigOptionBool>(page, "subtitles")->get_toggle()->is_checked());
        EXPECT_EQ(std::get<double>(config.get_option_value("volume")), confirm ? 40.0 : 75.0);

        // Values shown through update_value never come back as edits.
        config.update_option_value("quality", 3u); // no entry has the value 3
        config.update_option_value("subtitles", false);
        config.update_option_value("name", std::string("Grace"));
        pass();
        EXPECT_EQ(row<ConfigOptionEnum>(page, "quality")->get_radio()->get_index(), 3u);
        for (const auto* option : row<ConfigOptionEnum>(page, "quality")->get_radio()->get_options()) {
            EXPECT_FALSE(option->is_style_enabled(vorezadi::checked_state));
        }
        config.update_option_value("quality", 4u);
        pass();
        EXPECT_EQ(row<ConfigOptionEnum>(page, "quality")->get_radio()->get_index(), 2u);
        EXPECT_FALSE(row<ConfigOptionBool>(page, "subtitles")->get_toggle()->is_checked());
        EXPECT_EQ(row<ConfigOptionString>(page, "name")->get_text_input()->get_text(), "Grace");
        EXPECT_EQ(config.is_dirty(), confirm);
        EXPECT_TRUE(config.take_option_updates().empty());
        root->clear_children(); // the page goes before its configuration
    }
}

TEST_F(SettingsPage, EachWidgetEditReachesTheConfigurationAsItsKindsValue) {
    Config config("Test", "test", false);
    add_every_kind(config);
    std::vector<std::string> changes;
    for (const char* id : {"quality", "volume", "scale", "name", "subtitles"}) {
        config.add_option_change_callback(id, [&changes, id](ConfigValueVariant value, ConfigValueVariant,
                                                             OptionChangeContext context) {
            std::string text = std::string(id) + "@" + std::to_string(int(context)) + "=";
            if (const auto* u = std::get_if<uint32_t>(&value)) {
                text += "u" + std::to_string(*u);
            } else if (const auto* d = std::get_if<double>(&value)) {
                text += "d" + std::to_string(*d);
            } else if (const auto* s = std::get_if<std::string>(&value)) {
                text += "s" + *s;
            } else if (const auto* b = std::get_if<bool>(&value)) {
                text += *b ? "btrue" : "bfalse";
            }
            changes.push_back(text);
        });
    }
    auto* page = make_page(config);
    pass();
    row<ConfigOptionEnum>(page, "quality")->get_radio()->option_selected(2); // the entry of value 4
    row<ConfigOptionNumber>(page, "volume")->get_slider()->do_step(true);
    row<ConfigOptionNumber>(page, "scale")->get_slider()->do_step(false);
    row<ConfigOptionString>(page, "name")->get_text_input()->handle_event(
        {EventType::Text, vorezadi::EventText{"Lin"}});
    row<ConfigOptionBool>(page, "subtitles")->get_toggle()->set_checked_internal(false, false, false, true);
    EXPECT_EQ(changes, (std::vector<std::string>{"quality@2=u4", "volume@2=d41.000000", "scale@2=d1.250000",
                                                 "name@2=sLin", "subtitles@2=bfalse"}));
    EXPECT_EQ(std::get<uint32_t>(config.get_option_value("quality")), 4u);
}

TEST_F(SettingsPage, ApplyFollowsTheTemporaryEditsAndSaves) {
    Config config("Graphics", "graphics", true);
    add_every_kind(config);
    std::vector<int> stored_contexts;
    config.add_option_change_callback("volume", [&](ConfigValueVariant, ConfigValueVariant, OptionChangeContext c) {
        stored_contexts.push_back(int(c));
    });
    auto* page = make_page(config);
    pass();
    vorezadi::Button* apply = page->get_apply_button();
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(page->footer->get_display(), vorezadi::Display::Flex);
    EXPECT_EQ(apply->get_parent(), page->footer->right);
    EXPECT_TRUE(apply->get_is_primary_focus());
    EXPECT_EQ(page->footer->get_nav_type(), vorezadi::NavigationType::HorizontalList);
    EXPECT_EQ(shown(apply->get_label()), "Apply");
    EXPECT_FALSE(apply->is_enabled());

    auto* volume = row<ConfigOptionNumber>(page, "volume")->get_slider();
    volume->do_step(true);
    EXPECT_TRUE(apply->is_enabled());
    volume->do_step(false);
    EXPECT_FALSE(apply->is_enabled()) << "back at the stored value";
    volume->do_step(true);
    const std::filesystem::path file = folder.path() / "graphics.json";
    ASSERT_FALSE(std::filesystem::exists(file));
    apply->handle_event({EventType::Click, vorezadi::EventClick{}});
    EXPECT_FALSE(apply->is_enabled());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::get<double>(config.get_option_value("volume")), 41.0);
    EXPECT_EQ(stored_contexts, (std::vector<int>{1, 1, 1, 2}));

    // The apply action saves even with nothing to apply; the button follows at the next pass.
    std::filesystem::remove(file);
    page->handle_event({EventType::MenuAction, vorezadi::EventMenuAction{vorezadi::MenuAction::Apply}});
    EXPECT_TRUE(std::filesystem::exists(file));
    volume->do_step(true);
    page->handle_event({EventType::MenuAction, vorezadi::EventMenuAction{vorezadi::MenuAction::Apply}});
    EXPECT_TRUE(apply->is_enabled()) << "until the next pass";
    pass();
    EXPECT_FALSE(apply->is_enabled());
}

TEST_F(SettingsPage, WithoutConfirmationTheApplyActionDoesNothing) {
    Config config("Sound", "sound", false);
    add_every_kind(config);
    auto* page = make_page(config);
    pass();
    page->handle_event({EventType::MenuAction, vorezadi::EventMenuAction{vorezadi::MenuAction::Apply}});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "sound.json"));
    EXPECT_EQ(page->get_apply_button(), nullptr);
}

TEST_F(SettingsPage, QueuedChangesApplyAtTheNextPassInOrder) {
    Config config("Test", "test", false);
    add_every_kind(config);
    // "scale" is hidden while subtitles are off, "name" disabled while quality is Low.
    config.add_option_hidden_dependency("scale", "subtitles", {false});
    config.add_option_disable_dependency("name", "quality", {0u});
    auto* page = make_page(config);
    pass();
    auto* scale = row<ConfigOptionNumber>(page, "scale");
    auto* name = row<ConfigOptionString>(page, "name");
    row<ConfigOptionBool>(page, "subtitles")->get_toggle()->set_checked_internal(false, false, false, true);
    row<ConfigOptionEnum>(page, "quality")->get_radio()->option_selected(0);
    EXPECT_EQ(scale->get_display(), vorezadi::Display::Flex) << "not at once";
    EXPECT_TRUE(name->get_text_input()->is_enabled());
    pass();
    EXPECT_EQ(scale->get_display(), vorezadi::Display::None);
    EXPECT_FALSE(scale->is_enabled());
    EXPECT_FALSE(name->get_text_input()->is_enabled());
    EXPECT_TRUE(name->is_enabled()) << "the row stays, its widget is disabled";
    row<ConfigOptionBool>(page, "subtitles")->get_toggle()->set_checked_internal(true, false, false, true);
    pass();
    EXPECT_EQ(scale->get_display(), vorezadi::Display::Flex);
    EXPECT_TRUE(scale->is_enabled());

    // A disabled, shown number row: a disabled slider under an enabled name, also after a refresh of
    // its hidden state.
    auto* volume = row<ConfigOptionNumber>(page, "volume");
    config.update_option_disabled("volume", true);
    config.report_config_option_update(1, ConfigOptionUpdateType::Hidden);
    pass();
    EXPECT_FALSE(volume->get_slider()->is_enabled());
    EXPECT_TRUE(volume->get_name_label()->is_enabled());
    EXPECT_TRUE(volume->is_enabled());

    // Two value reports for one option apply twice, in order: the second shows the value set
    // between them, which proves each ran.
    config.update_option_value("volume", 10.0);
    config.report_config_option_update(1, ConfigOptionUpdateType::Value);
    EXPECT_EQ(config.get_option_updates().size(), 1u);
    EXPECT_EQ(config.get_option_updates()[0].updates.size(), 2u);
    pass();
    EXPECT_EQ(volume->get_slider()->get_value(), 10.0);
    EXPECT_TRUE(config.get_option_updates().empty());
}

TEST_F(SettingsPage, AChangeForAnOptionWithoutARowIsReportedAndDropped) {
    Config config("Test", "test", false);
    add_every_kind(config);
    auto* page = make_page(config);
    pass();
    config.add_bool_option("late", "Late", "Added after the page.", false);
    config.update_option_value("late", true);
    config.update_option_value("volume", 12.0);
    testing::internal::CaptureStdout();
    pass();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to update conf option: 'late'\n");
    EXPECT_EQ(row<ConfigOptionNumber>(page, "volume")->get_slider()->get_value(), 12.0);
    EXPECT_TRUE(config.get_option_updates().empty());
}

TEST_F(SettingsPage, ARefreshThatFailsIsReportedAndTheOtherChangesStillApply) {
    Config config("Test", "test", false);
    add_every_kind(config);
    auto* page = make_page(config);
    pass();
    // A text stored for a number option cannot be shown by its slider.
    config.update_option_value("volume", std::string("loud"));
    config.update_option_value("name", std::string("Kay"));
    testing::internal::CaptureStdout();
    pass();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Failed to refresh conf option 'volume': ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(row<ConfigOptionString>(page, "name")->get_text_input()->get_text(), "Kay");
    config.update_option_value("volume", 30.0);
    pass();
    EXPECT_EQ(row<ConfigOptionNumber>(page, "volume")->get_slider()->get_value(), 30.0) << "later passes go on";
}

TEST_F(SettingsPage, DisabledEntriesAreFoundByTheirValue) {
    Config config("Test", "test", false);
    add_every_kind(config);
    config.update_enum_option_disabled("quality", 4u, true);
    auto* page = make_page(config);
    pass();
    auto* quality = row<ConfigOptionEnum>(page, "quality");
    const auto enabled = [&] {
        std::vector<bool> flags;
        for (const auto* option : quality->get_radio()->get_options()) {
            flags.push_back(option->is_enabled());
        }
        return flags;
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
    config.update_option_disabled("quality", true);
    pass();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    config.update_option_disabled("quality", false);
    config.update_enum_option_disabled("quality", 0u, true);
    pass();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));
    // Hidden and shown again: the entries keep their own states.
    config.update_option_hidden("quality", true);
    pass();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    config.update_option_hidden("quality", false);
    pass();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));
    // Details, escaped, in the theme's primary colour.
    EXPECT_EQ(shown(quality->get_details_label()), "");
    config.update_option_enum_details("quality", "Needs <more>");
    pass();
    EXPECT_EQ(shown(quality->get_details_label()), "Needs &lt;more&gt;");
    EXPECT_EQ(quality->get_details_label()->get_properties().at(PropertyId::color).colour,
              vorezadi::theme::get_theme_color(vorezadi::theme::color::Primary));
}

TEST_F(SettingsPage, TheDescriptionFollowsFocusHoverAndTheHoveredOptionsChanges) {
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup);
        Config config("Test", "test", false);
        add_every_kind(config);
        auto* page = make_page(config, markup);
        pass();
        Element* pane = page->get_description_pane();
        auto* quality = row<ConfigOptionEnum>(page, "quality");
        quality->handle_event({EventType::Hover, vorezadi::EventHover{true}});
        pass();
        EXPECT_EQ(shown(pane), markup ? "The <b>quality</b>." : "The &lt;b&gt;quality&lt;/b&gt;.");
        EXPECT_EQ(pane->get_base()->child_count(false), markup ? 3 : 1) << "markup makes an element of <b>";

        // Focus on a widget shows its option; the pointer leaving the page empties the pane.
        row<ConfigOptionNumber>(page, "volume")->get_slider()->focus();
        pass();
        EXPECT_EQ(shown(pane), "How loud.");
        page->handle_event({EventType::Hover, vorezadi::EventHover{false}});
        pass();
        EXPECT_EQ(shown(pane), "");
        EXPECT_EQ(page->get_hovered_option_id(), "volume");
        // A new description of another option leaves the pane; of the hovered one shows it, also now.
        config.update_option_description("name", "Another name.");
        pass();
        EXPECT_EQ(shown(pane), "");
        config.update_option_description("volume", "Louder.");
        pass();
        EXPECT_EQ(shown(pane), "Louder.");
        // Leaving a row does nothing of itself.
        quality->handle_event({EventType::Hover, vorezadi::EventHover{false}});
        pass();
        EXPECT_EQ(shown(pane), "Louder.");
        root->clear_children(); // the page goes before its configuration
    }
}

TEST_F(SettingsPage, NavigationStepsThroughTheRowsIntoTheFooterAndTheFocusedRowScrollsIntoView) {
    Config config("Test", "test", true);
    for (int i = 0; i < 12; ++i) {
        config.add_bool_option("flag" + std::to_string(i), "Flag " + std::to_string(i), "A flag.", false);
    }
    root->set_height(400, vorezadi::Unit::Px);
    auto* page = make_page(config);
    // What a footer callback adds on the left.
    auto* extra = vorezadi::create_element<vorezadi::Button>(page->footer->left, "Extra", vorezadi::ButtonStyle::Primary,
                                                             vorezadi::ButtonSize::Small);
    pass();
    EXPECT_EQ(page->get_nav_type(), vorezadi::NavigationType::VerticalList);
    EXPECT_EQ(page->get_option_list()->get_nav_type(), vorezadi::NavigationType::VerticalList);
    const auto toggle = [&](size_t i) { return static_cast<ConfigOptionBool*>(page->get_rows()[i])->get_toggle(); };
    const auto press = [&](uikit::KeyIdentifier key) {
        world->context->process_key_down(key, 0);
        world->context->process_key_up(key, 0);
        pass();
    };
    Element* list = page->get_option_list();
    ASSERT_TRUE(toggle(0)->focus());
    pass();
    press(uikit::key_down);
    EXPECT_EQ(context.get_focused_element(), toggle(1));
    press(uikit::key_up);
    EXPECT_EQ(context.get_focused_element(), toggle(0));
    EXPECT_EQ(list->get_scroll_top(), 0.0f);
    EXPECT_EQ(page->get_hovered_option_id(), "") << "a toggle's focus is not the row's";

    // A row that takes the focus itself comes into view at once and shows its description.
    ConfigOptionElement* last = page->get_rows().back();
    last->enable_focus();
    ASSERT_TRUE(last->focus());
    EXPECT_GT(list->get_scroll_top(), 0.0f);
    EXPECT_EQ(page->get_hovered_option_id(), "flag11");
    toggle(11)->set_checked_internal(true, false, false, true); // enables Apply
    ASSERT_TRUE(toggle(11)->focus());
    pass();
    press(uikit::key_down);
    EXPECT_EQ(context.get_focused_element(), page->get_apply_button());
    press(uikit::key_left);
    EXPECT_EQ(context.get_focused_element(), extra);
    press(uikit::key_right);
    EXPECT_EQ(context.get_focused_element(), page->get_apply_button());
}

} // namespace
} // namespace settings_page_test
