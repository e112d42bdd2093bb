// The grid's views of a row list.
#include "model/views.h"

#include <algorithm>
#include <numeric>

#include "base/xbase.h"

namespace tvx::jpkeditor {

namespace {

// -1, 0, 1 of two values of one column: numbers and dates by value, texts
// as they stand; no value before any.
int compare(const Value& a, const Value& b) {
    // Settled before the type tests, which then see two values that are both there.
    if (a.is_nil() || b.is_nil()) return a.is_nil() == b.is_nil() ? 0 : a.is_nil() ? -1 : 1;
    if (a.is_number() && b.is_number()) return a.number() < b.number() ? -1 : b.number() < a.number() ? 1 : 0;
    if (a.is_date() && b.is_date()) return a.date() < b.date() ? -1 : b.date() < a.date() ? 1 : 0;
    if (a.is_logical() && b.is_logical()) return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    const std::string x = a.is_text() ? a.text() : "", y = b.is_text() ? b.text() : "";
    // Texts compare byte by byte, so "Z" (90) comes before "a" (97).
    return x < y ? -1 : y < x ? 1 : 0;
}

}  // namespace

std::vector<size_t> sorted_rows(const EditorDocument& d, const ListDef& list, const Column& column, bool descending) {
    const List& r = rows(d, list);
    std::vector<size_t> order(r.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Row numbers are sorted, not the rows. Descending flips the test instead of reversing the
    // result, so equal rows keep list order both ways: values 5, 3, 5 give 1, 0, 2 ascending and
    // 0, 2, 1 descending.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = compare(r[a].record().get(column.key), r[b].record().get(column.key));
        return descending ? c > 0 : c < 0;
    });
    return order;
}

std::vector<size_t> rows_containing(const EditorDocument& d, const ListDef& list, std::string_view text) {
    const std::string wanted = LOWER(text);
    std::vector<size_t> out;
    const List& r = rows(d, list);
    for (size_t i = 0; i < r.size(); ++i)
        for (const Column& c : list.columns)
            if (LOWER(cell_text(r[i].record().get(c.key), c.kind)).find(wanted) != std::string::npos) {
                // Leaving the column loop at the first hit lists a row once, even when several of
                // its cells hold the text.
                out.push_back(i);
                break;
            }
    return out;
}

std::vector<size_t> rows_with(const EditorDocument& d, const ListDef& list, const Column& column,
                              std::string_view shown) {
    std::vector<size_t> out;
    const List& r = rows(d, list);
    // Compares the formatted text, so values that differ but are shown alike both match. Unlike in
    // rows_containing(), letter case counts.
    for (size_t i = 0; i < r.size(); ++i)
        if (cell_text(r[i].record().get(column.key), column.kind) == shown) out.push_back(i);
    return out;
}

}  // namespace tvx::jpkeditor
