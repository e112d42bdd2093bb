// One fuzz input of the readers of the services' answers: the bytes read as
// a SOAP answer (its fields and the receipt it carries) and as a receipt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::online::fuzz {

// Must never crash, hang, read out of bounds or take memory beyond the
// readers' budgets, whatever the bytes.
void run_one(const uint8_t* data, size_t size);

}  // namespace tvx::online::fuzz
