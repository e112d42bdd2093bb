// The row walk every caller of the engine goes through.
#include <cstdint>
#include <string>

#include "base/codec.h"
#include "dbf/dbf.h"
#include "dbf/errors.h"

namespace tvx::dbf {

namespace {

// Walks a table's rows in its current order, handing each to a step until the order ends, the key
// leaves the prefix, the step stops or an error comes up. The cursor of the table is the shared
// state: a step may move it, so the walk returns to its own row before skipping on. Failed reads
// are reworded to name the table and the place, while a step's error passes through unchanged.
std::string table_name(const Table& t) {
    std::string name = t.path().stem().string();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name.empty() ? std::string("?") : name;
}

// The code and source location of the cause are kept, so callers can still test for kErrIo; only
// the message grows.
Error unreadable_at(const Table& t, std::string_view where, const Error& why) {
    std::string m = "Nie można odczytać zbioru " + table_name(t);
    if (!where.empty()) m += " (" + std::string(where) + ")";
    return Error(why.code, m + ": " + why.message, why.where);
}

}  // namespace

Error unreadable(const Table& table, uint32_t recno, const Error& why) {
    return unreadable_at(table, recno > 0 ? "rekord " + std::to_string(recno) : std::string(), why);
}

namespace detail {

// A null start walks on from the current row, while an empty one means the beginning of the
// prefix. Prefix "B" with start "B020" covers B020 to B039.
Status walk_rows(Table& t, std::string_view prefix, const std::string_view* start, const RowStep& step) {
    const std::string raw = from_utf8(prefix);
    if (!raw.empty() && t.order() == 0) return not_open("indeks zbioru " + table_name(t));
    if (start != nullptr) {
        Status placed = raw.empty() && start->empty() ? t.go_top() : t.seek(start->empty() ? prefix : *start, true);
        if (!placed.ok()) return unreadable_at(t, "", placed.error());
    }
    // More rows than the table holds means the order leads round in a
    // circle (a damaged index): the walk must end all the same.
    uint32_t limit = t.reccount();
    uint32_t handed = 0;
    while (!t.eof()) {
        if (!raw.empty() && t.current_key().compare(0, raw.size(), raw) != 0) break;
        const uint32_t here = t.recno();
        // A step may append rows, so the count is read again before the order is blamed: with 120
        // rows at first, a 121st passes if the table now holds 121.
        if (++handed > limit) {
            limit = t.reccount();
            if (handed > limit)
                return corrupt(t.path().filename().string(),
                               "kolejność indeksu wraca do rekordu " + std::to_string(here));
        }
        Result<Walk> next = step(t);
        if (!next.ok()) return std::move(next).error();
        if (*next == Walk::Stop) break;
        if (t.eof() || t.recno() != here) {
            if (Status back = t.go_to(here); !back.ok()) return unreadable(t, here, back.error());
        }
        if (Status moved = t.skip(1); !moved.ok())
            return unreadable_at(t, "za rekordem " + std::to_string(here), moved.error());
        // A row that follows itself is reported at once, without waiting for the limit.
        if (!t.eof() && t.recno() == here)
            return corrupt(t.path().filename().string(), "kolejność indeksu wraca do rekordu " + std::to_string(here));
    }
    return {};
}

}  // namespace detail

}  // namespace tvx::dbf
