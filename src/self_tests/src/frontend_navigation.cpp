#include "self_tests/frontend_navigation.hpp"

#include "self_tests/harness.hpp"

#include "enhancements/camera_settings.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "vorezadi/button.hpp"
#include "vorezadi/color_hack.hpp"
#include "vorezadi/config_page_options_menu.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/fonts.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/modal.hpp"
#include "vorezadi/programconfig.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/settings_links.hpp"
#include "vorezadi/styling.hpp"
#include "vorezadi/tab_set.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <uikit/uikit.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;
using dwg::self_tests::require;
using recomp::config::Config;

constexpr char navigation_pass_line[] = "DWG-128-A1 production settings layout/navigation PASS";
constexpr char missed_message[] =
    "DWG-128-A1 controller focused controls outside the visible menu or could not reach actions";
constexpr int context_recreations = 32;

// Layout, focus and scrolling need no pictures: nothing is drawn and no texture is made.
class LayoutRenderer final : public uikit::RenderInterface {
public:
    void RenderGeometry(const uikit::Vertex*, int, const int*, int, uikit::TextureHandle,
                        const uikit::Vector2f&) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    void SetTransform(const float*) override {}
    bool LoadTexture(uikit::TextureHandle& handle, uikit::Vector2i&, const std::string&) override {
        handle = 0;
        return false;
    }
    bool GenerateTexture(uikit::TextureHandle& handle, const uint8_t*, uikit::Vector2i) override {
        handle = 0;
        return false;
    }
    void ReleaseTexture(uikit::TextureHandle) override {}
};

// Makes every document of its tag in one piece of storage, so each new document has the address of
// the one before, and counts the releases, noting any of a document still registered to a context.
class DocumentSlot final : public uikit::ElementInstancer {
public:
    uikit::Element* instance_element(uikit::Element*, std::string_view tag, const uikit::Attributes&) override {
        if (owned) throw std::logic_error("Lifecycle fixture slot is already owned");
        auto* document = new (storage_) uikit::Document(std::string(tag));
        owned = true;
        return document;
    }
    void release_element(uikit::Element* element) override {
        if (vorezadi::get_context_from_document(static_cast<uikit::Document*>(element)) != vorezadi::no_context) {
            ++released_while_registered;
        }
        element->~Element();
        ++released;
        owned = false;
    }

    bool owned = false;
    uint32_t released = 0;
    uint32_t released_while_registered = 0;

private:
    alignas(uikit::Document) unsigned char storage_[sizeof(uikit::Document)];
};

