/*
 * Builds a summary of a company's contracts and other payments and renders it in two forms.
 * gather_contract_summary reads the persons and the contracts from their tables, filters them by
 * the user's choice and hangs each contract on its person. The result goes either to
 * UMOWYSUM_text, a fixed-width printout with totals per person and for the whole period, or to
 * UMOWYSUM_data, a record with one row per contract. Both need the choice that was used for
 * gathering, because it decides which date is date1 and so which heading belongs to it.
 */
#include "payroll/contract_summary.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

struct Filter {
    char letter;
    const char* description;
    const char* tytul;
};
// The '*' row must stay: it is the fallback for an unknown letter, and its empty code means no
// filtering by title.
const Filter kFilters[] = {{'*', "wszystkie umowy", ""},
                           {'A', "umowy aktywizacyjne", "1"},
                           {'C', "czlonkowstwo w spoldzielniach", "2"},
                           {'E', "emerytury i renty zagraniczne", "3"},
                           {'F', "swiadczenia z FP i FGSP", "4"},
                           {'Z', "umowy zlecenia", "5"},
                           {'P', "prawa autorskie i podobne", "6"},
                           {'I', "inne zrodla", "7"},
                           {'R', "ryczalty do 200zl", "8"},
                           {'S', "obowiazki spoleczne", "9"},
                           {'O', "obcokrajowcy", "10"},
                           {'D', "umowy o dzieło", "11"}};

// An amount row is 55 or 25 leading columns plus its amounts: 68 + 6 blanks = 74 for the first
// kind, 93 + 11 = 104 for the second, so both end at column 129. Changing a width here means
// changing the headings in UMOWYSUM_text as well.
const int kFirstWidths[] = {11, 9, 10, 9, 9, 9, 11};
const int kSecondWidths[] = {8, 8, 7, 9, 8, 8, 7, 9, 7, 6, 7, 9};

template <size_t N>
std::string amounts(const std::array<Decimal, N>& v, const int (&widths)[N]) {
    std::string s;
    for (size_t i = 0; i < N; ++i) s += (i ? " " : "") + STR(v[i], widths[i], 2);
    return s;
}

std::string full_name(const SummaryPerson& p) {
    std::string s = p.NAZWISKO;
    for (const std::string* part : {&p.IMIE1, &p.IMIE2})
        if (!part->empty()) s += " " + *part;
    return s;
}

}  // namespace

// Expects the code already trimmed. "5" has no line of its own: like an empty or unknown code it
// ends as Z.
std::string UMOWYSUMKODUJTYTUL(std::string_view t) {
    if (t == "1") return "A";
    if (t == "2") return "C";
    if (t == "3") return "E";
    if (t == "4") return "F";
    if (t == "6") return "P";
    if (t == "7") return "I";
    if (t == "8") return "R";
    if (t == "9") return "S";
    if (t == "10" || t == "0") return "O";
    if (t == "11") return "D";
    return "Z";
}

// On an unknown letter both outputs keep their old contents, so the caller has to check the result
// before using them.
bool contract_filter(char letter, std::string& description, std::string& tytul) {
    for (const Filter& f : kFilters)
        if (f.letter == letter) {
            description = f.description;
            tytul = f.tytul;
            return true;
        }
    return false;
}

