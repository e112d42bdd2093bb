// Ledger ordinals (LP): every posting into OPER or EWID keeps the company's
// rows numbered in the walk order, through the month or the whole year.
#include <deque>
#include <optional>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "ledger/books.h"
#include "ledger/errors.h"
#include "ledger/register_common.h"

namespace tvx::ledger {

std::string LP_walk_tag(const Context& ctx, std::string_view book_alias) {
    const std::string base = LOWER(book_alias);
    // With the ordinal order the walk would move rows under its own feet,
    // so it runs in day-and-number order then.
    if (ctx.PARAM_KSLP == "3") return base;
    data::SetindParams params;
    params.param_kslp = ctx.PARAM_KSLP;
    const auto order = data::setind_order(UPPER(book_alias), params);
    return order.empty() ? base : std::string(order.front());
}

namespace {

// One walk over the scope of a row: the company's live rows of the month
// (monthly numbering) or of the year, in the walk order.  The table's
// order and position are given back when the walk ends.
class Walk {
public:
    Walk(Posting& p, dbf::Table& book) : m_p(p), m_t(book), m_saved_order(book.order()) {}
    ~Walk() {
        (void)m_t.set_order(m_saved_order);
        if (m_home) (void)m_t.go_to(m_home);
    }

    Status start(uint32_t recno, std::string_view book_alias) {
        const Context& ctx = m_p.books().context();
        TRYV(m_p.lock_table(m_t));
        TRYV(m_t.set_order(LP_walk_tag(ctx, book_alias)));
        TRYV(m_t.go_to(recno));
        m_home = recno;
        return {};
    }
    void set_scope(std::string_view company, std::string_view month) {
        m_scope = "+" + std::string(company);
        if (m_p.books().context().monthly_ordinals()) m_scope += month;
    }
    bool in_scope() const {
        if (m_t.eof() || m_t.bof()) return false;
        const std::string k = m_t.current_key();
        return k.compare(0, m_scope.size(), m_scope) == 0;
    }
    Decimal lp() const { return m_t.number("LP"); }
    // Gives the current row the ordinal, refusing rows of a closed month.
    Status set_lp(const Decimal& n) {
        if (lp() == n) return {};
        if (TRY(m_p.month_closed(Month::from_key(m_t.get("MC").text())))) return closed_month();
        return m_p.put(m_t, "LP", Value(n));
    }
    dbf::Table& table() { return m_t; }

private:
    Posting& m_p;
    dbf::Table& m_t;
    int m_saved_order;
    uint32_t m_home = 0;
    std::string m_scope;
};

std::string alias_of(dbf::Table& book) {
    // OPER or EWID: the file's name without its extension.
    return UPPER(book.path().stem().string());
}

// The ordinal the row after the previous one in scope gets; nothing when
// the row is the first of its scope.  Leaves the walk on the row again.
Result<std::optional<Decimal>> previous_lp(Walk& w, uint32_t recno) {
    TRYV(w.table().skip(-1));
    std::optional<Decimal> prev;
    if (w.in_scope()) prev = w.lp();
    TRYV(w.table().go_to(recno));
    return prev;
}

}  // namespace

Status LP_after_add(Posting& p, dbf::Table& book, uint32_t recno) {
    const Context& ctx = p.books().context();
    if (!ctx.ordinals_on()) return {};
    Walk w(p, book);
    TRYV(w.start(recno, alias_of(book)));
    w.set_scope(book.get("FIRMA").text(), book.get("MC").text());
    const auto prev = TRY(previous_lp(w, recno));
    Decimal n = prev ? *prev + 1 : ctx.LICZBA;
    while (w.in_scope()) {
        TRYV(w.set_lp(n));
        n += 1;
        TRYV(book.skip(1));
    }
    return {};
}

namespace {

// What planning a new row's ordinal needs of the dictionary: the walk tag,
// its key length (0: the walk order cannot be planned) and whether its key
// carries the number.
struct PlanShape {
    std::string tag;
    size_t key_length = 0;
    bool with_number = false;
};

PlanShape plan_shape_of(std::string_view alias, const Context& ctx) {
    PlanShape shape;
    shape.tag = LP_walk_tag(ctx, alias);
    const data::Entry* entry = data::DBFZNAJDZTABLICE(alias);
    const data::IndexSpec* spec = entry ? entry->index(shape.tag) : nullptr;
    const std::string base = LOWER(alias);
    // The walk orders are day-and-number or day (then entry order); the key
    // of the new row is built as those index files build it.
    shape.with_number = shape.tag == base;
    if (spec && (shape.with_number || shape.tag == base + "3"))
        shape.key_length = static_cast<size_t>(spec->key_length);
    return shape;
}

// The dictionary does not change while the program runs, so a book's shape
// is worked out once per file and row order rather than for every new row.
const PlanShape& plan_shape(dbf::Table& book, const Context& ctx) {
    struct Slot {
        std::string path, kslp;
        PlanShape shape;
    };
    thread_local std::deque<Slot> cache;
    const std::string& path = book.path().native();
    for (const Slot& s : cache)
        if (s.path == path && s.kslp == ctx.PARAM_KSLP) return s.shape;
    if (cache.size() >= 16) cache.pop_front();
    cache.push_back(Slot{path, ctx.PARAM_KSLP, plan_shape_of(alias_of(book), ctx)});
    return cache.back().shape;
}

}  // namespace

Result<std::optional<PlannedLp>> LP_plan_new(Posting& p, dbf::Table& book, std::string_view company, Month month,
                                             std::string_view day, std::string_view stored_number) {
    const Context& ctx = p.books().context();
    if (!ctx.ordinals_on()) return std::optional<PlannedLp>();
    const PlanShape& shape = plan_shape(book, ctx);
    if (shape.key_length == 0) return std::optional<PlannedLp>();
    const std::string& tag = shape.tag;
    std::string key;
    key.reserve(shape.key_length + 8);
    const std::string mc = month.key();
    key.append("+").append(company).append(mc).append(day);
    if (shape.with_number) key += PADR(stored_number, 100);
    key = from_utf8(key);
    key.resize(shape.key_length, ' ');
    // The first key after the new row's: a new row comes after every row
    // with an equal key, as it has the highest record number.
    std::string after = key;
    for (size_t i = after.size(); i-- > 0;) {
        if (static_cast<unsigned char>(after[i]) != 0xFF) {
            after[i] = static_cast<char>(static_cast<unsigned char>(after[i]) + 1);
            break;
        }
        after[i] = '\0';
    }
    Walk w(p, book);
    TRYV(p.lock_table(book));
    TRYV(book.set_order(tag));
    w.set_scope(company, mc);
    TRYV(book.seek_raw(after, true));
    PlannedLp plan;
    plan.followers = w.in_scope();
    TRYV(book.skip(-1));
    plan.lp = w.in_scope() ? w.lp() + 1 : ctx.LICZBA;
    return std::optional<PlannedLp>(plan);
}

Status LP_after_change(Posting& p, dbf::Table& book, uint32_t recno, const Decimal& old_lp) {
    const Context& ctx = p.books().context();
    if (!ctx.ordinals_on()) return {};
    Walk w(p, book);
    TRYV(w.start(recno, alias_of(book)));
    w.set_scope(book.get("FIRMA").text(), book.get("MC").text());
    const auto prev = TRY(previous_lp(w, recno));
    if (!prev || *prev < old_lp) {
        // Forward from the row until a row already has its number.
        Decimal n = prev ? *prev + 1 : ctx.LICZBA;
        while (w.in_scope() && w.lp() != n) {
            TRYV(w.set_lp(n));
            n += 1;
            TRYV(book.skip(1));
        }
        return {};
    }
    // The row moved down: it takes the previous row's number and the rows
    // before it one less each, back to the first that already fits.
    Decimal n = *prev;
    while (w.in_scope() && w.lp() != n) {
        TRYV(w.set_lp(n));
        n -= 1;
        TRYV(book.skip(-1));
    }
    return {};
}

Status LP_after_remove(Posting& p, dbf::Table& book, uint32_t next, std::string_view company, Month month) {
    const Context& ctx = p.books().context();
    if (!ctx.ordinals_on() || next == 0) return {};
    Walk w(p, book);
    TRYV(w.start(next, alias_of(book)));
    w.set_scope(company, month.key());
    while (w.in_scope()) {
        TRYV(w.set_lp(w.lp() - 1));
        TRYV(book.skip(1));
    }
    return {};
}

Result<uint32_t> LP_next_in_walk(Books& books, dbf::Table& t, std::string_view book_alias) {
    const uint32_t here = t.recno();
    const int order = t.order();
    TRYV(t.set_order(LP_walk_tag(books.context(), book_alias)));
    TRYV(t.go_to(here));
    TRYV(t.skip(1));
    const uint32_t next = t.eof() ? 0 : t.recno();
    TRYV(t.set_order(order));
    TRYV(t.go_to(here));
    return next;
}

Status LP_swap(Posting& p, dbf::Table& t, int direction) {
    const uint32_t recno = t.recno();
    TRYV(p.lock_table(t));
    // Read under the lock: another workstation's insert may have moved the
    // ordinals since the screen showed them.
    TRYV(t.go_to(recno));
    const std::string day = t.get("DZIEN").text(), month = t.get("MC").text();
    const Decimal lp = t.number("LP");
    TRYV(t.skip(direction < 0 ? -1 : 1));
    const bool neighbour = !t.eof() && !t.bof() && t.text("DEL") == "+" &&
                           t.get("FIRMA").text() == p.books().context().IDENT_FIR && t.get("MC").text() == month &&
                           t.get("DZIEN").text() == day;
    if (!neighbour) {
        TRYV(t.go_to(recno));
        return error(kErrCannotMove, direction < 0 ? "Nie można przesunąć wyżej" : "Nie można przesunąć niżej");
    }
    if (TRY(p.month_closed(Month::from_key(month)))) return closed_month();
    const Decimal other = t.number("LP");
    TRYV(p.put(t, "LP", Value(lp)));
    TRYV(t.go_to(recno));
    return p.put(t, "LP", Value(other));
}

}  // namespace tvx::ledger
