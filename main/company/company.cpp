/*
 * Keeps the settings of the current company in step with its FIRMA row and carries out the
 * operations of the company list. Short reads and writes of FIRMA open the table in an area of
 * their own, so a list showing the same table does not move; adding, modifying and the symbol
 * check use the tables already open under their names. Adding creates the FIRMA row and then its
 * twelve SUMA_MC rows. Deletion runs table by table through mark_rows, from the most dependent
 * rows to the company itself, and that order must be kept.
 */
#include "company/company.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/os_errors.h"
#include "base/xbase.h"
#include "company/selected_area.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/password_hash.h"
#include "data/settings_defaults.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "tables/notices.h"
#include "tables/table_access.h"

namespace tvx::company {

using namespace data;

namespace {

namespace fs = std::filesystem;
using tables::workspace;

std::string rtrim(std::string_view s) { return RTRIM(s); }

bool same_name(std::string_view a, std::string_view b) { return UPPER(a) == UPPER(b); }

// A table opened for one job in a work area of its own.  With `insist` an
// Esc at the waiting notice only waits again (a deletion half done must not
// be left by a key).
Result<tables::OpenTable> open_job(std::string_view table, std::string_view alias, std::string_view index_file = {},
                                   bool insist = false) {
    for (;;) {
        tables::OpenTable t = TRY(tables::open_in_new_area(table, alias, index_file));
        if (t) return t;
        // When no notices are shown even an insisting caller gets the busy error, so the loop
        // cannot spin without anyone to wait for.
        if (!insist || !tables::notices_shown())
            return Error(dbf::kErrBusy, "Zbiór " + UPPER(table) + " jest niedostępny");
    }
}

// Returns the table the workspace already holds; the caller must not treat it as its own, and its
// position is shared with whoever opened it.
Result<dbf::Table*> open_table(std::string_view alias) {
    dbf::Table* t = workspace().table(alias);
    if (t == nullptr) return Error(kErrTablesNotOpen, "Zbiór " + UPPER(alias) + " nie jest otwarty");
    return t;
}

// Only fills the fields of the current row: the caller must have locked or just appended it, and
// commits afterwards. The symbol is stored in the same normalized form that symbol_taken searches
// for.
Status put_entry(dbf::Table& t, const CompanyEntry& e) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"NAZWA", &e.NAZWA}, {"MIEJSC", &e.MIEJSC},   {"GMINA", &e.GMINA},
        {"ULICA", &e.ULICA}, {"NR_DOMU", &e.NR_DOMU}, {"NR_MIESZK", &e.NR_MIESZK},
        {"KOD_P", &e.KOD_P}, {"POCZTA", &e.POCZTA},   {"TEL", &e.TEL},
        {"FAX", &e.FAX},     {"TLX", &e.TLX},
    };
    TRYV(t.put("SYMBOL", Value(normalize_symbol(e.SYMBOL))));
    for (const auto& [field, value] : texts) TRYV(t.put(field, Value(UPPER(*value))));
    TRYV(t.put("SPOLKA", Value(e.SPOLKA)));
    TRYV(t.put("DATA_ZAL", Value(e.DATA_ZAL)));
    return {};
}

// Runs before any write in both adding and modifying. `except` is the row being edited, or 0 for a
// new company, so that a company does not collide with its own symbol.
Status check_symbol(const CompanyEntry& e, uint32_t except) {
    if (ALLTRIM(e.SYMBOL).empty()) return Error(kErrSymbolEmpty, "Proszę wpisać symbol firmy");
    if (TRY(symbol_taken(e.SYMBOL, except))) return Error(kErrSymbolTaken, "Taki symbol już istnieje");
    return {};
}

// ---- deletion -----------------------------------------------------------

enum class Mark { DeleteMark, DelMinus };

