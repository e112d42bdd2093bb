/*
 * Builds the lines of the text printouts from one list of columns. The headings, rules and cell
 * lines all pass through the same joining helper, so their separators fall at the same positions.
 * Widths and start columns are computed from the same flags, and a change to how lines are joined
 * has to be made there as well.
 */
#include "assets/text_table.h"

#include "base/helpers.h"
#include "base/xbase.h"

namespace tvx::assets::detail {

namespace {

// Missing parts become blanks of the column's width, so a short list still gives a full-width
// line.
std::string joined(const Columns& columns, const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0 && columns[i].separated) out += sep;
        out += i < parts.size() ? parts[i] : SPACE(columns[i].width);
    }
    return out;
}

std::string rule_with(const Columns& columns, std::string_view joint) {
    std::vector<std::string> parts;
    for (const Column& c : columns) parts.push_back(REPLICATE("─", c.width));
    return joined(columns, parts, joint);
}

}  // namespace

std::vector<std::string> heading_box(const Columns& columns) {
    size_t lines = 0;
    for (const Column& c : columns) lines = std::max(lines, c.heading.size());
    std::vector<std::string> out{rule_with(columns, "┬")};
    for (size_t l = 0; l < lines; ++l) {
        std::vector<std::string> parts;
        // Shorter headings are filled with blanks at the bottom, up to the tallest one.
        for (const Column& c : columns) parts.push_back(PADC(l < c.heading.size() ? c.heading[l] : "", c.width));
        out.push_back(joined(columns, parts, "│"));
    }
    out.push_back(rule_with(columns, "┼"));
    return out;
}

std::string cells(const Columns& columns, const std::vector<std::string>& values) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < columns.size(); ++i)
        parts.push_back(PADR(i < values.size() ? values[i] : "", columns[i].width));
    return joined(columns, parts, "│");
}

std::string closing_rule(const Columns& columns) { return rule_with(columns, "┴"); }

int table_width(const Columns& columns) { return column_start(columns, columns.size()); }

int column_start(const Columns& columns, size_t n) {
    int at = 0;
    // The separator is added with the column before it, so the result points past the "│". Widths
    // 4, 10 and 5, the last not separated, start at 0, 5 and 15 and total 20.
    for (size_t i = 0; i < n && i < columns.size(); ++i)
        at += columns[i].width + (i + 1 < columns.size() && columns[i + 1].separated ? 1 : 0);
    return at;
}

std::string amount(const Decimal& value, int width, bool grow) {
    const std::string text = ALLTRIM(TRANSFORM(value, "@E 999 999 999 999 999.99"));
    // 1500 becomes "1 500,00", 8 characters; in a width of 6 it prints as "******", never as a cut
    // and misleading number.
    if (static_cast<int>(LEN(text)) > width) return grow ? text : REPLICATE("*", width);
    return PADL(text, width);
}

std::string amount_or_blank(const Decimal& value, int width) {
    return value.is_zero() ? SPACE(width) : amount(value, width);
}

void user_lines(std::vector<std::string>& out, std::string_view user_label) {
    out.emplace_back();
    out.emplace_back(kUserCaption);
    out.emplace_back(ALLTRIM(user_label));
}

std::string month_name(Month month) { return UPPER(ALLTRIM(month.name())); }

}  // namespace tvx::assets::detail
