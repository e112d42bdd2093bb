// libFuzzer target for the table, memo and index readers:
//   platform/dbf/tests/fuzz.sh [seconds]
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvx::dbf::fuzz::run_one(data, size);
    return 0;
}
