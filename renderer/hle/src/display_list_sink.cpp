#include "re64/hle/display_list_sink.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"

namespace RE64 {

DisplayListSink::DisplayListSink(uint8_t* rdram_) : rdram(rdram_) {}

DisplayListSink::~DisplayListSink() {
    rdp.reset();
    rsp.reset();
}

uint8_t* DisplayListSink::fromRDRAM(uint32_t address) const { return checkedRDRAM().checked(address, 1); }

} // namespace RE64
