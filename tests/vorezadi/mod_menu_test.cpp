// The mod menu in a UI context over an engine document with real layout: the list built from the
// registry double, selection and toggling through the details panel, drag reordering with real
// pointer input and the gaps' animation on the injected UI clock, the requests other code makes of
// the live menu, and the mods folder opened in a stand-in file manager.

#include "mods_ui_stand_in.hpp"
#include "mod_menu_world.hpp"

#include <vorezadi/input_hooks.hpp>

#include <uikit/property_registry.hpp>
#include <uikit/scroll.hpp>

#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mod_menu_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vorezadi::DragPhase;
using vorezadi::EventDrag;
using vorezadi::EventType;
using vorezadi::ModMenu;

class ModMenuTest : public ModMenuWorld<ModMenuTest> {
protected:
    static float spacer_height(const ModMenu* menu, size_t k) { return menu->get_mod_entry_spacers()[k]->get_height(); }
    // The indices of the highlighted gaps.
    static std::vector<size_t> active_gaps(const ModMenu* menu) {
        std::vector<size_t> active;
        for (size_t k = 0; k < menu->get_mod_entry_spacers().size(); ++k) {
            if (menu->get_mod_entry_spacers()[k]->is_active()) {
                active.push_back(k);
            }
        }
        return active;
    }
};

TEST_F(ModMenuTest, ListsEveryModOfTheGameWithSpacersAndSelectsTheFirst) {
    add_mods({{"alpha", "short=Alpha short\ndescription=Alpha long\nauthors=Ann,Bo\nthumbnail=PNGBYTES\n"},
              {"beta", "short=Beta short\n"},
              {"gamma", ""}});
    std::ofstream(mods_folder() / "other.mod") << "id=other\nname=Other\ngame=elsewhere\n";
    ModMenu* menu = build_menu();
    settle();

    EXPECT_EQ(vorezadi::get_mod_menu(), menu);
    EXPECT_EQ(menu->get_type_name(), "ModMenu");
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    ASSERT_EQ(menu->get_mod_entry_buttons().size(), 3u);
    EXPECT_EQ(menu->get_mod_entry_spacers().size(), 5u);
    EXPECT_EQ(menu->get_mod_entry_offsets().size(), 3u);
    // Spacer k, then row k; two spacers after the last row.
    const std::vector<vorezadi::Element*>& children = menu->get_list_scroll_container()->get_children();
    ASSERT_EQ(children.size(), 8u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(children[2 * k], menu->get_mod_entry_spacers()[k]);
        EXPECT_EQ(children[2 * k + 1], menu->get_mod_entry_buttons()[k]);
    }
    const vorezadi::ModEntryView* first = menu->get_mod_entry_buttons()[0]->get_view();
    EXPECT_EQ(vorezadi_test::shown_text(first->get_name_label()), "alpha name");
    EXPECT_EQ(vorezadi_test::shown_text(first->get_description_label()), "Alpha short");
    EXPECT_EQ(first->get_thumbnail_image()->get_base()->attribute_or("src", ""), "?/mods/alpha/thumb");
    EXPECT_EQ(menu->get_mod_entry_buttons()[2]->get_view()->get_thumbnail_image()->get_base()->attribute_or("src", ""),
              "?/mods/gamma/thumb")
        << "the name also without thumbnail bytes";
    // Only the mod with thumbnail bytes queued an image.
    EXPECT_EQ(images.queued_count("?/mods/alpha/thumb"), 1);
    EXPECT_EQ(images.queued_count("?/mods/gamma/thumb"), 0);
    EXPECT_EQ(menu->get_loaded_thumbnails(), (std::unordered_set<std::string>{"?/mods/alpha/thumb"}));

    EXPECT_EQ(menu->get_active_mod_index(), 0);
    EXPECT_TRUE(first->is_style_enabled(vorezadi::checked_state));
    EXPECT_TRUE(menu->get_mod_entry_buttons()[0]->get_is_primary_focus());
    EXPECT_FALSE(menu->get_mod_entry_buttons()[1]->get_view()->is_style_enabled(vorezadi::checked_state));
    const vorezadi::ModDetailsPanel* panel = menu->get_mod_details_panel();
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_title_label()), "alpha name");
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_authors_label()), "Authors: Ann, Bo");
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_description_label()), "Alpha long");
    EXPECT_TRUE(displayed(menu->get_body_container()));
    EXPECT_FALSE(displayed(menu->get_body_empty_container()));
    EXPECT_FALSE(displayed(menu->get_mod_entry_floating_view()));
    EXPECT_GT(menu->get_mod_entry_buttons()[0]->get_client_height(), 0.0f) << "laid out";

    // A refresh releases the queued thumbnails and queues them anew; the selection returns to the top.
    menu->mod_selected(2);
    EXPECT_EQ(menu->get_active_mod_index(), 2);
    menu->refresh_mods(false);
    EXPECT_EQ(images.released_count("?/mods/alpha/thumb"), 1);
    EXPECT_EQ(images.queued_count("?/mods/alpha/thumb"), 2);
    EXPECT_EQ(menu->get_active_mod_index(), 0);
}

