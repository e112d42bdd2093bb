#include "ledger/register_books.h"

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

namespace tvx::ledger {

namespace {

Error table_error(const dbf::Table& t, std::string_view what) {
    return Error(kErrRegisterTable, "Zbiór " + t.path().filename().string() + ": " + std::string(what));
}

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
        return Error(kErrRegisterTable, "Proszę czekać na dostęp do zbioru " + entry->name() + ": " +
                                            table.error().message);
    if (data::setind_order(entry->name(), params).empty()) {
        // A table SETIND does not know keeps its dictionary indexes in order.
        for (const data::IndexSpec& spec : entry->indexes) TRYV((*table)->attach_index(spec.def()));
        if (!entry->indexes.empty()) TRYV((*table)->set_order(1));
    } else {
        TRYV(data::SETIND(**table, entry->name(), params));
    }
    const int area = ws.free_area();
    if (area == 0) return Error(kErrRegisterTable, "Brak wolnego obszaru roboczego");
    ws.use(area, std::move(table).value(), entry->name());
    return ws.table(area);
}

// Runs `change` on record `recno` under its lock (unless the table is held
// whole) and writes it.
template <class Change>
Status locked_change(dbf::Table& t, uint32_t recno, Change change) {
    if (t.recno() != recno || t.eof()) TRYV(t.go_to(recno));
    const bool lock_here = !t.exclusive() && !t.is_locked(recno);
    if (lock_here && !t.lock_record(recno)) return table_error(t, "rekord jest zablokowany przez innego użytkownika");
    Status st = change();
    if (st.ok()) st = t.flush();
    if (lock_here) t.unlock(recno);
    return st;
}

Status put_all(dbf::Table& t, const Fields& fields) {
    for (const auto& [name, value] : fields) {
        const int i = t.field_index(name);
        if (i < 0) continue;
        TRYV(t.put(i, value));
    }
    return {};
}

}  // namespace

void set_field(Fields& fields, std::string_view name, Value value) {
    for (auto& [n, v] : fields)
        if (n == name) {
            v = std::move(value);
            return;
        }
    fields.emplace_back(std::string(name), std::move(value));
}

const Value& field_of(const Fields& fields, std::string_view name) {
    static const Value nil;
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return nil;
}

std::string month_key(int month) { return PADL(std::to_string(month), 2); }

std::string DAYM(const PostingState& state, std::string_view month) {
    const int year = static_cast<int>(VAL(state.PARAM_ROK).to_int());
    const int m = static_cast<int>(VAL(month).to_int());
    if (m < 1 || m > 12) return "31";
    return PADL(std::to_string(Date::days_in_month(year > 0 ? year : 2000, m)), 2);
}

int column_number(std::string_view column) { return static_cast<int>(VAL(ALLTRIM(column)).to_int()); }

std::string_view column_total_field(int column, bool flat_rate) {
    if (flat_rate) {
        switch (column) {
            case 5: return "RY20";
            case 6: return "RY17";
            case 7: return "RYK09";
            case 8: return "USLUGI";
            case 9: return "RYK10";
            case 10: return "WYR_TOW";
            case 11: return "HANDEL";
            case 12: return "RYK07";
            case 13: return "RY10";
            default: return {};
        }
    }
    switch (column) {
        case 7: return "WYR_TOW";
        case 8: return "USLUGI";
        case 10: return "ZAKUP";
        case 11: return "UBOCZNE";
        case 12: return "WYNAGR_G";
        case 13:
        case 16: return "WYDATKI";
        case 15: return "PUSTA";
        default: return {};
    }
}

void TotalsChange::aktkol(std::string_view month, int sign, std::string_view column, const Decimal& amount,
                          bool flat_rate) {
    const std::string_view field = column_total_field(column_number(column), flat_rate);
    if (field.empty() || amount.is_zero()) return;
    Decimal& slot = fields[std::string(month)][std::string(field)];
    slot += sign > 0 ? amount : -amount;
}

Result<std::unique_ptr<RegisterBooks>> RegisterBooks::OPENOPER(dbf::Workspace& ws, const std::filesystem::path& folder,
                                               std::string_view document_table, PostingState state,
                                               Access access) {
    std::unique_ptr<RegisterBooks> b(new RegisterBooks());
    const dbf::Share share = access == Access::Exclusive ? dbf::Share::Exclusive : dbf::Share::Shared;
    b->m_state = std::move(state);
    b->m_doc_name = UPPER(document_table);
    data::SetindParams params;
    params.param_kslp = b->m_state.PARAM_KSLP;
    b->m_rozr = TRY(open_into(ws, folder, "ROZR", params, share));
    b->m_tresc = TRY(open_into(ws, folder, "TRESC", params, share));
    b->m_kontr = TRY(open_into(ws, folder, "KONTR", params, share));
    b->m_totals = TRY(open_into(ws, folder, "SUMA_MC", params, share));
    b->m_ledger = TRY(open_into(ws, folder, b->m_state.ZRYCZALT ? "EWID" : "OPER", params, share));
    b->m_doc = TRY(open_into(ws, folder, b->m_doc_name, params, share));
    ws.select(b->m_doc_name);
    return b;
}

