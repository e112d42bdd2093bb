// The data of the documents, read from the company's tables, and the
// monthly documents DRA, RCA and RZA.
#include "zus/documents.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "zus/blocks.h"
#include "zus/document_internal.h"
#include "zus/errors.h"

// Reads field f of the row r into the member f of x.
#define TVX_READ(f) x.f = r.number(#f);
// The column name comes from the member's name, so renaming a member changes the column that is
// read. Both macros expect a row called r and a target called x in scope, and bring their own
// semicolon, which is why they are chained without one.
#define TVX_TEXT(f) x.f = ALLTRIM(r.text(#f));

namespace tvx::zus {

// ---- the model ---------------------------------------------------------------

std::string Company::regon() const { return utf8::substr(NR_REGON, 2); }

// PRZEDM takes precedence when it is filled in; NAZWA_SKR is the fallback.
std::string Company::short_name() const { return ALLTRIM(PRZEDM).empty() ? ALLTRIM(NAZWA_SKR) : ALLTRIM(PRZEDM); }

// The outer trim removes the joining blank when the surname or the first name is missing.
std::string Person::name() const { return ALLTRIM(ALLTRIM(NAZWISKO) + " " + ALLTRIM(IMIE1)); }

// The first word is the surname, the second the first name, and whatever follows the second name:
// "A B C D" gives "A", "B" and "C D". A surname of two words separated by a blank would be split.
// A single word is a surname alone, and an empty text gives three empty parts.
NameParts NAZ_IMIE_split(std::string_view naz_imie) {
    const std::string name = ALLTRIM(naz_imie);
    NameParts p;
    const auto first_blank = name.find(' ');
    if (first_blank == std::string::npos) {
        p.surname = name;
        return p;
    }
    p.surname = name.substr(0, first_blank);
    // The trim swallows extra blanks between the surname and the first name, which would otherwise
    // give an empty first name.
    std::string rest = ALLTRIM(name.substr(first_blank + 1));
    const auto second_blank = rest.find(' ');
    p.first = second_blank == std::string::npos ? rest : rest.substr(0, second_blank);
    if (second_blank != std::string::npos) p.second = ALLTRIM(rest.substr(second_blank + 1));
    return p;
}

// ---- reading the tables ---------------------------------------------------------

namespace {

// A row counts when it is not marked deleted in the table and its DEL column holds "+". Both marks
// have to agree.
bool live(const dbf::Table& t) { return !t.deleted() && t.text("DEL") == "+"; }

// Every live row of the company in the table's current order (read whole:
// a year's rows of one company are few).
template <class Visit>
Status each_live(dbf::Table& t, std::string_view firma, Visit visit) {
    // Moves the table's record pointer row by row and calls visit on the current row, so visit
    // must not move the same table. An empty firma takes rows of all companies. The comparison is
    // exact, so firma has to be padded as the column is. The first failed move ends the reading
    // with its error.
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        if (live(t) && (firma.empty() || t.text("FIRMA") == firma)) visit(t);
    }
    return {};
}

// The names of the postcode, place, telephone and fax columns differ between the tables and are
// passed in; the other columns are named alike in each. An empty fax name means the table has no
// such column.
Address address_of(const dbf::Table& t, std::string_view code, std::string_view place, std::string_view phone,
                   std::string_view fax) {
    Address a;
    a.postcode = ALLTRIM(t.text(code));
    a.place = ALLTRIM(t.text(place));
    a.municipality = ALLTRIM(t.text("GMINA"));
    a.street = ALLTRIM(t.text("ULICA"));
    a.house = ALLTRIM(t.text("NR_DOMU"));
    a.flat = ALLTRIM(t.text("NR_MIESZK"));
    a.phone = ALLTRIM(t.text(phone));
    if (!fax.empty()) a.fax = ALLTRIM(t.text(fax));
    return a;
}

// Copies the current row into a card. The parameter is called r and the result x because the
// reading macros need those names.
Card card_of(const dbf::Table& r) {
    Card x;
    x.KOD_TYTU = ALLTRIM(r.text("KOD_TYTU"));
    x.KOD_KASY = ALLTRIM(r.text("KOD_KASY"));
    // clang-format off
    TVX_READ(WYMIARL) TVX_READ(WYMIARM) TVX_READ(PENSJA) TVX_READ(DOPL_BZUS) TVX_READ(ZASI_BZUS)
    TVX_READ(BRUT_RAZEM) TVX_READ(WAR_PUE) TVX_READ(WAR_PUR) TVX_READ(WAR_PUC) TVX_READ(WAR_PUW)
    TVX_READ(WAR_PUZ) TVX_READ(WAR_PF3) TVX_READ(WAR_PSUM) TVX_READ(WAR_FUE) TVX_READ(WAR_FUR)
    TVX_READ(WAR_FUC) TVX_READ(WAR_FUW) TVX_READ(WAR_FSUM) TVX_READ(WAR_FFP) TVX_READ(WAR_FFG)
    TVX_READ(ZASIL_RODZ) TVX_READ(ZASIL_PIEL) TVX_READ(ILOSO_RODZ) TVX_READ(ILOSO_PIEL)
        // clang-format on
        return x;
}

// The month is kept as text in MC and goes through VAL, so " 3" and "03" both give 3.
int month_of(const dbf::Table& t) { return static_cast<int>(VAL(t.text("MC")).to_int()); }

}  // namespace

