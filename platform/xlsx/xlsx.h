// Spreadsheet files for the printouts that can be saved as a sheet (ledger,
// flat-rate record, VAT registers): a workbook of worksheets with texts,
// numbers, currency amounts and dates, column widths and row heights.  Cells
// are kept in memory until the workbook is written, so the file name is given
// last, as callers choose it; its extension chooses the format: ".xlsx"
// through libxlsxwriter, ".ods" (OpenDocument, what LibreOffice opens) as a
// zip of XML written with libzip and libxml2.
//
// ".xls" and any other name are refused: WriteToFile returns kErrFormat with
// a Polish message naming the formats that can be written, and writes
// nothing.  Reading a workbook (ReadFromFile) has no caller and is not
// provided.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"

namespace tvx::xlsx {

enum ErrorCode : int {
    kErrFormat = 1,  // the file name asks for a format that cannot be written
    kErrWrite = 2,   // the file cannot be written
};

namespace detail {
struct Sheet;
}

class TsWorksheet {
public:
    // Rows and columns count from 0.  A cell written twice keeps the last value.
    void WriteText(uint32_t row, uint16_t col, std::string_view text);
    void WriteNumber(uint32_t row, uint16_t col, const Decimal& value);
    // An amount shown with two decimals and "zł".
    void WriteCurrency(uint32_t row, uint16_t col, const Decimal& value);
    // An empty date leaves the cell empty.
    void WriteDate(uint32_t row, uint16_t col, const Date& date);
    // unit 0: characters (the callers' unit); 1: millimetres.
    void WriteColWidth(uint16_t col, double width, int unit = 0);
    // unit 0: points; 1: millimetres.
    void WriteRowHeight(uint32_t row, double height, int unit = 0);

private:
    friend class TsWorkbook;
    explicit TsWorksheet(std::shared_ptr<detail::Sheet> sheet) : m_sheet(std::move(sheet)) {}
    std::shared_ptr<detail::Sheet> m_sheet;
};

class TsWorkbook {
public:
    TsWorkbook() = default;
    // A sheet name Excel cannot take is made one it can (31 characters, no
    // []:*?/\, unique in the workbook).
    TsWorksheet AddWorksheet(std::string_view name);
    // Writes under a temporary name in the same folder and renames it into
    // place; on failure nothing is left behind.
    Status WriteToFile(const std::filesystem::path& file) const;

private:
    std::vector<std::shared_ptr<detail::Sheet>> m_sheets;
};

}  // namespace tvx::xlsx
