#include "uikit/font.hpp"

#include "font_internal.hpp"
#include "uikit/engine.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/text.hpp"

#include "../text_util.hpp"

#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace uikit {

namespace detail {

LoadedFace::~LoadedFace() {
    if (hb != nullptr) {
        hb_face_destroy(hb);
    }
    if (ft != nullptr) {
        FT_Done_Face(ft);
    }
}

} // namespace detail

FontEngine::Instance::~Instance() {
    if (hb != nullptr) {
        hb_font_destroy(hb);
    }
}

namespace {

// Handles carry the session they were made in, so a handle kept across a shutdown reads as none.
// Sessions are counted process-wide: a handle of one engine is none in another too.
std::atomic<uint32_t> next_session{1};

FontWeight clamp_weight(long weight) {
    return static_cast<FontWeight>(std::clamp<long>(weight, 1, 1000));
}

// How far a face weight is from the asked one by the CSS matching order: a lower tier wins, then
// the smaller distance.
std::pair<int, int> weight_rank(int asked, int offered) {
    if (offered == asked) {
        return {0, 0};
    }
    const int distance = std::abs(offered - asked);
    if (asked >= 400 && asked <= 500) {
        if (offered > asked && offered <= 500) {
            return {1, distance};
        }
        if (offered < asked) {
            return {2, distance};
        }
        return {3, distance};
    }
    if (asked < 400) {
        return {offered < asked ? 1 : 2, distance};
    }
    return {offered > asked ? 1 : 2, distance};
}

} // namespace

struct FontEngine::Impl {
    FT_Library library = nullptr;
    uint32_t session = next_session.fetch_add(1);
    // Destroyed before the faces they point into (declared after them).
    std::vector<std::unique_ptr<detail::LoadedFace>> faces;
    std::vector<std::unique_ptr<Instance>> instances;
    std::map<std::pair<int, int>, FontFaceHandle> by_face_and_size;
    std::set<std::string> reported_families; // lowered names already reported as missing

    void clear() {
        instances.clear();
        by_face_and_size.clear();
        faces.clear();
        reported_families.clear();
        session = next_session.fetch_add(1);
    }
    ~Impl() {
        instances.clear();
        faces.clear();
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

int font_pixel_size(float size) {
    if (!std::isfinite(size)) {
        return size > 0.0f ? max_font_size : min_font_size;
    }
    const float rounded = std::floor(size + 0.5f);
    return static_cast<int>(std::clamp(rounded, static_cast<float>(min_font_size), static_cast<float>(max_font_size)));
}

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        throw std::runtime_error("uikit: FreeType could not be initialised");
    }
    atlas_ = std::make_unique<GlyphAtlas>(*this);
}

FontEngine::~FontEngine() {
    atlas_.reset();
}

void FontEngine::report(std::string_view source, std::string message) const {
    if (engine_ != nullptr) {
        engine_->log(LogLevel::error, source, 0, 0, message);
    } else {
        std::fprintf(stderr, "%s\n", format_diagnostic(Diagnostic{LogLevel::error, std::string(source), 0, 0, message}).c_str());
    }
}

bool FontEngine::load_font_face(const std::string& path, bool fallback_face, FontWeight weight, std::string_view family) {
    std::string bytes;
    const bool read = engine_ != nullptr ? engine_->file_interface().load_file(path, bytes)
                                         : StdioFileInterface().load_file(path, bytes);
    if (!read || bytes.empty()) {
        report(path, "the font file could not be read");
        return false;
    }
    return load_font_face_from_memory(std::vector<uint8_t>(bytes.begin(), bytes.end()), path, fallback_face, weight,
                                      family);
}

bool FontEngine::load_font_face_from_memory(std::vector<uint8_t> data, const std::string& source_name,
                                            bool fallback_face, FontWeight weight, std::string_view family) {
    auto face = std::make_unique<detail::LoadedFace>();
    face->data = std::move(data);
    if (face->data.empty() ||
        FT_New_Memory_Face(impl_->library, face->data.data(), static_cast<FT_Long>(face->data.size()), 0, &face->ft) != 0) {
        face->ft = nullptr;
        report(source_name, "the file is not a font this engine can read");
        return false;
    }
    FT_Face ft = face->ft;
    if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes == 0) {
        report(source_name, "the font has neither outlines nor bitmap strikes");
        return false;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face->data.data()),
                                     static_cast<unsigned int>(face->data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    face->hb = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    // FreeType reports no em for bitmap-only faces; the em of the head table scales their advances.
    face->units_per_em = hb_face_get_upem(face->hb);
    if (face->units_per_em == 0) {
        report(source_name, "the font states no units per em");
        return false;
    }

    FontFaceInfo& info = face->info;
    info.source = source_name;
    info.fallback = fallback_face;
    info.colour = FT_HAS_COLOR(ft);
    info.style = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? FontStyle::italic : FontStyle::normal;
    if (!family.empty()) {
        info.family = std::string(family);
    } else if (ft->family_name != nullptr) {
        info.family = ft->family_name;
    }
    if (weight != font_weight_automatic) {
        info.weight = clamp_weight(weight);
    } else if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
               os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0) {
        info.weight = clamp_weight(os2->usWeightClass);
    } else {
        info.weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    }
    impl_->faces.push_back(std::move(face));
    return true;
}