Result<ContractSummary> gather_contract_summary(dbf::Table& prac, dbf::Table& umowy, std::string_view company,
                                                const SummaryChoice& c) {
    ContractSummary s;
    std::string wanted_title;
    if (!contract_filter(c.type, s.description, wanted_title)) contract_filter('*', s.description, wanted_title);
    const std::string firma = PADL(company, 3);
    // A surname alone is a prefix of the surnames; with a first name the whole
    // surname is compared and the first name is the prefix.
    const std::string key = ALLTRIM(c.surname).empty()      ? std::string()
                            : ALLTRIM(c.first_name).empty() ? RTRIM(c.surname)
                                                            : PADR(c.surname, 30) + ALLTRIM(c.first_name);
    auto ours = [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; };
    TRYV(detail::each_row(prac, "prac", "+" + firma, ours, [&](const dbf::Table& r) {
        // The fields are joined untrimmed, so the first name starts after the padded surname, as
        // in `key`: a surname of 8 letters is followed by 22 blanks, then Jan, which also finds
        // Janusz. An empty key has length 0 and matches everyone.
        const std::string name = r.get("NAZWISKO").text() + r.get("IMIE1").text();
        if (name.compare(0, key.size(), key) != 0) return;
        SummaryPerson p;
        p.recno = r.number("REC_NO").to_int();
        p.NAZWISKO = ALLTRIM(r.get("NAZWISKO").text());
        p.IMIE1 = ALLTRIM(r.get("IMIE1").text());
        p.IMIE2 = ALLTRIM(r.get("IMIE2").text());
        s.persons.push_back(std::move(p));
    }));
    // Names are compared as bytes, and persons with the same three names keep the order in which
    // they were read.
    std::stable_sort(s.persons.begin(), s.persons.end(), [](const SummaryPerson& a, const SummaryPerson& b) {
        return std::tie(a.NAZWISKO, a.IMIE1, a.IMIE2) < std::tie(b.NAZWISKO, b.IMIE1, b.IMIE2);
    });
    bool any_contract = false;
    std::map<std::string, std::vector<SummaryContract>> by_person;
    TRYV(detail::each_row(umowy, "umowy1", "+" + firma, ours, [&](const dbf::Table& r) {
        // Set before the date and title filters, so `any` is true for a company with contracts
        // even when the choice leaves none of them.
        any_contract = true;
        const Date contract = r.date("DATA_UMOWY"), paid = r.date("DATA_WYP");
        SummaryContract k;
        k.date1 = c.dates == 2 ? paid : contract;
        k.date2 = c.dates == 2 ? contract : paid;
        // Both ends of the period are included. A contract without the chosen date is dropped, so
        // with dates == 2 one without DATA_WYP does not appear.
        if (k.date1.empty() || k.date1 < c.from || c.to < k.date1) return;
        const std::string tytul = ALLTRIM(r.get("TYTUL").text());
        if (!wanted_title.empty() && tytul != wanted_title) return;
        k.letter = UMOWYSUMKODUJTYTUL(tytul);
        k.NUMER = r.get("NUMER").text();
        k.PPK = r.get("PPK").text() == "T";
        const char* first[] = {"BRUT_RAZEM", "KOSZT", "DOCHOD", "WAR_PUZ", "PODATEK", "POTRACENIA", "DO_WYPLATY"};
        for (size_t i = 0; i < 7; ++i) k.first[i] = r.number(first[i]);
        const char* second[] = {"WAR_PUE", "WAR_PUR", "WAR_PUC", "WAR_PSUM", "WAR_FUE", "WAR_FUR", "WAR_FUW"};
        for (size_t i = 0; i < 7; ++i) k.second[i] = r.number(second[i]);
        // Entries 7, 10 and 11 are computed. With 130 in [3], 90 + 60 + 10 in [4] to [6] and 20 +
        // 1 in [8] and [9], they become 160, 21 and 130 + 160 + 21 = 311. The order matters, since
        // [11] uses the other two.
        k.second[7] = k.second[4] + k.second[5] + k.second[6];
        k.second[8] = r.number("WAR_FFP");
        k.second[9] = r.number("WAR_FFG");
        k.second[10] = k.second[8] + k.second[9];
        k.second[11] = k.second[3] + k.second[7] + k.second[10];
        const char* keys[] = {"brut_zasad", "zasi_bzus", "koszt",   "dochod",     "war_puz", "podatek", "do_wyplaty",
                              "war_pue",    "war_pur",   "war_puc", "war_psum",   "war_fue", "war_fur", "war_fuw",
                              "war_fsum",   "war_ffp",   "war_ffg", "potracenia", "ppkzs1",  "ppkzk1",  "ppkzs2",
                              "ppkzk2",     "ppkps1",    "ppkpk1",  "ppkps2",     "ppkpk2",  "ppkppm"};
        // The lower-case key also names the field once upper-cased, so a key added to the list
        // needs a field of that name. war_fsum comes straight from the table here, while the text
        // form adds its three parts.
        for (const char* name : keys) k.data.set(name, Value(r.number(UPPER(name))));
        k.data.set("typ", Value(k.letter));
        k.data.set("data1", Value(k.date1));
        k.data.set("data2", Value(k.date2));
        k.data.set("numer", Value(ALLTRIM(k.NUMER)));
        // Contracts are collected for persons the name filter dropped as well; the next loop picks
        // up only those of the persons kept.
        by_person[r.get("IDENT").text()].push_back(std::move(k));
    }));
    for (SummaryPerson& p : s.persons) {
        // person_ident has to give exactly the text stored in IDENT, otherwise the person keeps an
        // empty contract list.
        auto at = by_person.find(person_ident(p.recno));
        if (at == by_person.end()) continue;
        p.contracts = std::move(at->second);
        std::stable_sort(p.contracts.begin(), p.contracts.end(),
                         [](const SummaryContract& a, const SummaryContract& b) { return a.date1 < b.date1; });
    }
    s.any = !s.persons.empty() || any_contract;
    return s;
}

