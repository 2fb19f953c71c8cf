#include "modernization/tribal_classifier.hpp"

#include <stdexcept>

namespace dwg::modernization {

// The classifier itself arrives with the rest of the modernization rules; until then a game start
// that would need it stops here with a clear message instead of running without it.
void initialize_tribal_classifier(recomp_func_t*) {
    throw std::logic_error("Native Tribal classifier is not part of this build");
}

} // namespace dwg::modernization
