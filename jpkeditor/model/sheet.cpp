// The fields and lists of the editor's pages and the edits of their rows.
#include "model/sheet.h"

#include <algorithm>
#include <array>
#include <deque>
#include <set>

#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "jpk/collector.h"

namespace tvx::jpkeditor {

namespace {

using K = FieldKind;

// "K_10" ... "K_50" and "P_13_1" ... with a lifetime of the program, so the
// columns can hold views of them.
std::string_view kept(std::string text) {
    // A deque that grows only at its end never moves the strings it holds, so views handed out
    // earlier stay valid. In a vector, growth would move short strings, whose characters lie
    // inside the string object, and leave the views dangling.
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text));
}

// Appends one summed amount column for each number from first to last, both included, after the
// given lead columns. The kept name serves as key and as caption: 43 to 50 gives the eight columns
// "K_43" to "K_50".
std::vector<Column> boxes(std::vector<Column> head, int first, int last) {
    for (int n = first; n <= last; ++n) {
        const std::string_view name = kept("K_" + std::to_string(n));
        head.push_back({name, name, K::Amount, 0, true});
    }
    return head;
}

// Built once, on the first call, and then kept, because the list definitions refer to these
// columns for the rest of the run. Seven lead columns and K_10 to K_39 make 37 in all.
const std::vector<Column>& sales_columns() {
    static const std::vector<Column> c = boxes({{"LpSprzedazy", "L.p.", K::Integer},
                                                {"NrKontrahenta", "Nr kontrahenta", K::Text, 32},
                                                {"NazwaKontrahenta", "Nazwa kontrahenta", K::Text, 256},
                                                {"AdresKontrahenta", "Adres kontrahenta", K::Text, 256},
                                                {"DowodSprzedazy", "Dowód sprzedaży", K::Text, 256},
                                                {"DataWystawienia", "Data wystawienia", K::Date},
                                                {"DataSprzedazy", "Data sprzedaży", K::Date}},
                                               10, 39);
    return c;
}

// Works as the sales columns do, with seven lead columns followed by K_43 to K_50, 15 in all. The
// lead key "LpZakupu" must match the number column named in the list definition.
const std::vector<Column>& purchase_columns() {
    static const std::vector<Column> c = boxes({{"LpZakupu", "L.p.", K::Integer},
                                                {"NrDostawcy", "Nr dostawcy", K::Text, 32},
                                                {"NazwaDostawcy", "Nazwa dostawcy", K::Text, 256},
                                                {"AdresDostawcy", "Adres dostawcy", K::Text, 256},
                                                {"DowodZakupu", "Dowód zakupu", K::Text, 256},
                                                {"DataZakupu", "Data zakupu", K::Date},
                                                {"DataWplywu", "Data wpływu", K::Date}},
                                               43, 50);
    return c;
}

// The ledger rows under the writer's keys; the file's elements are in kLedgerElements.
constexpr std::array<Column, 18> kLedger = {{
    {"k1", "Lp.", K::Integer},
    {"k2", "Data", K::Date, 0, false, "Data zdarzenia gospodarczego"},
    {"k3", "Nr dowodu", K::Text, 256, false, "Nr dowodu księgowego"},
    {"k4", "Kontrahent", K::Text, 256, false, "Kontrahent - imię i nazwisko (firma)"},
    {"k5", "Adres", K::Text, 256, false, "Kontrahent- adres"},
    {"k6", "Opis", K::Text, 256, false, "Opis zdarzenia gospodarczego"},
    {"k7", "Przychód", K::Amount, 0, false, "Przychód - wartość sprzedanych towarów i usług"},
    {"k8", "Pozostałe przychody", K::Amount},
    {"k9", "Przychód razem", K::Amount, 0, false, "Przychód - razem przychód (7+8)"},
    {"k10", "Zakup towarów", K::Amount, 0, false, "Zakup towarów handlowych i materiałów wg cen zakupu"},
    {"k11", "Koszty uboczne", K::Amount, 0, false, "Koszty uboczne zakupu"},
    {"k13", "Wydatki (koszty)", K::Amount, 0, false, "Wydatki (koszty) - wynagrodzenia w gotówce i w naturze"},
    {"k14", "Pozostałe wydatki", K::Amount},
    {"k15", "Razem wydatki", K::Amount, 0, false, "Wydatki (koszty) - razem wydatki (12+13)"},
    {"k16", "Pole wolne", K::Amount},
    {"k16o", "Opis kosztu bad.-roz.", K::Text, 256},
    {"k16w", "Wartość bad.-rozw.", K::Amount},
    {"k17", "Uwagi", K::Text, 256},
}};