Result<uint32_t> RegisterBooks::totals_row(std::string_view month) {
    const std::string key = "+" + m_state.IDENT_FIR + std::string(month);
    if (auto it = m_totals_rows.find(key); it != m_totals_rows.end()) return it->second;
    dbf::Table& t = *m_totals;
    TRYV(t.set_order("suma_mc"));
    TRYV(t.seek(key));
    uint32_t recno = 0;
    if (t.found()) {
        recno = t.recno();
    } else {
        // A company made elsewhere may lack a month's row; it is added rather
        // than letting the month's amounts go nowhere.
        if (!t.exclusive() && !t.lock_append()) return table_error(t, "nie można dopisać rekordu");
        Status st = t.append_blank();
        if (st.ok()) st = put_all(t, Fields{{"DEL", "+"}, {"FIRMA", m_state.IDENT_FIR}, {"MC", std::string(month)}});
        if (st.ok()) st = t.flush();
        recno = t.recno();
        t.unlock_all();
        TRYV(st);
    }
    m_totals_rows[key] = recno;
    return recno;
}

Result<bool> RegisterBooks::month_closed(std::string_view month) {
    const uint32_t recno = TRY(totals_row(month));
    TRYV(m_totals->go_to(recno));
    return m_totals->logical("ZAMEK");
}

Status RegisterBooks::apply(const TotalsChange& change) {
    std::map<std::string, bool> months;
    for (const auto& [m, _] : change.fields) months[m] = true;
    for (const auto& [m, n] : change.positions)
        if (n != 0) months[m] = true;
    for (const auto& [month, _] : months) {
        const uint32_t recno = TRY(totals_row(month));
        dbf::Table& t = *m_totals;
        TRYV(locked_change(t, recno, [&]() -> Status {
            if (auto f = change.fields.find(month); f != change.fields.end())
                for (const auto& [field, amount] : f->second)
                    if (!amount.is_zero()) TRYV(t.put(field, Value(t.number(field) + amount)));
            if (auto p = change.positions.find(month); p != change.positions.end() && p->second != 0)
                TRYV(t.put("POZYCJE", Value(t.number("POZYCJE") + Decimal(p->second))));
            return {};
        }));
    }
    return {};
}

Status RegisterBooks::KONTRAPP(std::string_view name, std::string_view address, std::string_view nip,
                       std::string_view export_flag, std::string_view ue, std::string_view kraj) {
    if (!m_state.PARAM_AUT || ALLTRIM(name).empty()) return {};
    dbf::Table& t = *m_kontr;
    TRYV(t.set_order("kontr"));
    TRYV(t.seek("+" + m_state.IDENT_FIR + PADR(LEFT(name, 15), 15) + PADR(LEFT(address, 15), 15)));
    if (t.found()) return {};
    if (!t.exclusive() && !t.lock_append()) return table_error(t, "nie można dopisać rekordu");
    Status st = t.append_blank();
    if (st.ok())
        st = put_all(t, Fields{{"DEL", "+"},
                               {"FIRMA", m_state.IDENT_FIR},
                               {"NAZWA", std::string(name)},
                               {"ADRES", std::string(address)},
                               {"NR_IDENT", std::string(nip)},
                               {"EXPORT", std::string(export_flag)},
                               {"UE", std::string(ue)},
                               {"KRAJ", std::string(kraj)}});
    if (st.ok()) st = t.flush();
    t.unlock_all();
    return st;
}

Status RegisterBooks::add_to_description(std::string_view text, const Decimal& delta) {
    // An empty description would match the first description of the
    // company, whose running amount has nothing to do with the document.
    const std::string wanted = RTRIM(text);
    if (wanted.empty() || delta.is_zero()) return {};
    dbf::Table& t = *m_tresc;
    TRYV(t.set_order("tresc"));
    TRYV(t.seek("+" + m_state.IDENT_FIR + wanted));
    if (!t.found()) return {};
    return locked_change(t, t.recno(), [&] { return t.put("STAN", Value(t.number("STAN") + delta)); });
}

