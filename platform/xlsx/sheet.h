// The workbook as it is kept until it is written, shared by the .xlsx and
// .ods writers of this room.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"

namespace tvx::xlsx::detail {

struct CurrencyCell {
    Decimal value;
};
using Cell = std::variant<std::string, Decimal, CurrencyCell, Date>;

struct Sheet {
    std::string name;
    std::map<std::pair<uint32_t, uint16_t>, Cell> cells;  // (row, column) in order
    std::map<uint16_t, double> widths;                    // characters
    std::map<uint32_t, double> heights;                   // points
};

using Sheets = std::vector<std::shared_ptr<Sheet>>;

// Each writes the whole file at `file` (a temporary name the caller renames
// into place); the message of a failure says why, without the file's name.
Status write_xlsx(const Sheets& sheets, const std::filesystem::path& file);
Status write_ods(const Sheets& sheets, const std::filesystem::path& file);

}  // namespace tvx::xlsx::detail