// P_2A is the key that ties an invoice to its lines, which repeat it as P_2B. The logical columns
// are the ones add_row presets to false, and set_cell cuts text only where the size is above zero.
constexpr std::array<Column, 52> kInvoices = {{
    {"P_1", "P_1|Data wystawienia", K::Date},
    {"P_2A", "P_2A|Nr faktury", K::Text, 255},
    {"P_3A", "P_3A|Nazwa nabywcy", K::Text, 255},
    {"P_3B", "P_3B|Adres nabywcy", K::Text, 255},
    {"P_3C", "P_3C|Nazwa sprzedawcy", K::Text, 255},
    {"P_3D", "P_3D|Adres sprzedawcy", K::Text, 255},
    {"P_4A", "P_4A|Kraj sprzedawcy", K::Text, 2},
    {"P_4B", "P_4B|NIP sprzedawcy", K::Text, 16},
    {"P_5A", "P_5A|Kraj nabywcy", K::Text, 2},
    {"P_5B", "P_5B|NIP nabywcy", K::Text, 16},
    {"P_6", "P_6|Data dostawy", K::Date},
    {"P_13_1", "P_13_1|Netto 23%", K::Amount, 0, true},
    {"P_14_1", "P_14_1|VAT 23%", K::Amount, 0, true},
    {"P_13_2", "P_13_2|Netto 8%", K::Amount, 0, true},
    {"P_14_2", "P_14_2|VAT 8%", K::Amount, 0, true},
    {"P_13_3", "P_13_3|Netto 5%", K::Amount, 0, true},
    {"P_14_3", "P_14_3|VAT 5%", K::Amount, 0, true},
    {"P_13_4", "P_13_4", K::Amount, 0, true},
    {"P_14_4", "P_14_4", K::Amount, 0, true},
    {"P_13_5", "P_13_5", K::Amount, 0, true},
    {"P_14_5", "P_14_5", K::Amount, 0, true},
    {"P_13_6", "P_13_6|Netto 0%", K::Amount, 0, true},
    {"P_13_7", "P_13_7", K::Amount, 0, true},
    {"P_15", "P_15|Należność ogółem", K::Amount, 0, true},
    {"P_16", "P_16|Metoda kasowa", K::Logical},
    {"P_17", "P_17|Samofakturowanie", K::Logical},
    {"P_18", "P_18|Odwrotne obciążenie", K::Logical},
    {"P_19", "P_19", K::Logical},
    {"P_19A", "P_19A", K::Text},
    {"P_19B", "P_19B", K::Text},
    {"P_19C", "P_19C", K::Text},
    {"P_20", "P_20", K::Logical},
    {"P_20A", "P_20A", K::Text},
    {"P_20B", "P_20B", K::Text},
    {"P_21", "P_21", K::Logical},
    {"P_21A", "P_21A", K::Text},
    {"P_21B", "P_21B", K::Text},
    {"P_21C", "P_21C", K::Text},
    {"P_22A", "P_22A", K::Date},
    {"P_22B", "P_22B", K::Text},
    {"P_22C", "P_22C", K::Text},
    {"P_23", "P_23", K::Logical},
    {"P_106E_2", "P_106E_2", K::Logical},
    {"P_106E_3", "P_106E_3", K::Logical},
    {"P_106E_3A", "P_106E_3A", K::Text},
    {"RodzajFaktury", "RodzajFaktury", K::Text, 10},
    {"PrzyczynaKorekty", "PrzyczynaKorekty", K::Text},
    {"NrFaKorygowanej", "NrFaKorygowanej", K::Text},
    {"OkresFaKorygowanej", "OkresFaKorygowanej", K::Text},
    {"ZALZaplata", "ZALZaplata", K::Amount, 0, true},
    {"ZALPodatek", "ZALPodatek", K::Amount, 0, true},
    {"KodWaluty", "KodWaluty", K::Text, 3},
}};

// These rows carry no running number. P_2B holds the number of the invoice they belong to, and
// lines_of_invoice finds them by it.
constexpr std::array<Column, 10> kInvoiceLines = {{
    {"P_2B", "P_2B|Nr faktury", K::Text, 255},
    {"P_7", "P_7|Nazwa towaru lub usługi", K::Text, 255},
    {"P_8A", "P_8A|J.m.", K::Text, 255},
    {"P_8B", "P_8B|Ilość", K::Quantity},
    {"P_9A", "P_9A|Cena netto", K::Amount},
    {"P_9B", "P_9B|Cena zakupu", K::Amount},
    {"P_10", "P_10|Kwota rabatu", K::Amount},
    {"P_11", "P_11|Wartość netto", K::Amount, 0, true},
    {"P_11A", "P_11A|Wartość brutto", K::Amount, 0, true},
    {"P_12", "P_12|Stawka podatku", K::Text, 255},
}};

// A function with a local static, unlike the other lists, because its columns are built at run
// time: the first call builds both column vectors before the definitions that refer to them.
const std::array<ListDef, 2>& vat_lists() {
    static const std::array<ListDef, 2> l = {{
        {"sprzedaz", "Sprzedaż", "SprzedazWiersz", sales_columns(), "LpSprzedazy"},
        {"zakup", "Zakup", "ZakupWiersz", purchase_columns(), "LpZakupu"},
    }};
    return l;
}
// The last entry names the column with the running number, here "k1", which add_row fills and
// renumber rewrites.
const std::array<ListDef, 1> kLedgerLists = {{{"pozycje", "Pozycje", "PKPIRWiersz", kLedger, "k1"}}};
// The empty last entries mean no running number, so add_row sets none and renumber does nothing.
// The order matters: lines_of_invoice takes the invoice lines as element 1.
const std::array<ListDef, 2> kInvoiceLists = {{
    {"Faktury", "Faktury", "Faktura", kInvoices, ""},
    {"Pozycje", "Wiersze", "FakturaWiersz", kInvoiceLines, ""},
}};

