#include "notice_label.hpp"

#include "vorezadi/document.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/theme.hpp"

#include <memory>

namespace dwg::app {

vorezadi::Element* create_notice_label(vorezadi::ContextId context) {
    vorezadi::Element* root = context.get_root_element();
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    auto* label = static_cast<vorezadi::Element*>(
        context.add_resource_impl(id, std::make_unique<vorezadi::Element>(id, root, 0, "div", true)));
    label->set_typography(vorezadi::theme::Typography::Body);
    return label;
}

} // namespace dwg::app
