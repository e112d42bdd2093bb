// One fuzz input of the stored-document readers: the bytes of a stored
// document or receipt, read as a tree and as it goes, every reader of the
// form mappers run over what was read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::xmlprint::fuzz {

// Must never crash, hang, read out of bounds or take memory beyond the
// readers' budgets, whatever the bytes.
void run_one(const uint8_t* data, size_t size);

}  // namespace tvx::xmlprint::fuzz
