// Stored SAF-T files printed from their XML: each writer's file of a run's
// hash maps onto what the computed print shows (JPK_V7) or onto the rows it
// was written from (the listings), hand-written files of the editions no
// writer makes, the guard that takes the files by their system code, and
// the listings' page sums to the grosz.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "declprint/declprint.h"
#include "declprint/jpk_forms.h"
#include "declprint/tests/jpk_v7_hash.h"
#include "declprint/tests/report_of.h"
#include "jpk/tests/sample_hashes.h"
#include "jpk/writers.h"
#include "print/graphic_report.h"
#include "printer/tests/pdf_text.h"
#include "report/format.h"
#include "report/report.h"
#include "xml/xml.h"
#include "xmlprint/stored_forms.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {
namespace {

namespace fs = std::filesystem;

// Gives the tests two hashes to compare: computed() maps a run's hash through declprint, stored()
// maps a file's XML through xmlprint. stored() also reads the file a second way, so each test that
// uses it checks that both readings agree.
class StoredSaft : public ::testing::Test {
protected:
    // Runs once for the suite and fills both modules' tables of mappers, which stored() and
    // computed() dereference. The null store from the getters is enough for mapping; printing
    // tests bring their own GraphicReports.
    static void SetUpTestSuite() {
        print::GraphicReports* none = nullptr;
        declprint::register_declprint_routines([none] { return none; });
        register_xmlprint_routines([none] { return none; });
    }
    // The mapper's hash of a document; the printout, which reads the file as
    // it goes and maps its rows as they come, must make the same.
    static Record stored(std::string_view code, const std::string& xml, const Value& reference = Value()) {
        auto d = xml::Document::parse_text(xml);
        EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
        // EXPECT lets the function go on after a failure, so each result is tested again before it
        // is dereferenced. The empty record returned then makes the caller's own checks fail too.
        if (!d.ok()) return {};
        auto out = (*find_mapper(find_code(code)->mapper))(*d, reference);
        EXPECT_TRUE(out.ok());
        if (!out.ok()) return {};
        // stored_data() wants a path, so the same text is written to a folder of this call's own.
        // The stream is a temporary and closes with its statement, before the file is read.
        tvx::testing::TempFolder dir("tvx-xmlprint-read");
        const std::string file = (dir / "stored.xml").string();
        std::ofstream(file, std::ios::binary) << xml;
        auto read = stored_data(file, code, reference);
        EXPECT_TRUE(read.ok());
        // A file the guard refuses is the guard's test; the mapper still maps it.
        if (read.ok() && read->hash) {
            // whole() puts the hash and the rows read on the way together, which must equal the
            // mapper's record from the full tree. A field added to one reading but not to the
            // other fails here, in whichever test happens to use the form.
            EXPECT_EQ(read->whole(), *out) << code;
        }
        return *out;
    }
    // Takes its code from declprint's table, not from xmlprint's, so the code has to exist in both
    // for a comparison with stored().
    static Record computed(std::string_view code, const Record& hash) {
        auto out = (*declprint::find_mapper(declprint::find_code(code)->mapper))(hash);
        EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().message);
        return out.ok() ? *out : Record{};
    }
    tvx::testing::TempFolder folder{"tvx-xmlprint-jpk"};
};

// Two printed values alike: numbers by what they denote, else as texts.
bool same(const Value& a, const Value& b) {
    // A logical equals only a logical. Without this a false could pass for a blank or a "0" in the
    // comparisons below.
    if (a.is_logical() || b.is_logical()) return a.is_logical() && b.is_logical() && a.logical() == b.logical();
    // If either side is a number, the other is read as one: 23 equals "23.00". A blank text is
    // ruled out separately, so a computed 0 and a stored "" differ and a value lost in the file is
    // not taken for zero.
    if (a.is_number() || b.is_number()) {
        auto n = [](const Value& v) { return v.is_number() ? v.number() : VAL(v.text()); };
        return n(a) == n(b) && !(a.is_text() && ALLTRIM(a.text()).empty()) &&
               !(b.is_text() && ALLTRIM(b.text()).empty());
    }
    return a.text() == b.text();
}

// Prints a number with the decimals it holds, so the tests can tell "50.00", read from a file,
// from the plain "0" given for an absent box.
std::string shown(const Value& v) { return v.is_number() ? v.number().to_string() : v.text(); }

// The marks of a row, however the side names them: the register's "6,12"
// and "TP MPP", or the file's "GTU_06 GTU_12 " and "TP ".
std::set<std::string> marks(const std::string& text, bool groups) {
    // A set, so neither the order nor a repeated mark matters when the two sides are compared.
    std::set<std::string> out;
    // The comma splits only a list of groups that contains one; a lone "6" and the file's "GTU_06
    // GTU_12 " go by spaces. The trailing space can leave a blank part, which is skipped below.
    for (std::string part : QX_ATOKENS(text, groups && text.find(',') != std::string::npos ? "," : " ")) {
        part = ALLTRIM(part);
        if (part.empty()) continue;
        // Brings the register's bare numbers to the file's names, padded to two digits: "6"
        // becomes GTU_06 and "12" becomes GTU_12. Parts that already start with GTU_ stay as they
        // are.
        if (groups && part.rfind("GTU_", 0) != 0)
            part = "GTU_" + std::string(VAL(part) < Decimal(10) ? "0" : "") + part;
        out.insert(part);
    }
    return out;
}

