// libFuzzer target of the readers of the services' answers: scripts/fuzz answers_fuzz [seconds]
#include "onlinelib/tests/answers_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tvx::online::fuzz::run_one(data, size);
    return 0;
}
