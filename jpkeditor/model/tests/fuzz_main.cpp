// libFuzzer target of the SAF-T editor's readers: scripts/fuzz qxjpk_fuzz [seconds]
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvx::jpkeditor::fuzz::run_one(data, size);
    return 0;
}