// A configuration folder of the test's own for its life: without one the store's files would land
// in the working directory.
class TemporaryConfigFolder {
public:
    TemporaryConfigFolder() : previous_(recomp::get_config_path()) {
        std::string pattern = (fs::temp_directory_path() / "dwg-navigation-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a configuration folder");
        path_ = pattern;
        recomp::register_config_path(path_);
    }
    ~TemporaryConfigFolder() {
        recomp::register_config_path(previous_);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryConfigFolder(const TemporaryConfigFolder&) = delete;
    TemporaryConfigFolder& operator=(const TemporaryConfigFolder&) = delete;

private:
    fs::path previous_;
    fs::path path_;
};

// The engine for the test's life. However the test ends, the UI contexts go first (their elements
// belong to the engine), then the engine shuts down.
class Ui {
public:
    explicit Ui(LayoutRenderer& renderer) {
        uikit::set_render_interface(engine, &renderer);
        require(engine.initialise(), "RmlUi initialization failed");
    }
    ~Ui() {
        vorezadi::try_close_current_context();
        vorezadi::destroy_all_contexts();
        vorezadi::install_ui_state_calls({});
        engine.shutdown();
    }
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    uikit::Engine engine;
};

bool is_overflow_clipping(const uikit::Element& element) {
    const int overflow = uikit::computed_property(element, uikit::PropertyId::overflow_y).keyword;
    return overflow == 1 || overflow == 2; // hidden, auto
}

// The first element in tree order that focus can land on, skipping hidden and disabled subtrees.
uikit::Element* first_focusable(uikit::Element* element) {
    if (element == nullptr || !uikit::is_visible(*element) || element->has_attribute("disabled")) return nullptr;
    if (uikit::computed_property(*element, uikit::PropertyId::tab_index).keyword == 1) return element; // auto
    for (int index = 0; index < element->child_count(); ++index) {
        if (uikit::Element* found = first_focusable(element->child(index))) return found;
    }
    return nullptr;
}

bool contains(const uikit::Element* ancestor, const uikit::Element* element) {
    for (; element != nullptr; element = element->parent_node()) {
        if (element == ancestor) return true;
    }
    return false;
}

void press(uikit::Context& context, uikit::KeyIdentifier key) {
    context.process_key_down(key, 0);
    context.process_key_up(key, 0);
}

void settle(vorezadi::ContextId ui, uikit::Context& context) {
    ui.open();
    ui.process_updates();
    ui.close();
    context.update();
}

double staged(const Config& config, const std::string& id) {
    return std::get<double>(config.get_temp_option_value(id));
}

// The focused element and its ancestors, printed when a key handler throws.
void print_focus_chain(vorezadi::ContextId ui) {
    ui.open();
    for (vorezadi::Element* element = ui.get_focused_element(); element != nullptr; element = element->get_parent()) {
        std::printf("CHAIN %s enabled%d focus%d children:", element->get_id().c_str(), element->is_enabled() ? 1 : 0,
                    element->is_focusable());
        for (const vorezadi::Element* child : element->get_children()) std::printf(" %s", child->get_id().c_str());
        std::printf("\n");
    }
    ui.close();
    std::fflush(stdout);
}

struct SettingsPage {
    vorezadi::ConfigPageOptionsMenu* page = nullptr;
    vorezadi::Button* texture_action = nullptr;
};

SettingsPage build_settings(vorezadi::ContextId ui, uikit::Document* document, Config& config) {
    ui.open();
    SettingsPage built;
    vorezadi::Document* root = ui.get_root_element();
    auto* modal = vorezadi::create_element<vorezadi::Modal>(root, ui, vorezadi::ModalType{0});
    modal->set_display(vorezadi::Display::Block);
    auto* tabs = vorezadi::create_element<vorezadi::TabSet>(modal->header);
    for (const char* tab : {"Graphics", "QOL", "Controls", "Bindings", "Sound"}) tabs->add_tab(tab);
    built.page = vorezadi::create_element<vorezadi::ConfigPageOptionsMenu>(modal->body, &config, true);
    dwg::camera_settings::create_resets(ui, built.page->get_option_list());
    built.page->add_footer();
    vorezadi::Element* column = built.page->footer->left;
    column->set_display(vorezadi::Display::Flex);
    column->set_flex_direction(vorezadi::FlexDirection::Column);
    built.texture_action = vorezadi::create_element<vorezadi::Button>(
        column, std::string("Remove enhanced textures"), vorezadi::ButtonStyle::Secondary, vorezadi::ButtonSize::Medium);
    vorezadi::create_element<vorezadi::Label>(column, std::string("Enhanced textures installed. Choose On or Off in Graphics."),
                                              vorezadi::LabelStyle::Normal);
    document->show();
    ui.process_updates();
    ui.close();
    return built;
}

class Navigation {
public:
    Navigation(vorezadi::ContextId ui, uikit::Context& context, const SettingsPage& settings)
        : ui_(ui), context_(context), settings_(settings) {
        for (const vorezadi::ConfigOptionElement* row : settings.page->get_rows()) {
            row_names_[row->get_base()] = row->get_option_id();
        }
    }

    void walk_at(int width, int height) {
        context_.set_dimensions({width, height});
        context_.set_density_independent_pixel_ratio(static_cast<float>(height) / 1080.0f);
        settle(ui_, context_);
        uikit::Element* scroller = settings_.page->get_option_list() ? settings_.page->get_option_list()->get_base()
                                                                      : nullptr;
        require(scroller != nullptr, "Option scroll owner missing");
        uikit::Element* first = first_focusable(scroller);
        require(first != nullptr && uikit::focus(*first), "Cannot focus first setting");

        for (const bool down : {true, false}) walk(width, height, scroller, down);
        check_footer();
    }