// Section titles that more than one header field shares, so that fields of one section carry the
// same text.
constexpr std::string_view kOffice = "Urząd i cel", kDates = "Data wytworzenia i okres", kOther = "Pozostałe dane",
                           kSubject = "Podmiot i adres";

// The fields all three header tables begin with. The last entry ends without a comma because each
// table writes its own after the macro's name. The printout looks up its header rows by these
// keys, so a key renamed here must be renamed there too.
#define TVX_COMMON_HEADER                                                                                              \
    {"KodUrzedu", "Urząd skarbowy", kOffice, K::Text, 4}, {"CelZlozenia", "Cel złożenia", kOffice, K::Integer},        \
        {"DataWytworzeniaJPK", "Data wytworzenia pliku", kDates, K::Stamp},                                            \
        {"DataOd", "Okras, którego dotyczą dane.  Od", kDates, K::Date}, {"DataDo", "Do", kDates, K::Date},            \
        {"DomyslnyKodWaluty", "Domyślny kod waluty", kOther, K::Text, 16},                                             \
        {"NazwaSystemu", "Nazwa systemu", kOther, K::Text, 250},                                                       \
        {"KodFormularza", "Kod formularza", kOther, K::Text, 32},                                                      \
        {"WariantFormularza", "Wariant formularza", kOther, K::Text, 32},                                              \
        {"PelnaNazwa", "Pełna nazwa", kSubject, K::Text, 260}, {"NIP", "NIP", kSubject, K::Text, 16},                  \
        {"REGON", "REGON", kSubject, K::Text, 32}, {"KodKraju", "Kod kraju", kSubject, K::Text, 6},                    \
        {"Wojewodztwo", "Województwo", kSubject, K::Text, 64}, {"Powiat", "Powiat", kSubject, K::Text, 64},            \
        {"Gmina", "Gmina", kSubject, K::Text, 64}, {"Ulica", "Ulica", kSubject, K::Text, 64},                          \
        {"NrDomu", "Nr budynku", kSubject, K::Text, 16}, {"NrLokalu", "Nr lokalu", kSubject, K::Text, 64},             \
        {"Miejscowosc", "Miejscowość", kSubject, K::Text, 64}, {"KodPocztowy", "Kod pocztowy", kSubject, K::Text, 16}, \
        {"Poczta", "Poczta", kSubject, K::Text, 64}, {                                                                 \
        "Email", "Adres e-mail", kSubject, K::Text, 250                                                                \
    }

// A key with a slash points into a nested record: "SprzedazCtrl/PodatekNalezny" is the field
// "PodatekNalezny" of the record "SprzedazCtrl". header_value and set_header make the split, and
// update_controls replaces or erases these records as a whole.
const HeaderField kVatHeader[] = {
    TVX_COMMON_HEADER,
    {"SprzedazCtrl/LiczbaWierszySprzedazy", "Liczba wierszy ewidencji sprzedaży, w okresie którego dotyczy JPK",
     "Sumy kontrolne dla ewidencji sprzedaży VAT", K::Integer},
    {"SprzedazCtrl/PodatekNalezny", "Podatek należny wg ewidencji sprzedaży w okresie, którego dotyczy JPK",
     "Sumy kontrolne dla ewidencji sprzedaży VAT", K::Amount},
    {"ZakupCtrl/LiczbaWierszyZakupow", "Liczba wierszy ewidencji zakupu, w okresie którego dotyczy JPK",
     "Sumy kontrolne dla ewidencji zakupu VAT", K::Integer},
    {"ZakupCtrl/PodatekNaliczony", "Razem kwota podatku naliczonego do odliczenia",
     "Sumy kontrolne dla ewidencji zakupu VAT", K::Amount},
};
constexpr std::string_view kIncome = "Dane dotyczące ustalenia dochodu w roku podatkowym",
                           kStock = "Spisy z natury sporządzone w ciągu roku podatkowego";