// Every row of a table for which `pick` holds is marked, each under its
// record lock.  The table's index files stay attached, so they follow.
Status mark_rows(std::string_view table, const std::function<bool(const dbf::Table&)>& pick, Mark mark,
                 const std::function<Status(const dbf::Table&)>& before = {}) {
    // A table missing from the dictionary is still handled, under its lower-case name with ".dbf",
    // but then no index files are attached.
    const Entry* entry = DBFZNAJDZTABLICE(table);
    const std::string file = entry ? std::string(entry->file) : LOWER(table) + ".dbf";
    if (!find_file(folder_or_current(tables::data_folder()), file)) return {};  // a folder without it has nothing
    tables::OpenTable area = TRY(open_job(table, "USUN_" + UPPER(table), {}, true));
    dbf::Table* t = area.get();
    if (entry != nullptr)
        for (const IndexSpec& ix : entry->indexes) TRYV(t->attach_index(ix.def()));
    // In physical order a change to DEL or to any other indexed field cannot move a row within the
    // scan, so no row is skipped or met twice on that account.
    TRYV(t->set_order(0));
    const int del = t->field_index("DEL");
    // A table without a DEL field cannot carry the "-" mark, so its rows get the ordinary delete
    // mark instead.
    if (mark == Mark::DelMinus && del < 0) mark = Mark::DeleteMark;
    TRYV(dbf::for_each_row(*t, "", [&](dbf::Table&) -> Status {
        // Rows that an earlier, interrupted run already set to "-" are not locked or written
        // again.
        const bool done = mark == Mark::DelMinus && t->raw(del) == "-";
        if (!done && pick(*t)) {
            TRYV(tables::BLOKADAR(area.alias()));
            // The lock read the row again: it may have changed meanwhile.
            if (pick(*t)) {
                // The extra step runs under the lock and before the mark; if it fails, the row
                // stays unmarked and the whole pass stops with that error.
                if (before) TRYV(before(*t));
                if (mark == Mark::DeleteMark) TRYV(t->delete_record());
                else TRYV(t->put(del, Value("-")));
                TRYV(t->commit());
            }
            // Released also when the second look found that the row no longer matches.
            t->unlock(t->recno());
        }
        return {};
    }));
    return {};
}

// Compares the raw stored characters, blanks included, so the value must be padded exactly as the
// field is. A table without the field matches no row. The returned function owns its copies and
// may outlive the arguments.
std::function<bool(const dbf::Table&)> field_is(std::string field, std::string value) {
    return [field = std::move(field), value = std::move(value)](const dbf::Table& t) {
        const int i = t.field_index(field);
        return i >= 0 && t.raw(i) == value;
    };
}

// Works like field_is, with a set of padded values; an empty set matches nothing, so a company
// without owners or invoices clears no dependent rows.
std::function<bool(const dbf::Table&)> field_in(std::string field, std::set<std::string> values) {
    return [field = std::move(field), values = std::move(values)](const dbf::Table& t) {
        const int i = t.field_index(field);
        return i >= 0 && values.count(std::string(t.raw(i))) != 0;
    };
}

// A number field of the company's rows of a table, each as `width` characters.
Result<std::set<std::string>> collect(std::string_view table, const std::string& key, std::string_view field,
                                      int width) {
    // Uses mark_rows as a plain reader: the predicate gathers the numbers and answers false, so no
    // row is locked or marked. DeleteMark is passed on purpose, because with DelMinus the rows
    // already at DEL "-" would be passed over and a rerun would miss their numbers.
    std::set<std::string> out;
    TRYV(mark_rows(
        table,
        [&](const dbf::Table& t) {
            if (!field_is("FIRMA", key)(t)) return false;
            // "RECNO" stands for the physical record number and any other name for a field of the
            // row. The number is formatted to match the raw text of the referring field: 42 with
            // width 5 becomes three blanks and "42".
            const Decimal n = field == "RECNO" ? Decimal(static_cast<long long>(t.recno())) : t.number(field);
            out.insert(STR(n, width));
            return false;  // only looked at
        },
        Mark::DeleteMark));
    return out;
}

// The files of a stored document: "XML/" + its ID as six digits + the extensions.
Status remove_document_files(const dbf::Table& t) {
    const fs::path base = folder_or_current(tables::data_folder());
    const auto xml = find_file(base, "XML");
    // Without the folder there are no files to remove, and the row may be marked.
    if (!xml) return {};
    // ID 57 gives the stem "000057", and so names such as "000057.xml" and "000057.upo.xml".
    const std::string stem = STRZERO(t.number("ID"), 6);
    for (const char* ext : {".xml", ".xml.sig", ".xml.env.sig", ".upo.xml"}) {
        const auto file = find_file(*xml, stem + ext);
        // A file that is not there is no error, so a rerun passes over those removed before a
        // failure.
        if (!file) continue;
        std::error_code ec;
        fs::remove(*file, ec);
        if (ec) return Error(kErrXmlFiles, "Nie można usunąć pliku " + file->string() + ": " + os_error_text(ec));
    }
    return {};
}