std::string FontEngine::file_family(const std::string& path) const {
    std::string bytes;
    const bool read = engine_ != nullptr ? engine_->file_interface().load_file(path, bytes)
                                         : StdioFileInterface().load_file(path, bytes);
    FT_Face face = nullptr;
    if (!read || bytes.empty() ||
        FT_New_Memory_Face(impl_->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        return {};
    }
    std::string family = face->family_name != nullptr ? face->family_name : "";
    FT_Done_Face(face);
    return family;
}

int FontEngine::face_count() const {
    return static_cast<int>(impl_->faces.size());
}

const FontFaceInfo* FontEngine::face_info(int index) const {
    if (index < 0 || index >= face_count()) {
        return nullptr;
    }
    return &impl_->faces[static_cast<std::size_t>(index)]->info;
}

int FontEngine::pick(std::string_view family, FontStyle style, FontWeight weight) const {
    const int asked = weight == font_weight_automatic ? 400 : std::clamp<int>(weight, 1, 1000);
    // Style first (an italic asked for and not there gives the normal one), then weight.
    int best = -1;
    std::tuple<int, int, int> best_rank{};
    for (std::size_t i = 0; i < impl_->faces.size(); ++i) {
        const FontFaceInfo& info = impl_->faces[i]->info;
        if (info.fallback || !detail::equal_ignoring_case(info.family, family)) {
            continue;
        }
        const auto [tier, distance] = weight_rank(asked, info.weight);
        const std::tuple<int, int, int> rank{info.style == style ? 0 : 1, tier, distance};
        if (best < 0 || rank < best_rank) {
            best = static_cast<int>(i);
            best_rank = rank;
        }
    }
    return best;
}

FontFaceHandle FontEngine::instance_of(int face_index, int size) {
    const auto key = std::make_pair(face_index, size);
    if (const auto found = impl_->by_face_and_size.find(key); found != impl_->by_face_and_size.end()) {
        return found->second;
    }
    auto made = std::make_unique<Instance>();
    Instance& instance = *made;
    instance.face = impl_->faces[static_cast<std::size_t>(face_index)].get();
    instance.face_index = face_index;
    instance.size = size;
    const FT_Face ft = instance.face->ft;
    const float upem = static_cast<float>(instance.face->units_per_em);
    instance.scale = static_cast<float>(size) / upem;
    instance.hb = hb_font_create(instance.face->hb);
    hb_font_set_scale(instance.hb, static_cast<int>(instance.face->units_per_em),
                      static_cast<int>(instance.face->units_per_em));

    FontMetrics& m = instance.metrics;
    m.size = size;
    // Vertical metrics from the font's horizontal header (or its OS/2 typographic values when it
    // asks for them), in font units.
    hb_font_extents_t extents{};
    hb_font_get_h_extents(instance.hb, &extents);
    const float ascender = static_cast<float>(extents.ascender);
    const float descender = static_cast<float>(-extents.descender);
    const float gap = std::max(0.0f, static_cast<float>(extents.line_gap));
    m.ascent = std::round(ascender * instance.scale);
    m.descent = std::round(descender * instance.scale);
    m.line_gap = std::round(gap * instance.scale);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    m.x_height = (os2 != nullptr && os2->version >= 2 && os2->version != 0xFFFF && os2->sxHeight > 0)
                     ? static_cast<float>(os2->sxHeight) * instance.scale
                     : 0.5f * static_cast<float>(size);
    hb_position_t underline = 0;
    hb_position_t thickness = 0;
    hb_ot_metrics_get_position(instance.hb, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &underline);
    hb_ot_metrics_get_position(instance.hb, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &thickness);
    m.underline_position = static_cast<float>(-underline) * instance.scale;
    m.underline_thickness = std::max(1.0f, static_cast<float>(thickness) * instance.scale);

    if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0) {
        // The smallest strike at least as large as the size, else the largest; drawn scaled.
        int chosen = -1;
        for (int i = 0; i < ft->num_fixed_sizes; ++i) {
            const int ppem = static_cast<int>(ft->available_sizes[i].y_ppem >> 6);
            const int current = chosen < 0 ? 0 : static_cast<int>(ft->available_sizes[chosen].y_ppem >> 6);
            const bool large_enough = ppem >= size;
            const bool current_large_enough = chosen >= 0 && current >= size;
            if (chosen < 0 || (large_enough && (!current_large_enough || ppem < current)) ||
                (!large_enough && !current_large_enough && ppem > current)) {
                chosen = i;
            }
        }
        instance.strike = chosen;
        const float ppem = static_cast<float>(ft->available_sizes[chosen].y_ppem) / 64.0f;
        instance.strike_scale = ppem > 0.0f ? static_cast<float>(size) / ppem : 1.0f;
    }

    impl_->instances.push_back(std::move(made));
    const FontFaceHandle handle =
        (static_cast<FontFaceHandle>(impl_->session) << 32) | static_cast<FontFaceHandle>(impl_->instances.size());
    impl_->by_face_and_size.emplace(key, handle);
    return handle;
}