    uikit::Element* focus_leaf() const { return uikit::focused_element(context_); }
    int misses() const { return misses_; }

private:
    void walk(int width, int height, uikit::Element* scroller, bool down) {
        std::set<const uikit::Element*> visited;
        for (unsigned step = 0; step < 100; ++step) {
            try {
                press(context_, down ? uikit::key_down : uikit::key_up);
                require(true, "Directional key handling failed"); // a test's stand-in for a throwing handler
            } catch (...) {
                print_focus_chain(ui_);
                throw;
            }
            settle(ui_, context_);
            uikit::Element* leaf = focus_leaf();
            require(leaf != nullptr, "Directional navigation lost focus");
            visited.insert(leaf);
            const float top = uikit::absolute_offset(*leaf, uikit::BoxArea::border).y;
            const float bottom = top + uikit::box_size(*leaf, uikit::BoxArea::border).y;
            bool visible = top >= 0.0f && bottom <= static_cast<float>(height);
            for (const uikit::Element* ancestor = leaf->parent_node(); ancestor != nullptr; ancestor = ancestor->parent_node()) {
                if (!is_overflow_clipping(*ancestor)) continue;
                const float client_top = uikit::absolute_top(*ancestor) + uikit::client_top(*ancestor);
                visible = visible && top >= client_top - 1.0f &&
                          bottom <= client_top + uikit::client_height(*ancestor) + 1.0f;
            }
            std::printf("%dx%d %s step%u %s y%.1f..%.1f scroll%.1f visible%d\n", width, height, down ? "down" : "up",
                        step, std::string(leaf->id()).c_str(), top, bottom, uikit::scroll_top(*scroller),
                        visible ? 1 : 0);
            if (!visible) ++misses_;
        }
        const bool texture_action_reached = visited.contains(settings_.texture_action->get_base());
        std::printf("visited %zu controls; texture action reached %d\n", visited.size(),
                    texture_action_reached ? 1 : 0);
        if (!texture_action_reached) ++misses_;
        for (int index = 0; index < scroller->child_count(); ++index) {
            uikit::Element* child = scroller->child(index);
            if (first_focusable(child) == nullptr) continue;
            bool reached = false;
            for (const uikit::Element* element : visited) reached = reached || contains(child, element);
            const auto name = row_names_.find(child);
            const std::string row = name != row_names_.end() ? name->second : std::string(child->id());
            // A test makes a row count as unreached by forcing the check "MISSED <row>".
            if (!reached || dwg::self_tests::check_forced_to_fail("MISSED " + row)) {
                std::printf("MISSED %s\n", row.c_str());
                ++misses_;
            }
        }
        std::fflush(stdout);
    }

    void check_footer() {
        uikit::Element* apply = settings_.page->get_apply_button() != nullptr
                                    ? first_focusable(settings_.page->get_apply_button()->get_base())
                                    : nullptr;
        require(apply != nullptr, "Staged settings did not enable Apply");
        uikit::Element* texture_action = settings_.texture_action->get_base();
        require(uikit::focus(*texture_action), "Texture action focus failed");
        context_.process_key_down(uikit::key_right, 0);
        require(focus_leaf() == apply, "Apply cannot be reached from texture action");
        context_.process_key_up(uikit::key_right, 0);
        context_.process_key_down(uikit::key_left, 0);
        require(focus_leaf() == texture_action, "Cannot return from Apply to texture action");
        context_.process_key_up(uikit::key_left, 0);
    }

