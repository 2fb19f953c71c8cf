// The libFuzzer target of the display-list walk (built with DWG_BUILD_GBI_FUZZER, for long runs by
// hand): each input goes through the same entry the plain test program replays.

#include "display_list_fuzz.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    re64_test::fuzz::runDisplayListInput(data, size);
    return 0;
}
