/*
 * Reads persons from their table, answers questions about their employment and age, and writes
 * changes to them along with their cards and other rows. read_person copies the current record
 * into a plain struct on which the rules then work without any table. Changes to existing records
 * go through write_fields, which locks, writes, flushes and unlocks. A live row has "+" in DEL and
 * removal writes "-" there, so the readers here test that field as well as the table's own deleted
 * mark where they walk by record number. Company and person number are compared in padded form.
 */
#include "payroll/persons.h"

#include <algorithm>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/errors.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

std::string trimmed(const dbf::Table& t, std::string_view field) { return ALLTRIM(t.get(field).text()); }

// The lock outlives this call: whoever appends must fill the row, flush it and then unlock the
// table.
Status append_locked(dbf::Table& t, const AppendLock& append) {
    if (append) return append(t);
    if (!t.exclusive() && !t.lock_append()) return Error(kErrBusy, "Zbiór jest zajęty");
    return t.append_blank();
}

// Whole months are compared, so `first` must be the first day of a month. Someone hired on 15
// April and gone on 10 June counts for April, May and June, but not for July. No leaving date
// means still employed; no hiring date means not employed.
bool active_between(const Date& hired, const Date& left, const Date& first) {
    if (hired.empty()) return false;
    if (first < hired.begin_of_month()) return false;
    return left.empty() || first <= left.begin_of_month();
}

// Whole years between the birth year and the year, and whether the birth is known.
int years_since_birth(const Date& birth, int year) { return year - birth.year(); }

// Orders are numbered from 1, so 0 can mean that the tag was not found. `tag` must be given in
// lower case, as only the table's side is lowered.
int order_of(dbf::Table& t, std::string_view tag) {
    for (int n = 1; n <= t.index_count(); ++n)
        if (LOWER(t.index_tag(n)) == tag) return n;
    return 0;
}

}  // namespace

// Takes whatever record is current, so the caller positions the table first. The earlier
// employment periods are not filled here; PRAC_HZ_AKTYWNY sees them only if they are put into the
// person separately.
Person read_person(const dbf::Table& t) {
    Person p;
    p.recno = t.recno();
    p.ID = t.number("ID").to_int();
    p.REC_NO = t.number("REC_NO").to_int();
    // Left untrimmed, because person_delete compares it with the stored company field of other
    // tables.
    p.FIRMA = t.get("FIRMA").text();
    p.NAZWISKO = trimmed(t, "NAZWISKO");
    p.IMIE1 = trimmed(t, "IMIE1");
    p.IMIE2 = trimmed(t, "IMIE2");
    p.PLEC = trimmed(t, "PLEC");
    p.STATUS = trimmed(t, "STATUS");
    p.AKTYWNY = trimmed(t, "AKTYWNY");
    p.PESEL = trimmed(t, "PESEL");
    p.NIP = trimmed(t, "NIP");
    p.ODLICZENIE = trimmed(t, "ODLICZENIE");
    p.OSWIAD26R = trimmed(t, "OSWIAD26R");
    p.ULGAKLSRA = trimmed(t, "ULGAKLSRA");
    p.WNIOSTERM = trimmed(t, "WNIOSTERM");
    p.PPK = trimmed(t, "PPK");
    p.JAKI_PRZEL = trimmed(t, "JAKI_PRZEL");
    p.BANK = trimmed(t, "BANK");
    p.KONTO = trimmed(t, "KONTO");
    p.DOKIDKRAJ = trimmed(t, "DOKIDKRAJ");
    p.DATA_UR = t.date("DATA_UR");
    p.DATA_PRZY = t.date("DATA_PRZY");
    p.DATA_ZWOL = t.date("DATA_ZWOL");
    p.PPKZS1 = t.number("PPKZS1");
    p.PPKZS2 = t.number("PPKZS2");
    p.PPKPS2 = t.number("PPKPS2");
    p.KW_PRZELEW = t.number("KW_PRZELEW");
    return p;
}

