// The sound tab's output-device section on the real audio output (SDL's dummy driver, or SDL audio
// down), the real configuration store in a temporary folder and a UI state drawing through the
// engine's recording render interface: what it lists and says, what choosing stores, how a failed
// save is undone, and when it rebuilds.

#include "audio/output.hpp"
#include "audio/settings.hpp"
#include "audio_world.hpp"
#include "output_state.hpp"
#include "prompt_world.hpp"
#include "settings_stand_ins.hpp"

#include <vorezadi/config_registry.hpp>
#include <vorezadi/document.hpp>
#include <vorezadi/select.hpp>

#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "test_support/files.hpp"

#include <uikit/element.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using recomp::config::Config;
using vorezadi::Element;

std::string stored_preference(const Config& sound) {
    return std::get<std::string>(sound.get_option_value("output_device"));
}

// One start of the settings as the program makes them: the sound tab through settings stand-ins that
// keep the real configuration and the tab's handler, the configuration loaded from the folder, the
// audio output started, and the section built in a shown context of a UI state.
class SoundTab {
public:
    explicit SoundTab(const char* driver, const std::string& stored_file = "") : audio(driver) {
        recomp::register_config_path(folder.path());
        if (!stored_file.empty()) {
            std::ofstream(folder.path() / "sound.json") << stored_file;
        }
        vorezadi::lend<vorezadi::SettingsTabsLink>(tabs);
        vorezadi::lend<vorezadi::SoundOptionsLink>(volume);
        dwg::audio_settings::create();
        sound().load_config();
        dwg::audio::initialize_audio();
    }
    ~SoundTab() {
        ui.reset();
        vorezadi::lend_null<vorezadi::SettingsTabsLink>();
        vorezadi::lend_null<vorezadi::SoundOptionsLink>();
    }

    Config& sound() { return registry.get_config("sound"); }

    // Builds the page in a context of its own, shown, and runs one frame.
    void open_page() {
        ui = std::make_unique<prompt_test::PromptWorld>();
        context = vorezadi::create_context();
        context.open();
        page(context, context.get_root_element());
        context.close();
        vorezadi::show_context(context, "sound");
        frame();
    }
    static void frame() { prompt_test::PromptWorld::frame(); }

    // The section's parts, in order: title, drop-down container, status, "Test Output", "Refresh".
    Element* part(size_t index) {
        vorezadi::UiStateLock lock;
        const auto& sections = context.get_root_element()->get_children();
        EXPECT_EQ(sections.size(), 1u);
        const auto& parts = sections.at(0)->get_children();
        EXPECT_EQ(parts.size(), 5u);
        return parts.at(index);
    }
    vorezadi::Select* select() {
        Element* container = part(1);
        vorezadi::UiStateLock lock;
        EXPECT_EQ(container->get_children().size(), 1u); // the drop-down's wrapper
        for (Element* child : container->get_children().at(0)->get_children()) {
            if (auto* found = dynamic_cast<vorezadi::Select*>(child)) {
                return found;
            }
        }
        ADD_FAILURE() << "no drop-down";
        return nullptr;
    }
    std::vector<std::string> entries() {
        vorezadi::Select* shown = select();
        vorezadi::UiStateLock lock;
        std::vector<std::string> texts;
        for (const vorezadi::Option* option : shown->get_option_elements()) {
            texts.push_back(option->get_text() + (option->is_active() ? " [chosen]" : ""));
        }
        return texts;
    }
    std::string status() {
        Element* label = part(2);
        vorezadi::UiStateLock lock;
        return label->get_base()->inner_markup();
    }
    // Chooses an entry as the engine's control reports a choice.
    void choose(const std::string& value) {
        vorezadi::Select* shown = select();
        {
            vorezadi::UiStateLock lock;
            context.open();
            shown->select_set_selection(value);
            context.close();
        }
        frame();
        frame();
    }

    dwg::test::TempFolder folder{"audio-settings"};
    audio_world::SdlAudio audio;
    vorezadi::config::ConfigRegistry registry;
    vorezadi::config::PageCallback page;
    double main_volume = 100.0;

    class Tabs final : public vorezadi_test::SettingsTabsStandIn {
    public:
        explicit Tabs(SoundTab& owner) : owner_(owner) {}
        Config& create_sound_tab(const std::string& title, const vorezadi::config::PageCallback& options) override {
            owner_.page = options;
            return owner_.registry.create_sound_tab(title, options);
        }
        Config& get_config(const std::string& id) override { return owner_.registry.get_config(id); }

    private:
        SoundTab& owner_;
    };
    class Volume final : public vorezadi_test::SoundOptionsStandIn {
    public:
        explicit Volume(SoundTab& owner) : owner_(owner) {}
        double main_volume() override { return owner_.main_volume; }

    private:
        SoundTab& owner_;
    };
    Tabs tabs{*this};
    Volume volume{*this};
    std::unique_ptr<prompt_test::PromptWorld> ui;
    vorezadi::ContextId context;
};

