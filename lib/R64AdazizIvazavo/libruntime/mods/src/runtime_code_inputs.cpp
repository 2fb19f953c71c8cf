#include "runtime_code_inputs.hpp"

#include "recomp/overlays.hpp"
#include "recomp/runtime_support.h"

namespace recomp::mods {

ModCodeHandleInputs runtime_code_inputs(uint32_t base_event_index) {
    ModCodeHandleInputs inputs;
    inputs.base_event_index = base_event_index;
    inputs.recomp_trigger_event = recomp_trigger_event;
    inputs.get_function = get_function;
    inputs.cop0_status_write = cop0_status_write;
    inputs.cop0_status_read = cop0_status_read;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.reference_section_addresses = section_addresses;
    return inputs;
}

} // namespace recomp::mods
