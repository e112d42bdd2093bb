// The rows a grid shows of its list: sorted by a column, those holding a
// text, or those with a column's value (the grid's Ctrl+S, Ctrl+T and
// Ctrl+Q).  Views only: the document keeps its rows in their order.
#pragma once

#include <string_view>
#include <vector>

#include "model/sheet.h"

namespace tvx::jpkeditor {

// Every row, ordered by the column's values (an empty value first), equal
// ones in list order.
std::vector<size_t> sorted_rows(const EditorDocument& document, const ListDef& list, const Column& column,
                                bool descending);
// The rows one of whose cells, as shown, holds the text whatever its letter case.
std::vector<size_t> rows_containing(const EditorDocument& document, const ListDef& list, std::string_view text);
// The rows whose column shows the same text as `shown`.
std::vector<size_t> rows_with(const EditorDocument& document, const ListDef& list, const Column& column,
                              std::string_view shown);

}  // namespace tvx::jpkeditor