// These keys have no slash, so the values sit directly in the document's hash. update_controls
// writes "LiczbaWierszy" and "SumaPrzychodow" there under the same names.
const HeaderField kLedgerHeader[] = {
    TVX_COMMON_HEADER,
    {"P_1", "Wartość spisu z natury na początek roku podatkowego", kIncome, K::Amount},
    {"P_2", "Wartość spisu z natury na koniec roku podatkowego", kIncome, K::Amount},
    {"P_3", "Razem koszty uzyskania przychodu, wg objaśnień do podatkowej księgi przychodów i rozchodów", kIncome,
     K::Amount},
    {"P_4", "Dochód osiągnięty w roku podatkowym, wg objaśnień do podatkowej księgi przychodów i rozchodów", kIncome,
     K::Amount},
    {"P_5A", "Data spisu z natury sporządzonego w ciągu roku podatkowego", kStock, K::Date},
    {"P_5B", "Wartość spisu z natury sporządzonego w ciągu roku podatkowego", kStock, K::Amount},
    {"LiczbaWierszy", "Liczba wierszy (zapisów) PKPIR, w okresie którego dotyczy JPK_PKPIR", "Sumy kontrolne",
     K::Integer},
    {"SumaPrzychodow", "Łączna wartość przychodów razem (kol. 9) w PKPIR w okresie, którego dotyczy JPK_PKPIR",
     "Sumy kontrolne", K::Amount},
};
// update_controls computes nothing for this kind, so these four figures stay as they were loaded
// or typed.
const HeaderField kInvoiceHeader[] = {
    TVX_COMMON_HEADER,
    {"FakturaCtrl/LiczbaFaktur", "LiczbaFaktur", "Sumy kontrolne faktur", K::Integer},
    {"FakturaCtrl/WartoscFaktur", "WartoscFaktur", "Sumy kontrolne faktur", K::Amount},
    {"FakturaWierszCtrl/LiczbaWierszyFaktur", "LiczbaWierszyFaktur", "Sumy kontrolne wierszy", K::Integer},
    {"FakturaWierszCtrl/WartoscWierszyFaktur", "WartoscWierszyFaktur", "Sumy kontrolne wierszy", K::Amount},
};
#undef TVX_COMMON_HEADER

// Both code and variant must match; another variant of JPK_VAT follows the rules of the remaining
// kinds for enabled fields and purposes.
bool is_vat3(const EditorKind& k) { return k.Kod == "JPK_VAT" && k.Wariant == "3"; }

