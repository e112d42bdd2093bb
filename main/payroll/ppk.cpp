/*
 * Turns the payroll tables into one plan file: the company's switches and participants are read
 * into memory, persons are marked as chosen, and the marked ones are written out as XML text that
 * is then saved. WczytajDane fills aPracownicy but not aFirma, so the caller sets aFirma from
 * ppk_company before XMLGeneruj. The same kind has to go to WczytajDane, wybierz and XMLGeneruj,
 * because the month's sums are loaded for the contribution kinds alone and the leaving mark is set
 * for the leaving kind alone. Loading again replaces the list and with it the earlier choices.
 */
#include "payroll/ppk.h"

#include <algorithm>

#include "base/files.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "edecl/xml_values.h"
#include "payroll/errors.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

using edecl::DATE2STRXML;
using edecl::STR2SXML;
using edecl::TKWOTA2;

std::string ppk_kind_title(PpkKind kind) {
    switch (kind) {
        case PpkKind::Registration: return "REJESTRACJA UCZESTNIKA PPK";
        case PpkKind::Contribution: return "SKŁADKA PPK";
        case PpkKind::Correction: return "KOREKTA SKŁADKI PPK";
        case PpkKind::Declarations: return "DEKLARACJE UCZESTNIKA PPK";
        case PpkKind::Leaving: return "ZAKOŃCZENIE ZATRUDNIENIAPRACOWNIKA PPK";
    }
    // Reached only by a value outside the enumerators; the switch has no default branch, so a new
    // kind needs its own case.
    return "";
}

PpkCompany ppk_company(const Record& firma) {
    PpkCompany c;
    c.id = firma.get("ID").number().to_int();
    // Hyphens are dropped wherever they stand: "123-456-78-90" becomes "1234567890".
    for (char ch : ALLTRIM(firma.get("NIP").text()))
        if (ch != '-') c.nip += ch;
    c.regon = SUBSTR(firma.get("NR_REGON").text(), 3, 9);
    // The three switches decide in XMLGeneruj whether the person's identifiers are written; a
    // blank field, or a text other than exactly "T", leaves the identifier out.
    c.exp_id = firma.get("PPKEIDKADR").text() == "T";
    c.exp_id_eppk = firma.get("PPKEIDEPPK").text() == "T";
    c.exp_id_pzif = firma.get("PPKEIDPZIF").text() == "T";
    return c;
}

namespace {

// Copies the current row into a person that no longer depends on the table's position. The texts
// are trimmed because XMLGeneruj decides with empty() whether the optional elements are written,
// and a field of blanks has to count as empty.
PpkPerson person_of(const dbf::Table& r, const Date& today) {
    auto t = [&](const char* f) { return ALLTRIM(r.get(f).text()); };
    PpkPerson p;
    p.id = t("PPKIDKADR");
    // Without an own identifier the record number stands in, so a loaded person has a non-empty
    // id.
    if (p.id.empty()) p.id = std::to_string(r.number("REC_NO").to_int());
    p.imie = t("IMIE1");
    p.imie2 = t("IMIE2");
    p.nazwisko = t("NAZWISKO");
    const std::string sex = t("PLEC");
    // Anything but "M" or "K", a blank included, is passed on as "N".
    p.plec = sex == "M" || sex == "K" ? sex : "N";
    p.pesel = t("PESEL");
    p.data_urodzenia = r.get("DATA_UR").date();
    p.rodzaj_dowodu = t("RODZ_DOK");
    p.numer_dowodu = t("DOWOD_OSOB");
    p.kraj = t("DOKIDKRAJ");
    // The default reaches two elements of the file, OBYW and ADR_ZAM_KRAJ.
    if (p.kraj.empty()) p.kraj = "PL";
    p.kod_pocztowy = t("KOD_POCZT");
    p.poczta = t("POCZTA");
    p.miejscowosc = t("MIEJSC_ZAM");
    p.ulica = t("ULICA");
    p.nr_domu = t("NR_DOMU");
    p.nr_mieszkania = t("NR_MIESZK");
    p.pracodawca_dod_proc = r.number("PPKPS2");
    p.data_dek = today;
    // The rates are loaded for everybody, but zmiana_pod and zmiana_dod start as false; a rate
    // enters the file only once its flag is set.
    p.zmiana_pod_stawka = r.number("PPKZS1");
    p.zmiana_dod_stawka = r.number("PPKZS2");
    p.data_zwolnienia = r.get("DATA_ZWOL").date();
    p.id_eppk = t("PPKIDEPPK");
    p.id_pzif = t("PPKIDPZIF");
    return p;
}

// Adds instead of assigning, because a card and several contracts of one month may fall to the
// same person: 50.00 on the card and 20.00 on a contract give 70.00. Cards and contracts carry the
// four amounts under the same field names.
void add_amounts(PpkPerson& p, const dbf::Table& r) {
    p.wart_podst_pracownika += r.number("PPKZK1");
    p.wart_dodat_pracownika += r.number("PPKZK2");
    p.wart_podst_pracodawcy += r.number("PPKPK1");
    p.wart_dodat_pracodawcy += r.number("PPKPK2");
}

bool contribution(PpkKind k) { return k == PpkKind::Contribution || k == PpkKind::Correction; }

}  // namespace