// The same run is mapped directly and by way of the writer's XML, and the two hashes are compared
// key by key. Keys known to differ are set aside first, and the important ones among them are
// checked by their own values.
TEST_F(StoredSaft, TheWritersJpkV7PrintsWhatTheComputedRunPrints) {
    using declprint::testing::v7_hash;
    struct Case {
        bool legal, declaration, registers, quarterly;
    };
    // The columns are legal person, declaration, registers and quarterly. Each part is left out at
    // least once, but no case leaves out both the declaration and the registers.
    const Case cases[] = {{true, true, true, false},  {false, true, true, false}, {true, false, true, false},
                          {true, true, false, false}, {true, true, true, true},   {false, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.legal << c.declaration << c.registers << c.quarterly);
        const Record hash = v7_hash(c.legal, c.declaration, c.registers, c.quarterly);
        const std::string code = c.quarterly ? "JPKV7K-2" : "JPKV7M-2";
        auto xml = c.quarterly ? jpk::JPK_V7K_2(hash) : jpk::JPK_V7M_2(hash);
        ASSERT_TRUE(xml.ok());
        const Record printed = computed(code, hash);
        const Record read = stored(code, *xml, Value("REF-1"));
        EXPECT_EQ(read.get("NrRef").text(), "REF-1");
        EXPECT_EQ(read.get("KodFormularza").text(), "JPK_VAT");
        // A file without a declaration has no declaration code, so the key reads "" and the title
        // below ends after the system code.
        EXPECT_EQ(read.get("KodFormularzaDekl").text(), c.declaration ? (c.quarterly ? "VAT-7K" : "VAT-7") : "");
        // The title names the file by its system code, not by its form code "JPK_VAT".
        EXPECT_EQ(read.get("Tytul").text(),
                  std::string(c.quarterly ? "JPK_V7K (2)" : "JPK_V7M (2)") +
                      (c.declaration ? (c.quarterly ? " / VAT-7K (16)" : " / VAT-7 (22)") : ""));
        // The choice of forms depends on the hash, so the stored file must lead to the same set of
        // templates as the computed run.
        EXPECT_EQ(declprint::jpk_v7_templates(2, read), declprint::jpk_v7_templates(2, printed));
        // Keys that are not compared, because the two sides hold them differently. The lines below
        // add more for some cases: a person's name, the declaration's variant when there is none,
        // and the quarter when no declaration is there to state it.
        std::set<std::string> differ = {"NrRef", "KodFormularza", "KodFormularzaDekl", "Email", "Telefon",
                                        "P_9_E", "P_9_T"};
        if (!c.legal) differ.insert("PodmiotNazwa");
        if (!c.declaration) differ.insert("WariantFormularzaDekl");
        if (c.quarterly && !c.declaration) differ.insert("Kwartal");
        for (const auto& [key, value] : printed) {
            if (value.is_list() || differ.count(key)) continue;
            // Presence is checked first, because a get() of a missing key could otherwise be
            // mistaken for a blank value. The loop runs over the computed keys only, so a key that
            // just the stored hash has is not looked at here.
            ASSERT_TRUE(read.has(key)) << key;
            EXPECT_TRUE(same(value, read.get(key))) << key << ": " << shown(value) << " / " << shown(read.get(key));
        }
        if (!c.legal) {
            // The name was left out of the comparison above, so it is checked here: the stored one
            // ends with the birth date, written with dashes as in the file.
            EXPECT_EQ(read.get("PodmiotNazwa").text(), "Nowak, Anna, 1980-02-03");
            EXPECT_EQ(read.get("P_9_E").text(), "biuro@alfa.pl");
        }
        if (c.quarterly && c.declaration) {
            EXPECT_EQ(shown(read.get("Kwartal")), "2") << "from the declaration's header";
        }
        for (const char* dataset : {"Sprzedaz", "Zakup"}) {
            const List& mine = printed.get(dataset).list();
            const List& theirs = read.get(dataset).list();
            // Sizes must be equal before the loop, which uses the index of one list on the other.
            ASSERT_EQ(mine.size(), theirs.size()) << dataset;
            for (size_t i = 0; i < mine.size(); ++i)
                for (const auto& [key, value] : mine[i].record()) {
                    const Value& other = theirs[i].record().get(key);
                    if (key == "GTU" || key == "Procedura") {
                        // Marks are compared as sets because the register writes "6,12" where the
                        // file gives "GTU_06 GTU_12 ".
                        std::set<std::string> want = marks(value.text(), key == "GTU");
                        want.erase("MPP");  // not a mark of the (2) file
                        EXPECT_EQ(marks(other.text(), key == "GTU"), want) << dataset << i << " " << key;
                        continue;
                    }
                    // The register's own texts, boxes and marks the file does not carry.
                    if (!theirs[i].record().has(key) || value.is_logical()) continue;
                    // Only fields that the stored row has are compared, and logicals are passed
                    // over. A field that vanished from the stored row would therefore not be
                    // noticed here.
                    EXPECT_TRUE(same(value, other))
                        << dataset << i << " " << key << ": " << shown(value) << " / " << shown(other);
                }
        }
        if (c.registers) {
            EXPECT_EQ(shown(read.get("SprzedazCtrl").record().get("LiczbaWierszySprzedazy")), "4");
            // The second sales row carries groups 6 and 12. Each group also has a key of its own,
            // which reads "1" when marked and "0" when not, so GTU_07 must be present and not
            // blank.
            const Record& receipt = read.get("Sprzedaz").list()[1].record();
            EXPECT_EQ(receipt.get("GTU").text(), "GTU_06 GTU_12 ");
            EXPECT_EQ(receipt.get("GTU_06").text(), "1");
            EXPECT_EQ(receipt.get("GTU_07").text(), "0");
            // Polish quotation marks, & and angle brackets have to survive both the writer's
            // escaping and the reader's decoding.
            EXPECT_EQ(read.get("Sprzedaz").list()[0].record().get("NazwaKontrahenta").text(), "Zakład „Łąka” & <Syn>");
            EXPECT_EQ(read.get("Zakup").list()[1].record().get("DataWplywu").text(), "");
        }
    }
}