// Drops the marks that group digits: the blank, the apostrophe and the UTF-8 no-break space. "1
// 234,50" becomes "1234,50", which is how amounts printed by format_amount can be typed back.
std::string without_blanks(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\'') continue;
        // The no-break space a copied figure brings.
        if (static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            // Steps onto the second byte of the pair; the loop's own step then passes it.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Takes exactly two shapes, "2024-03-05" and "05.03.2024", and gives no date for anything else,
// such as "2024-3-5" with its eight characters. The length is tested first, so the fixed positions
// read after it exist. Whether the month and day fit the calendar is left to Date::from_ymd.
std::optional<Date> typed_date(std::string_view t) {
    auto num = [&](size_t at, size_t n) { return static_cast<int>(VAL(t.substr(at, n)).to_int()); };
    auto digits = [&](size_t at, size_t n) {
        for (size_t i = at; i < at + n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        return true;
    };
    if (t.size() == 10 && t[4] == '-' && t[7] == '-' && digits(0, 4) && digits(5, 2) && digits(8, 2))
        return Date::from_ymd(num(0, 4), num(5, 2), num(8, 2));
    if (t.size() == 10 && t[2] == '.' && t[5] == '.' && digits(0, 2) && digits(3, 2) && digits(6, 4))
        return Date::from_ymd(num(6, 4), num(3, 2), num(0, 2));
    return std::nullopt;
}

// Gives keys such as "sprzedaz/K_10" for the cached sums. The list's key in front keeps equal
// column keys of different lists apart.
std::string sum_key(const ListDef& list, const Column& column) {
    return std::string(list.key) + "/" + std::string(column.key);
}

// Anything that is not a number counts as zero, so empty cells can be added and subtracted like
// the others.
Decimal amount_of(const Value& v) { return v.is_number() ? v.number() : Decimal(); }

}  // namespace

// An unknown kind gives an empty span, so loops over its lists simply do nothing. The spans refer
// to static tables and stay valid for the whole run.
std::span<const ListDef> lists_of(const EditorKind& kind) {
    if (kind.Kod == "JPK_VAT") return vat_lists();
    if (kind.Kod == "JPK_PKPIR") return kLedgerLists;
    if (kind.Kod == "JPK_FA") return kInvoiceLists;
    return {};
}

// Returns a pointer into the list's own columns, not a copy, or null when no column has the key;
// callers must test for null.
const Column* column_of(const ListDef& list, std::string_view key) {
    for (const Column& c : list.columns)
        if (c.key == key) return &c;
    return nullptr;
}

// Each kind other than the two named gets the invoice fields, whereas lists_of gives an unknown
// kind no lists at all.
std::span<const HeaderField> header_fields(const EditorKind& kind) {
    if (kind.Kod == "JPK_VAT") return kVatHeader;
    if (kind.Kod == "JPK_PKPIR") return kLedgerHeader;
    return kInvoiceHeader;
}

// Tells whether a field may be edited for the kind. The form code and variant are closed for every
// kind, in step with set_header, which ignores edits to them.
bool header_enabled(const EditorKind& kind, std::string_view key) {
    if (key == "KodFormularza" || key == "WariantFormularza") return false;
    static constexpr std::string_view kNotInVat3[] = {
        "KodUrzedu", "DomyslnyKodWaluty", "REGON",       "KodKraju",    "Wojewodztwo", "Powiat", "Gmina", "Ulica",
        "NrDomu",    "NrLokalu",          "Miejscowosc", "KodPocztowy", "Poczta"};
    // The array holds more than the address: the tax office, the default currency and REGON are
    // closed for variant 3 as well. The other kinds open all of these and close only the e-mail
    // and the system name.
    const bool address = std::find(std::begin(kNotInVat3), std::end(kNotInVat3), key) != std::end(kNotInVat3);
    if (is_vat3(kind)) return !address;
    return key != "Email" && key != "NazwaSystemu";
}

// Pairs a label with the number it stands for. Variant 3 of JPK_VAT gets 100 entries, from 0 for
// the first filing to "99 - Korekta nr 99"; the rest get 1 and 2. The first entry's number is also
// what new_document presets in "CelZlozenia".
std::vector<std::pair<std::string, int>> purposes(const EditorKind& kind) {
    std::vector<std::pair<std::string, int>> out;
    if (is_vat3(kind)) {
        out.emplace_back("0 - Pierwsze złożenie", 0);
        for (int n = 1; n <= 99; ++n) out.emplace_back(std::to_string(n) + " - Korekta nr " + std::to_string(n), n);
    } else {
        out.emplace_back("Złożenie informacji", 1);
        out.emplace_back("Korekta informacji", 2);
    }
    return out;
}

// Pairs the text "code - name" with the bare code. The name is lowered as a whole, capitalised
// word by word, and then its short words are lowered again.
std::vector<std::pair<std::string, std::string>> tax_offices() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const data::TaxOfficeCode& c : data::tax_office_codes()) {
        // The list's capitals as the office writes its name: each word
        // capitalised, the short prepositions in lower case.
        std::string name;
        bool word_start = true;
        const std::string lower = LOWER(c.name);
        for (size_t i = 0; i < lower.size();) {
            const unsigned char ch = static_cast<unsigned char>(lower[i]);
            // The lead byte tells how many bytes the UTF-8 letter takes: "ś" begins with 0xC5, so
            // 2. The letter must reach UPPER whole, since half of it could not be capitalised.
            const size_t len = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
            const std::string letter = lower.substr(i, len);
            // A hyphen, bracket, point or slash starts a new word just as a blank does, so
            // "bielsko-biała" becomes "Bielsko-Biała".
            if (letter == " " || letter == "-" || letter == "(" || letter == "." || letter == "/") {
                name += letter;
                word_start = true;
            } else {
                name += word_start ? UPPER(letter) : letter;
                word_start = false;
            }
            i += len;
        }
        // "W", "We", "Dla", "I", "Z", "Na" between words stay small.
        std::string out_name;
        size_t start = 0;
        // After the last word start becomes size + 1, which ends the loop. The "<=" lets a name
        // ending in a blank yield one last empty word, so that the blank is kept.
        while (start <= name.size()) {
            size_t end = name.find(' ', start);
            if (end == std::string::npos) end = name.size();
            std::string w = name.substr(start, end - start);
            // The first word is exempt through start > 0, so a name never begins in lower case
            // here. "Urząd Skarbowy W Opolu" becomes "Urząd Skarbowy w Opolu".
            if (start > 0 && (w == "W" || w == "We" || w == "Dla" || w == "I" || w == "Z" || w == "Na" || w == "Ds."))
                w = LOWER(w);
            out_name += (start > 0 ? " " : "") + w;
            start = end + 1;
        }
        out.emplace_back(std::string(c.code) + " - " + out_name, std::string(c.code));
    }
    return out;
}

std::string format_amount(const Decimal& amount) {
    const std::string plain = amount.round(2).to_string(2);
    // The sign is taken off before grouping; counted as a digit, it would turn "-123" into "-
    // 123".
    const bool negative = !plain.empty() && plain[0] == '-';
    const std::string digits = plain.substr(negative ? 1 : 0);
    const size_t point = digits.find('.');
    const std::string whole = digits.substr(0, point), fraction = digits.substr(point + 1);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A blank goes in where the digits still to come are a multiple of three: in "1234567"
        // before the 2, with six left, and before the 5, with three left. The test i > 0 prevents
        // a leading blank in "123".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
        grouped += whole[i];
    }
    return (negative ? "-" : "") + grouped + "," + fraction;
}

// Turns a stored value into the text shown and printed, by the field's kind rather than by the
// value's type alone. Its number, date and logical forms are ones that parse_cell reads.
std::string cell_text(const Value& v, FieldKind kind) {
    if (v.is_nil()) return "";
    switch (kind) {
        case K::Amount: return v.is_number() ? format_amount(v.number()) : v.text();
        case K::Quantity:
        case K::Integer: {
            if (!v.is_number()) return v.is_text() ? ALLTRIM(v.text()) : "";
            std::string t = v.number().to_string();
            // Only quantities change the point to a comma; they keep the decimals they have, while
            // amounts are set to two by format_amount.
            if (kind == K::Quantity) std::replace(t.begin(), t.end(), '.', ',');
            return t;
        }
        case K::Date:
            // dtos gives eight digits, so "20240305" is cut into "2024-03-05"; an empty date shows
            // as no text.
            return v.is_date() ? (v.date().empty() ? ""
                                                   : v.date().dtos().substr(0, 4) + "-" + v.date().dtos().substr(4, 2) +
                                                         "-" + v.date().dtos().substr(6, 2))
                               : v.text();
        case K::Logical: return v.is_logical() ? (v.logical() ? "Tak" : "Nie") : "";
        case K::Text:
        case K::Stamp: return v.is_text() ? v.text() : v.is_number() ? v.number().to_string() : "";
    }
    return "";
}