// The output worker has taken every reopen asked for and plays on a device again (a reopen closes the
// old device first, under the same lock that clears the request).
bool reopens_done() {
    std::lock_guard lock(dwg::audio::audio_mutex);
    return !dwg::audio::reopen_device.load() && dwg::audio::audio_device != 0;
}

class OutputSettings : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The UI world sets APPDIR for its life while the audio output's threads read the
        // environment. With the name already there, setting and restoring it replace its entry in
        // place instead of growing the environment under a reader; empty reads as unset.
        setenv("APPDIR", "", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
};

TEST_F(OutputSettings, TheDummyDriverListsItsDeviceAndPlaysTheDefault) {
    SoundTab tab("dummy");
    tab.open_page();
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default [chosen]", "System audio output device"}));
    EXPECT_EQ(tab.status(), "Playing through: System default");
    const Config& sound = tab.sound();
    const auto option = sound.get_option("output_device");
    EXPECT_EQ(option.name, "Audio Output");
    EXPECT_TRUE(option.hidden);
    EXPECT_EQ(stored_preference(sound), "");
}

TEST_F(OutputSettings, WithoutAudioTheStatusSaysWhy) {
    SoundTab tab(nullptr);
    tab.open_page();
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default [chosen]"}));
    const std::string status = tab.status();
    const std::string first_line = "No audio output is open.<br/>Audio unavailable: ";
    EXPECT_EQ(status.substr(0, first_line.size()), first_line) << status;
    EXPECT_GT(status.size(), first_line.size()) << "SDL's error follows";
}

TEST_F(OutputSettings, AnUnpluggedPreferenceIsListedUnavailableAndChosen) {
    SoundTab tab("dummy", R"({"main_volume": 100, "output_device": "USB Headset"})");
    tab.open_page();
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default", "System audio output device",
                                                       "USB Headset (unavailable) [chosen]"}));
    EXPECT_EQ(tab.status(), "Playing through: System default<br/>"
                            "Using the system default until your selected device returns.<br/>"
                            "The selected output is not connected.");
}

TEST_F(OutputSettings, ChoosingStoresThePreferenceAndSelectsTheOutput) {
    SoundTab tab("dummy", R"({"main_volume": 100, "output_device": ""})");
    const std::filesystem::path file = tab.folder.path() / "sound.json";
    tab.open_page();

    tab.choose("device:System audio output device");
    EXPECT_EQ(stored_preference(tab.sound()), "System audio output device");
    EXPECT_EQ(dwg::audio::output_devices().selected, "System audio output device");
    EXPECT_NE(dwg::test::read_file_text(file).find("\"System audio output device\""), std::string::npos);
    // Each choice reopens the output on the worker, which changes the device list's revision: the
    // next step comes after it, so no late reopen moves the drop-down under it.
    ASSERT_TRUE(audio_world::wait_until(reopens_done));

    tab.choose("@default");
    ASSERT_TRUE(audio_world::wait_until(reopens_done));
    EXPECT_EQ(stored_preference(tab.sound()), "");
    EXPECT_EQ(dwg::audio::output_devices().selected, "");
    const std::string before = dwg::test::read_file_text(file);
    EXPECT_NE(before.find("\"output_device\": \"\""), std::string::npos) << before;

    // The output moved elsewhere without the user: choosing the stored entry again writes nothing.
    const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(file, written);
    ASSERT_TRUE(dwg::audio::select_output("System audio output device"));
    // The worker's reopen changes the revision once more; the choice below comes after it.
    ASSERT_TRUE(audio_world::wait_until(reopens_done));
    EXPECT_EQ(dwg::audio::output_devices().active, "System audio output device");
    SoundTab::frame();
    SoundTab::frame();
    ASSERT_EQ(tab.entries(), (std::vector<std::string>{"System default", "System audio output device [chosen]"}));
    tab.choose("@default");
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default [chosen]", "System audio output device"}));
    EXPECT_EQ(dwg::test::read_file_text(file), before);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

TEST_F(OutputSettings, AFailedSaveRestoresTheOldChoiceAndSaysSo) {
    SoundTab tab("dummy");
    std::filesystem::create_directory(tab.folder.path() / "sound.json.temp"); // the save's temporary file
    tab.open_page();
    testing::internal::CaptureStderr();
    tab.choose("device:System audio output device");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(stored_preference(tab.sound()), "");
    EXPECT_EQ(dwg::audio::output_devices().selected, "");
    SoundTab::frame();
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default [chosen]", "System audio output device"}));

    ASSERT_TRUE(vorezadi::is_prompt_open());
    SoundTab::frame();
    EXPECT_EQ(prompt_test::PromptWorld::text("prompt-header"), "Could not save audio output");
    EXPECT_EQ(prompt_test::PromptWorld::text("prompt-body"),
              "Check that the game data folder is writable, then try again.");
    EXPECT_FALSE(prompt_test::PromptWorld::displayed("prompt-confirm"));
    EXPECT_EQ(prompt_test::PromptWorld::button_text("prompt-cancel"), "OK");
    vorezadi::ButtonStyle style{};
    {
        vorezadi::UiStateLock lock;
        style = prompt_test::PromptWorld::button("prompt-cancel")->get_button_style();
    }
    EXPECT_EQ(style, vorezadi::ButtonStyle::Danger);
}

TEST_F(OutputSettings, TheSectionRebuildsOnlyWhenTheDeviceNamesChange) {
    SoundTab tab("dummy");
    const std::filesystem::path file = tab.folder.path() / "sound.json";
    const std::string defaults = dwg::test::read_file_text(file); // the first load writes them
    tab.open_page();
    const vorezadi::Select* first = tab.select();
    for (int i = 0; i < 3; ++i) {
        SoundTab::frame();
    }
    EXPECT_EQ(tab.select(), first) << "the revision did not change";

    // A temporary value is not the user's choice yet: nothing selected, nothing shown.
    const uint64_t revision = dwg::audio::output_revision();
    tab.sound().try_call_option_change_callback("output_device", std::string("System audio output device"),
                                                 std::string(), recomp::config::OptionChangeContext::Temporary);
    EXPECT_EQ(dwg::audio::output_revision(), revision);

    // The same names with another preference: only the chosen entry moves, and nothing is stored.
    ASSERT_TRUE(dwg::audio::select_output("System audio output device"));
    ASSERT_TRUE(audio_world::wait_until([&] { return dwg::audio::output_devices().active == "System audio output device"; }));
    SoundTab::frame();
    SoundTab::frame();
    EXPECT_EQ(tab.select(), first);
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default", "System audio output device [chosen]"}));
    EXPECT_EQ(stored_preference(tab.sound()), "");
    EXPECT_EQ(dwg::test::read_file_text(file), defaults);

    // A name that is not listed rebuilds the list.
    ASSERT_TRUE(dwg::audio::select_output("Desk Speakers"));
    ASSERT_TRUE(audio_world::wait_until([&] { return dwg::audio::output_devices().fallback; }));
    SoundTab::frame();
    EXPECT_NE(tab.select(), first);
    EXPECT_EQ(tab.entries(), (std::vector<std::string>{"System default", "System audio output device",
                                                       "Desk Speakers (unavailable) [chosen]"}));
}

TEST_F(OutputSettings, TestOutputPlaysAtTheMainVolume) {
    SoundTab tab("dummy");
    tab.main_volume = 35;
    tab.open_page();
    Element* test = tab.part(3);
    {
        vorezadi::UiStateLock lock;
        auto* button = dynamic_cast<vorezadi::Button*>(test);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->get_label()->get_base()->inner_markup(), "Test Output");
    }
    tab.context.open();
    test->handle_event({vorezadi::EventType::Click, vorezadi::EventClick{}});
    tab.context.close();
    EXPECT_EQ(dwg::audio::test_volume.load(), 35);
}