// Loads all that the documents need into one Data. The order matters: owners' month rows are read
// before the owners, and persons before their cards, because each later step looks up the earlier
// one. Contracts are kept for all dates here, and select_month() picks the month.
Result<Data> gather(const Tables& t, std::string_view company_key, int month, int year) {
    Data d;
    d.month = month;
    d.year = year;
    // The key serves twice: padded to three characters it matches the FIRMA columns, and as a
    // number it is the company's record in the firma table. "7" gives "  7" and record 7.
    const std::string firma = PADL(ALLTRIM(company_key), 3);
    const uint32_t company_recno = static_cast<uint32_t>(VAL(company_key).to_int());
    if (t.firma == nullptr || t.spolka == nullptr || t.prac == nullptr || t.etaty == nullptr || t.umowy == nullptr ||
        t.dane_mc == nullptr)
        return Error(kErrTable, "Brak zbiorów danych firmy");
    {
        dbf::Table& f = *t.firma;
        if (company_recno == 0 || company_recno > f.reccount())
            return Error(kErrTable, "Brak danych firmy " + ALLTRIM(company_key));
        TRYV(f.go_to(company_recno));
        Company& c = d.company;
        c.number = static_cast<int>(company_recno);
        c.partnership = f.logical("SPOLKA");
        c.flat_rate = f.text("RYCZALT") == "T";
        c.NIP = ALLTRIM(f.text("NIP"));
        // Kept untrimmed, unlike the fields around it, because regon() drops the first two
        // characters by position and a trim could shift them.
        c.NR_REGON = f.text("NR_REGON");
        c.PRZEDM = ALLTRIM(f.text("PRZEDM"));
        c.NAZWA_SKR = ALLTRIM(f.text("NAZWA_SKR"));
        c.NAZWA = ALLTRIM(f.text("NAZWA"));
        c.NUMER_REJ = ALLTRIM(f.text("NUMER_REJ"));
        c.NR_KONTA = ALLTRIM(f.text("NR_KONTA"));
        c.DATA_REJ = f.date("DATA_REJ");
        c.DATA_ZAL = f.date("DATA_ZAL");
        c.PARAP_FUW = f.number("PARAP_FUW");
        c.address = address_of(f, "KOD_P", "MIEJSC", "TEL", "FAX");
        const int64_t organ = f.number("ORGAN").to_int();
        // Notes whether the table of authorities has at least one live row, whatever authority the
        // company itself uses.
        if (t.organy != nullptr) TRYV(each_live(*t.organy, "", [&](dbf::Table&) { d.authorities = true; }));
        // ORGAN is a record number in the table of authorities. Zero, or a number past the end,
        // leaves the authority's name empty. The table itself is optional, unlike the six required
        // above.
        if (organ > 0 && t.organy != nullptr && organ <= static_cast<int64_t>(t.organy->reccount())) {
            TRYV(t.organy->go_to(static_cast<uint32_t>(organ)));
            c.authority = ALLTRIM(t.organy->text("NAZWA_ORG"));
        }
    }
    {
        // The month's amounts of the owners, keyed by the text of IDENT. That text is compared
        // below with the owner's record number, so it is trimmed before it becomes the key. For
        // two rows with the same IDENT the later one is kept.
        std::map<std::string, OwnerMonth> months;
        // Read without a company filter; the match with the owners' record numbers picks out this
        // company's rows.
        TRYV(each_live(*t.dane_mc, "", [&](dbf::Table& r) {
            if (month_of(r) != month) return;
            OwnerMonth x;
            // clang-format off
            TVX_READ(PODSTAWA) TVX_READ(PODSTZDR) TVX_READ(WAR_WUE) TVX_READ(WAR_WUR) TVX_READ(WAR_WUC)
            TVX_READ(WAR_WUW) TVX_READ(WAR_WUZ) TVX_READ(WAR_WFP) TVX_READ(WAR_WFG) TVX_READ(STAW_WUW)
            TVX_READ(DOCHODZDR)
                // clang-format on
                months[ALLTRIM(r.text("IDENT"))] = x;
        }));
        TRYV(each_live(*t.spolka, firma, [&](dbf::Table& r) {
            Owner x;
            x.recno = r.recno();
            x.NAZ_IMIE = ALLTRIM(r.text("NAZ_IMIE"));
            // clang-format off
            TVX_TEXT(NIP) TVX_TEXT(PESEL) TVX_TEXT(RODZ_DOK) TVX_TEXT(DOWOD_OSOB) TVX_TEXT(KOD_TYTU) TVX_TEXT(SPOSOB)
            TVX_TEXT(RYCZSTZDR) TVX_TEXT(NAZW_RODU) TVX_TEXT(OBYWATEL) TVX_TEXT(PLEC) TVX_TEXT(MIEJSC_UR)
                // clang-format on
                x.DATA_UR = r.date("DATA_UR");
            x.RYCZPRZPR = r.number("RYCZPRZPR");
            x.home = address_of(r, "KOD_POCZT", "MIEJSC_ZAM", "TELEFON", "");
            // An owner without a row for the month keeps an unset month, and select_month() then
            // leaves that owner out.
            if (auto it = months.find(std::to_string(x.recno)); it != months.end()) x.month = it->second;
            d.owners.push_back(std::move(x));
        }));
        // The order decides more than the look of the lists: company_payer() takes the first owner
        // as the payer of a company that is not a partnership. Owners with equal names stay in
        // table order.
        std::stable_sort(d.owners.begin(), d.owners.end(),
                         [](const Owner& a, const Owner& b) { return a.NAZ_IMIE < b.NAZ_IMIE; });
    }
    {
        // Maps a person's REC_NO to an index in d.persons. An index is used because the vector may
        // move its elements while it grows.
        std::map<int64_t, size_t> by_number;
        TRYV(each_live(*t.prac, firma, [&](dbf::Table& r) {
            Person x;
            x.recno = r.recno();
            x.REC_NO = r.number("REC_NO").to_int();
            // clang-format off
            TVX_TEXT(NAZWISKO) TVX_TEXT(IMIE1) TVX_TEXT(IMIE2) TVX_TEXT(PESEL) TVX_TEXT(NIP) TVX_TEXT(RODZ_DOK)
            TVX_TEXT(DOWOD_OSOB) TVX_TEXT(STATUS) TVX_TEXT(NAZW_RODU) TVX_TEXT(OBYWATEL) TVX_TEXT(PLEC)
                // clang-format on
                x.DATA_UR = r.date("DATA_UR");
            x.DATA_PRZY = r.date("DATA_PRZY");
            x.DATA_ZWOL = r.date("DATA_ZWOL");
            x.home = address_of(r, "KOD_POCZT", "MIEJSC_ZAM", "TELEFON", "");
            // The size before push_back is the index the new person will get, so this line must
            // stay ahead of it.
            by_number[x.REC_NO] = d.persons.size();
            d.persons.push_back(std::move(x));
        }));
        std::map<int64_t, int> first_month;
        TRYV(each_live(*t.etaty, firma, [&](dbf::Table& r) {
            const auto it = by_number.find(VAL(r.text("IDENT")).to_int());
            // Cards of people who were not read above, for example deleted ones, are skipped.
            if (it == by_number.end()) return;
            Person& p = d.persons[it->second];
            const int m = month_of(r);
            if (m == month) p.card = card_of(r);
            // Finds each person's earliest card of those read, whatever the order of the rows.
            // With months 3, 1, 2 the card of month 3 is taken first, month 1 replaces it, and
            // month 2 changes nothing. The card of the working month is stored separately, so one
            // row can serve as both.
            auto [fm, fresh] = first_month.try_emplace(p.REC_NO, m);
            if (fresh || m < fm->second) {
                fm->second = m;
                p.first_card = card_of(r);
            }
        }));
        TRYV(each_live(*t.umowy, firma, [&](dbf::Table& r) {
            ContractPay x;
            // Only the number is stored here. The person is looked up in select_month(), where a
            // missing one is reported.
            x.person = VAL(r.text("IDENT")).to_int();
            x.NUMER = ALLTRIM(r.text("NUMER"));
            x.KOD_TYTU = ALLTRIM(r.text("KOD_TYTU"));
            x.DATA_WYP = r.date("DATA_WYP");
            // clang-format off
            TVX_READ(PENSJA) TVX_READ(WAR_PUE) TVX_READ(WAR_PUR) TVX_READ(WAR_PUC) TVX_READ(WAR_PUW) TVX_READ(WAR_PUZ)
            TVX_READ(WAR_PF3) TVX_READ(WAR_PSUM) TVX_READ(WAR_FUE) TVX_READ(WAR_FUR) TVX_READ(WAR_FUC)
            TVX_READ(WAR_FUW) TVX_READ(WAR_FSUM) TVX_READ(WAR_FFP) TVX_READ(WAR_FFG)
                // clang-format on
                d.contracts.push_back(std::move(x));
        }));
        // Sorted by payment date, with table order kept for equal dates. The RCA rows of contracts
        // come out in the order of first appearance in this list.
        std::stable_sort(d.contracts.begin(), d.contracts.end(),
                         [](const ContractPay& a, const ContractPay& b) { return a.DATA_WYP < b.DATA_WYP; });
    }
    return d;
}