    vorezadi::ContextId ui_;
    uikit::Context& context_;
    const SettingsPage& settings_;
    std::map<const uikit::Element*, std::string> row_names_;
    int misses_ = 0;
};

void check_camera_resets(const SettingsPage& settings, uikit::Context& context, Config& config) {
    uikit::Element* scroller = settings.page->get_option_list()->get_base();
    uikit::Element* row = scroller->child_count() > 0 ? scroller->child(scroller->child_count() - 1) : nullptr;
    uikit::Element* resets[3] = {};
    for (int index = 0; index < 3; ++index) {
        resets[index] = row != nullptr && row->child_count() > index ? first_focusable(row->child(index)) : nullptr;
    }
    require(resets[0] != nullptr && resets[1] != nullptr && resets[2] != nullptr, "Independent camera resets missing");

    require(uikit::focus(*resets[0]), "FOV reset cannot focus");
    press(context, uikit::key_return);
    require(staged(config, "camera_fov") == 60.0 && staged(config, "camera_distance") == 500.0 &&
                staged(config, "camera_height") == 100.0,
            "Accept did not reset FOV independently");

    press(context, uikit::key_down);
    require(uikit::focused_element(context) == resets[1], "Distance reset cannot be reached from FOV reset");
    press(context, uikit::key_return);
    require(staged(config, "camera_distance") == 100.0 && staged(config, "camera_height") == 100.0 && config.is_dirty(),
            "Distance reset applied unrelated camera height");

    press(context, uikit::key_down);
    require(uikit::focused_element(context) == resets[2], "Height reset cannot be reached from distance reset");
    press(context, uikit::key_return);
    require(staged(config, "camera_height") == 0.0 && !config.is_dirty(),
            "Height reset did not restore its independent default");
}

void check_context_recreation(uikit::Engine& engine, uikit::Context& context, DocumentSlot& slot,
                              vorezadi::ContextId previous) {
    engine.register_element_instancer("context-lifetime", &slot);
    uikit::Document* first_address = nullptr;
    int presses = 0;
    for (int iteration = 1; iteration <= context_recreations; ++iteration) {
        uikit::Document* document = context.create_document("context-lifetime");
        require(document != nullptr, "Lifecycle document allocation failed");
        if (iteration == 1) first_address = document;
        require(document == first_address, "Lifecycle fixture did not reuse its document address");

        const vorezadi::ContextId ui = vorezadi::create_context(document);
        require(ui != previous && vorezadi::get_context_from_document(document) == ui,
                "DWG-129-A1 reused document did not acquire its new context");
        previous = ui;

        ui.open();
        auto* button = vorezadi::create_element<vorezadi::Button>(ui.get_root_element(), std::string("Recreated context"),
                                                                  vorezadi::ButtonStyle::Secondary,
                                                                  vorezadi::ButtonSize::Large);
        button->set_id("recreated-context");
        button->add_pressed_callback([&presses] { ++presses; });
        document->show();
        ui.process_updates();
        ui.close();
        context.update();

        uikit::Element* target = document->element_by_id("recreated-context");
        require(target != nullptr && uikit::focus(*target), "Recreated button cannot focus");
        press(context, uikit::key_return);
        require(presses == iteration, "Recreated UI event used the wrong context");

        // Destroying a UI context hides its engine document and leaves it open (it may be the
        // caller's): the test closes it, and the context must be gone from the registry by then.
        vorezadi::destroy_context(ui);
        document->close();
        require(!slot.owned && slot.released == static_cast<uint32_t>(iteration),
                "Context did not release its actual Rml document");
        require(slot.released_while_registered == 0, "DWG-129-A2 registry identity outlived its Rml allocation");
    }
}

int run_navigation(const fs::path& assets_root) {
    const TemporaryConfigFolder config_folder;
    LayoutRenderer renderer;
    DocumentSlot slot;
    Ui ui_engine(renderer);
    uikit::Engine& engine = ui_engine.engine;

    vorezadi::apply_color_hack(engine);
    vorezadi::register_primary_font("LatoLatin-Regular.ttf", "LatoLatin");
    require(uikit::load_font_face(engine, (assets_root / "assets" / "LatoLatin-Regular.ttf").string(), false,
                                  uikit::font_weight_automatic, "LatoLatin"),
            "UI font unavailable");
    vorezadi::init_styling(engine, assets_root / "assets" / "recomp.rcss");
    vorezadi::programconfig::set_program_name("DWG navigation fixture");

    // The settings UI as the program wires it: the camera resets reach the graphics options through it.
    static vorezadi::config::RegistryLinks settings_links{vorezadi::config::program_registry()};
    settings_links.lend();
    Config& config = vorezadi::config::create_graphics_tab("Graphics", {}, {});
    dwg::camera_settings::add_options(config);
    config.add_number_option("draw_distance", "Draw Distance", "", 100, 400, 25, 0, true, 100);
    config.add_number_option("fog_strength", "Fog Strength", "", 0, 100, 5, 0, true, 100);
    config.add_bool_option("hidden_fixture", "Hidden option", "", false, true);

    uikit::Context* context = engine.create_context("navigation", {1280, 800});
    require(context != nullptr, "UI context unavailable");
    vorezadi::UiStateCalls calls;
    calls.create_empty_document = [context] { return context->create_document(); };
    vorezadi::install_ui_state_calls(std::move(calls));
    uikit::Document* document = context->create_document("body");

    const vorezadi::ContextId ui = vorezadi::create_context(document);
    bool refused = false;
    try {
        vorezadi::create_context(document);
    } catch (const std::invalid_argument&) {
        refused = true;
    }
    require(refused && vorezadi::get_context_from_document(document) == ui,
            "Duplicate document context was accepted or replaced its active owner");

    const SettingsPage settings = build_settings(ui, document, config);
    config.update_option_value("camera_fov", 89.0);
    config.update_option_value("camera_distance", 500.0);
    config.update_option_value("camera_height", 100.0);
    config.update_option_disabled("fog_strength", true);

    Navigation navigation(ui, *context, settings);
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{960, 720}, std::pair{1600, 450}}) {
        navigation.walk_at(width, height);
    }
    check_camera_resets(settings, *context, config);

    vorezadi::destroy_context(ui);
    check_context_recreation(engine, *context, slot, ui);
    engine.remove_context("navigation");
    require(navigation.misses() == 0, missed_message);
    dwg::self_tests::print_pass_line(navigation_pass_line);
    return dwg::self_tests::passed;
}

} // namespace

int dwg_test_frontend_navigation(const char* assets_root) {
    return dwg::self_tests::run_scenario("DWG-128-A1: %s\n", [&] { return run_navigation(assets_root); });
}