Result<std::vector<Period>> read_periods(dbf::Table& t, std::string_view company, int64_t person_id) {
    std::vector<Period> out;
    const std::string firma = PADL(company, 3);
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        if (t.deleted() || t.text("DEL") != "+" || t.get("FIRMA").text() != firma) continue;
        // The history belongs to a person by ID, not by the REC_NO that cards and payouts use.
        if (t.number("PRACID").to_int() != person_id) continue;
        out.push_back({t.date("DATA_PRZY"), t.date("DATA_ZWOL")});
    }
    // Periods with the same hiring date stay in record order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Period& a, const Period& b) { return a.DATA_PRZY < b.DATA_PRZY; });
    return out;
}

// Right-aligned in five characters, 42 becomes three blanks and "42". This is the form the IDENT
// fields hold, so searches and comparisons must use it.
std::string person_ident(int64_t rec_no) { return STR(Decimal(static_cast<long long>(rec_no)), 5); }

bool is_employee(std::string_view status) { return status == "E" || status == "U"; }

bool PRAC_HZ_AKTYWNY(const Person& p, int month, int year) {
    const auto first = Date::from_ymd(year, month, 1);
    // An impossible month or year counts as not active instead of raising an error.
    if (!first) return false;
    if (active_between(p.DATA_PRZY, p.DATA_ZWOL, *first)) return true;
    for (const Period& h : p.periods)
        if (!h.DATA_ZWOL.empty() && active_between(h.DATA_PRZY, h.DATA_ZWOL, *first)) return true;
    return false;
}

bool CZYPRACOWPONIZEJ26R(const Date& birth, int month, int year) {
    if (birth.empty()) return false;
    const int years = years_since_birth(birth, year);
    // The month of the 26th birthday still counts in full. For a birth in May 1998, May 2024 gives
    // 26 years and month 5, which is true, and June 2024 is false. The day of birth plays no part.
    return years < 26 || (years == 26 && month <= birth.month());
}

bool CZYPRACOWEMERYT(std::string_view sex, const Date& birth, int month, int year) {
    if (birth.empty()) return false;
    // Any sex other than "K", an empty one included, gets the threshold of 65.
    const int threshold = sex == "K" ? 60 : 65;
    const int years = years_since_birth(birth, year);
    // The birthday month itself already counts: for "K" born in May 1964, April 2024 is false and
    // May 2024 is true.
    return years > threshold || (years == threshold && month >= birth.month());
}

int age_years(const Date& birth, const Date& day) {
    if (birth.empty() || day.empty() || day < birth) return 0;
    int years = day.year() - birth.year();
    // The birthday must have been reached: born 20 May 2000, the age on 19 May 2024 is 24 less 1,
    // so 23.
    if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day())) --years;
    return years;
}

const std::vector<std::string>& foreign_id_kinds() {
    // These are the codes PRACDOKRODZAJSTR has a text for; a code added here needs its text there,
    // or it shows as empty.
    static const std::vector<std::string> kinds = {"1", "2", "3", "4", "8", "9"};
    return kinds;
}

std::string PRACDOKRODZAJSTR(std::string_view kind) {
    const std::string k = ALLTRIM(kind);
    if (k == "1") return "NUMER IDENTYFIKACYJNY TIN";
    if (k == "2") return "NUMER UBEZPIECZENIOWY";
    if (k == "3") return "PASZPORT";
    if (k == "4") return "URZĘDOWY DOKUMENT STWIERDZAJĄCY TOŻSAMOŚĆ";
    if (k == "8") return "INNY RODZAJ IDENTYFIKACJI PODATKOWEJ";
    if (k == "9") return "INNY DOKUMENT POTWIERDZAJĄCY TOŻSAMOŚĆ";
    return "";
}

// Each text is seven characters wide, the blank one for unknown statuses too, so columns stay
// aligned. The status is expected already trimmed.
std::string status_text(std::string_view status) {
    if (status == "E") return "Etatowy";
    if (status == "Z") return "Zlecen.";
    if (status == "U") return "Uniwers";
    return "       ";
}

// ---- changes -----------------------------------------------------------------

Status lock_for_write(dbf::Table& t, uint32_t recno, const RecordLock& lock) {
    TRYV(t.go_to(recno));
    if (t.exclusive()) return {};
    // The table already stands on the record here, so the hook can lock the current one. It
    // replaces the built-in record lock entirely.
    if (lock) return lock(t);
    if (!t.lock_record(recno)) return Error(kErrBusy, "Rekord jest zablokowany przez innego użytkownika");
    return {};
}