TEST_F(ModMenuTest, WithoutModsTheListGivesWayToTheTextAndTheFooterStays) {
    add_mods({{"elsewhere_mod", ""}});
    vorezadi::update_game_mod_id("no-mods-game");
    ModMenu* menu = build_menu();
    settle();
    EXPECT_TRUE(menu->get_mod_entry_buttons().empty());
    EXPECT_EQ(menu->get_mod_entry_spacers().size(), 2u);
    EXPECT_EQ(menu->get_active_mod_index(), -1);
    EXPECT_FALSE(displayed(menu->get_body_container()));
    EXPECT_TRUE(displayed(menu->get_body_empty_container()));
    EXPECT_EQ(vorezadi_test::shown_text(menu->get_body_empty_container()->get_children()[1]),
              "You have no mods. Go get some!");
    EXPECT_TRUE(displayed(menu->get_footer_container()));
    EXPECT_TRUE(menu->get_install_mods_button()->is_enabled());
    // Nothing to toggle or drag.
    menu->mod_toggled(true);
    menu->mod_dragged(0, EventDrag{0, 0, DragPhase::Start});
    menu->mod_selected(5);
    EXPECT_EQ(menu->get_active_mod_index(), -1);
}

TEST_F(ModMenuTest, AMenuBuiltBeforeAGameIdIsRefusedAndNothingIsRegistered) {
    vorezadi::update_game_mod_id("");
    const size_t children = root->get_children().size();
    try {
        build_menu();
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ModMenu created before game mod ID was set. call update_game_mod_id() first.");
    }
    EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(root->get_children().size(), children);
    // A later id does not change a menu built before it.
    add_mods({{"alpha", ""}});
    vorezadi::update_game_mod_id(mod_game);
    ModMenu* menu = build_menu();
    vorezadi::update_game_mod_id("no-mods-game");
    EXPECT_EQ(vorezadi::get_game_mod_id(), "no-mods-game");
    menu->refresh_mods(false);
    EXPECT_EQ(menu->get_game_mod_id(), mod_game);
    EXPECT_EQ(listed(menu), std::vector<std::string>{"alpha"});
}

TEST_F(ModMenuTest, EnablingAModThatRequiresAnotherRaisesThatRowAndLocksItsToggle) {
    add_mods({{"a_main", "requires=b_needed\n"}, {"b_needed", ""}, {"c_loose", ""}});
    ModMenu* menu = build_menu();
    settle();
    const auto& rows = menu->get_mod_entry_buttons();
    for (const auto* row : rows) {
        EXPECT_FLOAT_EQ(opacity(row->get_view()), 0.5f);
    }
    vorezadi::Toggle* toggle = menu->get_mod_details_panel()->get_enable_toggle();
    ASSERT_TRUE(toggle->is_enabled());
    vorezadi_test::click_middle(*world->context, toggle);
    EXPECT_TRUE(recomp::mods::is_mod_enabled("a_main"));
    EXPECT_TRUE(recomp::mods::is_mod_auto_enabled("b_needed"));
    EXPECT_FLOAT_EQ(opacity(rows[0]->get_view()), 1.0f);
    EXPECT_FLOAT_EQ(opacity(rows[1]->get_view()), 1.0f);
    EXPECT_FLOAT_EQ(opacity(rows[2]->get_view()), 0.5f);

    // Selecting the required mod (by focus, as the keys and the pointer do) shows it locked.
    ASSERT_TRUE(rows[1]->focus());
    settle();
    EXPECT_EQ(menu->get_active_mod_index(), 1);
    EXPECT_FALSE(rows[0]->get_view()->is_style_enabled(vorezadi::checked_state));
    EXPECT_TRUE(rows[1]->get_view()->is_style_enabled(vorezadi::checked_state));
    EXPECT_TRUE(toggle->is_checked());
    EXPECT_FALSE(toggle->is_enabled());
    const vorezadi::Label* note = menu->get_mod_details_panel()->get_enable_label();
    EXPECT_TRUE(uikit::is_visible(*note->get_base()));
    EXPECT_EQ(vorezadi_test::shown_text(note), "A currently enabled mod requires this mod");
}

