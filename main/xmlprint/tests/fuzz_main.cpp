// libFuzzer target of the stored-document readers: scripts/fuzz stored_xml_fuzz [seconds]
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvx::xmlprint::fuzz::run_one(data, size);
    return 0;
}
