#include "vorezadi/ui_callback.hpp"

#include "vorezadi/links/mods_ui_link.hpp"

namespace vorezadi {

void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    linked<ModsUiLink>().queue_ui_callback(element, event, callback);
}

} // namespace vorezadi