TEST_F(ModMenuTest, TheToggleFollowsTheGameStartAndTheRuntimeToggleFlag) {
    add_mods({{"a_fixed", ""}, {"b_live", "runtime_toggle=1\n"}, {"c_configurable", "option=hd\n"}});
    ModMenu* menu = build_menu();
    vorezadi::Toggle* toggle = menu->get_mod_details_panel()->get_enable_toggle();
    const vorezadi::Button* configure = menu->get_mod_details_panel()->get_configure_button();
    EXPECT_TRUE(toggle->is_enabled());
    EXPECT_FALSE(configure->is_enabled()) << "no options";
    menu->mod_selected(2);
    EXPECT_TRUE(configure->is_enabled());

    recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
    menu->mod_selected(0);
    settle();
    EXPECT_FALSE(toggle->is_enabled());
    EXPECT_FALSE(uikit::is_visible(*menu->get_mod_details_panel()->get_enable_label()->get_base())) << "no note";
    menu->mod_selected(1);
    EXPECT_TRUE(toggle->is_enabled());
}

TEST_F(ModMenuTest, GapSlotFindingKeepsTheUpperSlotOnATie) {
    const std::vector<float> offsets = {0.0f, 100.0f, 200.0f, 300.0f};
    const struct {
        float pos;
        uint32_t slot;
    } cases[] = {{-40.0f, 0}, {0.0f, 0}, {49.9f, 0}, {50.0f, 0}, {50.1f, 1}, {150.0f, 1},
                 {250.5f, 3}, {299.0f, 3}, {900.0f, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(vorezadi::nearest_drop_slot(offsets, c.pos), c.slot) << c.pos;
    }
    EXPECT_EQ(vorezadi::nearest_drop_slot({}, 75.0f), 0u);
}

// A drag with the real pointer: press on a row and move the pointer so the dragged row's top
// would lie at the given rows' offsets.
class ModMenuDrag : public ModMenuTest {
protected:
    void SetUp() override {
        ModMenuTest::SetUp();
        add_mods({{"m0", ""}, {"m1", ""}, {"m2", ""}, {"m3", ""}, {"m4", ""}});
        menu = build_menu();
        settle();
    }
    // Presses on row `index` and moves until the drag started.
    void press(uint32_t index) {
        const vorezadi::ModEntryButton* row = menu->get_mod_entry_buttons()[index];
        x = int(row->get_absolute_left() + 200);
        start_y = int(row->get_absolute_top() + 40);
        world->context->process_mouse_move(x, start_y, 0);
        world->context->process_mouse_button_down(uikit::mouse_button_left, 0);
        start_y += 20;
        world->context->process_mouse_move(x, start_y, 0);
        ASSERT_FALSE(displayed(row)) << "the drag started";
    }
    // Moves the pointer so the dragged row `from` would lie at offset `to` (the scroll position
    // counts as the menu counts it).
    void move_to(uint32_t from, float to) {
        const auto& offsets = menu->get_mod_entry_offsets();
        const float scroll = menu->get_list_scroll_container()->get_scroll_top();
        world->context->process_mouse_move(x, int(std::lround(start_y + to - offsets[from] - scroll)), 0);
    }
    void release() { world->context->process_mouse_button_up(uikit::mouse_button_left, 0); }

    ModMenu* menu = nullptr;
    int x = 0;
    int start_y = 0;
};

TEST_F(ModMenuDrag, TheGapFollowsThePointerAndTheReleaseMovesTheMod) {
    press(1);
    const auto& offsets = menu->get_mod_entry_offsets();
    for (size_t k = 1; k < offsets.size(); ++k) {
        EXPECT_GT(offsets[k], offsets[k - 1]) << "measured at the start";
    }
    EXPECT_TRUE(displayed(menu->get_mod_entry_floating_view()));
    context.process_updates();
    EXPECT_EQ(vorezadi_test::shown_text(menu->get_mod_entry_floating_view()->get_name_label()), "m1 name");
    EXPECT_EQ(active_gaps(menu), std::vector<size_t>{1});
    EXPECT_EQ(spacer_height(menu, 1), vorezadi::drag_gap_height);
    EXPECT_EQ(spacer_height(menu, 6), vorezadi::drag_gap_height) << "room below the list";

    // Slots 2, 3 and 4: the gaps below the hidden row are one further on.
    const struct {
        uint32_t slot;
        size_t gap, previous;
    } steps[] = {{2, 3, 1}, {3, 4, 3}, {4, 5, 4}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.slot);
        move_to(1, offsets[step.slot]);
        EXPECT_EQ(menu->get_mod_drag_target_index(), step.slot);
        EXPECT_EQ(active_gaps(menu), std::vector<size_t>{step.gap});
        EXPECT_EQ(menu->get_mod_entry_spacers()[step.previous]->get_target_height(), 0.0f);
        EXPECT_EQ(menu->get_mod_entry_spacers()[step.gap]->get_target_height(), vorezadi::drag_gap_height);
        // At 1000 dp/s: 16 dp in 16 ms each way.
        const float closing = spacer_height(menu, step.previous);
        advance(16ms);
        EXPECT_NEAR(spacer_height(menu, step.previous), closing - 16.0f, 1e-3);
        EXPECT_NEAR(spacer_height(menu, step.gap), 16.0f, 1e-3);
        advance(200ms);
        EXPECT_EQ(spacer_height(menu, step.previous), 0.0f);
        EXPECT_EQ(spacer_height(menu, step.gap), vorezadi::drag_gap_height);
    }

    release();
    context.process_updates();
    EXPECT_EQ(recomp::mods::get_mod_order_index("m1"), 4u);
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"m0", "m2", "m3", "m4", "m1"}));
    const auto& rows = menu->get_mod_entry_buttons();
    EXPECT_TRUE(displayed(rows[1]));
    EXPECT_EQ(vorezadi_test::shown_text(rows[1]->get_view()->get_name_label()), "m2 name");
    EXPECT_EQ(vorezadi_test::shown_text(rows[4]->get_view()->get_name_label()), "m1 name");
    EXPECT_EQ(menu->get_active_mod_index(), 4);
    EXPECT_TRUE(rows[4]->get_view()->is_style_enabled(vorezadi::checked_state));
    EXPECT_FALSE(rows[1]->get_view()->is_style_enabled(vorezadi::checked_state));
    EXPECT_EQ(vorezadi_test::shown_text(menu->get_mod_details_panel()->get_title_label()), "m1 name");
    EXPECT_TRUE(active_gaps(menu).empty());
    EXPECT_EQ(spacer_height(menu, 5), 0.0f);
    EXPECT_EQ(spacer_height(menu, 6), 0.0f);
    EXPECT_FALSE(displayed(menu->get_mod_entry_floating_view()));
}

