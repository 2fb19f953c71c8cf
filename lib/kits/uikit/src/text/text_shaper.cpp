// Shaping: the text splits into runs of one face (the chosen face, or the first fallback face that
// has a character it lacks), each run goes through HarfBuzz, and the glyphs group into clusters
// that carry their break opportunities.

#include "uikit/text.hpp"

#include "font_internal.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

bool is_invisible_joiner(char32_t c) {
    return c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// Characters that belong to the character before them and so to its face.
bool joins_previous(char32_t c) {
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || c == 0x20E3) {
        return true;
    }
    const hb_unicode_general_category_t category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Characters shown as emoji by default; a colour face serves them before any other.
bool is_emoji_presentation(char32_t c) {
    return (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) ||
           (c >= 0x1F7E0 && c <= 0x1F7FF) || (c >= 0x1F900 && c <= 0x1FAFF);
}

bool has_glyph(const FontEngine::Instance& instance, char32_t c) {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(instance.hb, c, &glyph) != 0;
}

// Face of every character: index 0 is the chosen face, 1.. the fallback faces.
std::vector<uint32_t> assign_faces(const std::vector<detail::CodePoint>& points,
                                   const std::vector<const FontEngine::Instance*>& faces) {
    std::vector<uint32_t> out(points.size(), 0);
    std::size_t base = 0; // the character the current cluster started with
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i].value;
        // After a joiner only an emoji sequence goes on: an emoji after a joined letter starts anew.
        const bool joins = i > 0 && (joins_previous(c) || (points[i - 1].value == 0x200D &&
                                                           (!is_emoji_presentation(c) || faces[out[i - 1]]->face->info.colour)));
        if (joins) {
            // Joiners, variation selectors and tags shape away in whatever face the cluster has.
            if (is_invisible_joiner(c) || has_glyph(*faces[out[i - 1]], c)) {
                out[i] = out[i - 1];
                continue;
            }
            // The face of the cluster lacks this character: the whole cluster moves to the first face
            // that has every character of it, so base and marks shape together.
            bool moved = false;
            for (std::size_t f = 0; f < faces.size() && !moved; ++f) {
                bool all = true;
                for (std::size_t k = base; k <= i && all; ++k) {
                    const char32_t part = points[k].value;
                    all = part < 0x20 || is_invisible_joiner(part) || has_glyph(*faces[f], part);
                }
                if (all) {
                    std::fill(out.begin() + static_cast<std::ptrdiff_t>(base), out.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              static_cast<uint32_t>(f));
                    moved = true;
                }
            }
            if (moved) {
                continue;
            }
            // No face has them all: this character finds a face of its own below.
        }
        base = i;
        if (c < 0x20) {
            continue; // line feeds and tabs stay with the chosen face
        }
        // Emoji presentation (by default or asked for): a colour face that has the character first.
        if (is_emoji_presentation(c) || (i + 1 < points.size() && points[i + 1].value == 0xFE0F)) {
            bool found = false;
            for (std::size_t f = 1; f < faces.size() && !found; ++f) {
                if (faces[f]->face->info.colour && has_glyph(*faces[f], c)) {
                    out[i] = static_cast<uint32_t>(f);
                    found = true;
                }
            }
            if (found) {
                continue;
            }
        }
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (has_glyph(*faces[f], c)) {
                out[i] = static_cast<uint32_t>(f);
                break;
            }
        }
    }
    return out;
}

void shape_run(const std::string& shaping_text, uint32_t begin, uint32_t end, const FontEngine::Instance& instance,
               uint32_t face_slot, bool no_ligatures, hb_buffer_t* buffer, std::vector<ShapedGlyph>& glyphs) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, shaping_text.data(), static_cast<int>(shaping_text.size()), begin,
                       static_cast<int>(end - begin));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    // Spaced-out letters read badly as ligatures, so letter spacing turns them off.
    static const hb_feature_t spaced[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u}, {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
        {HB_TAG('d', 'l', 'i', 'g'), 0, 0, ~0u}, {HB_TAG('h', 'l', 'i', 'g'), 0, 0, ~0u},
        {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u},
    };
    hb_shape(instance.hb, buffer, no_ligatures ? spaced : nullptr, no_ligatures ? 5 : 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    for (unsigned int i = 0; i < count; ++i) {
        ShapedGlyph g;
        g.glyph = infos[i].codepoint;
        g.face = face_slot;
        g.advance = static_cast<float>(positions[i].x_advance) * instance.scale;
        g.x_offset = static_cast<float>(positions[i].x_offset) * instance.scale;
        g.y_offset = static_cast<float>(positions[i].y_offset) * instance.scale;
        g.cluster = infos[i].cluster; // a byte offset until the clusters are built
        glyphs.push_back(g);
    }
}

} // namespace