// The per-company tables cleared by the company key, in the order of the
// deletion, with how their rows are removed.  The tables other rows refer
// to by record number keep their rows and get DEL "-".
struct Sweep {
    const char* table;
    Mark mark;
};
// UMOWY and AMORT are also cleared by the numbers of persons and assets in company_delete; the
// pass over this list takes the rows that carry the company key itself. Moving a table between the
// two kinds of mark changes whether its record numbers can still be resolved by other rows.
constexpr Sweep kSweep[] = {
    {"NOTES", Mark::DeleteMark},    {"OPER", Mark::DeleteMark},     {"EWID", Mark::DeleteMark},
    {"DZIENNE", Mark::DeleteMark},  {"KAT_ZAK", Mark::DeleteMark},  {"KAT_SPR", Mark::DeleteMark},
    {"REJS", Mark::DelMinus},       {"REJZ", Mark::DelMinus},       {"SPOLKA", Mark::DelMinus},
    {"UMOWY", Mark::DeleteMark},    {"ETATY", Mark::DeleteMark},    {"NIEOBEC", Mark::DeleteMark},
    {"PRAC_HZ", Mark::DeleteMark},  {"WYPLATY", Mark::DeleteMark},  {"ZALICZKI", Mark::DeleteMark},
    {"PRAC", Mark::DelMinus},       {"FAKTURY", Mark::DeleteMark},  {"FAKTURYW", Mark::DeleteMark},
    {"AMORT", Mark::DeleteMark},    {"KARTST", Mark::DeleteMark},   {"KONTR", Mark::DeleteMark},
    {"TRESC", Mark::DeleteMark},    {"WYPOSAZ", Mark::DeleteMark},  {"PRZELEWY", Mark::DeleteMark},
    {"PRZELPOD", Mark::DeleteMark}, {"EWIDPOJ", Mark::DeleteMark},  {"RACHPOJ", Mark::DeleteMark},
    {"RELACJE", Mark::DeleteMark},  {"SAMOCHOD", Mark::DeleteMark}, {"ROZR", Mark::DeleteMark},
    {"DOWEW", Mark::DeleteMark},    {"SUMA_MC", Mark::DeleteMark},  {"OSSREJ", Mark::DeleteMark},
    {"KASAFISK", Mark::DeleteMark}, {"EWIDZWR", Mark::DeleteMark},  {"VAT7ZD", Mark::DeleteMark},
    {"VIUDOKOR", Mark::DeleteMark}, {"TABPIT4R", Mark::DeleteMark}, {"TABPIT8R", Mark::DeleteMark},
};

// The tables keyed by the number of a company's owner, person, invoice or
// asset rather than by the company.
constexpr const char* kChildTables[] = {"DANE_MC", "PIT_27", "POZYCJE", "POZYCJEW", "KARTSTMO", "EDEKLAR", "TRESCKOR"};

// Every dictionary table with a FIRMA field that the list above lacks (a
// table added later is cleared too).
std::vector<std::string> other_company_tables() {
    std::vector<std::string> out;
    for (const Entry& e : TABLICEDBF()) {
        // The company's own row is left out because company_delete marks it separately, as its
        // last step.
        if (e.alias == "firma") continue;
        bool keyed = false;
        // The choice is made from the field names in the dictionary, so a new table with a FIRMA
        // field is covered without touching the lists.
        for (const auto& f : e.structure()) keyed = keyed || f.name == "FIRMA";
        if (!keyed) continue;
        const std::string name = e.name();
        // A child table counts as listed even if it has a FIRMA field, since company_delete clears
        // it with a condition of its own.
        const bool listed =
            std::any_of(std::begin(kSweep), std::end(kSweep), [&](const Sweep& s) { return name == s.table; }) ||
            std::any_of(std::begin(kChildTables), std::end(kChildTables), [&](const char* c) { return name == c; });
        if (!listed) out.push_back(name);
    }
    return out;
}

}  // namespace

// ---- the current company -------------------------------------------------

