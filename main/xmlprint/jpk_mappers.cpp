// The stored SAF-T files printed again: JPK_V7 (1) and (2) on the forms the
// computed run prints on, and JPK_VAT, JPK_PKPIR, JPK_EWP and JPK_FA as
// listings.  Each walks the document a fixed number of times, so a file of
// a hundred thousand rows maps in time linear in its size.
#include <array>

#include "base/box_name.h"
#include "base/xbase.h"
#include "data/tax_office_codes.h"
#include "declprint/jpk_forms.h"
#include "edecl/xml_values.h"
#include "xmlprint/readers.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {

namespace {

// Turns a parsed SAF-T document into the flat record a print form reads. map_saft drives the work:
// for each dataset of a mapping it collects the rows, converts them in place and counts them, then
// hands lists and counts to the mapping's finish function, which adds header, subject and control
// figures. The functions ending in _mapping build those mappings, with the differences between
// variants passed in as a flag or a table entry. saft_mappings builds them once, and
// register_stored_jpk_mappers registers them by mapper name. The finish functions take the lists
// by position, so rows[0] belongs to the first dataset listed.
const char* tick(bool on) { return on ? "1" : "0"; }

std::string text(const Record& r, std::string_view key) { return XMLWARTOSCH(r, key).text(); }

// A number of the file, 0 when absent or empty.
Value number(const Record& r, std::string_view key) { return edecl::SXML2NUM(r.get(key), Value(0)); }

// The value is trimmed and compared as text, so " 1 " counts as a mark while "true", "01" and an
// empty value do not.
bool is_one(const Value& v) { return ALLTRIM(v.text()) == "1"; }
bool is_one(const Record& r, std::string_view key) { return is_one(r.get(key)); }

// A date of the file as a date value; an absent or empty one stays empty,
// never today's date.
Value date(const Record& r, std::string_view key) { return Value(XML2DATE(r.get(key).text(), Date())); }

// Each key's value turned into its number in place (a row holds many).
void numbers(Record& row, std::span<const std::string> keys) {
    for (const std::string& key : keys) {
        // Indexing the row adds a key the file left out, so an absent amount ends as 0 and the key
        // is there for the code that follows.
        Value& v = row[key];
        v = edecl::SXML2NUM(v, Value(0));
    }
}

// The marks as "1" or "0", each in its place.
void ticks(Record& row, std::span<const std::string_view> marks) {
    for (std::string_view mark : marks) {
        // As in numbers(), a mark missing from the row is added here and then becomes "0".
        Value& v = row[std::string(mark)];
        v = Value(tick(is_one(v)));
    }
}

// The first child element of that name.
xml::Element child(xml::Element parent, std::string_view name) {
    // Looks one level down, so an element of the same name nested deeper is not taken.
    for (xml::Element e = parent.first_child(); e; e = e.next_sibling())
        if (e.name() == name) return e;
    // The empty element tests false, which is how v7_header passes over a declaration that has no
    // header.
    return {};
}

// The rows of a dataset: the elements `row` anywhere below the root "JPK",
// each with room for the `added` keys its mapper sets.  The parser has
// resolved their references once already; a second pass would turn a
// "&lt;" typed in a name into "<".
List rows_of(const xml::Document& document, std::string_view row, size_t added) {
    return EDEKXMLGRUPATAB(document, "JPK", row, false, added);
}

// A control group with its counts and sums as numbers.
Record control(const xml::Document& document, std::string_view name) {
    Record c = EDEKXMLGRUPA(document, name);
    // Every entry of the group is converted, whatever its name, so this suits only groups made up
    // of figures.
    for (auto& [key, value] : c) value = edecl::SXML2NUM(value, Value(0));
    return c;
}

// ---- JPK_V7 ---------------------------------------------------------------------------

constexpr std::string_view kGroups[] = {"GTU_01", "GTU_02", "GTU_03", "GTU_04", "GTU_05", "GTU_06", "GTU_07",
                                        "GTU_08", "GTU_09", "GTU_10", "GTU_11", "GTU_12", "GTU_13"};
// Differs from the variant 1 list in its first two names alone: WSTO_EE and IED stand in place of
// SW and EE.
constexpr std::string_view kProcedures2[] = {"WSTO_EE", "IED",  "TP",   "TT_WNT", "TT_D",          "MR_T",
                                             "MR_UZ",   "I_42", "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA",
                                             "MPP"};
constexpr std::string_view kProcedures1[] = {"SW",    "EE",   "TP",   "TT_WNT", "TT_D",          "MR_T",
                                             "MR_UZ", "I_42", "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA",
                                             "MPP"};

// Fills the header and subject keys of a JPK_V7 record. The steps build on one another: the title
// reads the form codes and variants back from out, and several P_8 and P_9 boxes copy keys set
// just before them, so moving a set below its reader would copy nothing.
void v7_header(Record& out, const xml::Document& document, const Value& reference) {
    const Record header = EDEKXMLNAGLOWEK(document);
    for (const char* key :
         {"KodFormularza", "WariantFormularza", "CelZlozenia", "DataWytworzeniaJPK", "NazwaSystemu", "KodUrzedu"})
        out.set(key, Value(text(header, key)));
    // The declaration's own header names its form, and in JPK_V7K its quarter.
    Record declaration;
    // The declaration's header is reached through its parent because the file has a Naglowek of
    // its own, already read into header. With no Deklaracja element the record stays empty, and
    // the title below is then made of the file code alone.
    if (const xml::Element part = document.first("Deklaracja"))
        if (const xml::Element head = child(part, "Naglowek"))
            head.each_descendant([&](xml::Element e) {
                declaration.set(e.name(), Value(edecl::SXML2STR(e.text())));
                return true;
            });
    out.set("KodFormularzaDekl", Value(text(declaration, "KodFormularzaDekl")));
    out.set("WariantFormularzaDekl", Value(text(declaration, "WariantFormularzaDekl")));
    // The forms' titles name the file by its system code: its form code alone
    // is "JPK_VAT" in JPK_V7 files too.
    auto system_code = [&](std::string_view element, std::string_view code, std::string_view variant) {
        const xml::Element e = document.first(element);
        std::string s = e ? ALLTRIM(e.attribute("kodSystemowy")) : std::string();
        // Without a system code the title falls back on form code and variant: "JPK_VAT" with
        // variant "1" gives "JPK_VAT (1)". A blank form code gives an empty string instead of a
        // pair of brackets with no name before it.
        if (s.empty() && !ALLTRIM(std::string(code)).empty())
            s = ALLTRIM(std::string(code)) + " (" + ALLTRIM(std::string(variant)) + ")";
        return s;
    };
    const std::string file_code =
        system_code("KodFormularza", out.get("KodFormularza").text(), out.get("WariantFormularza").text());
    const std::string declaration_code =
        system_code("KodFormularzaDekl", out.get("KodFormularzaDekl").text(), out.get("WariantFormularzaDekl").text());
    // With both codes present they are joined, as in "JPK_V7M (1) / VAT-7 (21)"; the slash is left
    // out when there is no declaration code.
    out.set("Tytul", Value(declaration_code.empty() ? file_code : file_code + " / " + declaration_code));
    // The year is converted without a default, while month and quarter go through number() and
    // become 0 when absent.
    out.set("Rok", edecl::SXML2NUM(header.get("Rok")));
    out.set("Miesiac", number(header, "Miesiac"));
    // The file's header has precedence, and the declaration is asked only when the header lacks
    // the key altogether; an empty Kwartal in the header still wins.
    out.set("Kwartal", number(header.has("Kwartal") ? header : declaration, "Kwartal"));
    const std::string office = ALLTRIM(text(header, "KodUrzedu"));
    // A blank office code is not looked up and leaves the name empty.
    out.set("UrzadSkarbowy", Value(office.empty() ? std::string() : data::KODUS2NAZWA(office)));
    // A reference that is not a text value prints as an empty string.
    out.set("NrRef", Value(reference.is_text() ? reference.text() : std::string()));
    const std::string purpose = ALLTRIM(text(header, "CelZlozenia"));
    // A purpose other than 1 or 2, an empty one included, leaves both ticks at "0".
    out.set("CelZlozenia1", Value(tick(purpose == "1")));
    out.set("CelZlozenia2", Value(tick(purpose == "2")));

    const Record subject = EDEKXMLPODMIOT1(document);
    const bool natural = is_natural(subject);
    out.set("PodmiotSpolka", Value(tick(!natural)));
    out.set("PodmiotOsoba", Value(tick(natural)));
    // The two kinds of subject use different key names: a natural person's carry the prefixes
    // "etd:" and "tns:", a company's carry none. Reading one kind with the other's names would
    // miss the values.
    if (natural) {
        const std::string surname = text(subject, "etd:Nazwisko"), first = text(subject, "etd:ImiePierwsze"),
                          born = text(subject, "etd:DataUrodzenia");
        out.set("PodmiotNazwa", Value(surname + ", " + first + ", " + born));
        out.set("Email", Value(text(subject, "tns:Email")));
        out.set("Telefon", Value(text(subject, "tns:Telefon")));
        out.set("NIP", Value(text(subject, "etd:NIP")));
        out.set("P_9_N", Value(surname));
        out.set("P_9_I", Value(first));
        out.set("P_9_D", Value(born));
        // Copied from out, so it has to follow the Email key set above; the same goes for the
        // telephone.
        out.set("P_9_E", out.get("Email"));
        out.set("P_9_T", out.get("Telefon"));
        // The boxes of the other kind of subject are set to empty texts, so both branches leave
        // the same P_8 and P_9 keys in the record.
        out.set("P_8_N", Value(""));
        out.set("P_8_R", Value(""));
    } else {
        out.set("PodmiotNazwa", Value(text(subject, "PelnaNazwa")));
        for (const char* key : {"Email", "Telefon", "NIP"}) out.set(key, Value(text(subject, key)));
        out.set("P_8_N", out.get("PodmiotNazwa"));
        out.set("P_8_R", out.get("NIP"));
        // E-mail and telephone go to the P_9 boxes for a company too; only the name and birth date
        // boxes there are left blank.
        out.set("P_9_E", out.get("Email"));
        out.set("P_9_T", out.get("Telefon"));
        for (const char* key : {"P_9_N", "P_9_I", "P_9_D"}) out.set(key, Value(""));
    }
}

// Adds the declaration part, read from PozycjeSzczegolowe. The flag JestDeklaracja is set in
// either case, but with no boxes the function returns before any P_ key is added, so a reader of
// the record has to check the flag first.
void v7_declaration(Record& out, const xml::Document& document, bool second) {
    const Record boxes = EDEKXMLGRUPA(document, "PozycjeSzczegolowe");
    out.set("JestDeklaracja", Value(!boxes.empty()));
    if (boxes.empty()) return;
    for (int n = 10; n <= 54; ++n) {
        const std::string key = box_name("P_", n);
        // No default of 0 is passed, unlike in number(), so a box missing from the file is not
        // forced to zero here. The amounts in the next loop follow the same rule.
        out.set(key, edecl::SXML2NUM(boxes.get(key)));
    }
    for (const char* key : {"P_60", "P_62", "P_68", "P_69"}) out.set(key, edecl::SXML2NUM(boxes.get(key)));
    for (const char* key : {"P_55", "P_56", "P_57", "P_58", "P_59", "P_63", "P_64", "P_65", "P_66", "P_67"})
        out.set(key, Value(tick(is_one(boxes, key))));
    // These three marks are added for variant 2 alone; a variant 1 record does not get the keys.
    if (second)
        for (const char* key : {"P_540", "P_560", "P_660"}) out.set(key, Value(tick(is_one(boxes, key))));
    out.set("P_61", Value(text(boxes, "P_61")));
    out.set("P_ORDZU", Value(text(boxes, "P_ORDZU")));
}

// Describes the sales rows: the element name, the room for added keys and the conversion run on
// each row. The name lists are static, so the conversion can use them long after this function has
// returned.
SaftDataset v7_sales(bool second) {
    static const std::vector<std::string> kAmounts = [] {
        std::vector<std::string> k = box_names("K_", 10, 36);
        k.push_back("SprzedazVAT_Marza");
        return k;
    }();
    static constexpr const char* kDefaults[] = {"KodKrajuNadaniaTIN", "TypDokumentu", "TerminPlatnosci", "DataZaplaty",
                                                "DataSprzedazy"};
    // The span points into one of two constant arrays of static storage, so the conversion may
    // keep a copy of it safely beyond this call.
    const std::span<const std::string_view> procedures = second ? std::span(kProcedures2) : std::span(kProcedures1);
    // The closing 4 stands for GTU, Procedura, KorektaPodstawyOpodt and Sumuj. Before the amounts
    // that makes 5 defaults + 13 groups + 13 procedures + 4 = 35 keys; a new key set below should
    // be counted here.
    const size_t added = std::size(kDefaults) + std::size(kGroups) + procedures.size() + kAmounts.size() + 4;
    return {"SprzedazWiersz", added,
            [procedures](Record& row) {
                // Optional texts get an empty value when absent; one the file gives is left
                // untouched.
                for (const char* key : kDefaults)
                    if (!row.has(key)) row.set(key, Value(""));
                // The joined text is taken from the marks as the file gives them, before ticks()
                // rewrites them and adds a "0" for the absent ones. The procedures below keep the
                // same order.
                row.set("GTU", Value(declprint::jpk_marks_text(row, kGroups)));
                ticks(row, kGroups);
                row.set("Procedura", Value(declprint::jpk_marks_text(row, procedures)));
                ticks(row, procedures);
                row.set("KorektaPodstawyOpodt", Value(tick(is_one(row, "KorektaPodstawyOpodt"))));
                numbers(row, kAmounts);
                // Comes last because the flag is worked out from the row, which by now holds ticks
                // and numbers instead of the file's texts.
                row.set("Sumuj", Value(declprint::jpk_v7_sum_flag(row)));
            },
            "Sprzedaz"};
}

SaftDataset v7_purchases(bool second) {
    static const std::vector<std::string> kAmounts = [] {
        std::vector<std::string> k = box_names("K_", 40, 47);
        k.push_back("ZakupVAT_Marza");
        return k;
    }();
    // The 5 covers the three default texts, IMP and MPP. Variant 2 does not set MPP, so there one
    // place stays spare.
    return {"ZakupWiersz", kAmounts.size() + 5,
            [second](Record& row) {
                for (const char* key : {"KodKrajuNadaniaTIN", "DokumentZakupu", "DataWplywu"})
                    if (!row.has(key)) row.set(key, Value(""));
                row.set("IMP", Value(tick(is_one(row, "IMP"))));
                // Variant 1 alone has this tick set on a purchase row; in variant 2 a value found
                // in the row is passed on as read.
                if (!second) row.set("MPP", Value(tick(is_one(row, "MPP"))));
                numbers(row, kAmounts);
            },
            "Zakup"};
}

// Sales come first and purchases second, and the finish function relies on that order when it
// reads rows and counts by index.
SaftMapping v7_mapping(bool second) {
    return {{v7_sales(second), v7_purchases(second)},
            [second](const xml::Document& document, const Value& reference, std::vector<List>& rows,
                     std::span<const size_t> counts) -> Result<Record> {
                Record out;
                v7_header(out, document, reference);
                v7_declaration(out, document, second);
                // Uses the count taken by map_saft, so the flag does not depend on whether the
                // list has already been moved into the record.
                out.set("JestSprzedaz", Value(counts[0] != 0));
                out.set("Sprzedaz", Value(std::move(rows[0])));
                out.set("SprzedazCtrl", Value(control(document, "SprzedazCtrl")));
                out.set("JestZakup", Value(counts[1] != 0));
                out.set("Zakup", Value(std::move(rows[1])));
                out.set("ZakupCtrl", Value(control(document, "ZakupCtrl")));
                return out;
            }};
}

// ---- the listings ---------------------------------------------------------------------

// Where a listing finds its subject: the identification below
// "IdentyfikatorPodmiotu" (or "Podmiot1") with its prefix, the address below
// "AdresPodmiotu" with its own, or none.
struct Subject {
    std::string_view group;  // "IdentyfikatorPodmiotu", "Podmiot1"
    std::string_view id_prefix;
    // When false the REGON key is not set at all, rather than set empty.
    bool regon;
    // When false listing_subject stops after the identification, and the two fields below have no
    // effect.
    bool address;
    std::string_view address_prefix;
    bool post_office;
};

void listing_header(Record& out, const xml::Document& document, const Value& reference, bool office) {
    // Trimmed here, while v7_header passes the reference on as it came.
    out.set("NrRef", Value(reference.is_text() ? ALLTRIM(reference.text()) : std::string()));
    const Record header = EDEKXMLNAGLOWEK(document);
    for (const char* key : {"CelZlozenia", "DataWytworzeniaJPK", "DataOd", "DataDo"})
        out.set(key, Value(text(header, key)));
    // Callers pass false for JPK_VAT (3), whose record then has neither the currency nor the
    // office key.
    if (office)
        for (const char* key : {"DomyslnyKodWaluty", "KodUrzedu"}) out.set(key, Value(text(header, key)));
}

// Reads the identification and, if asked, the address, each with its own prefix: "etd:" and "NIP"
// are joined to look up "etd:NIP". The keys written to the record never carry the prefix, so the
// forms see the same names whatever the variant.
void listing_subject(Record& out, const xml::Document& document, const Subject& s) {
    const Record id = EDEKXMLGRUPA(document, s.group);
    const std::string p(s.id_prefix);
    out.set("NIP", Value(text(id, p + "NIP")));
    out.set("PelnaNazwa", Value(text(id, p + "PelnaNazwa")));
    if (s.regon) out.set("REGON", Value(text(id, p + "REGON")));
    if (!s.address) return;
    const Record address = EDEKXMLGRUPA(document, "AdresPodmiotu");
    const std::string a(s.address_prefix);
    for (const char* key :
         {"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu", "Miejscowosc", "KodPocztowy"})
        out.set(key, Value(text(address, a + key)));
    if (s.post_office) out.set("Poczta", Value(text(address, a + "Poczta")));
}

// Shared by JPK_VAT (2) and JPK_PKPIR: the identification is prefixed, the address is not.
constexpr Subject kVat2Subject{"IdentyfikatorPodmiotu", "etd:", true, true, "", true};

SaftMapping vat_mapping(bool third) {
    static const std::vector<std::string> kSales = box_names("K_", 10, 39), kPurchases = box_names("K_", 43, 50);
    // The extra place is for DataSprzedazy, the one key added besides the amounts; the purchases
    // reserve one for DataWplywu in the same way.
    SaftDataset sales{"SprzedazWiersz", kSales.size() + 1,
                      [](Record& row) {
                          numbers(row, kSales);
                          if (!row.has("DataSprzedazy")) row.set("DataSprzedazy", Value(""));
                      },
                      "Sprzedaz"};
    SaftDataset purchases{"ZakupWiersz", kPurchases.size() + 1,
                          [](Record& row) {
                              numbers(row, kPurchases);
                              if (!row.has("DataWplywu")) row.set("DataWplywu", Value(""));
                          },
                          "Zakup"};
    return {{std::move(sales), std::move(purchases)},
            [third](const xml::Document& document, const Value& reference, std::vector<List>& rows,
                    std::span<const size_t>) -> Result<Record> {
                Record out;
                listing_header(out, document, reference, !third);
                // Variant 3 takes the subject from Podmiot1 with bare names, and neither REGON nor
                // an address is set.
                listing_subject(out, document, third ? Subject{"Podmiot1", "", false, false, "", false} : kVat2Subject);
                out.set("Sprzedaz", Value(std::move(rows[0])));
                out.set("Zakup", Value(std::move(rows[1])));
                out.set("SprzedazCtrl", Value(control(document, "SprzedazCtrl")));
                out.set("ZakupCtrl", Value(control(document, "ZakupCtrl")));
                return out;
            }};
}

SaftMapping pkpir_mapping() {
    static const std::vector<std::string> kAmounts = [] {
        std::vector<std::string> k = box_names("K_", 7, 15);
        // K_1 and K_16B lie outside the run of numbered amounts but are converted as numbers too,
        // so they are added by hand.
        k.push_back("K_1");
        k.push_back("K_16B");
        return k;
    }();
    SaftDataset rows{"PKPIRWiersz", kAmounts.size(),
                     [](Record& row) {
                         numbers(row, kAmounts);
                         // The date and text columns must stay out of kAmounts, since numbers()
                         // has already run over that list and would have replaced them.
                         row.set("K_2", date(row, "K_2"));
                         // The remarks are a text; the texts stay as read, converted once.
                         for (const char* key : {"K_3", "K_4", "K_5", "K_6", "K_16A", "K_17"})
                             row.set(key, Value(text(row, key)));
                     },
                     "PKPIRWiersz"};
    return {{std::move(rows)},
            [](const xml::Document& document, const Value& reference, std::vector<List>& rows,
               std::span<const size_t>) -> Result<Record> {
                Record out;
                listing_header(out, document, reference, true);
                listing_subject(out, document, kVat2Subject);
                const Record info = EDEKXMLGRUPA(document, "PKPIRInfo");
                for (const char* key : {"P_1", "P_2", "P_3", "P_4"}) out.set(key, number(info, key));
                const Record stock = EDEKXMLGRUPA(document, "PKPIRSpis");
                const std::string taken = ALLTRIM(text(stock, "P_5A"));
                // P_5A holds either the text "(brak)" or a date value, so a reader has to allow
                // for both types.
                out.set("P_5A", taken.empty() ? Value("(brak)") : Value(XML2DATE(taken, Date())));
                out.set("P_5B", number(stock, "P_5B"));
                out.set("PKPIRWiersz", Value(std::move(rows[0])));
                out.set("PKPIRCtrl", Value(control(document, "PKPIRCtrl")));
                return out;
            }};
}

// What sets one JPK_EWP variant apart from the next. In the table below the amounts run from K_5
// to last_amount and the remarks take the next number: amounts up to K_11 go with remarks in K_12,
// amounts up to K_14 with remarks in K_15.
struct EwpEdition {
    std::string_view mapper;
    int last_amount;
    std::string_view remarks;
    bool post_office;
};
constexpr EwpEdition kEwpEditions[] = {
    {"DANEXML_JPKEWPW1", 11, "K_12", true},
    {"DANEXML_JPKEWPW2", 12, "K_13", false},
    {"DANEXML_JPKEWPW3", 14, "K_15", false},
};

// Builds the mapping of one edition. Both lambdas keep a reference to e, so it has to outlive
// them: pass an entry of kEwpEditions, never a temporary.
SaftMapping ewp_mapping(const EwpEdition& e) {
    std::vector<std::string> amounts = box_names("K_", 5, e.last_amount);
    amounts.push_back("K_1");
    // Worked out before the conversion lambda takes amounts over by move, after which its size
    // could no longer be relied on.
    const size_t room = amounts.size() + 2;
    SaftDataset rows{"EWPWiersz", room,
                     [amounts = std::move(amounts), &e](Record& row) {
                         numbers(row, amounts);
                         row.set("K_2", date(row, "K_2"));
                         row.set("K_3", date(row, "K_3"));
                         for (std::string_view key : {std::string_view("K_4"), e.remarks})
                             row.set(std::string(key), Value(text(row, key)));
                     },
                     "EWPWiersz"};
    return {
        {std::move(rows)},
        [&e](const xml::Document& document, const Value& reference, std::vector<List>& rows,
             std::span<const size_t>) -> Result<Record> {
            Record out;
            listing_header(out, document, reference, true);
            // The post office is the only part of the subject that depends on the edition; both
            // prefixes are the same in all three.
            listing_subject(out, document, Subject{"IdentyfikatorPodmiotu", "etd:", true, true, "etd:", e.post_office});
            out.set("EWPWiersz", Value(std::move(rows[0])));
            out.set("EWPCtrl", Value(control(document, "EWPCtrl")));
            return out;
        }};
}

SaftMapping fa_mapping(bool fourth) {
    static const std::vector<std::string> kAmounts = [] {
        std::vector<std::string> k = box_names("P_13_", 1, 7);
        // Adds the P_14 amounts twice, once plain and once with the suffix "W".
        for (const auto& v : {box_names("P_14_", 1, 4), box_names("P_14_", 1, 4, "W")})
            k.insert(k.end(), v.begin(), v.end());
        k.push_back("P_15");
        return k;
    }();
    static constexpr const char* kMarks[] = {"P_16", "P_17", "P_18", "P_18A",    "P_19",    "P_20",
                                             "P_21", "P_22", "P_23", "P_106E_2", "P_106E_3"};
    // clang-format off
    static constexpr const char* kTexts[] = {
        "KodWaluty", "P_2A", "P_3A",   "P_3B",   "P_3C",      "P_3D",          "P_4A",             "P_4B",
        "P_5A",      "P_5B", "P_19A",  "P_19B",  "P_19C",     "P_20A",         "P_20B",            "P_21A",
        "P_21B",     "P_21C", "P_22B", "P_22C",  "P_106E_3A", "RodzajFaktury", "PrzyczynaKorekty", "NrFaKorygowanej",
        "OkresFaKorygowanej", "NrFaZaliczkowej"};
    // clang-format on
    SaftDataset invoices{"Faktura", std::size(kTexts) + 3 + kAmounts.size() + std::size(kMarks),
                         [](Record& row) {
                             // Texts, dates, amounts and marks are kept in separate lists, and a
                             // key should stand in just one of them: a second conversion would
                             // work on the result of the first.
                             for (const char* key : kTexts) row.set(key, Value(text(row, key)));
                             for (const char* key : {"P_1", "P_6", "P_22A"}) row.set(key, date(row, key));
                             numbers(row, kAmounts);
                             // The marks become the result of SXML2BOOL here, not the "1" or "0"
                             // texts that ticks() makes for JPK_V7.
                             for (const char* key : kMarks) row.set(key, Value(edecl::SXML2BOOL(row.get(key).text())));
                         },
                         "Faktura"};
    // Room for 10 keys: four texts, P_8B and five amounts.
    SaftDataset lines{"FakturaWiersz", 10,
                      [](Record& row) {
                          for (const char* key : {"P_2B", "P_7", "P_8A", "P_12"}) row.set(key, Value(text(row, key)));
                          // Converted without the default of 0 that the amounts below receive.
                          row.set("P_8B", edecl::SXML2NUM(row.get("P_8B")));
                          for (const char* key : {"P_9A", "P_9B", "P_10", "P_11", "P_11A"})
                              row.set(key, number(row, key));
                      },
                      "FakturaWiersz"};
    return {{std::move(invoices), std::move(lines)},
            [fourth](const xml::Document& document, const Value& reference, std::vector<List>& rows,
                     std::span<const size_t>) -> Result<Record> {
                Record out;
                listing_header(out, document, reference, true);
                // Variant 4 reads the identification without a prefix and leaves out the post
                // office; the address is prefixed in both variants.
                listing_subject(out, document,
                                fourth ? Subject{"IdentyfikatorPodmiotu", "", true, true, "etd:", false}
                                       : Subject{"IdentyfikatorPodmiotu", "etd:", true, true, "etd:", true});
                out.set("Faktura", Value(std::move(rows[0])));
                out.set("FakturaWiersz", Value(std::move(rows[1])));
                out.set("FakturaCtrl", Value(control(document, "FakturaCtrl")));
                out.set("FakturaWierszCtrl", Value(control(document, "FakturaWierszCtrl")));
                return out;
            }};
}

// The SAF-T codes of the store with the form ("kodSystemowy" before its
// bracket) and variant their files must carry.  JPK_V7M (2) and JPK_VAT (2)
// both hold "JPK_VAT" in variant 2; only the system code tells them apart.
constexpr std::array<std::array<std::string_view, 3>, 12> kSaftForms = {{
    {"JPKV7M-1", "JPK_V7M", "1"},
    {"JPKV7K-1", "JPK_V7K", "1"},
    {"JPKV7M-2", "JPK_V7M", "2"},
    {"JPKV7K-2", "JPK_V7K", "2"},
    {"JPKVAT-2", "JPK_VAT", "2"},
    {"JPKVAT-3", "JPK_VAT", "3"},
    {"JPKKPR-2", "JPK_PKPIR", "2"},
    {"JPKEWP-1", "JPK_EWP", "1"},
    {"JPKEWP-2", "JPK_EWP", "2"},
    {"JPKEWP-3", "JPK_EWP", "3"},
    {"JPKFA-3", "JPK_FA", "3"},
    {"JPKFA-4", "JPK_FA", "4"},
}};

}  // namespace