// Fields are put one by one and the first failure stops the rest, skipping the flush. If the lock
// is refused nothing is written.
Status write_fields(dbf::Table& t, uint32_t recno, const Record& fields, const RecordLock& lock) {
    TRYV(lock_for_write(t, recno, lock));
    Status st = [&]() -> Status {
        for (const auto& [name, value] : fields) TRYV(t.put(name, value));
        return t.flush();
    }();
    // Runs after a failed put as well, so an error does not leave the record locked.
    if (!t.exclusive()) t.unlock(recno);
    return st;
}

Result<uint32_t> person_add(dbf::Table& prac, dbf::Table& etaty, std::string_view company, const Record& fields,
                            const std::function<void(int)>& progress, const TableLock& lock, const AppendLock& append) {
    const std::string firma = PADL(company, 3);
    uint32_t recno = 0;
    // The person and the twelve cards are one step on the disk.
    TRYV(detail::as_one_step({&prac, &etaty}, [&]() -> Status {
        // The table lock is held from the search for the highest number until the new row is
        // flushed. Without it two workstations could read the same maximum and give out the same
        // number.
        const bool locked = !prac.exclusive();
        if (locked) {
            const bool held = lock ? lock(prac) : prac.lock_table();
            if (!held) return Error(kErrBusy, "Zbiór PRAC jest zajęty");
        }
        int64_t rec_no = 0;
        Status st = [&]() -> Status {
            // The highest number of the whole table, deleted rows and other
            // companies included: the number is never given twice.
            for (uint32_t r = 1; r <= prac.reccount(); ++r) {
                TRYV(prac.go_to(r));
                rec_no = std::max(rec_no, prac.number("REC_NO").to_int());
            }
            // With 57 as the highest number the new person gets 58; an empty table starts at 1.
            ++rec_no;
            TRYV(prac.append_blank());
            // Taken right after the append, while the new row is still the current record.
            recno = prac.recno();
            TRYV(prac.put("DEL", Value("+")));
            TRYV(prac.put("FIRMA", Value(firma)));
            for (const auto& [name, value] : fields)
                if (name != "REC_NO" && name != "FIRMA" && name != "DEL" && name != "ID") TRYV(prac.put(name, value));
            TRYV(prac.put("REC_NO", Value(static_cast<long long>(rec_no))));
            return prac.flush();
        }();
        if (locked) prac.unlock_all();
        TRYV(st);
        const std::string ident = person_ident(rec_no);
        // One empty card per month, with the month right-aligned in two characters: " 1" to "12".
        // Progress is reported before each card is written, and the append lock is taken and
        // released for each card separately.
        for (int m = 1; m <= 12; ++m) {
            if (progress) progress(m);
            TRYV(append_locked(etaty, append));
            Status s = [&]() -> Status {
                TRYV(etaty.put("DEL", Value("+")));
                TRYV(etaty.put("FIRMA", Value(firma)));
                TRYV(etaty.put("IDENT", Value(ident)));
                TRYV(etaty.put("MC", Value(STR(Decimal(m), 2))));
                return etaty.flush();
            }();
            if (!etaty.exclusive()) etaty.unlock_all();
            TRYV(s);
        }
        return {};
    }));
    return recno;
}

std::optional<Error> employment_refusal(const Date& hired, const Date& left) {
    // Leaving on the day of hiring is allowed, and a missing date on either side refuses nothing.
    if (!hired.empty() && !left.empty() && left < hired) return Error(kErrRefused, std::string(kLeftBeforeHired));
    return std::nullopt;
}

Status person_change(dbf::Table& prac, uint32_t recno, const Record& fields, const RecordLock& lock) {
    if (fields.has("DATA_PRZY") || fields.has("DATA_ZWOL")) {
        TRYV(prac.go_to(recno));
        // A date not among the changes is taken from the stored record, so changing only the
        // leaving date is still checked against the existing hiring date.
        auto date = [&](const char* f) { return fields.has(f) ? fields.get(f).date() : prac.date(f); };
        if (auto refusal = employment_refusal(date("DATA_PRZY"), date("DATA_ZWOL"))) return std::move(*refusal);
    }
    // The person's number, company, live mark and ID cannot be changed this way; such fields are
    // left out silently.
    Record kept;
    for (const auto& [name, value] : fields)
        if (name != "REC_NO" && name != "FIRMA" && name != "DEL" && name != "ID") kept.set(name, value);
    return write_fields(prac, recno, kept, lock);
}