constexpr std::string_view kV7First = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="http://crd.gov.pl/wzor/2020/05/08/9393/" xmlns:etd="http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/">
  <Naglowek>
    <KodFormularza kodSystemowy="JPK_V7K (1)" wersjaSchemy="1-2E">JPK_VAT</KodFormularza>
    <WariantFormularza>1</WariantFormularza>
    <DataWytworzeniaJPK>2021-02-03T10:00:00</DataWytworzeniaJPK>
    <NazwaSystemu>Inny</NazwaSystemu>
    <CelZlozenia poz="P_7">1</CelZlozenia>
    <KodUrzedu>1471</KodUrzedu>
    <Rok>2020</Rok>
    <Miesiac>11</Miesiac>
  </Naglowek>
  <Podmiot1 rola="Podatnik">
    <OsobaNiefizyczna><NIP>5260001246</NIP><PelnaNazwa>Beta &amp; Co</PelnaNazwa><Email>b@b.pl</Email></OsobaNiefizyczna>
  </Podmiot1>
  <Ewidencja>
    <SprzedazWiersz>
      <LpSprzedazy>1</LpSprzedazy><NrKontrahenta>brak</NrKontrahenta><NazwaKontrahenta>X</NazwaKontrahenta>
      <DowodSprzedazy>F/1</DowodSprzedazy><DataWystawienia>2020-11-02</DataWystawienia>
      <GTU_06>1</GTU_06><GTU_12>1</GTU_12><SW>1</SW><MPP>1</MPP><K_19>100.00</K_19><K_20>23.00</K_20>
    </SprzedazWiersz>
    <SprzedazWiersz>
      <LpSprzedazy>2</LpSprzedazy><DowodSprzedazy>P/2</DowodSprzedazy><DataWystawienia>2020-11-03</DataWystawienia>
      <TypDokumentu>FP</TypDokumentu><K_19>10.00</K_19>
    </SprzedazWiersz>
    <SprzedazWiersz>
      <LpSprzedazy>3</LpSprzedazy><MR_UZ>1</MR_UZ><K_19>-100.00</K_19><K_20>-23.00</K_20>
    </SprzedazWiersz>
    <SprzedazWiersz>
      <LpSprzedazy>4</LpSprzedazy><MR_UZ>1</MR_UZ><K_19>100.00</K_19><K_20>-5.00</K_20>
    </SprzedazWiersz>
    <SprzedazCtrl><LiczbaWierszySprzedazy>4</LiczbaWierszySprzedazy><PodatekNalezny>-5.00</PodatekNalezny></SprzedazCtrl>
    <ZakupWiersz>
      <LpZakupu>1</LpZakupu><NrDostawcy>5260001246</NrDostawcy><DowodZakupu>Z/1</DowodZakupu>
      <DataZakupu>2020-11-01</DataZakupu><MPP>1</MPP><K_42>50.00</K_42><K_43>11.50</K_43>
    </ZakupWiersz>
    <ZakupCtrl><LiczbaWierszyZakupow>1</LiczbaWierszyZakupow><PodatekNaliczony>11.50</PodatekNaliczony></ZakupCtrl>
  </Ewidencja>
</JPK>)XML";

TEST_F(StoredSaft, HandWrittenJpkV7FirstEditionOfRegistersOnly) {
    // The document has registers and no declaration. Its rows are chosen for the rules of the
    // first edition: marks on a sale, a receipt report, and two MR_UZ rows that differ in the sign
    // of K_19.
    const Record out = stored("JPKV7K-1", std::string(kV7First));
    EXPECT_FALSE(out.get("JestDeklaracja").logical());
    // Without a declaration the list holds the two register forms alone; the 1 passed in is the
    // edition and must match the w1 templates.
    EXPECT_EQ(declprint::jpk_v7_templates(1, out),
              (std::vector<std::string>{"frf/jpkv7n_w1.frf", "frf/jpkv7j_w1.frf"}));
    EXPECT_EQ(out.get("PodmiotNazwa").text(), "Beta & Co");
    EXPECT_EQ(out.get("P_8_R").text(), "5260001246");
    EXPECT_EQ(out.get("P_9_E").text(), "b@b.pl");
    EXPECT_EQ(shown(out.get("Kwartal")), "0") << "registers only: no quarter anywhere";
    EXPECT_EQ(shown(out.get("Rok")), "2020");
    EXPECT_EQ(out.get("KodFormularzaDekl").text(), "");
    // CelZlozenia 1 sets the first mark to "1" and the second to "0", so the joined text is "10".
    EXPECT_EQ(out.get("CelZlozenia1").text() + out.get("CelZlozenia2").text(), "10");
    // The declaration's boxes must be missing from the hash altogether, not present with zeros.
    for (const char* key : {"P_10", "P_540"}) EXPECT_FALSE(out.has(key)) << key;
    const List& sales = out.get("Sprzedaz").list();
    ASSERT_EQ(sales.size(), 4u);
    EXPECT_EQ(sales[0].record().get("GTU").text(), "GTU_06 GTU_12 ");
    // In this edition MPP is among the marks of a sale, while the test of edition 2 above removes
    // it. A space follows each mark, the last one too.
    EXPECT_EQ(sales[0].record().get("Procedura").text(), "SW MPP ");
    EXPECT_EQ(sales[0].record().get("KodKrajuNadaniaTIN").text(), "");
    EXPECT_EQ(shown(sales[0].record().get("K_36")), "0");
    // Sumuj tells which sales count towards the sums. The first row does. The second, of type FP,
    // does not. The third is an MR_UZ row with -100.00 and -23.00 and does not, while the fourth,
    // MR_UZ with 100.00 and -5.00, does.
    const char* sums[] = {"1", "0", "0", "1"};
    for (size_t i = 0; i < sales.size(); ++i) EXPECT_EQ(shown(sales[i].record().get("Sumuj")), sums[i]) << i;
    const Record& bought = out.get("Zakup").list()[0].record();
    // On a purchase MPP is a column of its own with "1" or "0", like IMP below, and is not
    // gathered into a text of marks.
    EXPECT_EQ(bought.get("MPP").text(), "1");
    EXPECT_EQ(bought.get("DataWplywu").text(), "");
    EXPECT_EQ(shown(bought.get("K_42")), "50.00");
    EXPECT_EQ(bought.get("IMP").text(), "0");
    EXPECT_EQ(shown(out.get("ZakupCtrl").record().get("PodatekNaliczony")), "11.50");
}