TEST_F(ModMenuDrag, BackInPlaceKeepsThePositionAndHalfwayChoosesTheUpperSlot) {
    press(2);
    const auto& offsets = menu->get_mod_entry_offsets();
    move_to(2, offsets[3]);
    ASSERT_EQ(menu->get_mod_drag_target_index(), 3u);
    move_to(2, offsets[2]);
    EXPECT_EQ(menu->get_mod_drag_target_index(), 2u);
    EXPECT_EQ(active_gaps(menu), std::vector<size_t>{2});
    release();
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    EXPECT_EQ(menu->get_active_mod_index(), 2);

    // Exactly halfway between rows 0 and 1, as the row's drag events carry it.
    vorezadi::ModEntryButton* row = menu->get_mod_entry_buttons()[3];
    row->handle_event({EventType::Drag, EventDrag{10.0f, 500.0f, DragPhase::Start}});
    const float half = (offsets[0] + offsets[1]) / 2.0f - offsets[3];
    row->handle_event({EventType::Drag, EventDrag{10.0f, 500.0f + half, DragPhase::Move}});
    EXPECT_EQ(menu->get_mod_drag_target_index(), 0u);
    row->handle_event({EventType::Drag, EventDrag{10.0f, 500.0f + half + 0.5f, DragPhase::Move}});
    EXPECT_EQ(menu->get_mod_drag_target_index(), 1u);
    row->handle_event({EventType::Drag, EventDrag{10.0f, 500.0f + half, DragPhase(7)}});
    EXPECT_EQ(menu->get_mod_drag_target_index(), 1u) << "another phase does nothing";
    row->handle_event({EventType::Drag, EventDrag{10.0f, 500.0f + half, DragPhase::End}});
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"m0", "m3", "m1", "m2", "m4"}));
    EXPECT_EQ(menu->get_active_mod_index(), 1);
}

