#include "report/heap.h"

#include <malloc.h>

namespace tvx::report {

void keep_heap_room() {
    static const bool kept = [] {
        // Fixing either turns off glibc's own growth of the mmap threshold,
        // so it is set where that growth ends (32 MB on 64 bits).
        mallopt(M_TOP_PAD, 16 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)kept;
}

}  // namespace tvx::report