// Each listing's file from its writer: the subject, each row's amounts,
// dates and texts as written, as many rows as the control records count.
TEST_F(StoredSaft, TheListingsCarryTheRowsTheWritersWrote) {
    Record vat = jpk::testing::vat_hash();
    // list() is copied here, so the changed name has to be put back with set() two lines on;
    // otherwise the writers would see the old row.
    List sales = vat.get("sprzedaz").list();
    sales[0].record().set("NazwaKontrahenta", Value("Zakład „Łąka” & <Syn>"));
    vat.set("sprzedaz", Value(sales));

    // The reference is given with spaces around it to show that NrRef holds it trimmed.
    Record v3 = stored("JPKVAT-3", *jpk::JPK_VAT3(vat), Value(" R3 "));
    EXPECT_EQ(v3.get("NrRef").text(), "R3");
    EXPECT_EQ(v3.get("NIP").text(), "5260001246");
    EXPECT_EQ(v3.get("PelnaNazwa").text(), "ALFA & Syn Sp. z o.o.");
    // Edition 3 has no address or office, and the keys must be absent, not blank. Edition 2 below
    // has them all, and there a missing flat number is a blank text.
    for (const char* key : {"REGON", "KodKraju", "Wojewodztwo", "Poczta", "KodUrzedu", "DomyslnyKodWaluty"})
        EXPECT_FALSE(v3.has(key)) << key;
    EXPECT_EQ(v3.get("DataOd").text(), "2024-05-01");
    Record v2 = stored("JPKVAT-2", *jpk::JPK_VAT(vat));
    EXPECT_EQ(v2.get("Wojewodztwo").text(), "MAZOWIECKIE");
    EXPECT_EQ(v2.get("NrLokalu").text(), "");
    EXPECT_EQ(v2.get("Poczta").text(), "Warszawa");
    EXPECT_EQ(v2.get("KodUrzedu").text(), "1471");
    EXPECT_EQ(v2.get("DomyslnyKodWaluty").text(), "PLN");
    // Both editions come from one source hash, so the same expectations hold for both and are
    // written once.
    for (const Record* out : {&v3, &v2}) {
        const List& rows = out->get("Sprzedaz").list();
        // The file's own control record is the measure of completeness: as many rows must be read
        // as it counts. ASSERT also guards the fixed indexes used below.
        ASSERT_EQ(Decimal(static_cast<long long>(rows.size())),
                  out->get("SprzedazCtrl").record().get("LiczbaWierszySprzedazy").number());
        ASSERT_EQ(Decimal(static_cast<long long>(out->get("Zakup").list().size())),
                  out->get("ZakupCtrl").record().get("LiczbaWierszyZakupow").number());
        const Record& first = rows[0].record();
        EXPECT_EQ(first.get("NazwaKontrahenta").text(), "Zakład „Łąka” & <Syn>");
        EXPECT_EQ(first.get("K_19").number(), Decimal(100));
        EXPECT_EQ(first.get("K_24").number(), Decimal(0)) << "absent: 0";
        EXPECT_EQ(rows[1].record().get("K_24").number(), *Decimal::parse("2.3"));
        EXPECT_EQ(rows[1].record().get("NazwaKontrahenta").text(), "brak");
        // The third row is a correction, and its amount has to keep the minus sign.
        EXPECT_EQ(rows[2].record().get("K_20").number(), *Decimal::parse("-2.3"));
        EXPECT_EQ(first.get("DataSprzedazy").text(), "2024-05-09");
        EXPECT_EQ(out->get("Zakup").list()[0].record().get("K_50").number(), Decimal(4));
    }

    Record fa = jpk::testing::fa_hash();
    List invoices = fa.get("Faktury").list();
    invoices[0].record().set("P_3A", Value("Zakład „Łąka” & <Syn>"));
    fa.set("Faktury", Value(invoices));
    const Record f4 = stored("JPKFA-4", *jpk::JPK_FA4(fa));
    EXPECT_EQ(f4.get("NIP").text(), "5260001246");
    EXPECT_EQ(f4.get("Miejscowosc").text(), "Warszawa");
    EXPECT_FALSE(f4.has("Poczta"));
    const List& rows = f4.get("Faktura").list();
    // The invoices are counted against FakturaCtrl before rows 0 and 1 are opened.
    ASSERT_EQ(Decimal(static_cast<long long>(rows.size())),
              f4.get("FakturaCtrl").record().get("LiczbaFaktur").number());
    EXPECT_EQ(rows[0].record().get("P_3A").text(), "Zakład „Łąka” & <Syn>");
    // Dates in the invoice, book and revenue listings arrive as dates, while the VAT registers
    // above give theirs as text such as "2024-05-09".
    EXPECT_EQ(rows[0].record().get("P_1").date(), *Date::from_ymd(2024, 5, 10));
    EXPECT_TRUE(rows[0].record().get("P_22A").date().empty()) << "an absent date is not today";
    EXPECT_EQ(rows[0].record().get("P_15").number(), Decimal(123));
    EXPECT_FALSE(rows[0].record().get("P_16").logical());
    EXPECT_EQ(rows[1].record().get("PrzyczynaKorekty").text(), "Rabat");
    EXPECT_EQ(rows[1].record().get("P_13_5").number(), Decimal(50));
    const List& lines = f4.get("FakturaWiersz").list();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].record().get("P_7").text(), "Usługa");
    EXPECT_EQ(lines[0].record().get("P_8B").number(), *Decimal::parse("2.5"));
    // The rate is a text, since it can be "zw" as well as a figure.
    EXPECT_EQ(lines[1].record().get("P_12").text(), "zw");

    Record pkpir = jpk::testing::pkpir_hash();
    const Record kpr = stored("JPKKPR-2", *jpk::JPK_PKPIR(pkpir));
    EXPECT_EQ(kpr.get("P_1").number(), Decimal(1000));
    // P_5A is a date when there was a stock-taking. The same key holds the text "(brak)" when
    // there was none, as the second reading below shows, so code that uses it must be ready for
    // both types.
    EXPECT_EQ(kpr.get("P_5A").date(), *Date::from_ymd(2024, 5, 15));
    EXPECT_EQ(kpr.get("P_5B").number(), Decimal(500));
    EXPECT_EQ(kpr.get("Poczta").text(), "Warszawa");
    const List& book = kpr.get("PKPIRWiersz").list();
    ASSERT_EQ(Decimal(static_cast<long long>(book.size())),
              kpr.get("PKPIRCtrl").record().get("LiczbaWierszy").number());
    EXPECT_EQ(book[0].record().get("K_2").date(), *Date::from_ymd(2024, 5, 7));
    EXPECT_EQ(book[0].record().get("K_6").text(), "Sprzedaż");
    EXPECT_EQ(book[0].record().get("K_7").number(), Decimal(100));
    EXPECT_EQ(book[1].record().get("K_16A").text(), "Badania");
    EXPECT_EQ(book[1].record().get("K_16B").number(), *Decimal::parse("12.5"));
    EXPECT_EQ(book[1].record().get("K_17").text(), "uwagi") << "the remarks are a text";
    EXPECT_EQ(book[0].record().get("K_17").text(), "");
    // Clearing P_5 is all that is done for a year without a stock-taking; the other P_5 values are
    // left in the hash.
    pkpir.set("P_5", Value(false));
    EXPECT_EQ(stored("JPKKPR-2", *jpk::JPK_PKPIR(pkpir)).get("P_5A").text(), "(brak)");

    const Record ewp = stored("JPKEWP-3", *jpk::JPK_EWP_3(jpk::testing::ewp_hash()));
    EXPECT_FALSE(ewp.has("Poczta"));
    EXPECT_EQ(ewp.get("Gmina").text(), "Warszawa");
    const List& record_rows = ewp.get("EWPWiersz").list();
    ASSERT_EQ(record_rows.size(), 1u);
    EXPECT_EQ(record_rows[0].record().get("K_2").date(), *Date::from_ymd(2024, 5, 7));
    // K_2 and K_3 are a day apart in the source, so swapped columns would be caught.
    EXPECT_EQ(record_rows[0].record().get("K_3").date(), *Date::from_ymd(2024, 5, 6));
    EXPECT_EQ(record_rows[0].record().get("K_5").number(), Decimal(10));
    EXPECT_EQ(record_rows[0].record().get("K_14").number(), Decimal(30));
    EXPECT_EQ(record_rows[0].record().get("K_15").text(), "");
    // There is one row, so its K_14 and the control total are both 30.
    EXPECT_EQ(ewp.get("EWPCtrl").record().get("SumaPrzychodow").number(), Decimal(30));
}