// Reads typed text into a value of the field's kind, or returns an error naming the field's
// caption and the trimmed text. It changes no document, so callers can refuse input before
// touching anything.
Result<Value> parse_cell(std::string_view text, FieldKind kind, std::string_view caption) {
    const std::string t = ALLTRIM(text);
    auto refuse = [&]() -> Error {
        return Error(kErrValue, "Niepoprawna wartość pola " + std::string(caption) + ": \"" + t + "\"");
    };
    // Blank input is valid for every kind and gives nil, which set_cell and set_header take as an
    // order to remove the field.
    if (t.empty()) return Value();
    switch (kind) {
        // Text is stored as typed, with its outer blanks; trimming only served the test for empty
        // input.
        case K::Text: return Value(std::string(text));
        case K::Stamp: {
            // "yyyy-mm-ddThh:mm:ss", a blank for the "T" allowed.
            std::string s = t;
            if (s.size() == 19 && s[10] == ' ') s[10] = 'T';
            // The length test comes first because the positions 10, 13 and 16 are read after it.
            // Text longer than 19 characters passes and is kept whole.
            if (s.size() < 19 || s[10] != 'T' || !typed_date(s.substr(0, 10)) || s[13] != ':' || s[16] != ':')
                return refuse();
            return Value(s);
        }
        case K::Date: {
            const auto d = typed_date(t);
            if (!d) return refuse();
            return Value(*d);
        }
        case K::Logical: {
            const std::string l = LOWER(t);
            if (l == "tak" || l == "true" || l == "1" || l == "t") return Value(true);
            if (l == "nie" || l == "false" || l == "0" || l == "n") return Value(false);
            return refuse();
        }
        case K::Integer:
        case K::Amount:
        case K::Quantity: {
            const std::string n = without_blanks(t);
            bool lexical = !n.empty();
            int points = 0;
            for (size_t i = 0; i < n.size(); ++i) {
                const char c = n[i];
                // A point and a comma count alike as the decimal mark, and a sign is accepted only
                // as the first character.
                if (c == '.' || c == ',') ++points;
                else if (!std::isdigit(static_cast<unsigned char>(c)) && !(i == 0 && (c == '-' || c == '+')))
                    lexical = false;
            }
            // An integer may have no decimal mark and the others at most one, so "1 234,50" passes
            // as an amount while "1.234,50", with two marks, is refused.
            if (!lexical || points > (kind == K::Integer ? 0 : 1)) return refuse();
            const auto d = Decimal::parse(n);
            if (!d) return refuse();
            // Amounts are rounded to two places as they are stored, so sums add up the same
            // figures the cells show. Quantities and integers keep the parsed value.
            return Value(kind == K::Amount ? d->round(2) : *d);
        }
    }
    return refuse();
}

// The document keeps a pointer to the kind, not a copy, so the kind must outlive it. Each list of
// the kind starts as an empty list, and the purpose starts at the first entry of purposes: 0 for
// variant 3 of JPK_VAT, otherwise 1.
EditorDocument new_document(const EditorKind& kind) {
    EditorDocument d;
    d.kind = &kind;
    d.hash.set("DomyslnyKodWaluty", Value("PLN"));
    d.hash.set("CelZlozenia", Value(Decimal(is_vat3(kind) ? 0 : 1)));
    d.hash.set("DataWytworzeniaJPK", Value(DateTime::now().iso()));
    for (const ListDef& l : lists_of(kind)) d.hash.set(std::string(l.key), Value(List{}));
    return d;
}

// Gives the list for editing and creates it on demand: a missing value, or one that is not a list,
// is replaced by an empty list in the document.
List& rows(EditorDocument& d, const ListDef& list) {
    Value& v = d.hash[std::string(list.key)];
    if (!v.is_list()) v = Value(List{});
    return v.list();
}

// A const document cannot get a new list, so a missing one reads as a shared empty list. It is
// static because a reference to it leaves the function.
const List& rows(const EditorDocument& d, const ListDef& list) {
    static const List kNone;
    const Value& v = d.hash.get(list.key);
    return v.is_list() ? v.list() : kNone;
}