// Works in two passes: the wanted persons are first collected from prac and sorted, then each gets
// the month's amounts from etaty and umowy. An error in the second pass returns with the list
// holding only the persons finished so far, so the list is to be used only after success.
Status TPPK::WczytajDane(dbf::Table& prac, dbf::Table& etaty, dbf::Table& umowy, std::string_view company, PpkKind kind,
                         int month, int year, const Date& today) {
    aPracownicy.clear();
    // March is " 3", padded with a blank and not a zero, since the text is both part of the etaty
    // key and compared with MC as stored.
    cMiesiac = contribution(kind) ? STR(Decimal(month), 2) : std::string();
    // Padded on the left to three characters, the form in which it is compared with FIRMA: "1"
    // becomes "  1".
    const std::string firma = PADL(company, 3);
    struct Row {
        PpkPerson p;
        int64_t rec_no;
        std::string key;
    };
    std::vector<Row> rows;
    // With the index present each_row relies on the key prefix and never calls the match function.
    // A condition that the key does not cover, like the PPK test here, therefore belongs in the
    // visiting function, which runs on both paths.
    TRYV(detail::each_row(
        prac, "prac", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            const std::string ppk = ALLTRIM(r.get("PPK").text());
            // The leaving file takes persons who are no longer marked "T" and have a leaving date;
            // a person still marked "T" is not listed there even with such a date.
            const bool wanted = kind == PpkKind::Leaving
                                    ? (ppk.empty() || ppk == "N") && !r.get("DATA_ZWOL").date().empty()
                                    : ppk == "T";
            if (!wanted) return;
            // The name fields go into the sort key untrimmed, so the padding they carry keeps
            // surname and first names in their own columns when the keys are compared.
            rows.push_back({person_of(r, today), r.number("REC_NO").to_int(),
                            r.get("NAZWISKO").text() + r.get("IMIE1").text() + r.get("IMIE2").text()});
        }));
    // A table read without its index comes in file order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    // Built for every kind before the kind is looked at, so month must be 1 to 12 even for a
    // registration or declarations file.
    const Date first = *Date::from_ymd(year, month, 1);
    const Date last = first.end_of_month();
    for (Row& row : rows) {
        PpkPerson& p = row.p;
        if (contribution(kind)) {
            const std::string ident = person_ident(row.rec_no);
            p.okres = std::to_string(year) + "-" + STRZERO(Decimal(month), 2);
            bool card = false;
            TRYV(detail::each_row(
                etaty, "etaty", "+" + firma + ident + cMiesiac,
                [&](const dbf::Table& r) {
                    return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident &&
                           r.get("MC").text() == cMiesiac;
                },
                [&](const dbf::Table& r) {
                    // Only the first card marked "T" counts. The walk cannot be stopped from here,
                    // so the flag makes the later cards pass without effect; it is declared inside
                    // the loop over persons and starts afresh for each.
                    if (card || r.get("PPK").text() != "T") return;
                    card = true;
                    p.ppk = true;
                    add_amounts(p, r);
                }));
            TRYV(detail::each_row(
                umowy, "umowy", "+" + ident, [&](const dbf::Table& r) { return r.get("IDENT").text() == ident; },
                [&](const dbf::Table& r) {
                    const Date paid = r.get("DATA_WYP").date();
                    // The umowy key covers the person alone, so the company and the month are
                    // tested here. Both ends belong to the month: for March 2024 the 1st and the
                    // 31st count. A contract without a payment date is left out before the dates
                    // are compared.
                    if (r.get("FIRMA").text() != firma || paid.empty() || paid < first || paid > last) return;
                    p.ppk = true;
                    add_amounts(p, r);
                }));
        }
        // A person with nothing in the month stays in the list with ppk false, and XMLGeneruj then
        // leaves out the contribution block.
        aPracownicy.push_back(std::move(p));
    }
    return {};
}

// An index past the end is ignored. For the leaving kind zwolnienie follows the choice both ways,
// since XMLGeneruj tests it before it writes the ZWOLNIENIE block.
void TPPK::wybierz(size_t person, bool chosen, PpkKind kind) {
    if (person >= aPracownicy.size()) return;
    aPracownicy[person].wybrany = chosen;
    if (kind == PpkKind::Leaving) aPracownicy[person].zwolnienie = chosen;
}