// ---- the month's selections ---------------------------------------------------

namespace detail {

// Compares whole months as year * 12 + month, so the days do not matter. Someone hired on 15 March
// 2024 (24291) who left on 2 May 2024 (24293) counts in March, April and May.
bool employed_in(const Person& p, int month, int year) {
    // A plain text comparison: a blank status and those up to "U" pass, and anything sorting after
    // "U" is left out.
    if (p.STATUS > std::string("U")) return false;
    const int wanted = year * 12 + month;
    // A person without a hiring date is not counted, whereas a missing leaving date means still
    // employed.
    if (p.DATA_PRZY.empty() || p.DATA_PRZY.year() * 12 + p.DATA_PRZY.month() > wanted) return false;
    return p.DATA_ZWOL.empty() || p.DATA_ZWOL.year() * 12 + p.DATA_ZWOL.month() >= wanted;
}

// Chooses the people, contracts and owners of the working month. The result holds pointers into d,
// so d must outlive it and its vectors must not change meanwhile. Everyone in employees has a
// card, and everyone in owners has a month, which the callers rely on when they dereference them.
Month select_month(const Data& d) {
    Month m;
    for (const Person& p : d.persons) {
        if (!employed_in(p, d.month, d.year)) continue;
        if (p.card) m.employees.push_back(&p);
        else m.employees_without_card.push_back(&p);
    }
    // Looks at the status alone, not at the dates, so it is also true when nobody was employed in
    // this particular month.
    m.any_employee = !d.persons.empty() &&
                     std::any_of(d.persons.begin(), d.persons.end(), [](const Person& p) { return p.STATUS <= "U"; });
    std::map<int64_t, const Person*> by_number;
    for (const Person& p : d.persons) by_number.emplace(p.REC_NO, &p);
    for (const ContractPay& c : d.contracts) {
        if (c.DATA_WYP.empty() || c.DATA_WYP.year() != d.year || c.DATA_WYP.month() != d.month) continue;
        // A contract with no contributions at all has nothing to declare and is passed over
        // without a note.
        if (c.WAR_PSUM.is_zero() && c.WAR_FSUM.is_zero() && c.WAR_FFP.is_zero() && c.WAR_FFG.is_zero() &&
            c.WAR_PUZ.is_zero())
            continue;
        const auto person = by_number.find(c.person);
        if (person == by_number.end()) {
            // Unlike a contract without contributions, one whose person cannot be found is
            // reported, because its amounts will be missing from the documents.
            m.notes.push_back("Umowa " + c.NUMER + " z " + DTOC(c.DATA_WYP) + ": brak osoby nr " +
                              std::to_string(c.person) + " w kartotece; pominięta w DRA i RCA");
            continue;
        }
        // The two vectors grow together, so the same index gives a contract and its person; ZUSRCA
        // depends on that.
        m.contracts.push_back(&c);
        m.contract_persons.push_back(person->second);
    }
    for (const Owner& o : d.owners)
        if (o.month) m.owners.push_back(&o);
    return m;
}

// The first identifier present wins: PESEL, then NIP, then the identity document. The type and the
// number are chosen together, so they describe the same identifier.
Identity identity_of(std::string_view pesel, std::string_view nip, std::string_view kind, std::string_view number) {
    if (!ALLTRIM(pesel).empty()) return {"P", ALLTRIM(pesel)};
    if (!ALLTRIM(nip).empty()) return {"N", nip_plain(nip)};
    const std::string k = UPPER(ALLTRIM(kind));
    // The identity's type is the document's code: "1" identity card, "2" passport.
    return {k == "D" ? "1" : k == "P" ? "2" : k, ALLTRIM(number)};
}

// Without the flat rate, SPOSOB "L" gives 2 and anything else 1. With it, RYCZSTZDR "1", "2" or
// "3" gives 4, the kind reported by revenue, and any other value 3.
int taxation_kind(const Company& c, const Owner& o) {
    if (!c.flat_rate) return o.SPOSOB == "L" ? 2 : 1;
    return (o.RYCZSTZDR == "1" || o.RYCZSTZDR == "2" || o.RYCZSTZDR == "3") ? 4 : 3;
}

// The two flags carry the differences between the documents: normalize_nip passes the NIP through
// nip_plain, and rza takes the name from NAZWA_SKR alone instead of preferring PRZEDM.
Payer company_payer(const Data& d, bool normalize_nip, bool rza) {
    const Company& c = d.company;
    Payer p;
    const std::string name = rza ? ALLTRIM(c.NAZWA_SKR) : c.short_name();
    if (c.partnership || d.owners.empty()) {
        p.nip = normalize_nip ? nip_plain(c.NIP) : c.NIP;
        p.regon = c.regon();
        p.short_name = name;
        return p;
    }
    // The first owner in the order of names, as gather() sorted them.
    const Owner& o = d.owners.front();
    const NameParts n = NAZ_IMIE_split(o.NAZ_IMIE);
    p.nip = normalize_nip ? nip_plain(o.NIP) : o.NIP;
    p.regon = c.regon();
    p.pesel = o.PESEL;
    p.doc_kind = o.RODZ_DOK;
    p.doc_number = o.DOWOD_OSOB;
    p.short_name = name;
    p.surname = n.surname;
    p.first = n.first;
    p.birth = o.DATA_UR;
    return p;
}

Payer owner_payer(const Owner& o) {
    const NameParts n = NAZ_IMIE_split(o.NAZ_IMIE);
    Payer p;
    p.nip = nip_plain(o.NIP);
    p.pesel = o.PESEL;
    p.doc_kind = o.RODZ_DOK;
    p.doc_number = o.DOWOD_OSOB;
    p.short_name = o.NAZ_IMIE;
    p.surname = n.surname;
    p.first = n.first;
    p.birth = o.DATA_UR;
    return p;
}

void DIPL(Kedu& k, const Payer& p) {
    k.about("płatnik");
    // The values follow the DIPL layout. The document's kind must come directly before its number,
    // because the type field reads both.
    block(k, "DIPL",
          {Value(p.nip), Value(p.regon), Value(p.pesel), Value(p.doc_kind), Value(p.doc_number), Value(p.short_name),
           Value(p.surname), Value(p.first), Value(p.birth)});
}

Result<Document> finish(Kedu& k, const Data& d, Form form, Subject subject, int number,
                        std::vector<std::string> notes) {
    // The yearless forms do not exist here: every name carries the year, but only the four monthly
    // forms carry the month, and the others pass 0.
    const int month = (form == Form::DRA || form == Form::RCA || form == Form::RZA || form == Form::RNA) ? d.month : 0;
    Document doc;
    // An error from the name or from the bytes is returned to the caller, and then no document is
    // produced.
    doc.name = TRY(kedu_file_name(d.year, month, d.company.number, form, subject, number, k.version()));
    doc.bytes = TRY(k.bytes());
    doc.notes = std::move(notes);
    return doc;
}

// Searches by the record number in the owners' table, not by position in the sorted list. The
// pointer stays valid as long as d.owners is unchanged.
const Owner* owner_by_recno(const Data& d, uint32_t recno) {
    for (const Owner& o : d.owners)
        if (o.recno == recno) return &o;
    return nullptr;
}

Status need_owners(const Data& d) {
    if (d.owners.empty()) return Error(kErrNoOwner, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
    return {};
}

}  // namespace detail

using namespace detail;

// ---- DRA -----------------------------------------------------------------------

namespace {

// Running totals of one declaration. The ins_ fields collect the insured person's part (WAR_PU
// columns) and the pay_ fields the payer's part (WAR_FU columns). The keys in insured start with
// "P" for a person and "W" for an owner, so equal numbers from the two tables do not collide, and
// a person with both a job and a contract counts once.
struct DraSums {
    Decimal ins_pension, ins_disability, ins_sickness, ins_accident;
    Decimal pay_pension, pay_disability, pay_sickness, pay_accident;
    Decimal health, labour, guaranteed;
    Decimal posts;
    std::set<std::string> insured;  // distinct persons
};

// The owner must have a month row, since it is dereferenced without a test. All of the owner's
// contributions go to the insured side, the accident one included, and the pay_ totals stay as
// they are.
void add_owner(DraSums& s, const Owner& o) {
    const OwnerMonth& m = *o.month;
    s.ins_pension += m.WAR_WUE;
    s.ins_disability += m.WAR_WUR;
    s.ins_sickness += m.WAR_WUC;
    s.ins_accident += m.WAR_WUW;
    s.health += m.WAR_WUZ;
    s.labour += m.WAR_WFP;
    s.guaranteed += m.WAR_WFG;
    s.insured.insert("W" + std::to_string(o.recno));
}

// The working time as a fraction of a post: 1/2 gives 0.5 and 1/3 gives 0.3333. A zero denominator
// counts as no post, which also avoids the division by zero.
Decimal posts_of(const Card& c) {
    if (c.WYMIARM.is_zero()) return Decimal();
    return (c.WYMIARL / c.WYMIARM).round(4);
}

}  // namespace

// Variant 1 declares employees and contracts, variant 3 adds the owners, and variant 2 declares a
// single owner chosen by record number. All variants write the same sequence of blocks; only the
// sums and the payer differ.
Result<Document> ZUSDRA(const Data& d, int variant, const Options& o, uint32_t owner_recno) {
    TRYV(need_owners(d));
    Kedu k(o.version, Form::DRA, o.today, o.program_version);
    const Month m = select_month(d);
    DraSums s;
    // Doubles as the mark of variant 2 in the rest of the routine: null means a declaration for
    // the company.
    const Owner* one = nullptr;
    if (variant == 2) {
        one = owner_by_recno(d, owner_recno);
        if (one == nullptr) return Error(kErrNoOwner, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
        // An owner without a month row still gets a declaration, with zero sums.
        if (one->month) add_owner(s, *one);
    } else {
        for (const Person* p : m.employees) {
            // Set for everyone in m.employees, since select_month() puts people without a card in
            // another list.
            const Card& c = *p->card;
            s.ins_pension += c.WAR_PUE;
            s.ins_disability += c.WAR_PUR;
            s.ins_sickness += c.WAR_PUC;
            s.ins_accident += c.WAR_PUW;
            s.pay_pension += c.WAR_FUE;
            s.pay_disability += c.WAR_FUR;
            s.pay_sickness += c.WAR_FUC;
            s.pay_accident += c.WAR_FUW;
            s.health += c.WAR_PUZ;
            s.labour += c.WAR_FFP;
            s.guaranteed += c.WAR_FFG;
            s.posts += posts_of(c);
            s.insured.insert("P" + std::to_string(p->REC_NO));
        }
        // Contracts add contributions but no posts, because they have no working time.
        for (const ContractPay* c : m.contracts) {
            s.ins_pension += c->WAR_PUE;
            s.ins_disability += c->WAR_PUR;
            s.ins_sickness += c->WAR_PUC;
            s.ins_accident += c->WAR_PUW;
            s.pay_pension += c->WAR_FUE;
            s.pay_disability += c->WAR_FUR;
            s.pay_sickness += c->WAR_FUC;
            s.pay_accident += c->WAR_FUW;
            s.health += c->WAR_PUZ;
            s.labour += c->WAR_FFP;
            s.guaranteed += c->WAR_FFG;
            // The same key as for an employee's card, so several contracts, or a contract beside a
            // job, do not raise the number of insured persons.
            s.insured.insert("P" + std::to_string(c->person));
        }
        if (variant == 3)
            for (const Owner* ow : m.owners) add_owner(s, *ow);
    }
    const Decimal pension = s.ins_pension + s.pay_pension, disability = s.ins_disability + s.pay_disability;
    const Decimal sickness = s.ins_sickness + s.pay_sickness, accident = s.ins_accident + s.pay_accident;
    // The 1.3 layout has no line for the payer's sickness part, so the payer's sum there is the
    // accident part alone. In XML both parts have their elements and both enter the sum.
    const Decimal payer_sum = k.v13() ? s.pay_accident : s.pay_accident + s.pay_sickness;
    // The result is dereferenced at once, so d.month has to be a real month from 1 to 12.
    const Date first = *Date::from_ymd(d.year, d.month, 1);

    KEDU_POCZ(k);
    DP_POCZ(k);
    ZUS_POCZ(k);
    block(k, "DADRA", {Value("6"), Value(first)});
    DIPL(k, one != nullptr ? owner_payer(*one) : company_payer(d, true, false));
    k.about("deklaracja DRA");
    // An owner declaring alone uses the accident rate from the month row, or zero without one. The
    // company uses its own rate.
    const Decimal rate = one != nullptr ? (one->month ? one->month->STAW_WUW : Decimal()) : d.company.PARAP_FUW;
    // An owner alone counts as one insured person with no posts, even without a month row.
    block(k, "INN7",
          {Value(static_cast<long long>(one != nullptr ? 1 : s.insured.size())),
           Value(one != nullptr ? Decimal() : s.posts), Value(rate)});
    // Nineteen values by position. The first eighteen fill the 1.3 amounts; the last, the payer's
    // sickness part, is read by the XML form alone and so has to stay at the end.
    block(
        k, "ZSDRAI",
        {Value(pension), Value(disability), Value(pension + disability), Value(s.ins_pension), Value(s.ins_disability),
         Value(s.ins_pension + s.ins_disability), Value(s.pay_pension), Value(s.pay_disability),
         Value(s.pay_pension + s.pay_disability), Value(sickness), Value(accident), Value(sickness + accident),
         Value(s.ins_sickness), Value(s.ins_accident), Value(s.ins_sickness + s.ins_accident), Value(s.pay_accident),
         Value(payer_sum), Value(pension + disability + sickness + accident), Value(s.pay_sickness)});
    // No values are needed: the 1.3 layout consists of zeros, and in XML the block writes nothing.
    // The calls keep the block in its place in the 1.3 sequence.
    block(k, "ZWDRA", {});
    block(k, "RIVDRA", {});
    block(k, "ZSDRA", {Value(s.health)});
    block(k, "ZDRAV", {Value(s.labour), Value(s.guaranteed), Value(s.labour + s.guaranteed)});
    block(k, "LSKD", {});
    block(k, "KNDK", {});
    if (one != nullptr) {
        // A missing month becomes a set of zero amounts, so the owner's blocks can be written in
        // the same way.
        const OwnerMonth om = one->month.value_or(OwnerMonth{});
        block(k, "DDDU", {Value(one->KOD_TYTU), Value(om.PODSTAWA), Value(om.PODSTZDR)});
        // Does nothing in 1.3. Here it forms a section of its own, unlike in RCA, where it lies
        // inside the owner's row.
        ZUS_FORMAOPODAT(k, taxation_kind(d.company, *one), om.PODSTZDR, om.WAR_WUZ, om.DOCHODZDR, one->RYCZPRZPR, "XI");
    } else {
        // The empty title makes DDDU write blanks in 1.3 and nothing in XML.
        block(k, "DDDU", {Value(""), Value(Decimal()), Value(Decimal())});
    }
    block(k, "OPLS", {});
    ZUS_DATAUTWORZENIA(k, "XIII", "p1");
    // The three closings go in the reverse order of the openings above.
    ZUS_KON(k);
    DP_KON(k);
    KEDU_KON(k);
    // The owner's record number goes into the file name. No notes are passed, since contracts play
    // no part in this variant.
    if (variant == 2) return finish(k, d, Form::DRA, Subject::Owner, static_cast<int>(one->recno), {});
    return finish(k, d, Form::DRA, variant == 1 ? Subject::Employee : Subject::Company, 0, m.notes);
}

// ---- RCA -----------------------------------------------------------------------

namespace {

// One person's row, filled alike from a card, from contracts or from an owner. Fields left
// untouched are zero or empty, and a kind of 0 means no form of taxation is written.
struct RcaRow {
    std::string surname, first;
    Identity id;
    std::string title, wymiar;
    Decimal pension_base, sickness_base, health_base;
    Decimal ins_pension, ins_disability, ins_sickness, ins_health, pay_pension, pay_disability, pay_accident, third;
    Decimal total, family_allowance, nursing_allowance;
    int64_t family_persons = 0, nursing_persons = 0;
    int kind = 0;
    Decimal income, revenue;
};

void DDORCA(Kedu& k, const RcaRow& r, int number) {
    k.about(ALLTRIM(r.surname + " " + r.first));
    // The order is a contract with two readers: the DDORCA layout takes the first 23 values one
    // after another, and DDORCA_xml() reads the list by index. The last four, from the row number
    // on, lie beyond the layout and serve the XML form.
    block(k, "DDORCA",
          {Value(r.surname),
           Value(r.first),
           Value(r.id.type),
           Value(r.id.number),
           Value(r.title),
           Value(r.wymiar),
           Value(r.pension_base),
           Value(r.sickness_base),
           Value(r.health_base),
           Value(r.ins_pension),
           Value(r.ins_disability),
           Value(r.ins_sickness),
           Value(r.ins_health),
           Value(r.pay_pension),
           Value(r.pay_disability),
           Value(r.pay_accident),
           Value(r.third),
           Value(r.total),
           Value(static_cast<long long>(r.family_persons)),
           Value(r.family_allowance),
           Value(static_cast<long long>(r.nursing_persons)),
           Value(r.nursing_allowance),
           Value(r.family_allowance + r.nursing_allowance),
           Value(number),
           Value(r.kind),
           Value(r.income),
           Value(r.revenue)});
}

}  // namespace

// Variant 1 covers employees and contracts, and variant 2 adds the owners, so the numbers do not
// mean the same as in ZUSDRA, where 2 is a single owner.
Result<Document> ZUSRCA(const Data& d, int variant, const Options& o) {
    TRYV(need_owners(d));
    const Month m = select_month(d);
    // The employees' file is refused when there is no employee at all, or when someone employed in
    // the month has no card.
    if (variant == 1 && (!m.any_employee || !m.employees_without_card.empty()))
        return Error(kErrNoData, "Brak płac. Niemożliwe jest utworzenie prawidłowego pliku dla Płatnika");
    Kedu k(o.version, Form::RCA, o.today, o.program_version);
    const bool v13 = k.v13();
    KEDU_POCZ(k);
    DP_POCZ(k);
    ZUS_POCZ(k);
    block(k, "DORCA", {Value(*Date::from_ymd(d.year, d.month, 1)), Value(Decimal())});
    DIPL(k, company_payer(d, true, false));
    // Runs on through employees, contracts and owners, so each row in the document has its own
    // number, starting from 1.
    int number = 0;
    for (const Person* p : m.employees) {
        const Card& c = *p->card;
        RcaRow r;
        r.surname = p->NAZWISKO;
        r.first = p->IMIE1;
        r.id = identity_of(p->PESEL, p->NIP, p->RODZ_DOK, p->DOWOD_OSOB);
        r.title = c.KOD_TYTU;
        r.wymiar = ZUSWYMIAR(k.version(), c.WYMIARL, c.WYMIARM);
        // With PENSJA 5000, DOPL_BZUS 200 and ZASI_BZUS 300, both bases are 4500.
        r.pension_base = r.sickness_base = c.PENSJA - c.DOPL_BZUS - c.ZASI_BZUS;
        // Starts from the gross total and takes off the same two amounts and the insured person's
        // own deductions. With a gross of 5000, 200, 300, WAR_PF3 0 and WAR_PSUM 600, the base is
        // 3900.
        r.health_base = c.BRUT_RAZEM - (c.DOPL_BZUS + c.ZASI_BZUS + c.WAR_PF3 + c.WAR_PSUM);
        r.ins_pension = c.WAR_PUE;
        r.ins_disability = c.WAR_PUR;
        r.ins_sickness = c.WAR_PUC;
        r.ins_health = c.WAR_PUZ;
        r.pay_pension = c.WAR_FUE;
        r.pay_disability = c.WAR_FUR;
        r.pay_accident = c.WAR_FUW;
        r.third = c.WAR_PF3;
        // The labour and guaranteed funds are taken off because this row does not report them; DRA
        // does in ZDRAV. The health contribution is added in 1.3 alone. With sums of 600 and 900,
        // funds of 100 and 5 and health of 300, the total is 1695 in 1.3 and 1395 in XML.
        r.total = c.WAR_PSUM + c.WAR_FSUM - (c.WAR_FFP + c.WAR_FFG) + (v13 ? c.WAR_PUZ : Decimal());
        r.family_persons = c.ILOSO_RODZ.to_int();
        r.family_allowance = c.ZASIL_RODZ;
        r.nursing_persons = c.ILOSO_PIEL.to_int();
        r.nursing_allowance = c.ZASIL_PIEL;
        DDORCA(k, r, ++number);
    }
    // Contracts: one row per person and insurance title, in the order of first appearance.
    std::vector<RcaRow> merged;
    // Maps person and title to a place in merged. An index is kept, because push_back may move the
    // rows.
    std::map<std::pair<int64_t, std::string>, size_t> row_of;
    for (size_t i = 0; i < m.contracts.size(); ++i) {
        const ContractPay* c = m.contracts[i];
        // The size before the push is the index of the new row. Contracts of persons 5, 7 and 5
        // with one title give rows 0 and 1, and the third adds to row 0. A different title would
        // open a new row for the same person.
        const auto [at, fresh] = row_of.try_emplace(std::make_pair(c->person, c->KOD_TYTU), merged.size());
        if (fresh) {
            const Person* p = m.contract_persons[i];
            RcaRow r;
            r.surname = p->NAZWISKO;
            r.first = p->IMIE1;
            r.id = identity_of(p->PESEL, p->NIP, p->RODZ_DOK, p->DOWOD_OSOB);
            r.title = c->KOD_TYTU;
            merged.push_back(std::move(r));
        }
        RcaRow& r = merged[at->second];
        // The pay enters the pension base only when the contract has a pension or disability
        // contribution from either side. The test is made for each contract, so a merged row may
        // take the pay of some and not of others.
        if (!(c->WAR_PUE.is_zero() && c->WAR_PUR.is_zero() && c->WAR_FUE.is_zero() && c->WAR_FUR.is_zero()))
            r.pension_base += c->PENSJA;
        // The sickness base has its own test, because a contract may carry pension contributions
        // without a sickness one.
        if (!(c->WAR_PUC.is_zero() && c->WAR_FUC.is_zero())) r.sickness_base += c->PENSJA;
        // Added without a test, unlike the two bases above.
        r.health_base += c->PENSJA - (c->WAR_PF3 + c->WAR_PSUM);
        r.ins_pension += c->WAR_PUE;
        r.ins_disability += c->WAR_PUR;
        r.ins_sickness += c->WAR_PUC;
        r.ins_health += c->WAR_PUZ;
        r.pay_pension += c->WAR_FUE;
        r.pay_disability += c->WAR_FUR;
        r.pay_accident += c->WAR_FUW;
        r.third += c->WAR_PF3;
        r.total += c->WAR_PSUM + c->WAR_FSUM - (c->WAR_FFP + c->WAR_FFG) + (v13 ? c->WAR_PUZ : Decimal());
    }
    for (const RcaRow& r : merged) DDORCA(k, r, ++number);
    if (variant == 2) {
        for (const Owner* ow : m.owners) {
            const OwnerMonth& om = *ow->month;
            const NameParts n = NAZ_IMIE_split(ow->NAZ_IMIE);
            RcaRow r;
            r.surname = n.surname;
            r.first = n.first;
            r.id = identity_of(ow->PESEL, ow->NIP, ow->RODZ_DOK, ow->DOWOD_OSOB);
            r.title = ow->KOD_TYTU;
            // Owners have no working time: 1.3 gets its six blanks, and the empty text in XML
            // makes DDORCA_xml() leave the element out.
            r.wymiar = v13 ? std::string(6, ' ') : std::string();
            r.pension_base = r.sickness_base = om.PODSTAWA;
            r.health_base = om.PODSTZDR;
            r.ins_pension = om.WAR_WUE;
            r.ins_disability = om.WAR_WUR;
            r.ins_sickness = om.WAR_WUC;
            r.ins_health = om.WAR_WUZ;
            // The owner's accident contribution goes into the payer's field, the one accident
            // amount the row has.
            r.pay_accident = om.WAR_WUW;
            // Built from the single contributions, since an owner's month has no ready sum. As for
            // employees, health is added in 1.3 alone.
            r.total = om.WAR_WUE + om.WAR_WUR + om.WAR_WUC + om.WAR_WUW + (v13 ? om.WAR_WUZ : Decimal());
            // The form of taxation exists in XML alone, so in 1.3 the kind stays 0.
            if (!v13) {
                r.kind = taxation_kind(d.company, *ow);
                r.income = om.DOCHODZDR;
                r.revenue = ow->RYCZPRZPR;
            }
            DDORCA(k, r, ++number);
        }
    }
    // Clears the name set for the last person, because the closing blocks belong to nobody in
    // particular.
    k.about("");
    block(k, "OPLR", {});
    ZUS_DATAUTWORZENIA(k, "IV", "p1");
    ZUS_KON(k);
    DP_KON(k);
    KEDU_KON(k);
    return finish(k, d, Form::RCA, variant == 1 ? Subject::Employee : Subject::Company, 0, m.notes);
}

// ---- RZA -----------------------------------------------------------------------

Result<Document> ZUSRZA(const Data& d, int variant, const Options& o, uint32_t owner_recno) {
    // KEDU 5.4 has no RZA.
    if (o.version == Version::Kedu54)
        return Error(kErrRefused, " Dokumentu ZUS RZA nie ma w KEDU 5.4 - wybierz format pliku 1.3 ");
    // Needed before the payer is chosen: without owners company_payer() would fall back to the
    // company's own data.
    TRYV(need_owners(d));
    Kedu k(Version::Kedu13, Form::RZA, o.today, o.program_version);
    std::vector<const Owner*> rows;
    // The NIP is taken as it stands in the data and the name from NAZWA_SKR, which is what the two
    // flags ask for.
    Payer payer = company_payer(d, false, true);
    const Owner* one = nullptr;
    if (variant == 2) {
        one = owner_by_recno(d, owner_recno);
        if (one == nullptr) return Error(kErrNoOwner, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
        // An owner without a month row gives a document with a zero sum and no person's row.
        if (one->month) rows.push_back(one);
        // For a partnership company_payer() returns the partnership itself, so the single owner
        // has to replace it here.
        if (d.company.partnership) {
            payer = owner_payer(*one);
            // owner_payer() has converted the NIP; this puts back the value as stored, in line
            // with the flag passed above.
            payer.nip = one->NIP;
        }
    } else {
        for (const Owner& ow : d.owners)
            if (ow.month) rows.push_back(&ow);
    }
    // The sum is needed ahead of the rows, because DORZA, which carries it, comes before them.
    Decimal total;
    for (const Owner* ow : rows) total += ow->month->WAR_WUZ;
    KEDU_POCZ(k);
    DP_POCZ(k);
    ZUS_POCZ(k);
    block(k, "DORZA", {Value(*Date::from_ymd(d.year, d.month, 1)), Value(total)});
    DIPL(k, payer);
    for (const Owner* ow : rows) {
        const NameParts n = NAZ_IMIE_split(ow->NAZ_IMIE);
        k.about(ow->NAZ_IMIE);
        // The identifier is PESEL in each row, without the choice made by identity_of(). The
        // values follow the DDORZA layout.
        block(k, "DDORZA",
              {Value(n.surname), Value(n.first), Value("P"), Value(ow->PESEL), Value(ow->KOD_TYTU),
               Value(ow->month->PODSTZDR), Value(ow->month->WAR_WUZ)});
    }
    block(k, "OPLR", {});
    ZUS_KON(k);
    DP_KON(k);
    KEDU_KON(k);
    // Here one cannot be null, since variant 2 has already returned when the owner was not found.
    if (variant == 2) return finish(k, d, Form::RZA, Subject::Owner, static_cast<int>(one->recno), {});
    return finish(k, d, Form::RZA, Subject::Company, 0, {});
}

}  // namespace tvx::zus

#undef TVX_READ
#undef TVX_TEXT
