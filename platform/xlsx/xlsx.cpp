/*
 * Collects cells, widths and heights in memory and writes them out only in WriteToFile(). A
 * TsWorksheet shares its Sheet with the workbook, so writes made through it after AddWorksheet()
 * still reach the file. WriteToFile() picks the writer by extension and runs it on a temporary
 * file through write_file_atomic(). The .xlsx writer at the end hands the stored cells to
 * libxlsxwriter.
 */
#include "xlsx/xlsx.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/codec.h"
#include "base/files.h"
#include "xlsx/sheet.h"

namespace tvx::xlsx {

namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr size_t kMaxText = 32767;  // characters a cell can hold

// A column one character wide is about 1.9 mm at Excel's default font.
constexpr double kMmPerCharacter = 1.9;

constexpr const char* kFormats = "Wybierz format .xlsx (Arkusz Excel XML) lub .ods (Arkusz LibreOffice/OpenOffice).";

std::string lower(std::string s) {
    // The cast is needed because tolower() is undefined for negative values, which the bytes of
    // UTF-8 letters are where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void TsWorksheet::WriteText(uint32_t row, uint16_t col, std::string_view text) {
    // Measured in characters, since in UTF-8 a letter such as "Ż" takes two bytes. Longer text is
    // cut without an error.
    std::string t = utf8::length(text) > kMaxText ? utf8::substr(text, 0, kMaxText) : std::string(text);
    m_sheet->cells[{row, col}] = std::move(t);
}
void TsWorksheet::WriteNumber(uint32_t row, uint16_t col, const Decimal& value) { m_sheet->cells[{row, col}] = value; }
void TsWorksheet::WriteCurrency(uint32_t row, uint16_t col, const Decimal& value) {
    m_sheet->cells[{row, col}] = detail::CurrencyCell{value};
}
void TsWorksheet::WriteDate(uint32_t row, uint16_t col, const Date& date) {
    // An empty date removes whatever the cell held, so the writers meet only dates with a value.
    if (date.empty()) m_sheet->cells.erase({row, col});
    else m_sheet->cells[{row, col}] = date;
}
void TsWorksheet::WriteColWidth(uint16_t col, double width, int unit) {
    // Unit 1 is millimetres, so 19 mm becomes 10 characters; with any other unit the width is
    // stored as given.
    m_sheet->widths[col] = unit == 1 ? width / kMmPerCharacter : width;
}
void TsWorksheet::WriteRowHeight(uint32_t row, double height, int unit) {
    // Unit 1 is millimetres here too: 25.4 mm is 72 points. Otherwise the height is taken as
    // points.
    m_sheet->heights[row] = unit == 1 ? height * kPointsPerMm : height;
}

TsWorksheet TsWorkbook::AddWorksheet(std::string_view name) {
    std::string clean;
    size_t pos = 0;
    while (pos < name.size() && utf8::length(clean) < 31) {
        char32_t c = utf8::next(name, pos);
        // Control characters and those that Excel forbids in sheet names become underscores, so
        // "a/b:c*d?[e]" turns into "a_b_c_d__e_".
        if (c < 32 || std::u32string_view(U"[]:*?/\\").find(c) != std::u32string_view::npos) c = U'_';
        utf8::append(clean, c);
    }
    if (clean.empty() || clean.front() == '\'' || clean.back() == '\'') clean = "Arkusz" + clean;
    auto taken = [&](const std::string& n) {
        // Compared without regard to case, because Excel treats names that differ only in case as
        // the same.
        return std::any_of(m_sheets.begin(), m_sheets.end(), [&](const auto& s) { return lower(s->name) == lower(n); });
    };
    std::string unique = clean;
    for (int i = 2; taken(unique); ++i) {
        std::string suffix = " (" + std::to_string(i) + ")";
        // The base is shortened to make room, keeping the result within 31 characters: " (2)"
        // takes 4, which leaves 27. The suffix is plain ASCII, so its size in bytes is also its
        // length in characters.
        unique = utf8::substr(clean, 0, 31 - suffix.size()) + suffix;
    }
    auto sheet = std::make_shared<detail::Sheet>();
    sheet->name = unique;
    m_sheets.push_back(sheet);
    return TsWorksheet(sheet);
}

Status TsWorkbook::WriteToFile(const fs::path& file) const {
    // Lowered, so that ".XLSX" works as well. Unsupported formats are turned away before
    // write_file_atomic() is called, so they create no file.
    const std::string ext = lower(file.extension().string());
    auto writer = ext == ".xlsx" ? &detail::write_xlsx : ext == ".ods" ? &detail::write_ods : nullptr;
    if (ext == ".xls")
        return Error(kErrFormat,
                     std::string("Zapis arkusza w formacie .xls (Excel 97-2003) nie jest dostępny. ") + kFormats);
    if (!writer) return Error(kErrFormat, "Nieznany format arkusza: " + file.filename().string() + ". " + kFormats);

    return write_file_atomic(file, [&](const fs::path& tmp) -> Status {
        // The writer's message lacks the file name, and here the name the user chose is added, not
        // the temporary one.
        if (Status written = writer(m_sheets, tmp); !written.ok())
            return Error(kErrWrite, "Nie można zapisać pliku " + file.string() + ": " + written.error().message);
        return {};
    });
}

namespace detail {

Status write_xlsx(const Sheets& sheets, const fs::path& file) {
    lxw_workbook* wb = workbook_new(file.c_str());
    if (!wb) return Error(kErrWrite, "brak pamięci");
    lxw_format* currency = workbook_add_format(wb);
    format_set_num_format(currency, "#,##0.00\\ \"zł\"");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy\\.mm\\.dd");

    lxw_error err = LXW_NO_ERROR;
    // Keeps the first error and lets the loop go on, so the workbook is still closed in the one
    // place below.
    auto keep = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR) err = e;
    };
    for (const auto& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet->name.c_str());
        if (!ws) {
            // Closing is also what frees the workbook, so it is needed on this early way out.
            workbook_close(wb);
            return Error(kErrWrite, "niepoprawna nazwa arkusza " + sheet->name);
        }
        for (const auto& [col, width] : sheet->widths) keep(worksheet_set_column(ws, col, col, width, nullptr));
        for (const auto& [row, height] : sheet->heights) keep(worksheet_set_row(ws, row, height, nullptr));
        for (const auto& [at, cell] : sheet->cells) {
            const auto [row, col] = at;
            if (auto t = std::get_if<std::string>(&cell)) {
                keep(worksheet_write_string(ws, row, col, t->c_str(), nullptr));
            } else if (auto n = std::get_if<Decimal>(&cell)) {
                keep(worksheet_write_number(ws, row, col, n->to_double(), nullptr));
            } else if (auto c = std::get_if<CurrencyCell>(&cell)) {
                keep(worksheet_write_number(ws, row, col, c->value.to_double(), currency));
            } else if (auto d = std::get_if<Date>(&cell)) {
                lxw_datetime dt{d->year(), d->month(), d->day(), 0, 0, 0};
                keep(worksheet_write_datetime(ws, row, col, &dt, date));
            }
        }
    }
    // Writes the file and frees the workbook together with its formats, so it runs even after an
    // error. An earlier cell error is reported first, being closer to the cause.
    lxw_error closed = workbook_close(wb);
    if (err != LXW_NO_ERROR) return Error(kErrWrite, lxw_strerror(err));
    if (closed != LXW_NO_ERROR) return Error(kErrWrite, lxw_strerror(closed));
    return {};
}

}  // namespace detail
}  // namespace tvx::xlsx
