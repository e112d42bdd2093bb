// The heap as the printouts want it.
#pragma once

namespace tvx::report {

// A printout allocates and frees a page's worth of memory for every page
// (the page's runs, cairo's recording of it, zlib's state for its stream).
// glibc hands the top of the heap back to the system after each and takes
// page faults to get it again, which on a long printout cost more than the
// drawing: the heap is told once, for the process, to keep room at its top
// and to serve blocks up to the size its own threshold grows to.
void keep_heap_room();

}  // namespace tvx::report