bool person_deletable(const Person& p, bool has_contract, int year) {
    if (has_contract) return false;
    const bool hired = !p.DATA_PRZY.empty(), left = !p.DATA_ZWOL.empty();
    // Without a hiring date the person may go if there is no leaving date or it lies in an earlier
    // year.
    if (!hired && (!left || p.DATA_ZWOL.year() < year)) return true;
    // Otherwise the whole employment must lie before the year. For 2024, someone hired in 2020 who
    // left in 2023 may be deleted; one who left in January 2024, or has not left, may not.
    return hired && left && p.DATA_PRZY.year() < year && p.DATA_ZWOL.year() < year;
}

Result<bool> person_has_contract(dbf::Table& umowy, int64_t rec_no) {
    const std::string ident = person_ident(rec_no);
    // The caller's order is remembered because the search switches to the "umowy" order, and it is
    // set back at the end.
    const int keep = umowy.order();
    const int by_person = order_of(umowy, "umowy");
    bool found = false;
    if (by_person > 0) {
        TRYV(umowy.set_order(by_person));
        TRYV(umowy.seek("+" + ident));
        // The row found is checked field by field instead of relying on the search result. The
        // company is not part of the key, so a contract under any company counts.
        found = !umowy.eof() && umowy.text("DEL") == "+" && umowy.get("IDENT").text() == ident;
    } else {
        // Without that order the records are walked one by one until the first match.
        for (uint32_t r = 1; !found && r <= umowy.reccount(); ++r) {
            TRYV(umowy.go_to(r));
            found = !umowy.deleted() && umowy.text("DEL") == "+" && umowy.get("IDENT").text() == ident;
        }
    }
    (void)umowy.set_order(keep);
    return found;
}

Status person_delete(const PersonTables& t, uint32_t recno, const RecordLock& lock) {
    // The person and every row of theirs are marked gone as one step on the disk.
    return detail::as_one_step({t.prac, t.etaty, t.nieobec, t.wyplaty, t.zaliczki, t.prac_hz}, [&]() -> Status {
        TRYV(t.prac->go_to(recno));
        // The person is copied before anything is marked, as the loops below need the company,
        // REC_NO and ID.
        const Person p = read_person(*t.prac);
        const std::string ident = person_ident(p.REC_NO);
        const Record gone{{"DEL", Value("-")}};
        for (dbf::Table* child : {t.etaty, t.nieobec, t.wyplaty, t.zaliczki}) {
            // Tables of dependent rows may be absent and are then skipped; the person table itself
            // is required.
            if (child == nullptr) continue;
            // Walking by record number keeps the loop steady while DEL, the leading part of the
            // search keys, is being changed.
            for (uint32_t r = 1; r <= child->reccount(); ++r) {
                TRYV(child->go_to(r));
                if (child->deleted() || child->text("DEL") != "+" || child->get("FIRMA").text() != p.FIRMA ||
                    child->get("IDENT").text() != ident)
                    continue;
                TRYV(write_fields(*child, r, gone, lock));
            }
        }
        if (t.prac_hz != nullptr) {
            for (uint32_t r = 1; r <= t.prac_hz->reccount(); ++r) {
                TRYV(t.prac_hz->go_to(r));
                // History rows are matched by ID, while the tables above are matched by the padded
                // number.
                if (t.prac_hz->deleted() || t.prac_hz->text("DEL") != "+" ||
                    t.prac_hz->get("FIRMA").text() != p.FIRMA || t.prac_hz->number("PRACID").to_int() != p.ID)
                    continue;
                TRYV(write_fields(*t.prac_hz, r, gone, lock));
            }
        }
        // The person is marked last, after all the dependent rows have been written without an
        // error.
        return write_fields(*t.prac, recno, gone, lock);
    });
}