ShapedText shape_processed(FontEngine& fonts, std::string text, FontFaceHandle face, float letter_spacing,
                           WhiteSpace mode) {
    ShapedText out;
    out.text = std::move(text);
    out.white_space = mode;
    const FontEngine::Instance* primary = fonts.instance(face);
    if (primary == nullptr || out.text.empty()) {
        return out;
    }
    fonts.count_shaped(out.text.size());
    out.primary = face;
    out.faces.push_back(face);
    std::vector<const FontEngine::Instance*> instances{primary};
    for (FontFaceHandle fallback : fonts.fallback_faces(face)) {
        out.faces.push_back(fallback);
        instances.push_back(fonts.instance(fallback));
    }

    const std::vector<detail::CodePoint> points = detail::decode_utf8(out.text);
    const std::vector<uint32_t> face_of = assign_faces(points, instances);
    // Tabs shape as spaces; line feeds are not shaped at all (they end lines).
    std::string shaping_text = out.text;
    std::replace(shaping_text.begin(), shaping_text.end(), '\t', ' ');
    const auto text_size = static_cast<uint32_t>(out.text.size());

    hb_buffer_t* buffer = hb_buffer_create();
    std::vector<ShapedGlyph> glyphs;
    std::vector<uint32_t> line_feeds; // byte offsets
    std::size_t i = 0;
    while (i < points.size()) {
        if (points[i].value == '\n') {
            line_feeds.push_back(points[i].offset);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < points.size() && face_of[j] == face_of[i] && points[j].value != '\n') {
            ++j;
        }
        const uint32_t begin = points[i].offset;
        const uint32_t end = j < points.size() ? points[j].offset : text_size;
        shape_run(shaping_text, begin, end, *instances[face_of[i]], face_of[i], letter_spacing != 0.0f, buffer,
                  glyphs);
        i = j;
    }
    hb_buffer_destroy(buffer);

    // Clusters in text order: glyph runs by their byte offset, line feeds between them.
    std::size_t lf = 0;
    std::size_t g = 0;
    while (g < glyphs.size() || lf < line_feeds.size()) {
        TextCluster cluster;
        if (lf < line_feeds.size() && (g >= glyphs.size() || line_feeds[lf] < glyphs[g].cluster)) {
            cluster.text_begin = line_feeds[lf];
            cluster.text_end = line_feeds[lf] + 1;
            cluster.glyph_begin = cluster.glyph_end = static_cast<uint32_t>(g);
            cluster.forced_break = true;
            ++lf;
        } else {
            const uint32_t offset = glyphs[g].cluster;
            cluster.text_begin = offset;
            cluster.glyph_begin = static_cast<uint32_t>(g);
            while (g < glyphs.size() && glyphs[g].cluster == offset) {
                glyphs[g].cluster = static_cast<uint32_t>(out.clusters.size());
                cluster.width += glyphs[g].advance;
                ++g;
            }
            cluster.glyph_end = static_cast<uint32_t>(g);
            if (letter_spacing != 0.0f) {
                glyphs[g - 1].advance += letter_spacing;
                cluster.width += letter_spacing;
            }
        }
        out.clusters.push_back(cluster);
    }
    for (std::size_t c = 0; c < out.clusters.size(); ++c) {
        TextCluster& cluster = out.clusters[c];
        cluster.text_end = c + 1 < out.clusters.size() ? out.clusters[c + 1].text_begin : text_size;
        if (cluster.forced_break) {
            cluster.text_end = cluster.text_begin + 1;
        }
    }
    // Tabs advance to the next stop; stops are eight spaces apart from the start of the line (the
    // text's start or its last line feed), and a stop closer than half a space is passed over.
    float line_x = 0.0f;
    for (TextCluster& cluster : out.clusters) {
        if (cluster.forced_break) {
            line_x = 0.0f;
            continue;
        }
        if (out.text[cluster.text_begin] == '\t' && cluster.glyph_end == cluster.glyph_begin + 1) {
            ShapedGlyph& tab = glyphs[cluster.glyph_begin];
            const float space = tab.advance; // shaped as a space, letter spacing included
            if (space > 0.0f) {
                const float interval = 8.0f * space;
                float stop = (std::floor(line_x / interval) + 1.0f) * interval;
                if (stop - line_x < 0.5f * space) {
                    stop += interval;
                }
                tab.advance = stop - line_x;
                cluster.width = tab.advance;
            }
        }
        line_x += cluster.width;
    }
    out.glyphs = std::move(glyphs);

    // Break opportunities.
    const bool wraps = mode == WhiteSpace::normal || mode == WhiteSpace::pre_wrap || mode == WhiteSpace::pre_line;
    const auto first_char = [&](const TextCluster& c) {
        std::size_t pos = c.text_begin;
        return detail::decode_utf8(out.text, pos);
    };
    const auto last_char = [&](const TextCluster& c) {
        std::size_t pos = c.text_end;
        do {
            --pos;
        } while (pos > c.text_begin && (static_cast<unsigned char>(out.text[pos]) & 0xC0) == 0x80);
        return detail::decode_utf8(out.text, pos);
    };
    for (std::size_t c = 0; c < out.clusters.size(); ++c) {
        TextCluster& cluster = out.clusters[c];
        const char32_t first = first_char(cluster);
        const bool space_char = !cluster.forced_break && (first == ' ' || first == '\t') &&
                                cluster.text_end - cluster.text_begin == 1;
        cluster.space = space_char && mode != WhiteSpace::pre;
        if (cluster.forced_break) {
            cluster.break_after = true;
            continue;
        }
        if (!wraps || c + 1 >= out.clusters.size()) {
            continue;
        }
        const TextCluster& next = out.clusters[c + 1];
        const char32_t last = last_char(cluster);
        const char32_t following = first_char(next);
        const bool next_is_space = !next.forced_break && (following == ' ' || following == '\t');
        if (space_char) {
            cluster.break_after = !next_is_space; // a run of spaces stays with the word before it
        } else if (last == 0x200B) {
            cluster.break_after = true;
        } else if ((last == '-' || last == 0x2010) && c > 0 && !out.clusters[c - 1].space && !next_is_space &&
                   !next.forced_break) {
            // After a hyphen inside a word (also before a digit, as Chromium breaks "a-1b").
            cluster.break_after = true;
        } else if (is_cjk(last) && is_cjk(following)) {
            cluster.break_after = true;
        }
    }
    for (const TextCluster& cluster : out.clusters) {
        out.width += cluster.width;
    }
    return out;
}