Status RegisterBooks::ROZRAPP(const Settlement& row) {
    dbf::Table& t = *m_rozr;
    const int mnoznik = (row.kind == "FS" || row.kind == "ZZ") ? -1 : 1;
    const Decimal signed_amount = row.amount * Decimal(mnoznik);
    Fields fields{{"FIRMA", m_state.IDENT_FIR},
                  {"NIP", row.nip},
                  {"WYR", m_state.PARAM_ROK + "-" + ALLTRIM(row.number)},
                  {"DATAKS", row.booking},
                  {"DATADOK", row.document},
                  {"TERMIN", row.due},
                  {"DNIPLAT", row.days},
                  {"NRDOK", row.number},
                  {"ZRODLO", row.source},
                  {"RECNOZROD", Decimal(static_cast<long long>(row.recno))},
                  {"RODZDOK", row.kind},
                  {"MNOZNIK", Decimal(mnoznik)},
                  {"KWOTA", row.amount},
                  {"KWOTAVAT", row.vat},
                  {"UWAGI", row.text},
                  {"ROKKS", m_state.PARAM_ROK}};
    fields.emplace_back(row.kind == "FS" || row.kind == "ZS" ? "SPRZEDAZ" : "ZAKUP", signed_amount);
    if (!t.exclusive() && !t.lock_append()) return table_error(t, "nie można dopisać rekordu");
    Status st = t.append_blank();
    if (st.ok()) st = put_all(t, fields);
    if (st.ok()) st = t.flush();
    t.unlock_all();
    return st;
}

Status RegisterBooks::ROZRDEL(std::string_view source, uint32_t recno) {
    dbf::Table& t = *m_rozr;
    TRYV(t.set_order("rozr1"));
    const std::string key =
        m_state.IDENT_FIR + m_state.PARAM_ROK + std::string(source) + STR(Decimal(static_cast<long long>(recno)), 10);
    TRYV(t.seek(key));
    std::vector<uint32_t> rows;
    while (t.found() && !t.eof() && t.text("FIRMA") == RTRIM(m_state.IDENT_FIR) &&
           static_cast<uint32_t>(t.number("RECNOZROD").to_int()) == recno && t.text("ZRODLO") == source &&
           t.text("ROKKS") == m_state.PARAM_ROK) {
        rows.push_back(t.recno());
        TRYV(t.skip(1));
    }
    for (uint32_t r : rows) TRYV(locked_change(t, r, [&] { return t.delete_record(); }));
    return {};
}

Result<uint32_t> RegisterBooks::find_numbered(std::string_view month, std::string_view number) {
    dbf::Table& t = *m_ledger;
    TRYV(t.set_order(m_state.ZRYCZALT ? "ewid2" : "oper2"));
    TRYV(t.seek("+" + m_state.IDENT_FIR + std::string(month) + PADR(number, 100)));
    const uint32_t recno = t.found() ? t.recno() : 0;
    TRYV(restore_order());
    return recno;
}

Result<uint32_t> RegisterBooks::find_linked(uint32_t recno, std::string_view prefix) {
    dbf::Table& t = *m_ledger;
    TRYV(t.set_order(m_state.ZRYCZALT ? "ewid4" : "oper4"));
    TRYV(t.seek("+" + STR(Decimal(static_cast<long long>(recno)), 10)));
    uint32_t out = 0;
    while (t.found() && !t.eof() && static_cast<uint32_t>(t.number("REJZID").to_int()) == recno &&
           t.text("DEL") == "+") {
        if (t.text("FIRMA") == RTRIM(m_state.IDENT_FIR) && LTRIM(t.text("NUMER")).rfind(prefix, 0) == 0) {
            out = t.recno();
            break;
        }
        TRYV(t.skip(1));
    }
    TRYV(restore_order());
    return out;
}

Status RegisterBooks::write_fields(dbf::Table& table, uint32_t recno, const Fields& fields) {
    return locked_change(table, recno, [&] { return put_all(table, fields); });
}

// The ledger walk: the day-and-number order, or the day-and-entry order
// when the rows are kept in entry order.
Status RegisterBooks::set_walk_order() {
    const bool entry_order = m_state.PARAM_KSLP == "2";
    if (m_state.ZRYCZALT) return m_ledger->set_order(entry_order ? "ewid3" : "ewid");
    return m_ledger->set_order(entry_order ? "oper3" : "oper");
}

Status RegisterBooks::restore_order() {
    data::SetindParams params;
    params.param_kslp = m_state.PARAM_KSLP;
    const auto order = data::setind_order(m_state.ZRYCZALT ? "EWID" : "OPER", params);
    return order.empty() ? Status() : m_ledger->set_order(order.front());
}

std::string RegisterBooks::ordinal_scope(std::string_view month) const {
    return "+" + m_state.IDENT_FIR + (m_state.FIRMA_RODZNRKS == "M" ? std::string(month) : std::string());
}