// Both dates are needed because a rehire moves the finished period into the history.
bool rehire_allowed(const Person& p) { return !p.DATA_PRZY.empty() && !p.DATA_ZWOL.empty(); }

Status person_rehire(dbf::Table& prac, dbf::Table& prac_hz, uint32_t recno, const Date& hired, const Date& left,
                     const RecordLock& lock, const AppendLock& append) {
    if (auto refusal = employment_refusal(hired, left)) return std::move(*refusal);
    TRYV(prac.go_to(recno));
    // Read before the dates are overwritten, since the history row is made from the old ones.
    const Person p = read_person(prac);
    TRYV(append_locked(prac_hz, append));
    Status st = [&]() -> Status {
        TRYV(prac_hz.put("DEL", Value("+")));
        TRYV(prac_hz.put("FIRMA", Value(p.FIRMA)));
        TRYV(prac_hz.put("PRACID", Value(static_cast<long long>(p.ID))));
        TRYV(prac_hz.put("DATA_PRZY", Value(p.DATA_PRZY)));
        TRYV(prac_hz.put("DATA_ZWOL", Value(p.DATA_ZWOL)));
        return prac_hz.flush();
    }();
    if (!prac_hz.exclusive()) prac_hz.unlock_all();
    // If the history row could not be written, the person's dates stay untouched.
    TRYV(st);
    return write_fields(prac, recno, Record{{"DATA_PRZY", Value(hired)}, {"DATA_ZWOL", Value(left)}}, lock);
}

Result<std::vector<Candidate>> choice_candidates(dbf::Table& prac, std::string_view company, int month, int year,
                                                 const Date& today) {
    std::vector<Candidate> out;
    const std::string firma = PADL(company, 3);
    const auto first = Date::from_ymd(year, month, 1);
    // An impossible month gives an empty list, not an error.
    if (!first) return out;
    auto take = [&](const dbf::Table& t) {
        if (t.text("DEL") != "+" || t.get("FIRMA").text() != firma) return;
        const Person p = read_person(t);
        if (!is_employee(p.STATUS) || p.AKTYWNY == "N") return;
        // Only months are compared: someone hired on 20 April is offered for April. Unlike in
        // active_between, a missing hiring date does not exclude the person.
        if (!p.DATA_PRZY.empty() && p.DATA_PRZY.begin_of_month() > *first) return;
        if (!p.DATA_ZWOL.empty() && p.DATA_ZWOL.begin_of_month() < *first) return;
        Candidate c;
        c.recno = p.recno;
        c.REC_NO = p.REC_NO;
        // The age is the one on `today`, not in the chosen month.
        c.line = p.NAZWISKO + " " + p.IMIE1 + " " + std::to_string(age_years(p.DATA_UR, today)) + " lat";
        out.push_back(std::move(c));
    };
    if (prac.order() > 0) {
        // The active order must begin with the live mark and the company, so that the company's
        // rows lie together and the loop can stop at the first row that differs.
        TRYV(prac.seek("+" + firma));
        while (!prac.eof() && prac.text("DEL") == "+" && prac.get("FIRMA").text() == firma) {
            take(prac);
            TRYV(prac.skip(1));
        }
    } else {
        for (uint32_t r = 1; r <= prac.reccount(); ++r) {
            TRYV(prac.go_to(r));
            // The plain walk meets rows of all companies, so the checks at the start of `take` do
            // the filtering here.
            if (!prac.deleted()) take(prac);
        }
    }
    return out;
}

std::string candidate_line(const Candidate& c, bool marked) {
    // Both prefixes are six characters long, so the names line up whether marked or not.
    return std::string(marked ? " [X]  " : " [ ]  ") + c.line;
}

// The list holds the lines in the order they were marked. After marking 3 and then 1, switching 3
// off and on again gives 1, 3.
void MarkOrder::toggle(size_t line) {
    const auto at = std::find(m_order.begin(), m_order.end(), line);
    if (at == m_order.end()) m_order.push_back(line);
    else m_order.erase(at);
}

bool MarkOrder::marked(size_t line) const { return std::find(m_order.begin(), m_order.end(), line) != m_order.end(); }

}  // namespace tvx::payroll
