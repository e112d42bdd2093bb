/*
 * Reads, checks, stores and logically deletes rows of three catalogues, each described by a static
 * Catalogue that names its table, index, fields and referring tables. One set of routines serves
 * all three descriptions. catalogue_store checks the required fields and then asks catalogue_taken
 * before it writes, and catalogue_delete asks catalogue_user before it sets DEL. Both work on the
 * table already open in the workspace and leave it on the row they changed, while the look-ups
 * restore its position and order through KeepPlace.
 */
#include "company/catalogues.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "company/selected_area.h"
#include "dbf/dbf.h"
#include "tables/table_access.h"

namespace tvx::company {

namespace {

using tables::workspace;

// A table of the program's work areas by its name, or one opened for this
// job when the caller has not opened it.
class Job {
public:
    // A table already open under the alias is borrowed as it is, so read_only matters only when
    // the table is opened here. A table that could not be obtained becomes a busy error, so a Job
    // handed to the caller has m_table set.
    static Result<Job> open(std::string_view alias, bool read_only) {
        Job j;
        j.m_table = workspace().table(alias);
        if (j.m_table != nullptr) return j;
        j.m_own = TRY(tables::open_in_new_area(alias, alias, {}, alias, read_only));
        if (!j.m_own) return Error(dbf::kErrBusy, "Zbiór " + UPPER(alias) + " jest niedostępny");
        j.m_table = j.m_own.get();
        return j;
    }
    dbf::Table& operator*() const { return *m_table; }
    dbf::Table* operator->() const { return m_table; }

private:
    dbf::Table* m_table = nullptr;
    // Filled only when open() had to open the table; m_table then points into it and depends on
    // its lifetime.
    tables::OpenTable m_own;
};

// Puts a table back where it was, in its order, at the end of a look-up.
class KeepPlace {
public:
    explicit KeepPlace(dbf::Table& t) : m_t(t), m_recno(t.recno()), m_order(t.order()) {}
    ~KeepPlace() {
        (void)m_t.set_order(m_order);
        // A saved number above reccount() means the table stood past its last row. With 10 rows
        // and a saved 11, that state is rebuilt by going to the bottom and stepping once more.
        if (m_recno <= m_t.reccount()) {
            (void)m_t.go_to(m_recno);
        } else {
            (void)m_t.go_bottom();
            (void)m_t.skip(1);
        }
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    dbf::Table& m_t;
    uint32_t m_recno;
    int m_order;
};

int width_of(const dbf::Table& t, std::string_view field) {
    const int i = t.field_index(field);
    return i < 0 ? 0 : t.structure()[static_cast<size_t>(i)].width;
}

std::string text_of(const Record& values, std::string_view field) { return values.get(field).text(); }

bool live(const dbf::Table& t) { return !t.eof() && t.text("DEL") == "+"; }

Result<dbf::Table*> catalogue_table(const Catalogue& c) {
    dbf::Table* t = workspace().table(c.table);
    if (t == nullptr) return Error(kErrCatalogueNotLive, "Zbiór " + std::string(c.table) + " nie jest otwarty");
    return t;
}

// On success the table stands on the row, ready for a lock; zero, a number past the end and a
// deleted row are all refused with the same code.
Status go_to_live(const Catalogue& c, dbf::Table& t, uint32_t recno) {
    if (recno == 0 || recno > t.reccount())
        return Error(kErrCatalogueNotLive, "Brak pozycji w katalogu " + std::string(c.table));
    TRYV(t.go_to(recno));
    if (!live(t)) return Error(kErrCatalogueNotLive, "Pozycja katalogu " + std::string(c.table) + " jest skasowana");
    return {};
}

const std::string_view kOfficeFields[] = {"MIEJSC_US", "URZAD", "ULICA",     "KODURZEDU", "NR_DOMU",
                                          "KOD_POCZT", "BANK",  "KONTODOCH", "KONTOVAT"};

}  // namespace

// The object lives until the program ends, so the CatalogueUser pointers that catalogue_user
// returns into it stay valid. The order of the users decides which refusal is shown when several
// tables refer to one office.
const Catalogue& tax_offices() {
    static const Catalogue c{
        "URZEDY",
        "urzedy",
        {"MIEJSC_US", "URZAD"},
        {"MIEJSC_US", "URZAD", "ULICA"},
        "Taki Urząd Skarbowy już istnieje",
        {{"FIRMA", "SKARB", " Kasowanie niemożliwe. Są firmy przypisane do tego urzędu "},
         {"SPOLKA", "SKARB", " Kasowanie niemożliwe. Są właściciele przypisani do tego urzędu "},
         {"PRAC", "SKARB", " Kasowanie niemożliwe. Są pracownicy przypisani do tego urzędu "}},
        {std::begin(kOfficeFields), std::end(kOfficeFields)},
    };
    return c;
}

const Catalogue& authorities() {
    static const Catalogue c{
        "ORGANY",
        "organy",
        {"NAZWA_ORG"},
        {"NAZWA_ORG"},
        "Taki Organ Rejestrowy już istnieje",
        {{"FIRMA", "ORGAN", " Kasowanie niemożliwe. Są firmy przypisane do tego organu "}},
        {"NAZWA_ORG"},
    };
    return c;
}

const Catalogue& registers() {
    static const Catalogue c{
        "REJESTRY",
        "rejestry",
        {"NAZWA_REJ"},
        {"NAZWA_REJ"},
        "Taki Rejestr już istnieje",
        {{"FIRMA", "REJESTR", " Kasowanie niemożliwe. Są firmy przypisane do tego rejestru "}},
        {"NAZWA_REJ"},
    };
    return c;
}

// DEL is not looked at, so a deleted row can still be read; an unusable number or a closed table
// gives an empty record.
Record catalogue_row(const Catalogue& c, uint32_t recno) {
    Record r;
    dbf::Table* t = workspace().table(c.table);
    if (t == nullptr || recno == 0 || recno > t->reccount()) return r;
    KeepPlace keep(*t);
    if (!t->go_to(recno).ok()) return r;
    for (std::string_view f : c.fields) r.set(std::string(f), t->get(f));
    return r;
}

Result<bool> catalogue_taken(const Catalogue& c, const Record& values, uint32_t except) {
    dbf::Table* t = TRY(catalogue_table(c));
    KeepPlace keep(*t);
    TRYV(t->set_order(c.order));
    // The key starts with the live mark, so deleted rows never match. Each name is padded to its
    // field's width: "AB" in a field of 5 adds "AB" and three blanks.
    std::string key = "+";
    for (std::string_view f : c.name_fields) key += PADR(RTRIM(text_of(values, f)), width_of(*t, f));
    const std::string wanted = from_utf8(key);
    TRYV(t->seek(key));
    while (t->found() && !t->eof() && t->current_key() == wanted) {
        // An edited row finds itself here when its name has not changed, and the walk goes on to
        // look for a second one.
        if (t->recno() != except) return true;
        TRYV(t->skip(1));
    }
    return false;
}

Result<const CatalogueUser*> catalogue_user(const Catalogue& c, uint32_t recno) {
    const Decimal wanted(static_cast<long long>(recno));
    for (const CatalogueUser& u : c.users) {
        Job t = TRY(Job::open(u.table, true));
        KeepPlace keep(*t);
        // Order 0 reads the rows in their physical order, independent of any index the borrowed
        // table has active.
        TRYV(t->set_order(0));
        TRYV(t->go_top());
        while (!t->eof()) {
            if (t->number(u.field) == wanted) return &u;
            TRYV(t->skip(1));
        }
    }
    return nullptr;
}

Result<uint32_t> catalogue_store(const Catalogue& c, uint32_t recno, const Record& values) {
    dbf::Table* t = TRY(catalogue_table(c));
    for (std::string_view f : c.required)
        if (ALLTRIM(text_of(values, f)).empty())
            return Error(kErrCatalogueEmpty, "Pole " + std::string(f) + " nie może być puste");
    if (TRY(catalogue_taken(c, values, recno))) return Error(kErrCatalogueTaken, std::string(c.taken));
    if (recno == 0) {
        SelectedArea area(c.table);
        TRYV(t->set_order(c.order));
        TRYV(tables::APP());
    } else {
        TRYV(go_to_live(c, *t, recno));
        TRYV(tables::BLOKADAR(c.table));
    }
    const uint32_t stored = t->recno();
    // A field absent from the values keeps what the row already holds.
    for (std::string_view f : c.fields)
        if (values.has(f)) TRYV(t->put(f, values.get(f)));
    TRYV(t->commit());
    t->unlock(stored);
    TRYV(t->go_to(stored));
    return stored;
}

Status catalogue_delete(const Catalogue& c, uint32_t recno) {
    dbf::Table* t = TRY(catalogue_table(c));
    TRYV(go_to_live(c, *t, recno));
    if (const CatalogueUser* u = TRY(catalogue_user(c, recno)))
        return Error(kErrCatalogueInUse, std::string(u->refusal));
    // The record lock works on the current row, so the table is placed on it again after the
    // search.
    TRYV(t->go_to(recno));
    TRYV(tables::BLOKADAR(c.table));
    TRYV(t->put("DEL", Value("-")));
    TRYV(t->commit());
    t->unlock(recno);
    return t->go_to(recno);
}

}  // namespace tvx::company
