#include "vorezadi/label_target.hpp"

#include <uikit/element.hpp>

#include <array>
#include <string>
#include <string_view>

namespace vorezadi {

namespace {

constexpr std::array<std::string_view, 6> control_tags = {"input", "button", "progress", "textarea", "select",
                                                          "progressbar"};

bool is_control(const uikit::Element& element) {
    for (std::string_view tag : control_tags) {
        if (element.tag() == tag) {
            return true;
        }
    }
    return false;
}

// Each child's own tag is compared before its subtree is searched.
uikit::Element* first_control_below(const uikit::Element& element) {
    for (int i = 0; i < element.child_count(); ++i) {
        uikit::Element* child = element.child(i);
        if (is_control(*child)) {
            return child;
        }
        if (uikit::Element* found = first_control_below(*child)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

uikit::Element* get_target(uikit::Document*, uikit::Element* element) {
    if (element == nullptr || element->tag() != "label") {
        return element;
    }
    const std::string* for_attribute = element->attribute("for");
    const std::string for_id = for_attribute != nullptr ? *for_attribute : std::string();
    if (!for_id.empty()) {
        uikit::Element* found = element->element_by_id(for_id);
        return found != element ? found : nullptr;
    }
    return first_control_below(*element);
}

} // namespace vorezadi
