/*
 * Turns cells, amounts and a user label into fixed-width text, in free functions that share no
 * state.
 */
#include "books/report_text.h"

#include "base/xbase.h"

namespace tvx::books {

std::string row_of(const Columns& columns, const std::vector<std::string>& cells, bool headings) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ' ';
        const std::string& text = headings ? columns[i].heading : i < cells.size() ? cells[i] : std::string();
        out += PADR(LEFT(text, columns[i].width), columns[i].width);
    }
    return out;
}

int column_end(const Columns& columns, size_t n) {
    int end = 0;
    // Widths 10, 10 and 13 put the end of column 2 at 10 + 11 + 14 = 35.
    for (size_t i = 0; i <= n && i < columns.size(); ++i) end += columns[i].width + (i > 0 ? 1 : 0);
    return end;
}

std::string amount(const Decimal& value, int width) {
    // Trimming drops the picture's leading blanks, so only the number itself is measured against
    // the width.
    const std::string text = ALLTRIM(TRANSFORM(value.round(2), "@E 999 999 999 999 999.99"));
    if (static_cast<int>(LEN(text)) > width) return REPLICATE("*", width);
    return PADL(text, width);
}

std::string user_line(std::string_view user_label) {
    return "Użytkownik programu komputerowego: " + ALLTRIM(user_label);
}

}  // namespace tvx::books