ShapedText shape_text(FontEngine& fonts, std::string_view text, const TextStyle& style, bool after_space) {
    std::string processed = transform_text(process_white_space(text, style.white_space, after_space), style.transform);
    // A family list: the first family that has a face, else the first family's substitute.
    FontFaceHandle face = 0;
    std::string first_family;
    std::size_t start = 0;
    while (face == 0 && start <= style.family.size()) {
        std::size_t comma = style.family.find(',', start);
        if (comma == std::string::npos) {
            comma = style.family.size();
        }
        std::string_view name(style.family.data() + start, comma - start);
        while (!name.empty() && (name.front() == ' ' || name.front() == '"' || name.front() == '\'')) {
            name.remove_prefix(1);
        }
        while (!name.empty() && (name.back() == ' ' || name.back() == '"' || name.back() == '\'')) {
            name.remove_suffix(1);
        }
        if (start == 0) {
            first_family = std::string(name);
        }
        if (!name.empty()) {
            face = fonts.find_face(name, style.style, style.weight, style.size);
        }
        start = comma + 1;
    }
    if (face == 0) {
        face = fonts.choose_face(first_family, style.style, style.weight, style.size);
    }
    return shape_processed(fonts, std::move(processed), face, style.letter_spacing, style.white_space);
}

} // namespace uikit