namespace {

// The current-company copies from a FIRMA row.
void set_current_copies(uint32_t recno, const Record& row) {
    auto text = [&](const char* f) { return row.get(f).text(); };
    // Accepts only the two given letters after trimming; a blank or unknown value becomes the
    // fallback, so the settings hold one of the expected codes.
    auto one_of = [&](const char* f, std::string_view a, std::string_view b, std::string fallback) {
        const std::string v = ALLTRIM(text(f));
        return v == a || v == b ? v : fallback;
    };
    IDENT_FIR.set(company_key(recno));
    SYMBOL_FIR.set(text("SYMBOL"));
    FIRMA_RODZNRKS.set(text("RODZNRKS"));
    SALCOMPANYPROGRAMID.set(ALLTRIM(text("SALPRGID")));
    // A blank VAT field counts as "N" and a blank VAT period as "M"; any other stored text is
    // passed on unchanged.
    ZVAT.set(ALLTRIM(text("VAT")).empty() ? "N" : text("VAT"));
    ZVATOKRES.set(ALLTRIM(text("VATOKRES")).empty() ? "M" : text("VATOKRES"));
    ZVATOKRESDR.set(text("VATOKRESDR"));
    // Depends on ZVATOKRES, which must therefore be set just before, with its default for a blank
    // field already applied.
    ZVATFORDR.set(vat_form_code(text("VATFORDR"), ZVATOKRES.get()));
    // Unlike the VAT period, everything except "K" becomes "M" here, not just a blank.
    ZUEOKRES.set(ALLTRIM(text("UEOKRES")) == "K" ? "K" : "M");
    DETALISTA.set(text("DETAL"));
    ZRYCZALT.set(text("RYCZALT"));
    PZROZRZAPK.set(text("ROZRZAPK"));
    PZROZRZAPS.set(text("ROZRZAPS"));
    PZROZRZAPZ.set(text("ROZRZAPZ"));
    PZROZRZAPF.set(text("ROZRZAPF"));
    // The fallback is "T", although company_add writes "G" into new rows; the fallback therefore
    // applies to rows whose field is blank or holds something else.
    FIRMA_RODZAJDRFV.set(one_of("RODZAJDRFV", "G", "T", "T"));
    FSYGNALVAT.set(one_of("SYGNALVAT", "T", "N", "T"));
    PARAP_FUW.set(row.get("PARAP_FUW").number());
    PARAP_FWW.set(row.get("PARAP_FWW").number());
}

// Reads through a separate area, which is released on return, so the row shown in an open company
// list stays current there. A number without a row is reported as a missing company instead of
// yielding blank settings.
Result<Record> company_row(uint32_t recno) {
    tables::OpenTable area = TRY(open_job("FIRMA", "FIRMA_AKT"));
    dbf::Table* t = area.get();
    TRYV(t->go_to(recno));
    if (t->eof()) return Error(kErrNoCompany, "Brak firmy o numerze " + std::to_string(recno));
    return *tables::POBIERZREKORD(area.alias(), false);
}

}  // namespace

Status make_current(uint32_t recno) {
    // The row is read before anything is changed: if that fails, the previous company stays
    // current with all its settings and its document buffer.
    const Record row = TRY(company_row(recno));
    set_current_copies(recno, row);
    empty_document_buffer();
    return {};
}

// Rereads the row after a change to it. In contrast to make_current, the document buffer is left
// alone, because the company stays the same.
Status refresh_current_company() {
    const uint32_t recno = current_recno();
    if (recno == 0) return Error(kErrNoCompany, "Nie wybrano firmy");
    set_current_copies(recno, TRY(company_row(recno)));
    return {};
}

// ---- fields of the current company's row ---------------------------------

Result<Record> FIRMA_WCZYTAJ(const std::vector<std::string>& fields) {
    const uint32_t recno = current_recno();
    if (recno == 0) return Error(kErrNoCompany, "Nie wybrano firmy");
    tables::OpenTable area = TRY(open_job("FIRMA", "FIRMA_WCZ"));
    dbf::Table* t = area.get();
    TRYV(t->go_to(recno));
    Record out;
    for (const std::string& f : fields) {
        // One unknown field fails the whole call, so the caller never gets a partly filled record.
        if (t->field_index(f) < 0) return Error(dbf::kErrNoField, "Brak pola " + f + " w zbiorze FIRMA");
        out.set(f, t->get(f));
    }
    return out;
}