// Editions 3 of the invoices and 1 of the revenue record have no writer to produce them, so small
// documents stand in. They mix filled, empty and missing elements, which the mappers have to treat
// differently by the type of the field.
TEST_F(StoredSaft, HandWrittenEditionsWithoutAWriter) {
    const std::string fa3 =
        R"(<JPK xmlns:etd="e"><Naglowek><CelZlozenia>1</CelZlozenia><DataOd>2019-01-01</DataOd></Naglowek>
      <Podmiot1><IdentyfikatorPodmiotu><etd:NIP>5260001246</etd:NIP><etd:PelnaNazwa>Gamma</etd:PelnaNazwa>
      <etd:REGON>123456785</etd:REGON></IdentyfikatorPodmiotu><AdresPodmiotu><etd:Miejscowosc>Łódź</etd:Miejscowosc>
      <etd:Poczta>Łódź 1</etd:Poczta></AdresPodmiotu></Podmiot1>
      <Faktura><P_1>2019-01-05</P_1><P_2A>F/1</P_2A><P_15>12.30</P_15><P_16> True </P_16><P_17>false</P_17></Faktura>
      <FakturaWiersz><P_2B>F/1</P_2B><P_8B></P_8B><P_11>10.00</P_11></FakturaWiersz></JPK>)";
    const Record f3 = stored("JPKFA-3", fa3);
    EXPECT_EQ(f3.get("REGON").text(), "123456785");
    EXPECT_EQ(f3.get("Poczta").text(), "Łódź 1");
    // Edition 3 asks for the office, the file has none, and the text is blank.
    EXPECT_EQ(f3.get("KodUrzedu").text(), "");
    const Record& invoice = f3.get("Faktura").list()[0].record();
    // The file says " True " here, so logicals are read with the spaces trimmed and without regard
    // to case.
    EXPECT_TRUE(invoice.get("P_16").logical());
    EXPECT_FALSE(invoice.get("P_17").logical());
    EXPECT_TRUE(invoice.get("P_6").date().empty()) << "no sale date: blank, not today";
    // A missing amount is the number 0, but the empty P_8B of the line below gives a blank text.
    // The two cases must not be merged, or a line without a quantity would print a zero.
    EXPECT_EQ(invoice.get("P_13_1").number(), Decimal(0));
    EXPECT_EQ(invoice.get("NrFaZaliczkowej").text(), "");
    const Record& line = f3.get("FakturaWiersz").list()[0].record();
    EXPECT_EQ(line.get("P_8B").text(), "") << "an empty quantity prints blank";
    EXPECT_EQ(line.get("P_11").number(), Decimal(10));

    const std::string ewp1 = R"(<JPK xmlns:etd="e"><Naglowek><DomyslnyKodWaluty>PLN</DomyslnyKodWaluty></Naglowek>
      <Podmiot1><IdentyfikatorPodmiotu><etd:NIP>5260001246</etd:NIP></IdentyfikatorPodmiotu>
      <AdresPodmiotu><etd:Poczta>Kraków</etd:Poczta></AdresPodmiotu></Podmiot1>
      <EWPWiersz><K_1>1</K_1><K_2>2018-03-01</K_2><K_3></K_3><K_4>R/1 &amp; &lt;x&gt;</K_4><K_5>1.50</K_5>
      <K_11>2.00</K_11><K_12>Uwaga &amp;lt;</K_12></EWPWiersz></JPK>)";
    const Record e1 = stored("JPKEWP-1", ewp1);
    EXPECT_EQ(e1.get("Poczta").text(), "Kraków");
    const Record& row = e1.get("EWPWiersz").list()[0].record();
    // An empty element gives an empty date, just as a missing one does for the invoice above.
    EXPECT_TRUE(row.get("K_3").date().empty());
    EXPECT_EQ(row.get("K_4").text(), "R/1 & <x>");
    // In edition 1 K_11 is an amount and K_12 the remarks, while in edition 3 the remarks are in
    // K_15. The types of the columns depend on the edition.
    EXPECT_EQ(row.get("K_11").number(), Decimal(2));
    EXPECT_EQ(row.get("K_6").number(), Decimal(0));
    EXPECT_EQ(row.get("K_12").text(), "Uwaga &lt;") << "a reference typed in the text stays as typed";
}