TEST_F(OutputSettings, TheSectionStacksItsPartsTwelveDpApart) {
    SoundTab tab("dummy");
    tab.open_page();
    SoundTab::frame(); // 1080 pixels high: one dp per pixel
    const std::vector<std::string> expected_texts = {"Audio Output", "", "Playing through: System default",
                                                     "Test Output", "Refresh / Retry Output"};
    float previous_bottom = -1;
    for (size_t i = 0; i < expected_texts.size(); ++i) {
        SCOPED_TRACE(i);
        Element* shown = tab.part(i);
        vorezadi::UiStateLock lock;
        const uikit::Element& base = *shown->get_base();
        const float top = uikit::absolute_offset(base, uikit::BoxArea::margin).y;
        const float height = uikit::box_size(base, uikit::BoxArea::margin).y;
        EXPECT_GT(height, 0.0f);
        if (previous_bottom >= 0) {
            EXPECT_NEAR(top - previous_bottom, 12.0f, 0.01f);
        }
        previous_bottom = top + height;
        if (auto* button = dynamic_cast<vorezadi::Button*>(shown)) {
            EXPECT_EQ(button->get_button_style(), vorezadi::ButtonStyle::Secondary);
            EXPECT_EQ(button->get_label()->get_base()->inner_markup(), expected_texts[i]);
        } else if (i != 1) {
            EXPECT_EQ(base.inner_markup(), expected_texts[i]);
        }
    }
    EXPECT_EQ(tab.entries().at(0), "System default [chosen]");
}

TEST_F(OutputSettings, AnInvalidStoredPreferencePlaysTheDefaultAndKeepsTheValue) {
    const std::string long_name(2000, 'x');
    testing::internal::CaptureStderr();
    SoundTab tab("dummy", R"({"main_volume": 100, "output_device": ")" + long_name + R"("})");
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics, "DWG_AUDIO invalid output preference; using system default\n");
    EXPECT_EQ(stored_preference(tab.sound()), long_name);
    EXPECT_EQ(dwg::audio::output_devices().selected, "");
    EXPECT_EQ(dwg::audio::output_devices().active, "System default");
}

} // namespace