// Writes just the fields given, to the current company's row and under its record lock. The
// in-memory settings are not updated here; refresh_current_company does that.
Status FIRMA_ZAPISZ(const Record& values) {
    const uint32_t recno = current_recno();
    if (recno == 0) return Error(kErrNoCompany, "Nie wybrano firmy");
    tables::OpenTable area = TRY(open_job("FIRMA", "FIRMA_ZAP"));
    dbf::Table* t = area.get();
    TRYV(t->go_to(recno));
    TRYV(tables::BLOKADAR(area.alias()));
    for (const auto& [field, value] : values) TRYV(t->put(field, value));
    TRYV(t->commit());
    t->unlock_all();
    return {};
}

Result<std::string> FIRMA_WCZYTAJEMAIL() {
    const Record r = TRY(FIRMA_WCZYTAJ({"EMAIL"}));
    return ALLTRIM(r.get("EMAIL").text());
}

Status FIRMA_ZAPISZEMAIL(std::string_view address) { return FIRMA_ZAPISZ(Record{{"EMAIL", Value(address)}}); }

// ---- in-memory copies ------------------------------------------------------

Result<bool> FIRMA_UTWORZTABLICEEXP(std::string_view table, std::string_view alias, int area) {
    // An unknown table is answered with false and not with an error; in that case nothing is
    // created and the selected area does not change.
    const Entry* entry = DBFZNAJDZTABLICE(table);
    if (entry == nullptr) return false;
    dbf::Structure structure = entry->structure();
    // Autoincrement fields become plain numbers of 8 digits, so that a copied row can keep the
    // number it had in the source table.
    for (dbf::FieldDef& f : structure)
        if (f.type == dbf::FieldType::AutoInc) f = {f.name, dbf::FieldType::Numeric, 8, 0};
    // Holds the source row's record number; FIRMA_IMPORTREC fills it whenever the target has this
    // field.
    structure.push_back({"RECNO_", dbf::FieldType::Numeric, 8, 0});
    auto t = TRY(dbf::Table::in_memory(structure));
    dbf::Workspace& ws = workspace();
    // Zero or a negative area asks for a free one, and the same test again afterwards catches a
    // workspace that has none left.
    if (area <= 0) area = ws.free_area();
    if (area <= 0) return Error(tables::kErrNoTable, "Brak wolnego obszaru roboczego");
    // The workspace takes over the table under the upper-case alias, and the new area stays
    // selected on return.
    ws.use(area, std::move(t), UPPER(alias));
    ws.select(area);
    return true;
}

// Copies the current row of one open table into another, field by field by name. Without `append`
// the values go into the target's current row, and locking and committing are left to the caller.
Status FIRMA_IMPORTREC(std::string_view from, std::string_view to, std::vector<std::string>& from_fields,
                       std::vector<std::string>& to_fields, const std::vector<std::string>& skipped,
                       const Record& values, bool append) {
    dbf::Table* src = TRY(tables::table_of(from));
    dbf::Table* dst = TRY(tables::table_of(to));
    auto names = [](const dbf::Table& t) {
        std::vector<std::string> out;
        for (const auto& f : t.structure()) out.push_back(f.name);
        return out;
    };
    // An empty list means all fields of its table. The lists are passed by reference, so the
    // caller gets them filled and can reuse them for the next row without building them again.
    if (from_fields.empty()) from_fields = names(*src);
    if (to_fields.empty()) to_fields = names(*dst);
    if (append) {
        // The append takes no table name and works in the selected area, so the target is selected
        // for just this step.
        SelectedArea target(to);
        TRYV(tables::DOPAP());
    }
    for (const std::string& name : from_fields) {
        if (std::any_of(skipped.begin(), skipped.end(), [&](const std::string& s) { return same_name(s, name); }))
            continue;
        // A field is copied when it is in both lists, is not skipped and exists in the target;
        // names are compared without regard to case.
        if (std::none_of(to_fields.begin(), to_fields.end(), [&](const std::string& s) { return same_name(s, name); }))
            continue;
        const int i = dst->field_index(name);
        // The engine numbers autoincrement fields itself.
        if (i < 0 || dst->structure()[static_cast<size_t>(i)].type == dbf::FieldType::AutoInc) continue;
        TRYV(dst->put(i, src->get(name)));
    }
    if (dst->field_index("RECNO_") >= 0) TRYV(dst->put("RECNO_", Value(Decimal(static_cast<long long>(src->recno())))));
    // Written last, so a value given by the caller wins over the one copied from the source,
    // RECNO_ included.
    for (const auto& [field, value] : values) TRYV(dst->put(UPPER(field), value));
    if (append) TRYV(dst->commit());
    return {};
}

