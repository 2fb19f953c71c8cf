// The render module: the render interface, the textures loaded by source, and their release.

#include "render_internal.hpp"

#include "../layout/layout_box.hpp"
#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/font.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/layout.hpp"

#include <stdexcept>

namespace uikit {
namespace render_detail {

RenderAspect::~RenderAspect() {
    if (owner != nullptr) {
        owner->release(svg_texture);
        owner->svg_users.erase(this);
    }
}

bool RenderModule::on_initialise(Engine& e) {
    engine = &e;
    // Replaced elements take their size from their image: `img` from the loaded texture, `svg`
    // from its file.
    layout_module(e).set_intrinsic_size_hook([this](const Element& element, Vector2f& size) {
        const std::string source = image_source(element);
        if (source.empty() || render_interface == nullptr) {
            return false;
        }
        if (element.tag() == "svg") {
            const SvgFile& file = svg_file(source);
            size = file.size;
            return file.ok;
        }
        const LoadedImage& loaded = image(source);
        size = {static_cast<float>(loaded.size.x), static_cast<float>(loaded.size.y)};
        return loaded.ok;
    });
    return true;
}

void RenderModule::on_shutdown(Engine& e) {
    for (auto& [source, loaded] : images) {
        release(loaded.handle);
    }
    images.clear();
    svg_files.clear();
    reported.clear();
    // The font module drops its atlas at its own shutdown (after this one) without releasing.
    if (auto* fonts = dynamic_cast<FontEngine*>(e.module(ModuleSlot::fonts)); fonts != nullptr && render_interface != nullptr) {
        fonts->atlas().clear([this](TextureHandle handle) { release(handle); });
    }
}

const LoadedImage& RenderModule::image(const std::string& source) {
    const auto found = images.find(source);
    if (found != images.end()) {
        return found->second;
    }
    LoadedImage loaded;
    if (render_interface != nullptr) {
        ++stats.loads;
        loaded.ok = render_interface->LoadTexture(loaded.handle, loaded.size, source);
        if (!loaded.ok) {
            release(loaded.handle); // a handle given with a refusal is still the renderer's to drop
            loaded = {};
            report(source, "cannot load the image \"" + source + "\"");
        } else if (loaded.size.x <= 0 || loaded.size.y <= 0) {
            loaded.size = {};
        }
    }
    return images.emplace(source, loaded).first->second;
}

const SvgFile& RenderModule::svg_file(const std::string& source) {
    const auto found = svg_files.find(source);
    if (found != svg_files.end()) {
        return found->second;
    }
    SvgFile file;
    std::string error;
    if (engine == nullptr || !engine->file_interface().load_file(source, file.bytes)) {
        report(source, "cannot read the SVG file \"" + source + "\"");
    } else if (!parse_svg(file.bytes, file.size, error)) {
        report(source, "invalid SVG file \"" + source + "\": " + error);
    } else {
        file.ok = true;
    }
    return svg_files.emplace(source, std::move(file)).first->second;
}

void RenderModule::release(TextureHandle handle) {
    if (handle != 0 && render_interface != nullptr) {
        render_interface->ReleaseTexture(handle);
    }
}

void RenderModule::report(const std::string& source, const std::string& message) {
    if (engine != nullptr && reported.insert(source).second) {
        engine->log(LogLevel::error, source, 0, 0, message);
    }
}

RenderModule& render_module(Engine& engine) {
    if (auto* held = dynamic_cast<RenderModule*>(engine.module(ModuleSlot::render))) {
        return *held;
    }
    auto made = std::make_unique<RenderModule>();
    RenderModule& module = *made;
    module.engine = &engine;
    engine.install_module(ModuleSlot::render, std::move(made));
    return module;
}

std::string image_source(const Element& element) {
    const std::string* src = element.attribute("src");
    if (src == nullptr || src->empty()) {
        return {};
    }
    const Document* document = element.owner_document();
    return document != nullptr ? document->resolve_path(*src) : *src;
}

} // namespace render_detail

void set_render_interface(Engine& engine, RenderInterface* render_interface) {
    if (engine.is_initialised()) {
        throw std::logic_error("the render interface is set before the engine is initialised");
    }
    render_detail::render_module(engine).render_interface = render_interface;
}

RenderInterface* render_interface(Engine& engine) {
    return render_detail::render_module(engine).render_interface;
}

bool release_texture(Engine& engine, std::string_view source) {
    render_detail::RenderModule& module = render_detail::render_module(engine);
    bool found_any = false;
    if (const auto found = module.images.find(source); found != module.images.end()) {
        module.release(found->second.handle);
        module.images.erase(found);
        ++module.image_epoch;
        found_any = true;
    }
    // SVG pixels of the source: the file is read and rasterised again at the next render.
    if (const auto found = module.svg_files.find(source); found != module.svg_files.end()) {
        module.svg_files.erase(found);
        found_any = true;
    }
    for (render_detail::RenderAspect* user : module.svg_users) {
        if (user->svg_source == source) {
            module.release(user->svg_texture);
            user->svg_texture = 0;
            user->svg_failed = false;
            found_any = true;
        }
    }
    if (found_any) {
        module.reported.erase(std::string(source));
    }
    return found_any;
}

const RenderStats& render_stats(Engine& engine) {
    return render_detail::render_module(engine).stats;
}

} // namespace uikit
