#pragma once

// The UI frame fixture: the per-frame driver's real hooks on the machine's software rasteriser with
// validation on, drawing the shown contexts into a 1920 x 1080 B8G8R8A8 target (one dp a pixel) over
// a known background; and what its pictures are checked with: boxes in theme colours, the tree
// dumped as HTML for headless Chromium (tests/vorezadi/chromium) and the boxes Chromium gave it.
// One device, UI state and target for the program: every case is of the suite UiFrameGpu.

#include "ui_assets_tree.hpp"
#include "launcher_game.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/element.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_clock.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>

#include <dazaredovir/time.hpp>
#include <recomp/game.hpp>
#include <recomp/game_status.hpp>

#include "test_support/images.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <uikit/property_registry.hpp>
#include <uikit/style.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui_frame_gpu_test {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::Unit;
namespace theme = vorezadi::theme;

constexpr uint32_t frame_width = 1920;
constexpr uint32_t frame_height = 1080;
const vorezadi::Color background{40, 80, 120, 255};

struct Box {
    const char* id;
    int left, top, width, height;
    theme::color colour;
    int alpha; // -1 keeps the theme's
};

// The UI clock of the suite's cases. Elements that outlive a case (the launcher's) keep the times
// their transitions began, so the clock must never run back from one case to the next, whatever
// their order: each case starts at an epoch whole minutes past every earlier reading (a minute holds
// whole periods of every pulse and spinner), runs on the OS clock from there, and pins its fixed
// instants as offsets from the epoch.
struct CaseClock {
    static inline std::chrono::nanoseconds epoch{};
    static inline std::chrono::nanoseconds os_at_epoch{};

    static std::chrono::nanoseconds running() { return epoch + (dazaredovir::time_since_start() - os_at_epoch); }

    static void start_case() {
        using std::chrono::minutes;
        const std::chrono::nanoseconds os_now = dazaredovir::time_since_start();
        // A case pins at most a minute past its epoch and runs for less than another.
        const std::chrono::nanoseconds past_every_reading = std::max(os_now, epoch + minutes(2));
        epoch = std::chrono::ceil<minutes>(past_every_reading);
        os_at_epoch = os_now;
        vorezadi::clock::set_source(running);
    }
};

class UiFrameGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        messenger = dwg::test::validation_messenger_info();
        render_interface = rhi::CreateVulkanInterface(nullptr, &messenger);
        ASSERT_NE(render_interface, nullptr);
        device = render_interface->createDevice("");
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = frame_width;
        desc.height = frame_height;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
        target = device->createTexture(desc);
        const rhi::RenderTexture* attachments[] = {target.get()};
        rhi::RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = attachments;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebuffer_desc);

        assets.emplace();
        vorezadi_test::register_fonts();
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::offer_launcher_game();
        vorezadi::window = window;
        vorezadi::init_hook(render_interface.get(), device.get());
    }

    // Each case draws from nothing shown, whatever an earlier case of the process left (the
    // launcher shows itself again when a case presents with nothing else shown), on its own clock.
    void SetUp() override {
        vorezadi::hide_all_contexts();
        CaseClock::start_case();
    }

    static void TearDownTestSuite() {
        vorezadi::clock::set_source(nullptr);
        vorezadi::deinit_hook();
        vorezadi::window = nullptr;
        assets.reset();
        framebuffer.reset();
        target.reset();
        queue.reset();
        device.reset();
        render_interface.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // One present: the prepare hook, then the target cleared to the background and the draw hook
    // recording over it; the target read back.
    static dwg::test::Image present() {
        vorezadi::prepare_hook(frame_width, frame_height);
        auto list = queue->createCommandList();
        auto fence = device->createCommandFence();
        list->begin();
        const rhi::RenderTextureBarrier to_target{target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, {background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f});
        drawn = vorezadi::draw_hook(list.get(), framebuffer.get());
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        if (queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()) == 0) {
            throw std::runtime_error("submission refused");
        }
        queue->waitForCommandFence(fence.get());
        return dwg::test::read_back_image(*device, *queue, *target, rhi::RenderFormat::B8G8R8A8_UNORM, frame_width,
                                          frame_height);
    }

    static inline SDL_Window* window = nullptr;
    static inline VkDebugUtilsMessengerCreateInfoEXT messenger{};
    static inline std::unique_ptr<rhi::RenderInterface> render_interface;
    static inline std::unique_ptr<rhi::RenderDevice> device;
    static inline std::unique_ptr<rhi::RenderCommandQueue> queue;
    static inline std::unique_ptr<rhi::RenderTexture> target;
    static inline std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    static inline std::optional<vorezadi_test::AssetsTree> assets;
    static inline bool drawn = false;
};

inline void place(Element& element, const Box& box) {
    element.set_id(box.id);
    element.set_position(vorezadi::Position::Absolute);
    element.set_left(static_cast<float>(box.left), Unit::Dp);
    element.set_top(static_cast<float>(box.top), Unit::Dp);
    element.set_width(static_cast<float>(box.width), Unit::Dp);
    element.set_height(static_cast<float>(box.height), Unit::Dp);
}

inline vorezadi::Color colour_of(const Box& box) {
    vorezadi::Color colour = theme::get_theme_color(box.colour);
    if (box.alpha >= 0) {
        colour.a = static_cast<uint8_t>(box.alpha);
    }
    return colour;
}

