#pragma once

// A modal's prompt strip as text: one group per shown action, each its label and then one glyph
// text per binding, as the footer holds them now.

#include <vorezadi/modal.hpp>

#include <uikit/uikit.hpp>

#include <string>
#include <vector>

namespace vorezadi_test {

using FooterGroup = std::vector<std::string>;

// The texts directly under the element.
inline std::string own_text(const vorezadi::Element* element) {
    std::string text;
    const uikit::Element& base = *element->get_base();
    for (int i = 0; i < base.child_count(); i++) {
        if (base.child(i)->is_text()) {
            text += static_cast<const uikit::TextElement*>(base.child(i))->text();
        }
    }
    return text;
}

inline std::vector<FooterGroup> footer_groups(const vorezadi::Modal& modal) {
    std::vector<FooterGroup> groups;
    for (const vorezadi::Element* group : modal.get_footer()->get_children()) {
        FooterGroup texts;
        for (const vorezadi::Element* label : group->get_children()) {
            texts.push_back(own_text(label));
        }
        groups.push_back(texts);
    }
    return groups;
}

} // namespace vorezadi_test
