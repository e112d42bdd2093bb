/*
 * Maintains a company's owner rows and the twelve monthly rows that belong to each owner. The key
 * of the monthly rows, IDENT, is derived from the owner's record number, so the owner has to be
 * appended first and its record number must not change afterwards. Lookups share each_owner, which
 * moves the table's current row. Deleting only sets DEL to "-", and the scans here accept only
 * rows marked "+".
 */
#include "incometax/owners.h"

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/errors.h"
#include "incometax/shares.h"

namespace tvx::incometax {
namespace {

// A callback given by the caller replaces the whole step, locking included. Otherwise a table
// opened exclusively needs no append lock, and a refused lock is reported as kErrBusy.
Status append_locked(dbf::Table& t, const AppendLock& append) {
    if (append) return append(t);
    if (!t.exclusive() && !t.lock_append()) return Error(kErrBusy, "Zbiór jest zajęty");
    return t.append_blank();
}

// Every live owner row of the company, in the "spolka" order when it is attached.
template <class Visit>
Status each_owner(dbf::Table& t, std::string_view company, Visit visit) {
    const std::string firma = PADL(company, 3);
    const int keep = t.order();
    bool ordered = false;
    // If the tag is absent or cannot be selected, ordered stays false and the whole table is
    // scanned in record order instead.
    for (int n = 1; n <= t.index_count(); ++n)
        if (LOWER(t.index_tag(n)) == "spolka") ordered = t.set_order(n).ok();
    Status st;
    if (ordered) {
        st = dbf::for_each_row(t, "+" + firma, [&](dbf::Table&) {
            // The index keeps a company's live rows together, so the first row that differs ends
            // the walk.
            if (t.text("DEL") != "+" || t.get("FIRMA").text() != firma) return dbf::Walk::Stop;
            visit(t);
            return dbf::Walk::Next;
        });
    } else {
        for (uint32_t r = 1; st.ok() && r <= t.reccount(); ++r) {
            st = t.go_to(r);
            if (st.ok() && !t.deleted() && t.text("DEL") == "+" && t.get("FIRMA").text() == firma) visit(t);
        }
    }
    (void)t.set_order(keep);
    return st;
}

Status put_fields(dbf::Table& t, const Record& fields) {
    for (const auto& [name, value] : fields) {
        // Only names that begin with UDZIAL are normalized; a name such as G_UDZIAL1 is stored as
        // given.
        if (name.rfind("UDZIAL", 0) == 0 && value.is_text()) {
            TRYV(t.put(name, Value(normalize_owner_share(value.text()))));
        } else {
            TRYV(t.put(name, value));
        }
    }
    // The default is read back from the row after the loop, so it follows a NAZ_IMIE changed in
    // the same call. It applies only when the caller passes a blank NAZW_RODU; a record without
    // that field leaves the stored one alone.
    if (fields.has("NAZW_RODU") && ALLTRIM(fields.get("NAZW_RODU").text()).empty())
        TRYV(t.put("NAZW_RODU", Value(family_name_default(t.text("NAZ_IMIE")))));
    return {};
}

}  // namespace

std::string family_name_default(std::string_view naz_imie) {
    // Trimming comes first because a leading blank would otherwise make the first word empty. "Abc
    // Def" gives "Abc", and a single word is returned whole.
    const std::string name = ALLTRIM(naz_imie);
    const auto blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

Result<bool> owner_name_taken(dbf::Table& t, std::string_view company, std::string_view name, uint32_t own_recno) {
    bool taken = false;
    const std::string wanted = ALLTRIM(name);
    TRYV(each_owner(t, company, [&](dbf::Table& row) {
        // The owner's own record is skipped, so saving an unchanged name is no clash. Record
        // numbers start at 1, so 0 excludes no row.
        if (row.recno() != own_recno && ALLTRIM(row.text("NAZ_IMIE")) == wanted) taken = true;
    }));
    return taken;
}

Result<std::vector<uint32_t>> company_owners(dbf::Table& t, std::string_view company) {
    std::vector<uint32_t> out;
    TRYV(each_owner(t, company, [&](dbf::Table& row) { out.push_back(row.recno()); }));
    return out;
}

// Uses the same walk as company_owners, so equal positions in the two results mean the same owner
// while the table stays unchanged between the calls.
Result<std::vector<std::array<std::string, 12>>> company_shares(dbf::Table& t, std::string_view company) {
    std::vector<std::array<std::string, 12>> out;
    TRYV(each_owner(t, company, [&](dbf::Table& row) {
        std::array<std::string, 12> s;
        for (size_t m = 0; m < 12; ++m) s[m] = row.get("UDZIAL" + std::to_string(m + 1)).text();
        out.push_back(s);
    }));
    return out;
}

Result<uint32_t> owner_add(dbf::Table& spolka, dbf::Table& dane_mc, std::string_view company, const Record& fields,
                           const std::function<void(int)>& progress, const AppendLock& append, const RecordLock& lock) {
    (void)lock;
    TRYV(append_locked(spolka, append));
    const uint32_t recno = spolka.recno();
    // The lambda catches the early returns of TRYV, so the locks are released below before an
    // error leaves the function. The monthly rows use the same pattern.
    Status st = [&]() -> Status {
        TRYV(spolka.put("DEL", Value("+")));
        TRYV(spolka.put("FIRMA", Value(PADL(company, 3))));
        TRYV(put_fields(spolka, fields));
        return spolka.flush();
    }();
    spolka.unlock_all();
    TRYV(st);
    const std::string ident = owner_ident(recno);
    for (int m = 1; m <= 12; ++m) {
        if (progress) progress(m);
        TRYV(append_locked(dane_mc, append));
        Status s = [&]() -> Status {
            TRYV(dane_mc.put("DEL", Value("+")));
            TRYV(dane_mc.put("IDENT", Value(ident)));
            // The month is text of width 2, so March is stored as a blank and a 3.
            TRYV(dane_mc.put("MC", Value(STR(Decimal(m), 2))));
            for (const char* f : {"G_UDZIAL1", "G_UDZIAL2", "N_UDZIAL1", "N_UDZIAL2"})
                TRYV(dane_mc.put(f, Value(std::string(kWholeSourceShare))));
            return dane_mc.flush();
        }();
        dane_mc.unlock_all();
        TRYV(s);
    }
    return recno;
}

Status owner_change(dbf::Table& spolka, uint32_t recno, const Record& fields, const RecordLock& lock) {
    TRYV(lock_for_write(spolka, recno, lock));
    Status st = put_fields(spolka, fields);
    if (st.ok()) st = spolka.flush();
    spolka.unlock(recno);
    return st;
}

// The monthly rows are marked before the owner. If one of them fails, the owner is still live and
// the call can be repeated, skipping the rows already marked.
Status owner_delete(dbf::Table& spolka, dbf::Table& dane_mc, uint32_t recno, const RecordLock& lock) {
    const std::string ident = owner_ident(recno);
    const int keep = dane_mc.order();
    TRYV(dane_mc.set_order(0));
    for (uint32_t r = 1; r <= dane_mc.reccount(); ++r) {
        TRYV(dane_mc.go_to(r));
        if (dane_mc.deleted() || dane_mc.text("DEL") != "+" || dane_mc.get("IDENT").text() != ident) continue;
        TRYV(write_fields(dane_mc, r, Record{{"DEL", Value("-")}}, lock));
    }
    (void)dane_mc.set_order(keep);
    return write_fields(spolka, recno, Record{{"DEL", Value("-")}}, lock);
}

}  // namespace tvx::incometax