// The document's DOM below its root as HTML: each element with its id and its inline properties as
// a style attribute (lengths in dp kept as dp, which the Chromium harness turns into pixels).
inline std::string css_value(const uikit::PropertyDefinition& definition, const uikit::Property& value) {
    char text[96];
    switch (value.unit) {
    case uikit::Unit::px:
        std::snprintf(text, sizeof(text), "%gpx", value.number);
        return text;
    case uikit::Unit::dp:
        std::snprintf(text, sizeof(text), "%gdp", value.number);
        return text;
    case uikit::Unit::percent:
        std::snprintf(text, sizeof(text), "%g%%", value.number);
        return text;
    case uikit::Unit::number:
        std::snprintf(text, sizeof(text), "%g", value.number);
        return text;
    case uikit::Unit::keyword:
        return std::string(definition.keywords.at(static_cast<size_t>(value.keyword)));
    case uikit::Unit::colour:
        std::snprintf(text, sizeof(text), "rgba(%d, %d, %d, %.4g)", value.colour.r, value.colour.g, value.colour.b,
                      value.colour.a / 255.0);
        return text;
    case uikit::Unit::string:
        // Cursors and font families: CSS takes both bare; an empty cursor is a declaration Chromium drops.
        return value.text;
    case uikit::Unit::transform: {
        // Rotations in radians, translations with their units.
        const auto length = [&](float number, uikit::Unit unit) {
            uikit::Property p;
            p.unit = unit;
            p.number = number;
            return css_value(definition, p);
        };
        std::string out;
        for (const uikit::TransformPrimitive& step : value.transform) {
            using Kind = uikit::TransformPrimitive::Kind;
            std::snprintf(text, sizeof(text), "%grad", step.x);
            out += (out.empty() ? "" : " ") +
                   (step.kind == Kind::translate ? "translate(" + length(step.x, step.x_unit) + ", " + length(step.y, step.y_unit) + ")"
                    : step.kind == Kind::rotate  ? "rotate(" + std::string(text) + ")"
                                                 : "scale(" + length(step.x, uikit::Unit::number) + ", " +
                                                       length(step.y, uikit::Unit::number) + ")");
        }
        return out;
    }
    default:
        throw std::runtime_error("an inline value this dump cannot write: " + std::string(definition.name));
    }
}

inline std::string html_of_children(const uikit::Element& element) {
    static const uikit::PropertyRegistry registry;
    std::string out;
    for (int i = 0; i < element.child_count(); ++i) {
        const uikit::Element& child = *element.child(i);
        if (child.is_text()) {
            out += static_cast<const uikit::TextElement&>(child).text();
            continue;
        }
        out += "<" + child.tag();
        if (!child.id().empty()) {
            out += " id=\"" + std::string(child.id()) + "\"";
        }
        const uikit::ElementStyle* style = uikit::find_element_style(child);
        if (style != nullptr && !style->inline_properties.empty()) {
            std::string css;
            for (const auto& [id, value] : style->inline_properties) {
                const uikit::PropertyDefinition& definition = registry.definition(id);
                css += (css.empty() ? "" : " ") + std::string(definition.name) + ": " + css_value(definition, value) + ";";
            }
            out += " style=\"" + css + "\"";
        }
        out += ">" + html_of_children(child) + "</" + child.tag() + ">";
    }
    return out;
}

// The line of `file` that starts with `prefix`, without the prefix; empty when there is none.
inline std::string line_after(const std::string& file, const std::string& prefix) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return {};
}

// The markup line of the case named `name` in a cases file; empty when there is none.
inline std::string case_markup(const std::string& cases_file, const std::string& name) {
    std::ifstream in(cases_file);
    bool in_case = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("=== ", 0) == 0) {
            in_case = line.substr(4) == name;
        } else if (in_case && line.rfind("markup: ", 0) == 0) {
            return line.substr(8);
        }
    }
    return {};
}

struct ChromiumRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Chromium's border box of each element with an id (the values file's second and third columns),
// of every case, or of the case named `name`.
inline std::map<std::string, ChromiumRect> chromium_rects(const std::string& values_file, const std::string& name = {}) {
    std::map<std::string, ChromiumRect> found;
    std::ifstream in(values_file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string case_name, id, rect;
        std::getline(fields, case_name, '\t');
        std::getline(fields, id, '\t');
        std::getline(fields, rect, '\t');
        if (!name.empty() && case_name != name) {
            continue;
        }
        std::istringstream numbers(rect);
        ChromiumRect r;
        numbers >> r.x >> r.y >> r.width >> r.height;
        found[id] = r;
    }
    return found;
}

// The same boxes on whole pixels.
inline std::map<std::string, Box> chromium_boxes(const std::string& values_file) {
    std::map<std::string, Box> found;
    for (const auto& [id, r] : chromium_rects(values_file)) {
        found[id] = Box{nullptr, static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                        static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)),
                        theme::color::Text, -1};
    }
    return found;
}

// Source over destination with the source's alpha, on an opaque destination.
inline uint8_t over(uint8_t source, uint8_t destination, uint8_t alpha) {
    return static_cast<uint8_t>(std::lround((source * alpha + destination * (255 - alpha)) / 255.0));
}

} // namespace ui_frame_gpu_test