// In a window too low for the list, a drop on the last position scrolls the list to its end.
TEST_F(ModMenuTest, ADropOnTheLastPositionScrollsTheListToItsEnd) {
    world->context->set_dimensions({1920, 600});
    add_mods({{"m0", ""}, {"m1", ""}, {"m2", ""}, {"m3", ""}, {"m4", ""}});
    ModMenu* menu = build_menu();
    world->system.now = 100.0;
    settle();
    const uikit::Element& list = *menu->get_list_scroll_container()->get_base();
    ASSERT_EQ(uikit::scroll_top(list), 0.0f);
    vorezadi::ModEntryButton* row = menu->get_mod_entry_buttons()[1];
    row->handle_event({EventType::Drag, EventDrag{10.0f, 300.0f, DragPhase::Start}});
    settle();
    const auto& offsets = menu->get_mod_entry_offsets();
    row->handle_event({EventType::Drag, EventDrag{10.0f, 300.0f + offsets[4] - offsets[1], DragPhase::Move}});
    ASSERT_EQ(menu->get_mod_drag_target_index(), 4u);
    world->system.now = 101.0;
    advance(1s); // the gap open, the smooth scroll done
    settle();
    row->handle_event({EventType::Drag, EventDrag{10.0f, 300.0f + offsets[4] - offsets[1], DragPhase::End}});
    world->system.now = 102.0;
    settle();
    settle();
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"m0", "m2", "m3", "m4", "m1"}));
    EXPECT_GT(uikit::scroll_top(list), 0.0f);
    EXPECT_NEAR(uikit::scroll_top(list), uikit::scroll_height(list) - menu->get_list_scroll_container()->get_client_height(),
                0.5f);
    world->system.now = -1.0;
}

TEST_F(ModMenuTest, RequestsBeforeAnUpdateCoalesceAndTheLastScanFlagHolds) {
    add_mods({{"alpha", "thumbnail=PNG\n"}});
    ModMenu* menu = build_menu();
    write_mod({"late", ""});
    ASSERT_TRUE(vorezadi::update_mod_list(true));
    vorezadi::update_mod_list(true);
    vorezadi::update_mod_list(false);
    EXPECT_EQ(images.released_count("?/mods/alpha/thumb"), 0) << "nothing before the update";
    context.process_updates();
    EXPECT_EQ(images.released_count("?/mods/alpha/thumb"), 1) << "one refresh";
    EXPECT_EQ(listed(menu), std::vector<std::string>{"alpha"}) << "without a rescan";

    vorezadi::update_mod_list(false);
    vorezadi::update_mod_list(false);
    vorezadi::update_mod_list(true);
    testing::internal::CaptureStdout(); // the double reports the mods it opened already
    context.process_updates();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(images.released_count("?/mods/alpha/thumb"), 2);
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"alpha", "late"}));
    context.process_updates();
    EXPECT_EQ(images.released_count("?/mods/alpha/thumb"), 2) << "nothing pending any more";
}

