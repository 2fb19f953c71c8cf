#include "vorezadi/element.hpp"
#include "vorezadi/style.hpp"

namespace vorezadi {

void Style::set_nav(NavDirection direction, Element* target) { set_nav_manual(direction, "#" + target->get_id()); }

} // namespace vorezadi