// Worth asking before XMLGeneruj, which with nobody chosen still returns a document, with an empty
// DANE_UCZESTNIKA.
bool TPPK::any_chosen() const {
    for (const PpkPerson& p : aPracownicy)
        if (p.wybrany) return true;
    return false;
}

namespace {

// Collects the document line by line. Nothing is escaped here, so callers pass text values through
// STR2SXML first, and whoever opens a tag must close it with the same name and indent.
class Lines {
public:
    void add(const std::string& line) { m_text += line + "\r\n"; }
    // One element on a line: the indent, the tags and the value as given.
    void element(int indent, std::string_view name, const std::string& value) {
        add(std::string(static_cast<size_t>(indent), ' ') + "<" + std::string(name) + ">" + value + "</" +
            std::string(name) + ">");
    }
    void open(int indent, std::string_view name) {
        add(std::string(static_cast<size_t>(indent), ' ') + "<" + std::string(name) + ">");
    }
    void close(int indent, std::string_view name) {
        add(std::string(static_cast<size_t>(indent), ' ') + "</" + std::string(name) + ">");
    }
    // Moves the text out, so it is called once, as the last step.
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

// Shared by the contribution and the correction, which differ in the enclosing tags and the depth,
// hence the indent as a parameter.
void contribution_amounts(Lines& x, int indent, const PpkPerson& p) {
    x.element(indent, "SKL_ZA_OKRES", STR2SXML(p.okres));
    x.element(indent, "UCZ_WAR_POD", TKWOTA2(p.wart_podst_pracownika));
    x.element(indent, "UCZ_WAR_DOD", TKWOTA2(p.wart_dodat_pracownika));
    x.element(indent, "FIR_WAR_POD", TKWOTA2(p.wart_podst_pracodawcy));
    x.element(indent, "FIR_WAR_DOD", TKWOTA2(p.wart_dodat_pracodawcy));
    x.element(indent, "UCZ_OBNIZ_SKL_POD", "N");
}

// A null rate leaves PROCENT_SKLADKI out, as for resignation and resumption; a rate of zero is
// still written, because the pointer is tested and not the value.
void declaration(Lines& x, const PpkPerson& p, const char* type, const Decimal* rate) {
    x.open(8, "DEKLARACJA");
    x.element(10, "DATA_DEKLARACJI", DATE2STRXML(p.data_dek));
    x.element(10, "TYP_DEKLARACJI", STR2SXML(type));
    if (rate) x.element(10, "PROCENT_SKLADKI", TKWOTA2(*rate));
    x.close(8, "DEKLARACJA");
}

}  // namespace

std::string TPPK::XMLGeneruj(PpkKind kind, const Date& today, const DateTime& clock) const {
    Lines x;
    x.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    x.add("<PPK wersja=\"1.0\">");
    x.element(2, "WERSJA", "GRUPA_PPK 2.00");
    x.element(2, "GENERACJA", edecl::DATETIME2STRXML(today, clock));
    x.open(2, "PRACODAWCA");
    x.element(4, "NIP", STR2SXML(aFirma.nip));
    x.close(2, "PRACODAWCA");
    x.open(2, "DANE_UCZESTNIKA");
    for (const PpkPerson& p : aPracownicy) {
        if (!p.wybrany) continue;
        x.open(4, "UCZESTNIK");
        // Needs both the company's switch and a value, so no empty identifier element is written.
        if (aFirma.exp_id && !p.id.empty()) x.element(6, "ID_KADRY", STR2SXML(p.id));
        x.element(6, "IMIE", STR2SXML(p.imie));
        if (!p.imie2.empty()) x.element(6, "IMIE2", STR2SXML(p.imie2));
        x.element(6, "NAZWISKO", STR2SXML(p.nazwisko));
        x.element(6, "PLEC", STR2SXML(p.plec));
        x.element(6, "OBYW", STR2SXML(p.kraj));
        x.element(6, "NR_PESEL", STR2SXML(p.pesel));
        x.element(6, "DATA_UR", DATE2STRXML(p.data_urodzenia));
        if (aFirma.exp_id_eppk && !p.id_eppk.empty()) x.element(6, "ID_PPK", STR2SXML(p.id_eppk));
        if (aFirma.exp_id_pzif && !p.id_pzif.empty()) x.element(6, "PZIF_RACH_PPK", STR2SXML(p.id_pzif));
        switch (kind) {
            case PpkKind::Registration:
                x.open(6, "REJESTRACJA");
                x.element(8, "ADR_ZAM_KRAJ", STR2SXML(p.kraj));
                x.element(8, "ADR_ZAM_KOD_POCZ", STR2SXML(p.kod_pocztowy));
                x.element(8, "ADR_ZAM_POCZ", STR2SXML(p.poczta));
                x.element(8, "ADR_ZAM_MSC", STR2SXML(p.miejscowosc));
                if (!p.ulica.empty()) x.element(8, "ADR_ZAM_ULICA", STR2SXML(p.ulica));
                x.element(8, "ADR_ZAM_NR_DOMU", STR2SXML(p.nr_domu));
                if (!p.nr_mieszkania.empty()) x.element(8, "ADR_ZAM_NR_MIESZ", STR2SXML(p.nr_mieszkania));
                x.element(8, "FIR_SKL_DOD_PROCENT", TKWOTA2(p.pracodawca_dod_proc));
                x.close(6, "REJESTRACJA");
                break;
            case PpkKind::Contribution:
                // This break leaves only the switch: the person still appears with the identity
                // elements, and the UCZESTNIK tag is closed below.
                if (!p.ppk) break;
                x.open(6, "SKLADKA");
                contribution_amounts(x, 8, p);
                x.close(6, "SKLADKA");
                break;
            case PpkKind::Correction:
                if (!p.ppk) break;
                x.open(6, "DANE_KOREKT");
                x.open(8, "KOREKTA");
                contribution_amounts(x, 10, p);
                x.close(8, "KOREKTA");
                x.close(6, "DANE_KOREKT");
                break;
            case PpkKind::Declarations:
                if (!p.any_declaration()) break;
                x.open(6, "DANE_DEKLARACJI");
                // The flags are independent, so one person may get several DEKLARACJA elements, in
                // this fixed order.
                if (p.rezygnacja) declaration(x, p, "UCZ_REZYGNACJA", nullptr);
                if (p.wznowienie) declaration(x, p, "UCZ_WZNOWIENIE", nullptr);
                if (p.wznowienie4) declaration(x, p, "UCZ_WZNOWIENIE_4", nullptr);
                if (p.zmiana_pod) declaration(x, p, "UCZ_ZMIANA_SKŁADKI_POD", &p.zmiana_pod_stawka);
                if (p.zmiana_dod) declaration(x, p, "UCZ_ZMIANA_SKŁADKI_DOD", &p.zmiana_dod_stawka);
                x.close(6, "DANE_DEKLARACJI");
                break;
            case PpkKind::Leaving:
                if (!p.zwolnienie) break;
                x.open(6, "ZWOLNIENIE");
                x.element(8, "DATA_ZWOLNIENIA", DATE2STRXML(p.data_zwolnienia));
                x.close(6, "ZWOLNIENIE");
                break;
        }
        x.close(4, "UCZESTNIK");
    }
    x.close(2, "DANE_UCZESTNIKA");
    x.add("</PPK>");
    return x.take();
}

// The period goes only into the contribution and correction names; for the other kinds month and
// year have no effect, so a new file of such a kind gets the same name as the last one.
std::string ppk_file_name(std::string_view symbol, PpkKind kind, int month, int year) {
    const std::string period = std::to_string(year) + "_" + STRZERO(Decimal(month), 2);
    std::string part;
    switch (kind) {
        case PpkKind::Registration: part = "REJESTRACJA"; break;
        case PpkKind::Contribution: part = "SKLADKA_" + period; break;
        case PpkKind::Correction: part = "KOREKTA_" + period; break;
        case PpkKind::Declarations: part = "DEKLARACJE"; break;
        case PpkKind::Leaving: part = "ZWOLNIENIE"; break;
    }
    return "PPK_" + NORMALIZUJNAZWE(ALLTRIM(symbol)) + "_" + part + ".xml";
}

Status ppk_write(const std::filesystem::path& file, std::string_view text) {
    // The error is wrapped to carry the room's own code and the path, with the underlying message
    // kept at the end.
    if (Status s = write_file_atomic(file, text); !s.ok())
        return Error(kErrWrite, "Nie można zapisać pliku " + file.string() + ": " + s.error().message);
    return {};
}

// Lists the flags in the order XMLGeneruj writes them. The parts bring their own separating blank,
// so the text may end in one; with no flag set it is empty.
std::string ppk_declarations_text(const PpkPerson& p) {
    std::string s;
    if (p.rezygnacja) s += "Rezygnacja ";
    if (p.wznowienie) s += "Wznowienie ";
    if (p.wznowienie4) s += "Wznow. po 4 latach ";
    if (p.zmiana_pod) s += "Zmiana skł. podst. ";
    if (p.zmiana_dod) s += "Zmiana skł. dodat.";
    return s;
}

}  // namespace tvx::payroll