// ---- the company list's operations ----------------------------------------

CompanyEntry CompanyEntry::of(const Record& r) {
    // Takes each field under its upper-case name or, if the record lacks that, under the
    // lower-case one. The upper-case name wins when both are present.
    auto text = [&](const char* f) {
        const Value& v = r.has(f) ? r.get(f) : r.get(LOWER(f));
        return v.text();
    };
    CompanyEntry e;
    e.SYMBOL = text("SYMBOL");
    e.NAZWA = text("NAZWA");
    e.MIEJSC = text("MIEJSC");
    e.GMINA = text("GMINA");
    e.ULICA = text("ULICA");
    e.NR_DOMU = text("NR_DOMU");
    e.NR_MIESZK = text("NR_MIESZK");
    e.KOD_P = text("KOD_P");
    e.POCZTA = text("POCZTA");
    e.TEL = text("TEL");
    e.FAX = text("FAX");
    e.TLX = text("TLX");
    e.SPOLKA = (r.has("SPOLKA") ? r.get("SPOLKA") : r.get("spolka")).logical();
    e.DATA_ZAL = (r.has("DATA_ZAL") ? r.get("DATA_ZAL") : r.get("data_zal")).date();
    return e;
}

// Stops at the first table that is refused and answers false, while a real failure comes back as
// an error. company_add needs both FIRMA and SUMA_MC open this way, and symbol_taken needs FIRMA.
Result<bool> open_company_tables() {
    if (!TRY(tables::DOSTEPPRO("SPOLKA", {}, true, {}, "SPOLKA"))) return false;
    if (!TRY(tables::DOSTEPPRO("SUMA_MC", "suma_mc"))) return false;
    if (!TRY(tables::DOSTEPPRO("FIRMA", "firma"))) return false;
    return true;
}

// Gives the form in which symbols are stored and compared: leading blanks dropped, upper case,
// exactly 10 characters. " ab1" becomes "AB1" followed by seven blanks, and a longer symbol is
// cut.
std::string normalize_symbol(std::string_view symbol) { return PADR(UPPER(LTRIM(symbol)), 10); }

Result<bool> symbol_taken(std::string_view symbol, uint32_t except) {
    dbf::Table* t = TRY(open_table("FIRMA"));
    const uint32_t saved = t->recno();
    // The search expects FIRMA to be in an order whose key starts with DEL and then the symbol.
    // The leading "+" limits it to live companies, so the symbol of a deleted one can be used
    // again.
    const std::string key = "+" + normalize_symbol(symbol);
    bool taken = false;
    TRYV(t->seek(key));
    while (!taken && t->found() && !t->eof() && t->text("DEL") == "+" &&
           normalize_symbol(t->text("SYMBOL")) == normalize_symbol(symbol)) {
        // Meeting the edited company's own row does not end the search; the next row may still
        // have the same symbol.
        taken = t->recno() != except;
        TRYV(t->skip(1));
    }
    // The search runs on the shared table, so the caller's row is made current again.
    TRYV(t->go_to(saved));
    return taken;
}

Result<uint32_t> company_add(const CompanyEntry& entry) {
    TRYV(check_symbol(entry, 0));
    dbf::Table* firma = TRY(open_table("FIRMA"));
    // Both tables are looked up before the first append, so a closed SUMA_MC refuses the operation
    // while nothing has been written.
    dbf::Table* suma = TRY(open_table("SUMA_MC"));
    uint32_t recno = 0;
    {
        SelectedArea area("FIRMA");
        TRYV(tables::APP());
        // The document counters start at 1, the number the first document will take, not at the 0
        // of an empty field.
        for (const char* counter : {"NR_FAKT", "NR_FAKTW", "NR_RACH", "LICZBA", "LICZBA_WYP"})
            TRYV(firma->put(counter, Value(Decimal(1))));
        TRYV(firma->put("RODZNRKS", Value("R")));
        TRYV(firma->put("RODZAJDRFV", Value("G")));
        // The accident-insurance rates start as the program's built-in ones,
        // so a new company's contributions are not computed at 0 %.
        for (const char* rate : {"PARAP_FUW", "PARAP_FWW"})
            TRYV(firma->put(rate, data::builtin_settings().startup.get(rate)));
        // Written after the starting values and before the single commit, so the row reaches the
        // table complete.
        TRYV(put_entry(*firma, entry));
        TRYV(firma->commit());
        // Taken while the new row is still current; the monthly rows and the returned value both
        // depend on it.
        recno = firma->recno();
        firma->unlock_all();
    }
    const std::string key = company_key(recno);
    SelectedArea area("SUMA_MC");
    for (int mc = 1; mc <= 12; ++mc) {
        TRYV(tables::APP());
        TRYV(suma->put("FIRMA", Value(key)));
        // Months are stored as two characters, right-aligned: 1 becomes a blank and "1", 12
        // becomes "12".
        TRYV(suma->put("MC", Value(STR(Decimal(mc), 2))));
        TRYV(suma->commit());
        suma->unlock_all();
    }
    // Leaves the list on the new company.
    TRYV(firma->go_to(recno));
    return recno;
}