// Numbers a row as a new one: the previous row of the scope gives the start
// (its LP + 1, or LICZBA), and from the row forward every row of the scope
// takes the next number.
Status RegisterBooks::number_as_new(uint32_t recno) {
    if (!m_state.PARAM_LP) return {};
    dbf::Table& t = *m_ledger;
    if (t.recno() != recno) TRYV(t.go_to(recno));
    const std::string scope = ordinal_scope(PADL(t.text("MC"), 2));
    TRYV(set_walk_order());
    if (t.recno() != recno) TRYV(t.go_to(recno));
    auto in_scope = [&] { return !t.eof() && !t.bof() && t.current_key().rfind(scope, 0) == 0; };
    TRYV(t.skip(-1));
    Decimal next(m_state.LICZBA);
    if (in_scope()) {
        next = t.number("LP") + Decimal(1);
        TRYV(t.skip(1));
    }
    if (t.recno() != recno || t.bof() || t.eof()) TRYV(t.go_to(recno));
    while (in_scope()) {
        if (t.number("LP") != next) {
            const uint32_t r = t.recno();
            TRYV(locked_change(t, r, [&] { return t.put("LP", Value(next)); }));
        }
        next += Decimal(1);
        TRYV(t.skip(1));
    }
    return restore_order();
}

// After a row leaves its place, every following row of the scope moves up
// by one.
Status RegisterBooks::close_up_after(uint32_t recno) {
    if (!m_state.PARAM_LP) return {};
    dbf::Table& t = *m_ledger;
    TRYV(t.go_to(recno));
    const std::string scope = ordinal_scope(PADL(t.text("MC"), 2));
    TRYV(set_walk_order());
    TRYV(t.go_to(recno));
    TRYV(t.skip(1));
    while (!t.eof() && t.current_key().rfind(scope, 0) == 0) {
        const uint32_t r = t.recno();
        TRYV(locked_change(t, r, [&] { return t.put("LP", Value(t.number("LP") - Decimal(1))); }));
        TRYV(t.go_to(r));
        TRYV(t.skip(1));
    }
    return restore_order();
}

Result<uint32_t> RegisterBooks::add_row(const Fields& fields) {
    dbf::Table& t = *m_ledger;
    Fields row = fields;
    bool rows_follow = false;
    if (m_state.PARAM_LP) {
        // The ordinal is found before the row is added: the row before the
        // new one's place gives it, and only a row placed before others makes
        // them move on.
        const std::string month = PADL(field_of(fields, "MC").text(), 2);
        const std::string scope = ordinal_scope(month);
        std::string key = "+" + m_state.IDENT_FIR + month + PADL(ALLTRIM(field_of(fields, "DZIEN").text()), 2);
        if (m_state.PARAM_KSLP != "2") key += PADR(field_of(fields, "NUMER").text(), 100);
        TRYV(set_walk_order());
        TRYV(t.seek(key, true));
        // Rows of the same key stand before the new one.  (A key with
        // letters beyond ASCII is not recognised here; the rows after it are
        // then walked, which numbers them the same.)
        while (!t.eof() && t.current_key().rfind(key, 0) == 0) TRYV(t.skip(1));
        rows_follow = !t.eof() && t.current_key().rfind(scope, 0) == 0;
        if (t.eof()) {
            TRYV(t.go_bottom());
        } else {
            TRYV(t.skip(-1));
        }
        Decimal lp(m_state.LICZBA);
        if (!t.eof() && !t.bof() && t.current_key().rfind(scope, 0) == 0) lp = t.number("LP") + Decimal(1);
        set_field(row, "LP", lp);
    }
    if (!t.exclusive() && !t.lock_append()) return table_error(t, "nie można dopisać rekordu");
    Status st = t.append_blank();
    uint32_t recno = t.recno();
    if (st.ok()) st = put_all(t, Fields{{"DEL", "+"}, {"FIRMA", m_state.IDENT_FIR}});
    if (st.ok()) st = put_all(t, row);
    if (st.ok()) st = t.flush();
    t.unlock_all();
    TRYV(st);
    if (rows_follow) TRYV(number_as_new(recno));
    TRYV(restore_order());
    return recno;
}

Status RegisterBooks::rewrite_row(uint32_t recno, const Fields& fields, bool moved) {
    if (moved) TRYV(close_up_after(recno));
    TRYV(write_fields(*m_ledger, recno, fields));
    if (moved) TRYV(number_as_new(recno));
    return {};
}

Status RegisterBooks::remove_row(uint32_t recno) {
    TRYV(close_up_after(recno));
    dbf::Table& t = *m_ledger;
    return locked_change(t, recno, [&] { return t.delete_record(); });
}

}  // namespace tvx::ledger