std::vector<std::string> UMOWYSUM_text(const ContractSummary& s, const SummaryChoice& c, std::string_view symbol) {
    std::vector<std::string> out;
    out.push_back(" ZESTAWIENIE UMOW i INNYCH WYPLAT za okres od  " + DTOC(c.from) + "  do  " + DTOC(c.to) + "   (" +
                  s.description + ")        FIRMA: " + std::string(symbol));
    if (!ALLTRIM(c.surname).empty()) out.push_back(" DLA:  " + ALLTRIM(c.surname));
    const std::string d1 = c.dates == 2 ? "Data wypł." : "Data umowy", d2 = c.dates == 2 ? "Data umowy" : "Data wypł.";
    auto boxed = [&](const std::string& text) { out.push_back("│" + PADR(text, 128) + "│"); };
    std::string top;
    // The line character takes several bytes in UTF-8, so it is appended 128 times instead of
    // using the fill constructor, which repeats a single char.
    for (int i = 0; i < 128; ++i) top += "─";
    out.push_back("┌" + top + "┐");
    boxed(PADR(" Nazwisko i imiona", 20) + " Mi " + PADC("I N F O R M A C J E   O   Z L E C E N I U", 104));
    boxed(std::string(20, ' ') + " es " + PADC("Numer", 5) + " " + PADC(d1, 10) + " " + PADC(d2, 10) + " R " +
          PADL("Przychód", 11) + " " + PADL("Koszty", 9) + " " + PADL("Dochód", 10) + " " + PADL("ZUS zdrow", 9) + " " +
          PADL("Podatek", 9) + " " + PADL("Potrąceni", 9) + " " + PADL("Do wypłaty", 11));
    boxed(std::string(20, ' ') + " ąc " + PADC("Skladki ZUS wykonawcy", 35) + " " +
          PADC("Skladki ZUS zleceniodawcy", 35) + " " + PADC("Fundusze", 22) + " " + PADL("Razem", 9));
    boxed(std::string(24, ' ') + PADL("Emeryt.", 8) + " " + PADL("Rentowa", 8) + " " + PADL("Chorob", 7) + " " +
          PADL("SUMA", 9) + " " + PADL("Emeryt.", 8) + " " + PADL("Rentowa", 8) + " " + PADL("Wypadk", 7) + " " +
          PADL("SUMA", 9) + " " + PADL("Pracy", 7) + " " + PADL("GSP", 6) + " " + PADL("SUMA", 7) + " " +
          PADL("Skł.i fun", 9));
    out.push_back("└" + top + "┘");
    std::array<Decimal, 7> grand1{};
    std::array<Decimal, 12> grand2{};
    for (const SummaryPerson& p : s.persons) {
        if (p.contracts.empty()) continue;
        const std::string name = full_name(p);
        std::array<Decimal, 7> sum1{};
        std::array<Decimal, 12> sum2{};
        bool first = true;
        for (const SummaryContract& k : p.contracts) {
            // A name is spread over the two lines of the first contract: of 27 characters, 20
            // stand on the first and 7 on the second; anything past 40 is cut. Further contracts
            // of the same person get blanks instead.
            const std::string head = first ? " " + PADR(LEFT(name, 20), 20) : std::string(21, ' ');
            out.push_back(head + " " + STR(Decimal(k.date1.month()), 2) + " " + PADR(k.NUMER, 5) + " " + DTOC(k.date1) +
                          " " + (k.date2.empty() ? std::string(10, ' ') : DTOC(k.date2)) + " " + k.letter + " " +
                          amounts(k.first, kFirstWidths));
            out.push_back((first ? " " + PADR(SUBSTR(name, 21, 20), 20) + "    " : std::string(25, ' ')) +
                          amounts(k.second, kSecondWidths));
            if (k.PPK)
                out.push_back("                  PPK - pracownik: podst.:" + STR(k.data.get("ppkzk1").number(), 8, 2) +
                              " dodat.:" + STR(k.data.get("ppkzk2").number(), 8, 2) +
                              " pracodaw.: podst.:" + STR(k.data.get("ppkpk1").number(), 8, 2) +
                              " dodat.:" + STR(k.data.get("ppkpk2").number(), 8, 2) +
                              " dol.podst.:" + STR(k.data.get("ppkppm").number(), 8, 2));
            for (size_t i = 0; i < 7; ++i) sum1[i] += k.first[i];
            for (size_t i = 0; i < 12; ++i) sum2[i] += k.second[i];
            first = false;
        }
        // A single contract gets no total line, which would only repeat it; the sums are still
        // built, because the grand totals are made from them.
        if (p.contracts.size() > 1) {
            out.push_back("                           R A Z E M                   " + amounts(sum1, kFirstWidths));
            out.push_back(std::string(25, ' ') + amounts(sum2, kSecondWidths));
        }
        // 32 blanks and 98 strokes give 130 columns, the width of the box with its two edges.
        std::string rule(32, ' ');
        for (int i = 0; i < 98; ++i) rule += "─";
        out.push_back(rule);
        for (size_t i = 0; i < 7; ++i) grand1[i] += sum1[i];
        for (size_t i = 0; i < 12; ++i) grand2[i] += sum2[i];
    }
    out.push_back(std::string(130, '='));
    out.push_back("                           OGÓŁEM ZA OKRES             " + amounts(grand1, kFirstWidths));
    out.push_back(std::string(25, ' ') + amounts(grand2, kSecondWidths));
    return out;
}

Record UMOWYSUM_data(const ContractSummary& s, const SummaryChoice& c, std::string_view symbol) {
    Record d;
    d.set("opis", Value(s.description));
    d.set("od_kontr", Value(ALLTRIM(c.surname)));
    d.set("dataod", Value(c.from));
    d.set("datado", Value(c.to));
    d.set("firma", Value(std::string(symbol)));
    d.set("data1n", Value(c.dates == 2 ? "Data wypł." : "Data umowy"));
    d.set("data2n", Value(c.dates == 2 ? "Data umowy" : "Data wypł."));
    List rows;
    for (const SummaryPerson& p : s.persons)
        for (const SummaryContract& k : p.contracts) {
            // A copy, since the summary is const and can be rendered again; the person's fields
            // are repeated in each row, and a person without contracts gives no row.
            Record r = k.data;
            r.set("id", Value(static_cast<long long>(p.recno)));
            r.set("nazwisko", Value(p.NAZWISKO));
            r.set("imie1", Value(p.IMIE1));
            r.set("imie2", Value(p.IMIE2));
            rows.emplace_back(std::move(r));
        }
    d.set("umowy", Value(std::move(rows)));
    return d;
}

}  // namespace tvx::payroll
