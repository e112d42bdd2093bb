/*
 * Carries the changes of the document registers into the books: ledger rows and their ordinals,
 * month totals, settlements, running amounts of descriptions, and contractors. OPENOPER opens the
 * tables and keeps pointers to them for the other methods. Writes go through with_posting(), which
 * joins the posting opened by begin() or else makes and commits one for the single call, so
 * several calls form one transaction between begin() and commit(). The context of the books is
 * refreshed from m_state before a posting starts, not during it. TotalsChange gathers differences
 * by month, which apply() then writes together.
 */
#include "ledger/register_books.h"

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/month_totals.h"
#include "ledger/settlements.h"

namespace tvx::ledger {

namespace {

// A table already open in the workspace is handed back as it stands, with its share mode and order
// unchanged. Otherwise the file is created if need be, opened, given its indexes and placed in a
// free area.
Result<dbf::Table*> open_into(dbf::Workspace& ws, const std::filesystem::path& folder, std::string_view name,
                              const data::SetindParams& params, dbf::Share share) {
    if (dbf::Table* t = ws.table(name)) return t;
    const data::Entry* entry = data::DBFZNAJDZTABLICE(name);
    if (!entry) return Error(kErrRegisterTable, "Nieznany zbiór " + std::string(name));
    const auto dir = data::folder_or_current(folder);
    auto path = data::find_file(dir, entry->file);
    if (!path) {
        TRYV(data::DBFUTWORZTABELE(entry->alias, dir / entry->file));
        path = dir / entry->file;
    }
    auto table = dbf::Table::open(*path, {share, dbf::Access::ReadWrite});
    if (!table.ok())
        return Error(kErrRegisterTable,
                     "Proszę czekać na dostęp do zbioru " + entry->name() + ": " + table.error().message);
    if (data::setind_order(entry->name(), params).empty()) {
        // A table SETIND does not know keeps its dictionary indexes in order.
        for (const data::IndexSpec& spec : entry->indexes) TRYV((*table)->attach_index(spec.def()));
        if (!entry->indexes.empty()) TRYV((*table)->set_order(1));
    } else {
        TRYV(data::SETIND(**table, entry->name(), params));
    }
    const int area = ws.free_area();
    if (area == 0) return Error(kErrRegisterTable, "Brak wolnego obszaru roboczego");
    // The workspace takes the table over, so the pointer to return is fetched from the area and
    // not from the moved result.
    ws.use(area, std::move(table).value(), entry->name());
    return ws.table(area);
}

}  // namespace

// Replaces the value of a name already listed, which keeps its place; a new name goes to the end.
// Built this way, the list holds each name once.
void set_field(Fields& fields, std::string_view name, Value value) {
    for (auto& [n, v] : fields)
        if (n == name) {
            v = std::move(value);
            return;
        }
    fields.emplace_back(std::string(name), std::move(value));
}

// A missing name gives one shared empty value, so the caller needs no test. The reference into the
// list is good until the list changes.
const Value& field_of(const Fields& fields, std::string_view name) {
    static const Value nil;
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return nil;
}

// Gives the month's last day as two characters. A month outside 1 to 12 gives "31"; a year that
// cannot be read is taken as 2000, a leap year, so February then ends on the 29th.
std::string DAYM(const PostingState& state, Month month) {
    const int year = static_cast<int>(VAL(state.PARAM_ROK).to_int());
    const int m = month.number();
    if (m < 1 || m > 12) return "31";
    return PADL(std::to_string(Date::days_in_month(year > 0 ? year : 2000, m)), 2);
}

int column_number(std::string_view column) { return static_cast<int>(VAL(ALLTRIM(column)).to_int()); }

// Collects the difference only; apply() writes it. Taking 100 from a column with sign -1 and
// adding 120 to it with sign 1 leaves 20 for that field. A column without a totals field and a
// zero amount are passed over, so they make no entry for the month.
void TotalsChange::aktkol(Month month, int sign, std::string_view column, const Decimal& amount, bool flat_rate) {
    const std::string_view field = month_total_field(column_number(column), flat_rate);
    if (field.empty() || amount.is_zero()) return;
    Decimal& slot = fields[month][std::string(field)];
    // A sign of 0 subtracts, like a negative one.
    slot += sign > 0 ? amount : -amount;
}

namespace {

// Every value a posting reads from the program, written over the context in
// place (its waits stay), so that each posting's start copies no more than
// the values themselves.
void fill_context(Context& c, const PostingState& s) {
    c.IDENT_FIR = s.IDENT_FIR;
    c.MIESIAC = s.MIESIAC;
    c.PARAM_ROK = s.PARAM_ROK;
    c.PARAM_LP = s.PARAM_LP ? "T" : "N";
    c.PARAM_KSLP = s.PARAM_KSLP;
    c.PARAM_AUT = s.PARAM_AUT ? "T" : "N";
    c.FIRMA_RODZNRKS = s.FIRMA_RODZNRKS;
    c.LICZBA = Decimal(s.LICZBA);
    // This value and ZVAT are fixed here; the state has no say in them.
    c.PZROZRZAPK = "N";
    c.ZRYCZALT = s.ZRYCZALT ? "T" : "N";
    c.ZVAT = "T";
}

// For the opening only, when there is no Books yet whose context could be filled in place.
Context context_of(const PostingState& s) {
    Context c;
    fill_context(c, s);
    return c;
}

}  // namespace

// The order matters: missing files are created, exclusive tables are opened, the ledger's OPENOPER
// runs, and then the pointers are taken. A failure on the way returns its error and frees the
// half-built object; files already created remain.
Result<std::unique_ptr<RegisterBooks>> RegisterBooks::OPENOPER(dbf::Workspace& ws, const std::filesystem::path& folder,
                                                               std::string_view document_table, PostingState state,
                                                               Access access) {
    std::unique_ptr<RegisterBooks> b(new RegisterBooks());
    b->m_state = std::move(state);
    b->m_doc_name = UPPER(document_table);
    const std::string book = b->m_state.ZRYCZALT ? "EWID" : "OPER";
    // A folder without one of the tables gets it empty (a new year, a test).
    for (const std::string& name : {std::string("ROZR"), std::string("TRESC"), std::string("KONTR"),
                                    std::string("SUMA_MC"), book, b->m_doc_name}) {
        // A name the dictionary does not know is passed over here and left for the opening to
        // refuse.
        const data::Entry* entry = data::DBFZNAJDZTABLICE(name);
        const auto dir = data::folder_or_current(folder);
        if (entry && !data::find_file(dir, entry->file)) TRYV(data::DBFUTWORZTABELE(entry->alias, dir / entry->file));
    }
    if (access == Access::Exclusive) {
        // The ledger's OPENOPER takes the tables already in the workspace.
        data::SetindParams params;
        params.param_kslp = b->m_state.PARAM_KSLP;
        const std::vector<std::string> names = {"ROZR", "TRESC", "KONTR", "SUMA_MC", book, b->m_doc_name};
        for (const std::string& name : names) TRY(open_into(ws, folder, name, params, dbf::Share::Exclusive));
    }
    auto books = TRY(ledger::OPENOPER(ws, folder, book, context_of(b->m_state)));
    // Moved to its lasting place first, so that the pointers below are taken from the object that
    // is kept.
    b->m_books = std::make_unique<Books>(std::move(books));
    b->m_ledger = TRY(b->m_books->table(book));
    b->m_totals = TRY(b->m_books->suma_mc());
    b->m_settlements = TRY(b->m_books->rozr());
    b->m_descriptions = TRY(b->m_books->tresc());
    b->m_contractors = TRY(b->m_books->kontr());
    b->m_doc = TRY(b->m_books->table(b->m_doc_name));
    // Leaves the document table in its first order, sought to the company's working month, and
    // selected as the current area.
    TRYV(b->m_doc->set_order(1));
    TRYV(b->m_doc->seek("+" + b->m_state.IDENT_FIR + b->m_state.MIESIAC.key(), true));
    ws.select(b->m_doc_name);
    return b;
}

// A posting still open when the object goes is dropped, not committed.
RegisterBooks::~RegisterBooks() { rollback(); }

void RegisterBooks::sync() { fill_context(m_books->context(), m_state); }

// Postings do not nest: one still open is dropped with its work. The context is refreshed before
// the new Posting is made, so that it starts from the present state.
Status RegisterBooks::begin() {
    rollback();
    sync();
    m_posting = std::make_unique<Posting>(*m_books);
    return {};
}

// Succeeds when nothing is open. The posting is given up even if its commit fails, so a caller
// cannot commit again but must begin anew and repeat the work.
Status RegisterBooks::commit() {
    if (!m_posting) return {};
    Status st = m_posting->commit();
    m_posting.reset();
    return st;
}

// Relies on the Posting being destroyed without its commit. With none open it does nothing.
void RegisterBooks::rollback() { m_posting.reset(); }

template <class Work>
Status RegisterBooks::with_posting(Work work) {
    // Work joined to an open posting is not committed here, and its error is only passed on: the
    // caller decides on commit() or rollback().
    if (m_posting) return work(*m_posting);
    sync();
    Posting p(*m_books);
    // An error returns before the commit, and the local posting ends without it.
    TRYV(work(p));
    return p.commit();
}

Result<bool> RegisterBooks::month_closed(Month month) {
    // No sync() while a posting is open, since the context should stay as it was when that posting
    // began.
    if (m_posting) return m_posting->month_closed(month);
    sync();
    return ledger::month_closed(*m_books, month);
}

// Of use between begin() and commit(): outside them the posting that opened the totals ends with
// this call.
Status RegisterBooks::lock_months(const std::vector<Month>& months) {
    return with_posting([&](Posting& p) -> Status {
        for (Month m : months)
            if (!m.empty()) TRYV(open_month_totals(p, m));
        return {};
    });
}

Status RegisterBooks::apply(const TotalsChange& change) {
    // The months of both maps are merged first, so each is opened once and in the order of
    // MonthOrder, whatever the order in which the changes were gathered.
    std::map<Month, bool, MonthOrder> months;
    for (const auto& [m, _] : change.fields) months[m] = true;
    // A month named here with a count of 0 is not opened for that alone.
    for (const auto& [m, n] : change.positions)
        if (n != 0) months[m] = true;
    return with_posting([&](Posting& p) -> Status {
        for (const auto& [month, _] : months) {
            TRYV(open_month_totals(p, month));
            if (auto f = change.fields.find(month); f != change.fields.end())
                for (const auto& [field, amount] : f->second)
                    if (!amount.is_zero()) TRYV(add_total(p, field, amount));
            // The count may be negative: a row moved from March to April comes as -1 for March and
            // 1 for April.
            if (auto n = change.positions.find(month); n != change.positions.end() && n->second != 0)
                TRYV(add_total(p, "POZYCJE", Decimal(n->second)));
        }
        return {};
    });
}

// Does nothing when automatic adding is off or the name is blank. A contractor counts as known
// when the first 15 characters of both name and address agree, so two that differ only after these
// are taken for one and the second is not added. The table is left in the "kontr" order.
Status RegisterBooks::KONTRAPP(std::string_view name, std::string_view address, std::string_view nip,
                               std::string_view export_flag, std::string_view ue, std::string_view kraj) {
    if (!m_state.PARAM_AUT || ALLTRIM(name).empty()) return {};
    dbf::Table& t = contractors();
    TRYV(t.set_order("kontr"));
    // Padding to the width of the key makes short names match whole: "ABC" does not find "ABC
    // BUD".
    TRYV(t.seek("+" + m_state.IDENT_FIR + PADR(LEFT(name, 15), 15) + PADR(LEFT(address, 15), 15)));
    if (t.found()) return {};
    return append_fields(t, Fields{{"FIRMA", m_state.IDENT_FIR},
                                   {"NAZWA", std::string(name)},
                                   {"ADRES", std::string(address)},
                                   {"NR_IDENT", std::string(nip)},
                                   {"EXPORT", std::string(export_flag)},
                                   {"UE", std::string(ue)},
                                   {"KRAJ", std::string(kraj)}})
                   .ok()
               ? Status()
               : Status(Error(kErrRegisterTable, "Nie można dopisać kontrahenta"));
}

// Takes the change, not the new amount: a row corrected from 100 to 130 is passed as 30, and one
// removed as -130.
Status RegisterBooks::add_to_description(std::string_view text, const Decimal& delta) {
    if (ALLTRIM(text).empty() || delta.is_zero()) return {};
    return with_posting([&](Posting& p) { return move_running_amount(p, text, delta); });
}

// Translates the caller's settlement into the ledger's row and leaves the writing to the ledger
// function of the same name. The source and record number stored here are what ROZRDEL is given
// later to find the row.
Status RegisterBooks::ROZRAPP(const Settlement& row) {
    SettlementRow r;
    r.ZRODLO = row.source;
    r.RODZDOK = row.kind;
    r.NIP = row.nip;
    r.NRDOK = row.number;
    r.DATAKS = row.booking;
    r.DATADOK = row.document;
    r.TERMIN = row.due;
    r.DNIPLAT = static_cast<int>(row.days.to_int());
    r.RECNOZROD = Decimal(static_cast<long long>(row.recno));
    r.KWOTA = row.amount;
    r.UWAGI = row.text;
    r.KWOTAVAT = row.vat;
    return with_posting([&](Posting& p) { return ledger::ROZRAPP(p, r); });
}

Status RegisterBooks::ROZRDEL(std::string_view source, uint32_t recno) {
    return with_posting([&](Posting& p) { return ledger::ROZRDEL(p, source, Decimal(static_cast<long long>(recno))); });
}

// Gives the record number of a ledger row with this number in the month, or 0 for none. The order
// is put back, but the ledger is left where the search ended, so callers must not count on its
// position.
Result<uint32_t> RegisterBooks::find_numbered(Month month, std::string_view number) {
    dbf::Table& t = *m_ledger;
    const int order = t.order();
    TRYV(t.set_order(m_state.ZRYCZALT ? "ewid2" : "oper2"));
    // Padded to the full 100 characters, so "12" does not match "123".
    TRYV(t.seek("+" + m_state.IDENT_FIR + month.key() + PADR(number, 100)));
    const uint32_t recno = t.found() ? t.recno() : 0;
    TRYV(t.set_order(order));
    return recno;
}

// Finds the ledger row made from a register document, or 0. The order is restored, the position is
// not.
Result<uint32_t> RegisterBooks::find_linked(uint32_t recno, std::string_view prefix) {
    dbf::Table& t = *m_ledger;
    const int order = t.order();
    TRYV(t.set_order(m_state.ZRYCZALT ? "ewid4" : "oper4"));
    TRYV(t.seek("+" + STR(Decimal(static_cast<long long>(recno)), 10)));
    uint32_t out = 0;
    // The key holds no company, so rows of other companies, or with other prefixes, can share this
    // REJZID. The walk goes on through them until one fits both tests, the number is passed, or
    // DEL is no longer "+".
    while (t.found() && !t.eof() && static_cast<uint32_t>(t.number("REJZID").to_int()) == recno &&
           t.text("DEL") == "+") {
        if (t.text("FIRMA") == RTRIM(m_state.IDENT_FIR) && LTRIM(t.text("NUMER")).rfind(prefix, 0) == 0) {
            out = t.recno();
            break;
        }
        TRYV(t.skip(1));
    }
    TRYV(t.set_order(order));
    return out;
}

Status RegisterBooks::write_fields(dbf::Table& table, uint32_t recno, const Fields& fields) {
    return with_posting([&](Posting& p) -> Status {
        if (table.recno() != recno || table.eof()) TRYV(table.go_to(recno));
        // Empty values are written too, so that a field can be cleared; append_fields leaves them
        // out because its row starts blank.
        for (const auto& [name, value] : fields) TRYV(p.put(table, name, value));
        return {};
    });
}

Result<dbf::Table*> RegisterBooks::table(std::string_view alias) { return m_books->table(alias); }

// Like lock_months(), this needs an open posting to hold beyond the call.
Status RegisterBooks::lock_record(dbf::Table& table) {
    return with_posting([&](Posting& p) { return p.lock_record(table); });
}

Status RegisterBooks::lock_table(dbf::Table& table) {
    return with_posting([&](Posting& p) { return p.lock_table(table); });
}

Result<uint32_t> RegisterBooks::append_fields(dbf::Table& table, const Fields& fields) {
    uint32_t recno = 0;
    TRYV(with_posting([&](Posting& p) -> Status {
        recno = TRY(p.app(table));
        // APP leaves the new row blank, so only values are written.
        for (const auto& [name, value] : fields)
            if (!value.empty()) TRYV(p.put(table, name, value));
        return {};
    }));
    return recno;
}

Result<uint32_t> RegisterBooks::add_row(const Fields& fields) {
    dbf::Table& t = *m_ledger;
    uint32_t recno = 0;
    TRYV(with_posting([&](Posting& p) -> Status {
        // The ordinal's place depends on MC, DZIEN and NUMER, so `fields` should hold all three.
        // The day is padded to two characters, "5" to " 5".
        const Month month = Month::from_key(field_of(fields, "MC").text());
        const std::string day = PADL(ALLTRIM(field_of(fields, "DZIEN").text()), 2);
        // The ordinal is planned before the row is written, so the row is
        // written once; only a row placed before others renumbers them.
        const int order = t.order();
        const auto plan = TRY(LP_plan_new(p, t, m_state.IDENT_FIR, month, day, field_of(fields, "NUMER").text()));
        // The planning may leave another order set, so the earlier one is put back before the row
        // is added.
        TRYV(t.set_order(order));
        // Counted before the row is added, to tell a new record from a reused one: with 200
        // records, number 201 is new and 57 is an old record filled again.
        const uint32_t count = t.reccount();
        recno = TRY(p.app(t));
        const bool reused = recno <= count;
        TRYV(p.put(t, "FIRMA", Value(m_state.IDENT_FIR)));
        for (const auto& [name, value] : fields)
            if (!value.empty()) TRYV(p.put(t, name, value));
        if (plan) TRYV(p.put(t, "LP", Value(plan->lp)));
        // The second pass is left out only when a plan exists, no rows follow and the record is
        // new.
        if (!plan || plan->followers || reused) TRYV(LP_after_add(p, t, recno));
        return {};
    }));
    return recno;
}

Status RegisterBooks::rewrite_row(uint32_t recno, const Fields& fields, bool moved) {
    dbf::Table& t = *m_ledger;
    return with_posting([&](Posting& p) -> Status {
        if (t.recno() != recno || t.eof()) TRYV(t.go_to(recno));
        // Read before the fields are written, because LP_after_change needs the ordinal the row
        // had in its old place.
        const Decimal old_lp = t.number("LP");
        for (const auto& [name, value] : fields) TRYV(p.put(t, name, value));
        // `moved` tells that the row's place in the book may have changed; other edits leave the
        // ordinals alone, as does a company that keeps none.
        if (moved && m_state.PARAM_LP) TRYV(LP_after_change(p, t, recno, old_lp));
        return {};
    });
}

Status RegisterBooks::remove_row(uint32_t recno) {
    dbf::Table& t = *m_ledger;
    return with_posting([&](Posting& p) -> Status {
        TRYV(t.go_to(recno));
        // Company and month are copied before the row is removed, as the renumbering still needs
        // them afterwards.
        const std::string company = t.get("FIRMA").text();
        const Month month = Month::from_key(t.get("MC").text());
        // The record that follows in the ordinal walk closes the gap.
        const int order = t.order();
        TRYV(t.set_order(LP_walk_tag(m_books->context(), m_state.ZRYCZALT ? "EWID" : "OPER")));
        // Goes to the row again under the walk's order, so that the skip lands on its neighbour in
        // the numbering and not in the caller's order.
        TRYV(t.go_to(recno));
        TRYV(t.skip(1));
        // 0 means that no row follows.
        const uint32_t next = t.eof() ? 0 : t.recno();
        TRYV(t.set_order(order));
        // The skip left the table on the neighbour, and remove() takes just the table. Without
        // going back, the wrong row would be removed.
        TRYV(t.go_to(recno));
        TRYV(p.remove(t));
        return LP_after_remove(p, t, next, company, month);
    });
}

}  // namespace tvx::ledger