TEST_F(ModMenuTest, AfterTheGameStartedInstallingAndRefreshingAreLocked) {
    add_mods({{"alpha", ""}});
    ModMenu* menu = build_menu();
    context.process_updates();
    EXPECT_TRUE(menu->get_install_mods_button()->is_enabled());
    EXPECT_TRUE(menu->get_refresh_button()->is_enabled());
    EXPECT_TRUE(menu->get_mod_details_panel()->get_enable_toggle()->is_enabled());

    recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
    // The input layer reports the start through the UI's hooks and the mods UI lent.
    struct GameStart final : vorezadi_test::ModsUiStandIn {
        void process_game_started() override { vorezadi::process_game_started(); }
    } mods_ui;
    vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
    vorezadi::InputHooks().process_game_started();
    vorezadi::lend_null<vorezadi::ModsUiLink>();
    context.process_updates();
    EXPECT_FALSE(menu->get_install_mods_button()->is_enabled());
    EXPECT_FALSE(menu->get_refresh_button()->is_enabled());
    EXPECT_TRUE(menu->get_mods_folder_button()->is_enabled());
    EXPECT_FALSE(menu->get_mod_details_panel()->get_enable_toggle()->is_enabled());

    write_mod({"late", ""});
    vorezadi::update_mod_list(true);
    context.process_updates();
    EXPECT_EQ(listed(menu), std::vector<std::string>{"alpha"}) << "no rescan while a game runs";
    EXPECT_FALSE(menu->get_install_mods_button()->is_enabled()) << "nothing enables them again";
}

TEST_F(ModMenuTest, WithoutALiveMenuTheRequestsDoNothing) {
    EXPECT_FALSE(vorezadi::update_mod_list(true));
    vorezadi::process_game_started();
    vorezadi::focus_mod_configure_button();
    add_mods({{"alpha", "option=hd\n"}});
    ModMenu* menu = build_menu();
    settle();
    vorezadi::focus_mod_configure_button();
    EXPECT_EQ(world->context->focus_element(), menu->get_mod_details_panel()->get_configure_button()->get_base());
    ASSERT_TRUE(root->remove_child(menu->get_resource_id(), true));
    EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
    EXPECT_FALSE(vorezadi::update_mod_list(true));
}

// The file manager's stand-in records its arguments, one a line, into "<folder>/argv" when done.
class ModsFolder : public ModMenuTest {
protected:
    void SetUp() override {
        ModMenuTest::SetUp();
        const fs::path script = bin.path() / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (bin.path() / "argv.tmp").string()
                              << "\"\nmv \"" << (bin.path() / "argv.tmp").string() << "\" \""
                              << (bin.path() / "argv").string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Waits for the stand-in's record.
    std::string recorded() {
        const fs::path argv = bin.path() / "argv";
        while (!fs::exists(argv)) {
            std::this_thread::sleep_for(1ms);
        }
        std::ifstream in(argv);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    dwg::test::TempFolder bin{"mod-menu-bin"};
    dwg::test::ScopedEnvironment path{"PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str()};
};

TEST_F(ModsFolder, TheFolderReachesTheFileManagerAsOneArgumentAndRunsNothing) {
    const fs::path odd = config.path() / "a \"quoted\" $(touch pwned) `touch pwned` ; touch pwned &";
    fs::create_directories(odd / "mods");
    recomp::register_config_path(odd);
    ModMenu* menu = build_menu();
    settle();
    const fs::path cwd = fs::current_path();
    fs::current_path(bin.path());
    vorezadi_test::click_middle(*world->context, menu->get_mods_folder_button());
    EXPECT_EQ(recorded(), (odd / "mods").string() + "\n");
    fs::current_path(cwd);
    for (const fs::path& where : {bin.path(), config.path(), odd, cwd}) {
        EXPECT_FALSE(fs::exists(where / "pwned")) << where;
    }
}

TEST_F(ModsFolder, AFileManagerThatCannotStartIsReportedOnce) {
    dwg::test::ScopedEnvironment no_path{"PATH", (config.path() / "nothing-here").c_str()};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vorezadi::open_folder_in_file_manager(config.path()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("xdg-open"), std::string::npos) << err;
    EXPECT_NE(err.find(config.path().string()), std::string::npos) << err;
}

} // namespace
} // namespace mod_menu_test