// Both kinds of file have the form code JPK_VAT, so only the system code, such as "JPK_V7M (2)",
// can tell them apart. The test also covers the two limits a file must keep to be read, its size
// and its number of elements.
TEST_F(StoredSaft, TheGuardTakesSaftFilesByTheirSystemCode) {
    print::GraphicReports reports;
    std::vector<std::string> notices;
    reports.notice = [&](const std::string& t) { notices.push_back(t); };
    reports.data_folder = folder.path();  // no forms: a file that passes names its missing form
    const std::string vat2 = (folder.path() / "1.xml").string(), v7 = (folder.path() / "2.xml").string();
    std::ofstream(vat2) << *jpk::JPK_VAT(jpk::testing::vat_hash());
    std::ofstream(v7) << *jpk::JPK_V7M_2(declprint::testing::v7_hash(true, true, true));
    // All five calls succeed, the refused ones too, so the notices are the only evidence. Their
    // order follows the calls: three refusals, then two files that pass and stop at a form that is
    // not in the folder.
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, vat2, "JPKV7M-2").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, v7, "JPKVAT-2").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, v7, "JPKV7K-2").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, v7, "JPKV7M-2").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, vat2, "JPKVAT-2").ok());
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Plik " + vat2 + " nie jest dokumentem JPK_V7M (2) (jest: JPK_VAT (2))",
                           "Plik " + v7 + " nie jest dokumentem JPK_VAT (2) (jest: JPK_V7M (2))",
                           "Plik " + v7 + " nie jest dokumentem JPK_V7K (2) (jest: JPK_V7M (2))",
                           "Brak pliku wydruku: frf/jpkv7d_w2.frf", "Brak pliku wydruku: frf/jpkvat_w2.frf"}));
    // A sparse file above 256 MB is refused unread.
    const std::string big = (folder.path() / "3.xml").string();
    std::ofstream(big) << "<JPK/>";
    // One megabyte over the limit is enough, and the content can stay a mere "<JPK/>" because the
    // size is judged before anything is read.
    fs::resize_file(big, 257ull * 1024 * 1024);
    notices.clear();
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, big, "JPKVAT-3").ok());
    EXPECT_EQ(notices, std::vector<std::string>{"Nie można odczytać pliku: " + big + " (ponad 256 MB)"});
    // A refused file must leave no report behind, not even an empty one.
    EXPECT_TRUE(reports.ALISTARAPORTOW().empty());
    // Empty elements beside the rows of a good file, or in a declaration,
    // are refused past their budget: a tree of them would take many times
    // the file.
    auto junk = [](int n) {
        // Builds n empty elements of 4 bytes each: 100,001 of them take about 400 KB, far below
        // the size limit, so it is the element budget that refuses the file.
        std::string many;
        for (int i = 0; i < n; ++i) many += "<a/>";
        return many;
    };
    std::string v7_text = *jpk::JPK_V7M_2(declprint::testing::v7_hash(true, true, true));
    // Put in just before the last closing tag, after the rows of a valid file, so the reading has
    // gone through good rows when it meets them. 100,001 is one above the limit named in the
    // notice.
    v7_text.insert(v7_text.rfind("</JPK>"), junk(100'001));
    const std::string hostile_v7 = (folder.path() / "4.xml").string(), hostile_pit = (folder.path() / "5.xml").string();
    std::ofstream(hostile_v7) << v7_text;
    // A declaration has a budget of 200,000 elements, twice that of the register file, so it takes
    // 200,001 to exceed it.
    std::ofstream(hostile_pit) << "<Deklaracja><Naglowek/>" + junk(200'001) + "</Deklaracja>";
    notices.clear();
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, hostile_v7, "JPKV7M-2").ok());
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, hostile_pit, "PIT4R-13").ok());
    EXPECT_EQ(notices,
              (std::vector<std::string>{"Nie można odczytać pliku: " + hostile_v7 + " (ponad 100000 elementów)",
                                        "Nie można odczytać pliku: " + hostile_pit + " (ponad 200000 elementów)"}));
    EXPECT_TRUE(reports.ALISTARAPORTOW().empty());
    EXPECT_EQ(stored_form("JPKEWP-3")->form, "JPK_EWP");
    EXPECT_EQ(stored_form("JPKKPR-2")->form, "JPK_PKPIR");
}

