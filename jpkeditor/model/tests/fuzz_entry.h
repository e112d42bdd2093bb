// One fuzz input of the SAF-T editor's readers: the bytes read as a SAF-T
// file of the editor's kinds and as a JPK_VAT CSV file to import.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::jpkeditor::fuzz {

// Must never crash, hang, read out of bounds or take memory beyond the
// readers' budgets, whatever the bytes.
void run_one(const uint8_t* data, size_t size);

}  // namespace tvx::jpkeditor::fuzz