Status company_modify(uint32_t recno, const CompanyEntry& entry) {
    // The company's own number is passed as the exception, so saving it with an unchanged symbol
    // is accepted.
    TRYV(check_symbol(entry, recno));
    dbf::Table* firma = TRY(open_table("FIRMA"));
    // The lock applies to the current row, so the table is placed on the company first.
    TRYV(firma->go_to(recno));
    TRYV(tables::BLOKADAR("FIRMA"));
    TRYV(put_entry(*firma, entry));
    TRYV(firma->commit());
    firma->unlock(recno);
    return firma->go_to(recno);
}

Status company_delete(uint32_t recno) {
    const std::string key = company_key(recno);
    const auto of_company = field_is("FIRMA", key);
    // The rows keyed by the number of one of the company's own rows go first,
    // while those rows still say which company they belong to.
    const std::set<std::string> owners = TRY(collect("SPOLKA", key, "RECNO", 5));
    TRYV(mark_rows("DANE_MC", field_in("IDENT", owners), Mark::DeleteMark));
    TRYV(mark_rows("PIT_27", field_in("IDENT", owners), Mark::DeleteMark));
    const std::set<std::string> persons = TRY(collect("PRAC", key, "REC_NO", 5));
    TRYV(mark_rows("UMOWY", field_in("IDENT", persons), Mark::DeleteMark));
    const std::set<std::string> invoices = TRY(collect("FAKTURY", key, "REC_NO", 8));
    TRYV(mark_rows("POZYCJE", field_in("IDENT", invoices), Mark::DeleteMark));
    const std::set<std::string> foreign = TRY(collect("FAKTURYW", key, "REC_NO", 8));
    TRYV(mark_rows("POZYCJEW", field_in("IDENT", foreign), Mark::DeleteMark));
    const std::set<std::string> assets = TRY(collect("KARTST", key, "REC_NO", 5));
    TRYV(mark_rows("KARTSTMO", field_in("IDENT", assets), Mark::DeleteMark));
    TRYV(mark_rows("AMORT", field_in("IDENT", assets), Mark::DeleteMark));
    // A stored document's files go before its row, so a failure leaves the
    // row to try again.
    TRYV(mark_rows("EDEKLAR", of_company, Mark::DeleteMark, remove_document_files));
    // Correction texts are kept per company number for the next correction.
    TRYV(mark_rows(
        "TRESCKOR", [recno](const dbf::Table& t) { return t.number("ID1") == Decimal(static_cast<long long>(recno)); },
        Mark::DeleteMark));
    // Runs after the collecting above, because it marks the SPOLKA, PRAC, FAKTURY, FAKTURYW and
    // KARTST rows from which the numbers were taken.
    for (const Sweep& s : kSweep) TRYV(mark_rows(s.table, of_company, s.mark));
    for (const std::string& table : other_company_tables()) TRYV(mark_rows(table, of_company, Mark::DeleteMark));
    // Last the company itself: until then a deletion cut short can be rerun.
    TRYV(mark_rows(
        "FIRMA", [recno](const dbf::Table& t) { return t.recno() == recno; }, Mark::DelMinus));
    // Done only after every table has been processed, so a deletion that failed midway leaves the
    // company selected.
    if (current_recno() == recno) reset_current_company();
    return {};
}