// Checks the row and parses the text before it changes any cell or sum, so a refused input leaves
// both as they were. Text is cut to the column's size after parsing.
Status set_cell(EditorDocument& d, const ListDef& list, size_t row, const Column& column, std::string_view text) {
    List& r = rows(d, list);
    if (row >= r.size()) return Error(kErrValue, "Nie ma wiersza " + std::to_string(row + 1));
    Value v = TRY(parse_cell(text, column.kind, column.caption));
    if (v.is_text() && column.size > 0) v = Value(LEFT(v.text(), column.size));
    Record& rec = r[row].record();
    if (column.sum) {
        const auto it = d.sums.find(sum_key(list, column));
        // A cached sum is corrected by the difference, which must happen while the row still holds
        // the old value: with a sum of 100.00, changing 20.00 to 25.00 gives 105.00. If no sum is
        // cached, footer_sum counts it later.
        if (it != d.sums.end()) it->second += amount_of(v) - amount_of(rec.get(column.key));
    }
    // An emptied cell loses its key instead of holding nil; the value is moved only here, after
    // the sum has used it.
    if (v.is_nil()) rec.erase(column.key);
    else rec.set(std::string(column.key), std::move(v));
    return {};
}

// The form code and variant come from the kind, whatever the hash holds. A key with a slash is
// read from its nested record, and a missing record gives nil.
Value header_value(const EditorDocument& d, const HeaderField& field) {
    if (field.key == "KodFormularza") return Value(std::string(d.kind->Kod));
    if (field.key == "WariantFormularza") return Value(std::string(d.kind->Wariant));
    const size_t slash = field.key.find('/');
    if (slash == std::string_view::npos) return d.hash.get(field.key);
    const Value& block = d.hash.get(field.key.substr(0, slash));
    return block.is_record() ? block.record().get(field.key.substr(slash + 1)) : Value();
}

Status set_header(EditorDocument& d, const HeaderField& field, std::string_view text) {
    // The form code and variant are the kind's.
    if (field.key == "KodFormularza" || field.key == "WariantFormularza") return {};
    Value v = TRY(parse_cell(text, field.kind, field.caption));
    if (v.is_text() && field.size > 0) v = Value(LEFT(v.text(), field.size));
    const size_t slash = field.key.find('/');
    Record* target = &d.hash;
    std::string key(field.key);
    if (slash != std::string_view::npos) {
        // The nested record is created when missing, since the field needs a record to live in.
        // target then points either at it or at the hash itself, so the write below serves both
        // cases.
        Value& block = d.hash[std::string(field.key.substr(0, slash))];
        if (!block.is_record()) block = Value(Record{});
        target = &block.record();
        key = std::string(field.key.substr(slash + 1));
    }
    if (v.is_nil()) target->erase(key);
    else target->set(key, std::move(v));
    return {};
}

// Inserts a row with its preset fields and returns where it really stands: a position past the end
// is lowered to the end, so the row is appended. No preset field is a summed column, so the cached
// sums stay right.
size_t add_row(EditorDocument& d, const ListDef& list, size_t at, const Record* current_invoice) {
    List& r = rows(d, list);
    at = std::min(at, r.size());
    Record rec;
    if (list.element == "Faktura") {
        // The logical fields start as false, so a new invoice shows "Nie" in them instead of
        // blanks.
        for (const Column& c : list.columns)
            if (c.kind == K::Logical) rec.set(std::string(c.key), Value(false));
    } else if (list.element == "FakturaWiersz" && current_invoice) {
        // A new line takes over the number of the invoice it is added under, which is what lets
        // lines_of_invoice find it. A blank number is not copied.
        const std::string number = current_invoice->get("P_2A").is_text() ? current_invoice->get("P_2A").text() : "";
        if (!ALLTRIM(number).empty()) rec.set("P_2B", Value(number));
    }
    // A numbered row shows its number at once: the one after the highest,
    // never one another row has ("Przenumeruj" puts them in order).
    if (!list.number.empty()) {
        // Starting from 0 gives the first row of an empty list number 1; rows numbered 1, 2 and 5
        // are followed by 6.
        int64_t highest = 0;
        for (const Value& v : r) {
            const Value& n = v.record().get(list.number);
            if (n.is_number()) highest = std::max(highest, n.number().to_int());
        }
        rec.set(std::string(list.number), Value(Decimal(highest + 1)));
    }
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), Value(std::move(rec)));
    return at;
}

void delete_rows(EditorDocument& d, const ListDef& list, std::vector<size_t> selected) {
    List& r = rows(d, list);
    std::sort(selected.begin(), selected.end());
    // A position listed twice would otherwise also delete the row that slid into its place.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    // Deletes from the highest position down, so the positions still to come keep pointing at the
    // right rows. Positions past the end are skipped.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it < r.size()) r.erase(r.begin() + static_cast<std::ptrdiff_t>(*it));
    // All cached sums are dropped, not just this list's; footer_sum counts each again when it is
    // next asked for.
    d.sums.clear();
}