FontEngine::Instance* FontEngine::instance(FontFaceHandle face) const {
    if ((face >> 32) != impl_->session) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(face & 0xFFFFFFFFu);
    if (index == 0 || index > impl_->instances.size()) {
        return nullptr;
    }
    return impl_->instances[index - 1].get();
}

bool FontEngine::valid(FontFaceHandle face) const {
    return instance(face) != nullptr;
}

FontMetrics FontEngine::metrics(FontFaceHandle face) const {
    const Instance* held = instance(face);
    return held != nullptr ? held->metrics : FontMetrics{};
}

const FontFaceInfo* FontEngine::info(FontFaceHandle face) const {
    const Instance* held = instance(face);
    return held != nullptr ? &held->face->info : nullptr;
}

FontFaceHandle FontEngine::find_face(std::string_view family, FontStyle style, FontWeight weight, float pixel_size) {
    const int index = pick(family, style, weight);
    return index < 0 ? 0 : instance_of(index, font_pixel_size(pixel_size));
}

FontFaceHandle FontEngine::choose_face(std::string_view family, FontStyle style, FontWeight weight, float pixel_size) {
    if (const FontFaceHandle found = find_face(family, style, weight, pixel_size); found != 0) {
        return found;
    }
    for (std::size_t i = 0; i < impl_->faces.size(); ++i) {
        if (!impl_->faces[i]->info.fallback) {
            if (impl_->reported_families.insert(detail::lowered(family)).second) {
                report("fonts", "no face of the family '" + std::string(family) + "'; using '" +
                                    impl_->faces[i]->info.family + "'");
            }
            return instance_of(static_cast<int>(i), font_pixel_size(pixel_size));
        }
    }
    if (impl_->reported_families.insert(detail::lowered(family)).second) {
        report("fonts", "no face of the family '" + std::string(family) + "' and no other face loaded");
    }
    return 0;
}

std::vector<FontFaceHandle> FontEngine::fallback_faces(FontFaceHandle face) {
    std::vector<FontFaceHandle> out;
    const Instance* held = instance(face);
    if (held == nullptr) {
        return out;
    }
    const int size = held->size;
    for (std::size_t i = 0; i < impl_->faces.size(); ++i) {
        if (impl_->faces[i]->info.fallback) {
            out.push_back(instance_of(static_cast<int>(i), size));
        }
    }
    return out;
}

float FontEngine::string_width(FontFaceHandle face, std::string_view text) {
    if (!valid(face)) {
        return 0.0f;
    }
    return shape_processed(*this, process_white_space(text, WhiteSpace::pre), face, 0.0f, WhiteSpace::pre).width;
}

bool FontEngine::on_initialise(Engine& engine) {
    engine_ = &engine;
    return true;
}

void FontEngine::on_shutdown(Engine&) {
    atlas_->clear();
    impl_->clear();
}

FontEngine& font_engine(Engine& engine) {
    if (auto* held = dynamic_cast<FontEngine*>(engine.module(ModuleSlot::fonts))) {
        return *held;
    }
    auto made = std::make_unique<FontEngine>();
    FontEngine& module = *made;
    module.set_engine(&engine);
    engine.install_module(ModuleSlot::fonts, std::move(made));
    return module;
}

bool load_font_face(Engine& engine, const std::string& path, bool fallback_face, FontWeight weight,
                    std::string_view family) {
    return font_engine(engine).load_font_face(path, fallback_face, weight, family);
}

std::string font_file_family(Engine& engine, const std::string& path) {
    return font_engine(engine).file_family(path);
}

FontFaceHandle find_face(Engine& engine, std::string_view family, FontStyle style, FontWeight weight,
                         float pixel_size) {
    return font_engine(engine).find_face(family, style, weight, pixel_size);
}

float string_width(Engine& engine, FontFaceHandle face, std::string_view text) {
    return font_engine(engine).string_width(face, text);
}

} // namespace uikit
