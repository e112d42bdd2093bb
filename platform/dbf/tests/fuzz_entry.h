// One fuzz input: a table file, its memo file and an index file, packed as
// u32 table length, u32 memo length, table bytes, memo bytes, index bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx::dbf::fuzz {

// Opens the files from memory and reads everything there is to read.  It
// must never crash, hang or read out of bounds, whatever the bytes.
void run_one(const uint8_t* data, size_t size);

std::string pack(const std::string& dbf, const std::string& fpt, const std::string& cdx);

}  // namespace tvx::dbf::fuzz
