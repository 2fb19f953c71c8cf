#include "notice_label.hpp"

#include "vorezadi/document.hpp"
#include "vorezadi/label.hpp"

#include <memory>

namespace dwg::app {

vorezadi::Element* create_notice_label(vorezadi::ContextId context) {
    vorezadi::Element* root = context.get_root_element();
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    return static_cast<vorezadi::Element*>(context.add_resource_impl(
        id, std::make_unique<vorezadi::Label>(id, root, "", vorezadi::LabelStyle::Normal)));
}

} // namespace dwg::app