// A listing laid out as the print bridge hands it over.
report::Report lay_out(const fs::path& file, const Record& hash) {
    auto r = declprint::testing::report_of(file, hash);
    // Double pass is switched on before prepare(), which lays the pages out. The callers read
    // document() and page_count(), so the report must not be handed back earlier.
    r->set_double_pass(true);
    EXPECT_TRUE(r->prepare().ok());
    return std::move(*r);
}

// Checks the sums printed on each page against sums taken from the stored rows, following the
// order of the pages: the amount carried over, the page's own sum, and the running total.
TEST_F(StoredSaft, ListingPagesSumTheirRowsToTheGrosz) {
    Record vat = jpk::testing::vat_hash();
    List sales;
    for (int i = 0; i < 47; ++i) {
        Record row = vat.get("sprzedaz").list()[0].record();
        // Amounts in odd cents, from 100.01 for the first row up to 117.03 for the last, so that a
        // sum rounded per page would be off. The total is 47 * 10001 + 37 * 1081 = 510,044 cents,
        // the "5 100,44" expected below.
        row.set("K_19", Value(Decimal::from_cents(10001 + 37 * i)));
        row.set("K_20", Value(Decimal::from_cents(2301 + i)));
        row.set("DowodSprzedazy", Value("FV/" + std::to_string(i + 1)));
        sales.push_back(Value(row));
    }
    vat.set("sprzedaz", Value(sales));
    const Record out = stored("JPKVAT-3", *jpk::JPK_VAT3(vat), Value("REF"));
    report::Report r = lay_out(fs::path(TVX_SOURCE_DIR) / "frf/jpkvat_w3.frf", out);
    const report::Document& doc = r.document();
    // Enough pages are needed to have one that starts with an amount carried over and also hands
    // one on.
    ASSERT_GE(doc.pages.size(), 4u) << "sales over three pages, then the purchases";
    Decimal carried, k19_all;
    size_t next = 0;
    int sales_pages = 0;
    for (const auto& page : doc.pages) {
        // One number is printed per sales row, so counting these runs tells how many rows a page
        // took. Pages without any belong to the purchases and are skipped.
        const auto lps = page.runs_of("Sprzedaz.LpSprzedazy");
        if (lps.empty()) continue;
        ++sales_pages;
        Decimal on_page;
        for (size_t i = 0; i < lps.size(); ++i)
            on_page += out.get("Sprzedaz").list()[next + i].record().get("K_19").number();
        // next is the index of the first row not yet seen. Rows are taken in the order of the
        // hash, so a page that repeated or skipped one would throw off the sums that follow.
        next += lps.size();
        // The single run is asserted before it is opened with [0], and it also shows that the sum
        // is not printed twice on a page.
        ASSERT_EQ(page.runs_of("s_sprzedaz_k_19_page").size(), 1u);
        EXPECT_EQ(page.runs_of("s_sprzedaz_k_19_page")[0]->text, report::format_amount(on_page, 2));
        // Checked before on_page is added, because this field shows the total up to the previous
        // page; it is zero on the first one. The running total two lines on needs the addition
        // done.
        EXPECT_EQ(page.runs_of("s_sprzedaz_k_19_carried")[0]->text, report::format_amount(carried, 2));
        carried += on_page;
        EXPECT_EQ(page.runs_of("s_sprzedaz_k_19_running")[0]->text, report::format_amount(carried, 2));
    }
    for (const Value& row : out.get("Sprzedaz").list()) k19_all += row.record().get("K_19").number();
    // All 47 rows were printed once, which the equal totals alone would not prove.
    EXPECT_EQ(next, 47u);
    EXPECT_GE(sales_pages, 3);
    EXPECT_EQ(carried, k19_all);
    EXPECT_EQ(report::format_amount(k19_all, 2), "5 100,44");

    // The files go to the build tree and stay there after the test, so the printed listing can be
    // opened and looked at.
    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "xmlprint";
    fs::create_directories(out_dir);
    const fs::path pdf = out_dir / "jpkvat_w3.pdf";
    ASSERT_TRUE(r.save_pdf(pdf).ok());
    std::ifstream f(pdf, std::ios::binary);
    const std::string text = printer::testing::pdf_text(std::string(std::istreambuf_iterator<char>(f), {}));
    // pdf_text() gives an empty text when the tool is missing. The skip comes after the checks of
    // the sums, so those have run, but it also leaves out the pictures below.
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    for (const char* expected : {"JPK_VAT (3) - Sprzedaż", "JPK_VAT (3) - Zakup", "ALFA & Syn Sp. z o.o.", "FV/47",
                                 "Suma strony", "Z przeniesienia", "5 100,44", "Objaśnienia", "REF"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const std::string png = (out_dir / "jpkvat_w3").string();
    // Without pdftoppm the command returns a non-zero status and the check of the pictures is left
    // out without a failure.
    if (std::system(("pdftoppm -r 50 -png " + pdf.string() + " " + png + " 2>/dev/null").c_str()) == 0) {
        for (size_t page = 1; page <= doc.pages.size(); ++page) {
            // The size stands in for looking at the page: at 50 dots per inch a page that is only
            // white compresses to very little.
            EXPECT_GT(fs::file_size(png + "-" + std::to_string(page) + ".png"), 3000u) << page;
        }
    }
}

// Every listing loads, its rows read fields of its dataset, and each prints
// its writer's (or a hand-written) file.
TEST_F(StoredSaft, EveryListingLaysOutItsFile) {
    // JPKEWP-1, JPKEWP-2 and JPKFA-3 are given files of a newer edition. That is enough here,
    // since the point is that each template loads and prints rows from its own mapper's hash. The
    // guard would refuse those files, so stored() does not compare its two readings for them.
    const std::pair<std::string, std::string> files[] = {
        {"JPKVAT-2", *jpk::JPK_VAT(jpk::testing::vat_hash())},
        {"JPKVAT-3", *jpk::JPK_VAT3(jpk::testing::vat_hash())},
        {"JPKKPR-2", *jpk::JPK_PKPIR(jpk::testing::pkpir_hash())},
        {"JPKEWP-3", *jpk::JPK_EWP_3(jpk::testing::ewp_hash())},
        {"JPKEWP-2", *jpk::JPK_EWP_3(jpk::testing::ewp_hash())},
        {"JPKEWP-1", *jpk::JPK_EWP_3(jpk::testing::ewp_hash())},
        {"JPKFA-4", *jpk::JPK_FA4(jpk::testing::fa_hash())},
        {"JPKFA-3", *jpk::JPK_FA4(jpk::testing::fa_hash())},
    };
    for (const auto& [code, xml] : files) {
        const Record out = stored(code, xml);
        report::Report r = lay_out(fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file), out);
        EXPECT_GE(r.page_count(), 1) << code;
        bool row_printed = false;
        // A run whose object has a dot in its name, such as "Sprzedaz.LpSprzedazy", is a field of
        // a dataset. One with text in it proves that the row band was filled, which a page of
        // headings would not.
        for (const auto& page : r.document().pages)
            for (const auto& run : page.texts)
                row_printed = row_printed || (run.object.find('.') != std::string::npos && !run.text.empty());
        EXPECT_TRUE(row_printed) << code;
    }
}

// The book's yearly figures and the stock-taking of the year print under
// the subject, each in its own box, a stock-taking without a date as "(brak)".
TEST_F(StoredSaft, TheBooksListingPrintsTheYearsFiguresAndTheStockTaking) {
    Record pkpir = jpk::testing::pkpir_hash();
    // The amounts are all different and have odd cents, so a box that showed its neighbour's value
    // or dropped the decimals would be found.
    pkpir.set("P_1", Value(*Decimal::parse("1000.01")));
    pkpir.set("P_2", Value(*Decimal::parse("2000.02")));
    pkpir.set("P_3", Value(*Decimal::parse("12345.67")));
    pkpir.set("P_4", Value(*Decimal::parse("-300.5")));
    pkpir.set("P_5B", Value(*Decimal::parse("500.05")));
    // Hides the function of the same name above: this one looks up what the first page prints for
    // a key. If there is not exactly one run it returns their number as a text, so a missing or
    // doubled box fails with a readable message.
    const auto shown = [](const report::Report& r, std::string_view key) {
        const auto runs = r.document().pages.at(0).runs_of(key);
        return runs.size() == 1 ? runs[0]->text : "(" + std::to_string(runs.size()) + " runs)";
    };
    const fs::path form = fs::path(TVX_SOURCE_DIR) / "frf/jpkpkpir_w2.frf";
    const report::Report r = lay_out(form, stored("JPKKPR-2", *jpk::JPK_PKPIR(pkpir)));
    EXPECT_EQ(shown(r, "P_1"), "1 000,01");
    EXPECT_EQ(shown(r, "P_2"), "2 000,02");
    EXPECT_EQ(shown(r, "P_3"), "12 345,67");
    EXPECT_EQ(shown(r, "P_4"), "-300,50");
    // The printed date uses dots, though the file holds it with dashes.
    EXPECT_EQ(shown(r, "P_5A"), "2024.05.15");
    EXPECT_EQ(shown(r, "P_5B"), "500,05");
    // The hash still has 500.05 in P_5B, yet the box prints 0,00: with P_5 false that amount does
    // not reach the form.
    pkpir.set("P_5", Value(false));
    const report::Report none = lay_out(form, stored("JPKKPR-2", *jpk::JPK_PKPIR(pkpir)));
    EXPECT_EQ(shown(none, "P_5A"), "(brak)");
    EXPECT_EQ(shown(none, "P_5B"), "0,00");
}

}  // namespace
}  // namespace tvx::xmlprint
