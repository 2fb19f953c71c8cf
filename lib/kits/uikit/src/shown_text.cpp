// The shown text of a text input in pieces: only the pieces an edit touches change, and offsets
// and pen positions are read from the pieces' shaping, as layout places them.

#include "shown_text.hpp"

#include "text/utf8.hpp"

#include "uikit/engine.hpp"
#include "uikit/font.hpp"
#include "uikit/text.hpp"

#include <algorithm>
#include <cmath>

namespace uikit::detail {

namespace {

// The most characters one generated piece of a text input's text holds.
constexpr std::size_t piece_characters = 128;

// Cuts text into pieces of at most `piece_characters` characters, at character boundaries; a piece
// that grew to no more than twice that stays whole.
std::vector<std::string> split_pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); i = next_boundary(text, i)) {
        ++characters;
    }
    if (characters <= 2 * piece_characters) {
        if (!text.empty()) {
            out.push_back(text);
        }
        return out;
    }
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        for (std::size_t n = 0; n < piece_characters && end < text.size(); ++n) {
            end = next_boundary(text, end);
        }
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

} // namespace

std::vector<TextElement*> ShownText::pieces() const {
    std::vector<TextElement*> out;
    for (const ElementHandle& handle : pieces_) {
        if (Element* piece = handle.get(); piece != nullptr && piece->parent_node() == &input_) {
            out.push_back(static_cast<TextElement*>(piece));
        }
    }
    return out;
}

// Replaces only the pieces that the change from the shown text to `text` touches.
void ShownText::update(const std::string& text, Engine& engine, ElementHandle& caret) {
    std::vector<TextElement*> current = pieces();
    if (current.size() != pieces_.size()) {
        current.clear(); // a piece was taken away from outside: start again
    }
    std::string old;
    std::vector<std::size_t> starts;
    for (const TextElement* piece : current) {
        starts.push_back(old.size());
        old += piece->text();
    }
    if (!current.empty() && old == text) {
        return;
    }
    std::size_t first = 0; // the first piece touched
    std::size_t last = 0;
    std::size_t region_start = 0;
    std::size_t region_end_old = 0; // the touched pieces' bytes in the old text
    if (!current.empty()) {
        const std::size_t common = std::min(old.size(), text.size());
        std::size_t prefix = 0;
        while (prefix < common && old[prefix] == text[prefix]) {
            ++prefix;
        }
        std::size_t suffix = 0;
        while (suffix < common - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
            ++suffix;
        }
        while (first + 1 < current.size() && starts[first + 1] <= prefix) {
            ++first;
        }
        last = first;
        while (last + 1 < current.size() && starts[last + 1] < old.size() - suffix) {
            ++last;
        }
        region_start = starts[first];
        region_end_old = last + 1 < current.size() ? starts[last + 1] : old.size();
    }
    const std::size_t region_end_new = region_end_old + text.size() - old.size();
    std::vector<std::string> parts = split_pieces(text.substr(region_start, region_end_new - region_start));
    if (parts.empty() && (current.size() == (last - first + 1) || current.empty())) {
        parts.emplace_back(); // an empty value keeps one empty piece
    }
    if (!current.empty() && parts.size() == last - first + 1) {
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (current[first + k]->text() != parts[k]) {
                current[first + k]->set_text(std::move(parts[k]));
            }
        }
        return;
    }
    // The number of pieces changed: the pieces from the first touched one on, and the caret,
    // go to the end again in order (kept pieces keep their shaping).
    std::vector<ElementPtr> kept;
    ElementPtr caret_part = caret.get() != nullptr ? input_.remove_child(caret.get()) : nullptr;
    for (std::size_t k = current.empty() ? 0 : first; k < current.size(); ++k) {
        ElementPtr taken = input_.remove_child(current[k]);
        if (k > last) {
            kept.push_back(std::move(taken));
        }
    }
    if (current.empty()) {
        for (const ElementHandle& handle : pieces_) {
            if (Element* stray = handle.get(); stray != nullptr && stray->parent_node() == &input_) {
                input_.remove_child(stray);
            }
        }
    }
    std::vector<ElementHandle> handles;
    for (std::size_t k = 0; k < first && k < current.size(); ++k) {
        handles.push_back(current[k]->handle());
    }
    for (std::string& part : parts) {
        if (Element* made = input_.append_child(engine.instance_text(std::move(part)), false)) {
            handles.push_back(made->handle());
        }
    }
    for (ElementPtr& piece : kept) {
        if (Element* moved = input_.append_child(std::move(piece), false)) {
            handles.push_back(moved->handle());
        }
    }
    if (caret_part) {
        caret = ElementHandle(input_.append_child(std::move(caret_part), false));
    }
    pieces_ = std::move(handles);
}

// Each piece shaped as layout shapes it: after a piece that ends in a space, the next is told so.
template <typename Visit>
void ShownText::each_shaped_piece(Visit&& visit) {
    bool after_space = false;
    float pen = 0.0f;
    std::size_t start = 0;
    for (TextElement* piece : pieces()) {
        const ShapedText& shaped = element_shaped_text(*piece, after_space);
        if (!visit(*piece, shaped, start, pen)) {
            return;
        }
        pen += shaped.width;
        start += piece->text().size();
        after_space = shaped.ends_with_space();
    }
}

// The pen at a byte offset of the shown text.
float ShownText::x_of(std::size_t offset) {
    float x = 0.0f;
    each_shaped_piece([&](TextElement& piece, const ShapedText& shaped, std::size_t start, float pen) {
        x = pen + shaped.width;
        if (offset >= start + piece.text().size()) {
            return true;
        }
        x = pen + prefix_width(piece, shaped, offset - start);
        return false;
    });
    return x;
}

// The width of a piece's first `length` bytes: its clusters' when the shaped text is the
// piece's own, else the prefix shaped alone.
float ShownText::prefix_width(const TextElement& piece, const ShapedText& shaped, std::size_t length) {
    if (shaped.text.size() == piece.text().size()) {
        float width = 0.0f;
        for (const TextCluster& cluster : shaped.clusters) {
            if (cluster.text_end > length) {
                break;
            }
            width += cluster.width;
        }
        return width;
    }
    Engine* engine = input_.engine();
    return length == 0 || engine == nullptr
               ? 0.0f
               : shape_text(font_engine(*engine), piece.text().substr(0, length), text_style_of(piece)).width;
}

// The boundary of the shown text nearest to `x`.
std::size_t ShownText::offset_at(float x) {
    std::size_t best = 0;
    float best_distance = std::abs(x);
    auto consider = [&](std::size_t offset, float at) {
        if (std::abs(x - at) < best_distance) {
            best = offset;
            best_distance = std::abs(x - at);
        }
    };
    each_shaped_piece([&](TextElement& piece, const ShapedText& shaped, std::size_t start, float pen) {
        if (x > pen + shaped.width) {
            consider(start + piece.text().size(), pen + shaped.width);
            return true;
        }
        const std::string& text = piece.text();
        if (shaped.text.size() == text.size()) {
            float at = pen;
            for (const TextCluster& cluster : shaped.clusters) {
                at += cluster.width;
                consider(start + cluster.text_end, at);
            }
        } else {
            for (std::size_t i = 0; i < text.size();) {
                i = next_boundary(text, i);
                consider(start + i, pen + prefix_width(piece, shaped, i));
            }
        }
        return false;
    });
    return best;
}

} // namespace uikit::detail
