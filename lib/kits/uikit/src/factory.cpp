#include "uikit/factory.hpp"

namespace uikit {

void EventListener::OnAttach(Element*) {}
void EventListener::OnDetach(Element*) {}

bool Plugin::on_initialise(Engine&) {
    return true;
}
void Plugin::on_shutdown(Engine&) {}
void Plugin::on_context_create(Context&) {}
void Plugin::on_context_destroy(Context&) {}
void Plugin::OnDocumentLoad(Document*) {}
void Plugin::on_document_unload(Document*) {}
void Plugin::on_attribute_change(Element&, const AttributeNameList&) {}
void Plugin::on_tree_change(Element&) {}

} // namespace uikit