// Looks for an exact match of the code and returns copies of its form and variant: "JPKVAT-2"
// gives "JPK_VAT" and "2", "JPKV7M-2" gives "JPK_V7M" and "2". An unknown code gives nullopt.
std::optional<StoredForm> stored_saft_form(std::string_view code) {
    for (const auto& [c, form, variant] : kSaftForms)
        if (c == code) return StoredForm{std::string(form), std::string(variant)};
    return std::nullopt;
}

namespace {

const std::vector<std::pair<std::string_view, SaftMapping>>& saft_mappings() {
    // Built on the first call and kept until the program ends, so references to the mappings stay
    // valid after registration.
    static const std::vector<std::pair<std::string_view, SaftMapping>> m = [] {
        std::vector<std::pair<std::string_view, SaftMapping>> out;
        out.emplace_back("DANEXML_JPKV7W1", v7_mapping(false));
        out.emplace_back("DANEXML_JPKV7W2", v7_mapping(true));
        out.emplace_back("DANEXML_JPKVATW2", vat_mapping(false));
        out.emplace_back("DANEXML_JPKVATW3", vat_mapping(true));
        out.emplace_back("DANEXML_JPKPKPIRW2", pkpir_mapping());
        // Binds to the table's own entries, which the lambdas of ewp_mapping go on referring to; a
        // copy made in this loop would leave them dangling.
        for (const EwpEdition& e : kEwpEditions) out.emplace_back(e.mapper, ewp_mapping(e));
        out.emplace_back("DANEXML_JPKFAW3", fa_mapping(false));
        out.emplace_back("DANEXML_JPKFAW4", fa_mapping(true));
        return out;
    }();
    return m;
}

}  // namespace

// Runs one mapping over one document. The datasets are handled in their listed order, which fixes
// the index under which the finish function finds each list and count.
Result<Record> map_saft(const SaftMapping& mapping, const xml::Document& document, const Value& reference) {
    std::vector<List> rows;
    std::vector<size_t> counts;
    for (const SaftDataset& d : mapping.datasets) {
        List list = rows_of(document, d.row, d.room);
        // Rows are changed in place, so the finish function receives them already converted.
        for (Value& v : list) d.convert(v.record());
        // Counted before the list is moved into rows on the next line, since a moved-from list no
        // longer tells its size.
        counts.push_back(list.size());
        rows.push_back(std::move(list));
    }
    // The lists are passed so that the finish function can move them into the record instead of
    // copying every row.
    return mapping.finish(document, reference, rows, counts);
}

void register_stored_jpk_mappers() {
    for (const auto& [name, mapping] : saft_mappings()) register_saft_mapper(name, mapping);
}

}  // namespace tvx::xmlprint