// Moves the selected rows one place, up for a negative direction and otherwise down, and returns
// their new positions in rising order for the selection to follow. Running numbers travel with
// their rows, and sums do not depend on the order.
std::vector<size_t> move_rows(EditorDocument& d, const ListDef& list, std::vector<size_t> selected, int direction) {
    List& r = rows(d, list);
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::set<size_t> now;
    auto step = [&](size_t s) {
        if (s >= r.size()) return;
        const bool edge = direction < 0 ? s == 0 : s + 1 >= r.size();
        // At row 0 going up, s - 1 wraps around to a huge value; the edge test in front of every
        // use keeps it from serving as an index.
        const size_t to = direction < 0 ? s - 1 : s + 1;
        // A row stays put at the edge or when the place it would take holds a selected row already
        // handled. With rows 0 and 1 moving up, 0 stays at the edge and 1 stays behind it; without
        // the second test they would swap.
        if (edge || now.count(to)) {
            now.insert(s);
            return;
        }
        std::swap(r[s], r[to]);
        now.insert(to);
    };
    // The downward move takes the selection from its last row, so rows
    // that stand together move together.
    if (direction < 0)
        for (size_t s : selected) step(s);
    else
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) step(*it);
    return {now.begin(), now.end()};
}

// Numbers the rows from the given one to the end without gaps and leaves those before it alone. It
// does nothing for a list without a number column or a start past the end.
void renumber(EditorDocument& d, const ListDef& list, size_t from) {
    if (list.number.empty()) return;
    List& r = rows(d, list);
    if (from >= r.size()) return;
    const Value& first = r[from].record().get(list.number);
    // Counting starts at the first row's own number if that is positive, otherwise at 1: rows
    // numbered 5, 9 and 2 become 5, 6 and 7. The number is copied into n before the loop
    // overwrites that row.
    int64_t n = first.is_number() && first.number().to_int() > 0 ? first.number().to_int() : 1;
    for (size_t i = from; i < r.size(); ++i) r[i].record().set(std::string(list.number), Value(Decimal(n++)));
}

// Sums a column once and caches the result in the document, even though the document is passed as
// const. set_cell keeps the cached value current and delete_rows drops it; other code that changes
// amounts in the rows must do one or the other.
Decimal footer_sum(const EditorDocument& d, const ListDef& list, const Column& column) {
    const std::string key = sum_key(list, column);
    if (const auto it = d.sums.find(key); it != d.sums.end()) return it->second;
    Decimal s;
    for (const Value& v : rows(d, list)) s += amount_of(v.record().get(column.key));
    d.sums.emplace(key, s);
    return s;
}

// Recomputes the control figures from the rows. For JPK_VAT a which of 1 means sales only, 2
// purchases only and any other value both; the ledger ignores it, and the remaining kinds are left
// unchanged.
void update_controls(EditorDocument& d, int which) {
    if (d.kind->Kod == "JPK_PKPIR") {
        // The conditional yields a temporary list that lives as long as the reference, so r stays
        // valid while the hash is changed below.
        const List& r = d.hash.get("pozycje").is_list() ? d.hash.get("pozycje").list() : List{};
        // A ledger without rows has its control fields removed rather than set to zero.
        if (r.empty()) {
            d.hash.erase("LiczbaWierszy");
            d.hash.erase("SumaPrzychodow");
            return;
        }
        Decimal revenue;
        // Only "k9" is added, the column that already holds the total of "k7" and "k8"; adding
        // those too would count revenue twice.
        for (const Value& v : r) revenue += amount_of(v.record().get("k9"));
        d.hash.set("LiczbaWierszy", Value(Decimal(static_cast<int64_t>(r.size()))));
        d.hash.set("SumaPrzychodow", Value(revenue));
        return;
    }
    if (d.kind->Kod != "JPK_VAT") return;
    // The sums are worked out on a copy, so the document receives only the blocks chosen below and
    // is otherwise untouched.
    Record computed = d.hash;
    for (const char* list : {"sprzedaz", "zakup"})
        if (!computed.get(list).is_list()) computed.set(list, Value(List{}));
    jpk::vat_control_sums(computed, false);
    const bool sales = which != 2, purchases = which != 1;
    auto take = [&](const char* list, const char* block) {
        // An empty list removes its control block. Calling list() here is valid because both lists
        // were put in place above.
        if (computed.get(list).list().empty()) d.hash.erase(block);
        else d.hash.set(block, computed.get(block));
    };
    if (sales) take("sprzedaz", "SprzedazCtrl");
    if (purchases) take("zakup", "ZakupCtrl");
}

// Returns positions in the list of invoice lines, in their order there, for the lines whose P_2B
// equals the invoice's P_2A. Both numbers are compared trimmed, and a missing one counts as empty,
// so an invoice without a number gets the lines without one.
std::vector<size_t> lines_of_invoice(const EditorDocument& d, const Record& invoice) {
    std::vector<size_t> out;
    const ListDef& lines = kInvoiceLists[1];
    const std::string number = ALLTRIM(invoice.get("P_2A").is_text() ? invoice.get("P_2A").text() : "");
    const List& r = rows(d, lines);
    for (size_t i = 0; i < r.size(); ++i) {
        const Value& v = r[i].record().get("P_2B");
        if (ALLTRIM(v.is_text() ? v.text() : "") == number) out.push_back(i);
    }
    return out;
}

}  // namespace tvx::jpkeditor
