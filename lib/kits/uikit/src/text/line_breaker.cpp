// Breaking shaped text into lines and placing a line's glyphs.

#include "uikit/text.hpp"

#include <cmath>

namespace uikit {

namespace {

// Widths add up in floats; a line that is full to the last fraction of a pixel still fits.
constexpr float fit_tolerance = 1.0f / 256.0f;

void finish(const ShapedText& text, LineFit& fit) {
    fit.width = 0.0f;
    fit.hanging_width = 0.0f;
    for (std::size_t i = fit.begin; i < fit.end; ++i) {
        fit.width += text.clusters[i].width;
    }
    for (std::size_t i = fit.end; i > fit.begin; --i) {
        const TextCluster& c = text.clusters[i - 1];
        if (c.forced_break) {
            continue;
        }
        if (!c.space) {
            break;
        }
        fit.hanging_width += c.width;
    }
    fit.width -= fit.hanging_width;
}

} // namespace

LineFit fit_line(const ShapedText& text, std::size_t begin, float available, bool line_start) {
    const std::size_t n = text.clusters.size();
    LineFit fit;
    const bool collapses = text.white_space == WhiteSpace::normal || text.white_space == WhiteSpace::nowrap ||
                           text.white_space == WhiteSpace::pre_line;
    if (line_start && collapses) {
        while (begin < n && text.clusters[begin].space) {
            ++begin;
        }
    }
    fit.begin = fit.end = begin;
    if (begin >= n) {
        return fit;
    }
    const bool wraps = text.white_space != WhiteSpace::pre && text.white_space != WhiteSpace::nowrap;
    float width = 0.0f;
    std::size_t last_break = begin; // the end of the line when it breaks at the last opportunity
    bool overflowing = false;
    std::size_t i = begin;
    for (; i < n; ++i) {
        const TextCluster& c = text.clusters[i];
        if (c.forced_break) {
            fit.end = i + 1;
            fit.forced_break = true;
            finish(text, fit);
            return fit;
        }
        if (wraps && !c.space && !overflowing && width + c.width > available + fit_tolerance) {
            if (last_break > begin) {
                fit.end = last_break;
                finish(text, fit);
                return fit;
            }
            if (!line_start) {
                return fit; // nothing fits here: the caller starts a new line
            }
            overflowing = true; // the first piece goes on the line all the same
        }
        width += c.width;
        if (c.break_after) {
            last_break = i + 1;
            if (overflowing) {
                fit.end = last_break;
                finish(text, fit);
                return fit;
            }
        }
    }
    fit.end = n;
    finish(text, fit);
    return fit;
}

std::vector<LineFit> break_lines(const ShapedText& text, float available) {
    std::vector<LineFit> lines;
    std::size_t at = 0;
    while (at < text.clusters.size()) {
        LineFit line = fit_line(text, at, available, true);
        if (line.end == line.begin) {
            break; // only collapsible spaces were left
        }
        at = line.end;
        lines.push_back(line);
    }
    return lines;
}

float place_line(const ShapedText& text, const LineFit& line, TextAlign align, float available, bool last_line,
                 std::vector<PlacedGlyph>& out) {
    const float room = available - line.width;
    float left = 0.0f;
    float space_extra = 0.0f;
    // Hanging spaces at the end lie outside the content width.
    std::size_t content_end = line.end;
    while (content_end > line.begin && (text.clusters[content_end - 1].space || text.clusters[content_end - 1].forced_break)) {
        --content_end;
    }
    if (room > 0.0f) {
        switch (align) {
        case TextAlign::left: break;
        case TextAlign::right: left = room; break;
        case TextAlign::center: left = room / 2.0f; break;
        case TextAlign::justify:
            if (!last_line && !line.forced_break) {
                int spaces = 0;
                for (std::size_t i = line.begin; i < content_end; ++i) {
                    spaces += text.clusters[i].space ? 1 : 0;
                }
                if (spaces > 0) {
                    space_extra = room / static_cast<float>(spaces);
                }
            }
            break;
        }
    }
    float pen = left;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        const TextCluster& c = text.clusters[i];
        for (uint32_t g = c.glyph_begin; g < c.glyph_end; ++g) {
            const ShapedGlyph& glyph = text.glyphs[g];
            out.push_back({glyph.glyph, text.faces[glyph.face], pen + glyph.x_offset, glyph.y_offset});
            pen += glyph.advance;
        }
        if (c.space && i < content_end) {
            pen += space_extra;
        }
    }
    return left;
}

LineBox line_box(const FontMetrics& metrics, LineHeight line_height) {
    const float content = metrics.ascent + metrics.descent;
    LineBox box;
    switch (line_height.kind) {
    case LineHeight::Kind::normal: box.height = metrics.normal_line_height(); break;
    case LineHeight::Kind::number: box.height = line_height.value * static_cast<float>(metrics.size); break;
    case LineHeight::Kind::length: box.height = line_height.value; break;
    }
    // The half above is rounded down, so the baseline falls on a whole pixel as it does in browsers.
    box.baseline = std::floor((box.height - content) / 2.0f) + metrics.ascent;
    return box;
}

} // namespace uikit