// Names each table that company_delete works on once: first the parents with their dependent
// tables, then the rest of the sweep list, then those found through the dictionary, and FIRMA at
// the end.
std::vector<std::string> company_tables() {
    std::vector<std::string> out = {"SPOLKA",   "DANE_MC",  "PIT_27", "PRAC",     "UMOWY", "FAKTURY", "POZYCJE",
                                    "FAKTURYW", "POZYCJEW", "KARTST", "KARTSTMO", "AMORT", "EDEKLAR", "TRESCKOR"};
    // Skips those already named in the list above, such as SPOLKA or AMORT.
    for (const Sweep& s : kSweep)
        if (std::find(out.begin(), out.end(), s.table) == out.end()) out.push_back(s.table);
    for (const std::string& t : other_company_tables()) out.push_back(t);
    out.push_back("FIRMA");
    return out;
}

// A blank stored value means that no password is set, so anything typed is accepted. Trailing
// blanks of the typed text are dropped, as they are when company_password_stored prepares the
// value.
bool company_password_matches(std::string_view stored, std::string_view typed) {
    const std::string s = ALLTRIM(stored);
    if (s.empty()) return true;
    if (password_is_hash(s)) return password_matches(rtrim(typed), s);
    return rtrim(typed) == s;
}

Result<std::string> company_password_stored(std::string_view typed) {
    const std::string t = rtrim(typed);
    // An empty entry is stored as empty text and not as a hash, which company_password_matches
    // reads as no password.
    if (t.empty()) return std::string();
    return password_hash(t);
}

// Builds the short tax description of a company for one line of text. Each table is opened in its
// own block, so FIRMA is released before SPOLKA is opened.
Result<std::string> company_summary(uint32_t recno) {
    Record row;
    std::string sposob;
    {
        tables::OpenTable area = TRY(open_job("FIRMA", "FIRMA_POD"));
        dbf::Table* t = area.get();
        TRYV(t->go_to(recno));
        row = *tables::POBIERZREKORD(area.alias(), false);
    }
    {
        tables::OpenTable area = TRY(open_job("SPOLKA", "SPOLKA_POD", "spolka"));
        dbf::Table* t = area.get();
        // The key of the live mark and the company leads to the first live owner in index order,
        // and that owner's SPOSOB decides for the company. Without a live owner it stays empty and
        // no method is shown.
        TRYV(t->seek("+" + company_key(recno)));
        if (t->found()) sposob = t->text("SPOSOB");
    }
    std::string s;
    if (ALLTRIM(row.get("VAT").text()) == "T")
        s += "VAT" + ALLTRIM(vat_form_code(row.get("VATFORDR").text(), row.get("VATOKRES").text()));
    const bool flat_rate = ALLTRIM(row.get("RYCZALT").text()) == "T";
    if (flat_rate) s += "Rycz";
    if (ALLTRIM(row.get("DETAL").text()) == "T") s += "Det";
    // A flat-rate company shows "Rycz" and never an owner's method. With RYCZALT and DETAL both
    // "T" and no VAT the result is "RyczDet" and six blanks.
    if (!flat_rate) {
        if (sposob == "L") s += " Lin";
        else if (sposob == "P") s += " Prog";
    }
    // The fixed width of 13 keeps the texts aligned and cuts a longer one.
    return PADR(s, 13);
}

// Copies the three program settings into every live owner of all companies, not just the current
// one. Each row is locked, committed and released by itself, so a failure midway leaves the
// earlier rows updated; running it again writes the same values.
Status set_tax_free_amount_in_owners() {
    tables::OpenTable area = TRY(open_job("SPOLKA", "SPOLKA_KW", {}, true));
    dbf::Table* t = area.get();
    // Physical order reaches the owners of all companies without depending on an index.
    TRYV(t->set_order(0));
    TRYV(dbf::for_each_row(*t, "", [&](dbf::Table&) -> Status {
        if (t->text("DEL") == "+") {
            TRYV(tables::BLOKADAR(area.alias()));
            TRYV(t->put("PARAM_KW", Value(PARAM_KW.get())));
            TRYV(t->put("PARAM_KWD", Value(PARAM_KWD.get())));
            TRYV(t->put("PARAM_KW2", Value(PARAM_KW2.get())));
            TRYV(t->commit());
            t->unlock(t->recno());
        }
        return {};
    }));
    return {};
}

}  // namespace tvx::company
