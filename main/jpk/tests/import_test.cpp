// The SAF-T import without a screen: the checks of a file, the proposals,
// the postings through the real operations with the books' invariants, the
// report, hostile files and a round trip through our own JPK_V7M.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "jpk/collector.h"
#include "jpk/import.h"
#include "jpk/writers.h"
#include "ledger/ledger.h"
#include "ledger/tests/register_fixture.h"

namespace tvx::jpk::testing {
namespace {

namespace fs = std::filesystem;
using ledger::testing::ymd;

// Meant for literals that are known to parse: the result is dereferenced without a check.
Decimal d(const char* text) { return *Decimal::parse(text); }

// The company, year and month that the files of these tests are checked against. The NIP has
// dashes here and none in the files, so a match depends on the check comparing the digits alone.
const ImportTarget kTarget{"526-000-12-46", 2024, 1};

// ---- files ------------------------------------------------------------------------------

// A JPK_VAT (3) of January 2024 for NIP 5260001246, elements prefixed as
// some systems write them; `rows` goes after the subject.
std::string vat_file(const std::string& rows, const std::string& header_extra = {},
                     const std::string& date_to = "2024-01-31") {
    // The parameters let a test spoil one place of a valid file. `date_to` moves the end of the
    // period, and `header_extra` lands inside the header just after DataDo, which is where a
    // repeated DataOd or a flood of elements is put in. The line break after the XML declaration
    // matters as well: the DOCTYPE cases look for it to find their place.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<tns:JPK xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/\" "
           "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\">"
           "<tns:Naglowek><tns:KodFormularza kodSystemowy=\"JPK_VAT (3)\" "
           "wersjaSchemy=\"1-1\">JPK_VAT</tns:KodFormularza>"
           "<tns:WariantFormularza>3</tns:WariantFormularza><tns:CelZlozenia>0</tns:CelZlozenia>"
           "<tns:DataWytworzeniaJPK>2024-02-01T10:00:00</tns:DataWytworzeniaJPK><tns:DataOd>2024-01-01</tns:DataOd>"
           "<tns:DataDo>" +
           date_to + "</tns:DataDo>" + header_extra +
           "<tns:NazwaSystemu>X</tns:NazwaSystemu></tns:Naglowek>"
           "<tns:Podmiot1><tns:NIP>5260001246</tns:NIP><tns:PelnaNazwa>ALFA</tns:PelnaNazwa></tns:Podmiot1>" +
           rows + "</tns:JPK>";
}

// The value goes in unescaped. An empty string therefore gives an element with no content, and a
// value with an ampersand or an angle bracket would change the structure of the file.
std::string element(const std::string& name, const std::string& value) {
    return "<tns:" + name + ">" + value + "</tns:" + name + ">";
}

// The fixed parts carry their own checks: the NIP has the prefix PL, and the name has two blanks
// that must come back as one. Only the issue date can be changed; the sale date stays on January
// 9th, so a row issued in February is left out because of its issue date.
std::string sales_row(const std::string& number, const std::string& boxes, const std::string& issued = "2024-01-10") {
    return "<tns:SprzedazWiersz>" + element("LpSprzedazy", "1") + element("NrKontrahenta", "PL5260001246") +
           element("NazwaKontrahenta", "ODBIORCA  SA") + element("AdresKontrahenta", "Polna 1") +
           element("DowodSprzedazy", number) + element("DataWystawienia", issued) +
           element("DataSprzedazy", "2024-01-09") + boxes + "</tns:SprzedazWiersz>";
}

// The purchase date and the date of receipt differ, the 8th and the 12th, so a test can tell which
// of them was taken.
std::string purchase_row(const std::string& number, const std::string& boxes,
                         const std::string& bought = "2024-01-08") {
    return "<tns:ZakupWiersz>" + element("LpZakupu", "1") + element("NrDostawcy", "5260001246") +
           element("NazwaDostawcy", "DOSTAWCA") + element("AdresDostawcy", "Lesna 2") + element("DowodZakupu", number) +
           element("DataZakupu", bought) + element("DataWplywu", "2024-01-12") + boxes + "</tns:ZakupWiersz>";
}

// An invoice of a JPK_FA (4) file.
std::string fa_file(const std::string& invoices) {
    // Unlike vat_file this uses a default namespace without a prefix, and the NIP lies one level
    // deeper, under IdentyfikatorPodmiotu. The reader has to find the subject's number in both
    // shapes.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\"><Naglowek>"
           "<KodFormularza kodSystemowy=\"JPK_FA (4)\" wersjaSchemy=\"1-0\">JPK_FA</KodFormularza>"
           "<WariantFormularza>4</WariantFormularza><DataOd>2024-01-01</DataOd><DataDo>2024-01-31</DataDo></Naglowek>"
           "<Podmiot1><IdentyfikatorPodmiotu><NIP>5260001246</NIP><PelnaNazwa>ALFA</PelnaNazwa></IdentyfikatorPodmiotu>"
           "</Podmiot1>" +
           invoices + "</JPK>";
}

// The seller carries our own NIP and the buyer is German with the number DE123, so the invoice is
// a sale of ours. The caller adds the amounts through `boxes`, in front of the flags.
std::string invoice(const std::string& number, const std::string& currency, const std::string& boxes) {
    return "<Faktura><KodWaluty>" + currency + "</KodWaluty><P_1>2024-01-15</P_1><P_2A>" + number +
           "</P_2A><P_3A>NABYWCA</P_3A><P_3B>Krótka 3</P_3B><P_3C>ALFA</P_3C><P_3D>Prosta 1</P_3D>"
           "<P_4B>5260001246</P_4B><P_5A>DE</P_5A><P_5B>DE123</P_5B>" +
           boxes +
           "<P_16>false</P_16><P_17>false</P_17><P_18>false</P_18><P_20>false</P_20><P_21>false</P_21>"
           "<RodzajFaktury>VAT</RodzajFaktury></Faktura>";
}

// ---- checks of a file -------------------------------------------------------------------------

TEST(ImportCheck, EachCheckInItsOrderWithItsMessage) {
    // A header that passes for January 2024 with purpose 1. Each case takes such a file and
    // changes one thing, or asks for another purpose or month, so the message can have only that
    // one cause.
    auto base = [] {
        JpkFile f;
        f.Naglowek = Record{{"KodFormularza", "JPK_VAT"}, {"DataOd", "2024-01-01"}, {"DataDo", "2024-01-31"}};
        f.Podmiot = Record{{"NIP", "5260001246"}};
        return f;
    };
    // This form gives its period as a year and a month and has no DataOd or DataDo. The month is
    // April, so the case run for May fails on the period and the one run for April passes.
    auto v7 = [] {
        JpkFile f;
        f.Naglowek = Record{{"KodFormularza", "JPK_V7M"}, {"Rok", "2024"}, {"Miesiac", "4"}};
        f.Podmiot = Record{{"NIP", "5260001246"}};
        return f;
    };
    // An empty `key` leaves the file as it was built, so the case differs only in its purpose or
    // month. With a key, a nil value removes the field and another value replaces it. An empty
    // message means that the check must pass.
    struct Case {
        JpkFile file;
        const char* key;
        Value value;  // nil: the key is removed
        int purpose, month;
        const char* message;
    };
    // The messages are compared whole, so a change of wording in the check has to be made here
    // too. The accepted form codes depend on the purpose: 1 takes JPK_VAT, JPK_FA, JPK_V7M and
    // JPK_V7K, 4 takes JPK_PKPIR, and 3 is refused as unknown before the code matters.
    const std::vector<Case> cases = {
        {base(), "KodFormularza", Value(), 1, 1, "Brak kodu formularza (KodFormularza)"},
        {base(), "", Value(), 3, 1, "Nieobsługiwany cel importu: 3"},
        {base(), "KodFormularza", Value("JPK_WB"), 1, 1,
         "Błędny kod formularza (odczytany: JPK_WB wymagane: JPK_VAT, JPK_FA, JPK_V7M, JPK_V7K"},
        {base(), "", Value(), 4, 1, "Błędny kod formularza (odczytany: JPK_VAT wymagane: JPK_PKPIR"},
        {base(), "DataOd", Value(), 1, 1, "Brak daty początkowej okresu (DataOd)"},
        {base(), "DataOd", Value("2023-12-01"), 1, 1,
         "Błędny początek okresu (odczytany rok-miesiac: 2023-12 wymagany: 2024-01"},
        {base(), "DataDo", Value(), 1, 1, "Brak daty końcowej okresu (DataDo)"},
        {base(), "DataDo", Value("2024-02-01"), 1, 1,
         "Błędny koniec okresu (odczytany rok-miesiac: 2024-02 wymagany: 2024-01"},
        {v7(), "Rok", Value(), 1, 5, "Brak roku lub miesiąca w nagłówku deklaracji"},
        {v7(), "", Value(), 1, 5, "Błędny okres danych w pliku (odcytany rok-miesiąc: 2024-4"},
        {v7(), "", Value(), 1, 4, ""},
        {base(), "NIP", Value(), 1, 1, "Brak nr NIP podmiotu na formlularzu JPK"},
        {base(), "NIP", Value("1234563218"), 1, 1,
         "Nieprawidłowy NIP dokumentu (odczytany: 1234563218 wymagany: 5260001246"},
        {base(), "", Value(), 1, 1, ""},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.message);
        // The NIP belongs to the subject; the other keys used by the cases are fields of the
        // header. The reference points into the loop's own copy of the case, so the table itself
        // stays unchanged.
        Record& target = std::string(c.key) == "NIP" ? c.file.Podmiot : c.file.Naglowek;
        if (*c.key) {
            if (c.value.is_nil()) target.erase(c.key);
            else target.set(c.key, c.value);
        }
        const Status s = JPKIMP_WERYF(c.file, {"526-000-12-46", 2024, c.month}, c.purpose);
        EXPECT_EQ(s.ok() ? std::string() : s.error().message, c.message);
        if (s.ok() && c.file.kind == FileKind::V7) {
            // The header built by v7() has no DataDo, so a value found here was filled in by the
            // check: year 2024 and month 4 give the last day of April. Later steps can then read
            // the period in the same way for this form.
            EXPECT_EQ(c.file.Naglowek.get("DataDo").text(), "2024-04-30");
        }
    }
}

// Gives the reading tests a temporary folder and nothing else. No registers are opened, so a
// failure here lies in reading or checking a file, not in posting.
class ImportFiles : public ::testing::Test {
protected:
    // Binary mode keeps line ends exactly as the test wrote them. The stream is a temporary, so
    // the file is closed and complete before the path is returned, and a second call with the same
    // name replaces the content.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    tvx::testing::TempFolder m_dir{"tvx-jpkimp"};
};

TEST_F(ImportFiles, ReadingConvertsRowsAndRefusesWhatIsNoValue) {
    // The second argument picks the direction: false reads for a sales import, true for a purchase
    // import. The two rows have different boxes, the second one without K_20, to show that a
    // missing box stays missing.
    const auto f = JPKIMP_VATS_WCZYTAJ(
        write("a.xml", vat_file(sales_row("FV/1", element("K_19", "100.50") + element("K_20", "23.12")) +
                                sales_row("FV/2", element("K_19", "-10"), "2024-01-20"))),
        false, kTarget);
    ASSERT_TRUE(f.ok()) << f.error().message;
    ASSERT_EQ(f->Sprzedaz.size(), 2u);
    const Record r = f->Sprzedaz[0].values.unpack();
    EXPECT_EQ(r.get("K_19").number(), d("100.50"));
    EXPECT_EQ(r.get("DataWystawienia").date(), ymd(2024, 1, 10));
    EXPECT_EQ(r.get("NazwaKontrahenta").text(), "ODBIORCA SA");
    EXPECT_FALSE(f->Sprzedaz[1].values.has("K_20")) << "an amount the row does not have is not read";
    // The file's total is built from the converted amounts with their signs: 100.50 and -10 give
    // 90.50.
    EXPECT_EQ(f->SprzedazSum.get("K_19").number(), d("90.50"));
    EXPECT_EQ(f->code(), "JPK_VAT");

    struct Bad {
        std::string text, message;
    };
    // The first amount has the letter O in place of a zero and the first date has month 13. Both
    // must name the row, the element and the text that was read. The last two files are well
    // formed but end in the wrong month or hold no sales row.
    for (const Bad& b : std::vector<Bad>{
             {vat_file(sales_row("FV/1", element("K_19", "1O0.00"))),
              "Błędna kwota w pozycji 1 element K_19: \"1O0.00\""},
             {vat_file(sales_row("FV/1", element("K_19", "1"), "2024-13-45")),
              "Błędna data w pozycji 1 element DataWystawienia: \"2024-13-45\""},
             {vat_file("", "", "2024-02-29"), "Błędny koniec okresu (odczytany rok-miesiac: 2024-02 wymagany: 2024-01"},
             {vat_file(""), std::string(kMsgNoSales)},
         }) {
        auto refused = JPKIMP_VATS_WCZYTAJ(write("b.xml", b.text), false, kTarget);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, b.message);
    }
    EXPECT_EQ(JPKIMP_VATS_WCZYTAJ(m_dir / "none.xml", false, kTarget).error().message, kMsgNoInputFile);
}

// An amount or a date is read only as the schema writes it, whether or not
// the file was checked against its schema: anything else refuses the file
// naming the row and the element, never becomes another number.
TEST_F(ImportFiles, AmountsAndDatesOnlyInTheSchemasForm) {
    struct Amount {
        const char* text;
        const char* value;  // nullptr: refused
    };
    // Blanks and line ends around a number are dropped, but a blank inside it refuses the file. At
    // most two decimals count: 1.500 passes because its third digit is a zero, while 1.005 would
    // have to be rounded and is refused. A comma is never taken as a decimal or thousands sign.
    // The longest accepted value has one nine fewer before the point than the one refused at the
    // end.
    const Amount amounts[] = {
        {"12.34", "12.34"},
        {"-0.5", "-0.5"},
        {"+7", "7"},
        {" 100.50\r\n", "100.50"},
        {"1.500", "1.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0001.10", "1.1"},
        {"9999999999999999.99", "9999999999999999.99"},
        {"", nullptr},
        {" \r\n ", nullptr},
        {"12,34", nullptr},
        {"1,234", nullptr},
        {"1.005", nullptr},
        {"1 234.00", nullptr},
        {"1e3", nullptr},
        {"--1", nullptr},
        {"1.2.3", nullptr},
        {"12.34 zł", nullptr},
        {"0x10", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"99999999999999999.99", nullptr},
    };
    for (const Amount& a : amounts) {
        SCOPED_TRACE(a.text);
        auto f =
            JPKIMP_VATS_WCZYTAJ(write("a.xml", vat_file(sales_row("FV/1", element("K_19", a.text)))), false, kTarget);
        if (a.value == nullptr) {
            ASSERT_FALSE(f.ok());
            const std::string t = ALLTRIM(a.text);
            // The message quotes the text after trimming, so a value made of blanks and line ends
            // is reported as an empty element and not as a pair of empty quotes.
            EXPECT_EQ(f.error().message,
                      "Błędna kwota w pozycji 1 element K_19: " + (t.empty() ? "pusty element" : "\"" + t + "\""));
        } else {
            ASSERT_TRUE(f.ok()) << f.error().message;
            EXPECT_EQ(f->Sprzedaz[0].values.get("K_19").number(), d(a.value));
        }
    }
    struct Day {
        const char* text;
        bool read;
    };
    // Blanks around a date are allowed, but the rest must be four, two and two digits joined by
    // dashes, with no sign and no zone letter. The form alone is not enough: 2024-02-30 fits it
    // and is refused because there is no such day.
    for (const Day& day : {Day{"2024-01-10", true}, Day{" 2024-01-10 ", true}, Day{"2024-1-10", false},
                           Day{"10.01.2024", false}, Day{"2024/01/10", false}, Day{"2024-01-10Z", false},
                           Day{"2024-02-30", false}, Day{"+2024-01-10", false}, Day{"2024-01-1O", false}}) {
        SCOPED_TRACE(day.text);
        auto f = JPKIMP_VATS_WCZYTAJ(write("d.xml", vat_file(sales_row("FV/1", element("K_19", "1"), day.text))), false,
                                     kTarget);
        if (!day.read) {
            ASSERT_FALSE(f.ok());
            EXPECT_EQ(f.error().message,
                      "Błędna data w pozycji 1 element DataWystawienia: \"" + ALLTRIM(day.text) + "\"");
        } else {
            ASSERT_TRUE(f.ok()) << f.error().message;
            EXPECT_EQ(f->Sprzedaz[0].values.get("DataWystawienia").date(), ymd(2024, 1, 10));
        }
    }
}

// An empty amount element in a file of any kind refuses the file, naming
// the row and the element: it is no amount, never 0.00.
TEST_F(ImportFiles, AnEmptyAmountElementRefusesTheFileNamingRowAndElement) {
    // The text of KodFormularza is JPK_VAT here as well; the namespace and kodSystemowy are what
    // mark the file as JPK_V7M. The literal ends inside Ewidencja, so each case must add its rows
    // and close both elements.
    const std::string v7_head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">"
        "<Naglowek><KodFormularza kodSystemowy=\"JPK_V7M (2)\" wersjaSchemy=\"1-0E\">JPK_VAT</KodFormularza>"
        "<WariantFormularza>2</WariantFormularza><Rok>2024</Rok><Miesiac>1</Miesiac></Naglowek>"
        "<Podmiot1><OsobaNiefizyczna><NIP>5260001246</NIP><PelnaNazwa>ALFA</PelnaNazwa></OsobaNiefizyczna>"
        "</Podmiot1><Ewidencja>";
    // A good first row, so the faulty one after it is expected as position 2 and a wrong row
    // number shows up.
    const std::string v7_sale =
        "<SprzedazWiersz><LpSprzedazy>1</LpSprzedazy><DowodSprzedazy>FV/1</DowodSprzedazy>"
        "<DataWystawienia>2024-01-10</DataWystawienia><K_19>100.00</K_19><K_20>23.00</K_20>"
        "</SprzedazWiersz>";
    // The first row is in order. In the second K_7 is present but empty while K_10 has an amount,
    // so a reader that took the empty element as zero would accept the file.
    const std::string pkpir =
        "<?xml version=\"1.0\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/10/26/10262/\"><Naglowek>"
        "<KodFormularza kodSystemowy=\"JPK_PKPIR (2)\" wersjaSchemy=\"1-0\">JPK_PKPIR</KodFormularza>"
        "<DataOd>2024-01-01</DataOd><DataDo>2024-01-31</DataDo></Naglowek><Podmiot1><IdentyfikatorPodmiotu>"
        "<NIP>5260001246</NIP></IdentyfikatorPodmiotu></Podmiot1>"
        "<PKPIRWiersz typ=\"G\"><K_1>1</K_1><K_2>2024-01-05</K_2><K_7>100</K_7></PKPIRWiersz>"
        "<PKPIRWiersz typ=\"G\"><K_1>2</K_1><K_2>2024-01-07</K_2><K_7></K_7><K_10>40.5</K_10></PKPIRWiersz></JPK>";
    // Tells the loop which reader to use: Ledger goes to JPKIMP_PKPIR_WCZYTAJ, and the other two
    // share JPKIMP_VATS_WCZYTAJ and differ in its purchase flag.
    enum class Read { Sales, Purchases, Ledger };
    struct Case {
        const char* name;
        Read read;
        std::string file;
        const char* message;
    };
    // Positions are counted per list: the purchase row that follows a sales row is still position
    // 1. The cases cover the ways to be empty, which are no content, a self-closed element and
    // blanks only, and they must give the same message.
    const std::vector<Case> cases = {
        {"JPK_VAT sales", Read::Sales,
         vat_file(sales_row("FV/1", element("K_19", "100")) + sales_row("FV/2", element("K_19", ""))),
         "Błędna kwota w pozycji 2 element K_19: pusty element"},
        {"JPK_VAT purchases, a self-closed element", Read::Purchases,
         vat_file(sales_row("FV/1", element("K_19", "100")) + purchase_row("Z/1", "<tns:K_45/><tns:K_46>2</tns:K_46>")),
         "Błędna kwota w pozycji 1 element K_45: pusty element"},
        {"JPK_V7M sales", Read::Sales,
         v7_head + v7_sale +
             "<SprzedazWiersz><DataWystawienia>2024-01-10</DataWystawienia><K_10>   </K_10></SprzedazWiersz>"
             "</Ewidencja></JPK>",
         "Błędna kwota w pozycji 2 element K_10: pusty element"},
        {"JPK_V7M margin", Read::Sales,
         v7_head + v7_sale +
             "<SprzedazWiersz><DataWystawienia>2024-01-10</DataWystawienia><SprzedazVAT_Marza></SprzedazVAT_Marza>"
             "</SprzedazWiersz></Ewidencja></JPK>",
         "Błędna kwota w pozycji 2 element SprzedazVAT_Marza: pusty element"},
        {"JPK_FA", Read::Sales, fa_file(invoice("F/1", "PLN", "<P_13_1></P_13_1><P_14_1>23</P_14_1><P_15>123</P_15>")),
         "Błędna kwota w pozycji 1 element P_13_1: pusty element"},
        {"JPK_PKPIR", Read::Ledger, pkpir, "Błędna kwota w pozycji 2 element K_7: pusty element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write("e.xml", c.file);
        // Starts with a word that is no error message. A file that is accepted by mistake then
        // shows up as "read" in the failure text and cannot match the expected one.
        std::string refused = "read";
        if (c.read == Read::Ledger) {
            auto f = JPKIMP_PKPIR_WCZYTAJ(file, kTarget);
            if (!f.ok()) refused = f.error().message;
        } else {
            auto f = JPKIMP_VATS_WCZYTAJ(file, c.read == Read::Purchases, kTarget);
            if (!f.ok()) refused = f.error().message;
        }
        EXPECT_EQ(refused, c.message);
    }
}

// Each value is read as one value whatever the answer to the schema check:
// an element twice, an element inside a value, text beside the values, a
// missing or empty required date, a year with letters, a row of another
// namespace refuse the file naming the row (or the header) and the element,
// never post the last of two amounts or the digits of several.
TEST_F(ImportFiles, WhatIsNotOneValueRefusesTheFile) {
    // The header is left open after WariantFormularza so that a case can write its own Rok and
    // Miesiac, including a faulty or repeated one.
    const std::string v7_head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">"
        "<Naglowek><KodFormularza kodSystemowy=\"JPK_V7M (2)\" wersjaSchemy=\"1-0E\">JPK_VAT</KodFormularza>"
        "<WariantFormularza>2</WariantFormularza>";
    // Closes the header and adds one valid sale. The case of two tax numbers does not use it,
    // because it needs a subject of its own.
    const std::string v7_rest =
        "</Naglowek><Podmiot1><OsobaNiefizyczna><NIP>5260001246</NIP><PelnaNazwa>ALFA</PelnaNazwa>"
        "</OsobaNiefizyczna></Podmiot1><Ewidencja><SprzedazWiersz><DataWystawienia>2024-01-10</DataWystawienia>"
        "<K_19>100.00</K_19></SprzedazWiersz></Ewidencja></JPK>";
    auto pkpir = [](const std::string& rows) {
        return "<?xml version=\"1.0\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/10/26/10262/\"><Naglowek>"
               "<KodFormularza kodSystemowy=\"JPK_PKPIR (2)\" wersjaSchemy=\"1-0\">JPK_PKPIR</KodFormularza>"
               "<DataOd>2024-01-01</DataOd><DataDo>2024-01-31</DataDo></Naglowek><Podmiot1><IdentyfikatorPodmiotu>"
               "<NIP>5260001246</NIP></IdentyfikatorPodmiotu></Podmiot1>" +
               rows + "</JPK>";
    };
    const std::string good_sale = sales_row("FV/1", element("K_19", "100.00"));
    // Puts raw text behind a valid issue date. The date is there so that the structure inside
    // `inner` is the row's only fault.
    auto sale_with = [&](const std::string& inner) {
        return "<tns:SprzedazWiersz>" + element("DataWystawienia", "2024-01-10") + inner + "</tns:SprzedazWiersz>";
    };
    // The message names the row with the prefix used in the file. Putting good_sale in front makes
    // the faulty row number 2.
    const std::string row2 = "Błędna struktura pliku w pozycji 2 (tns:SprzedazWiersz): ";
    enum class Read { Sales, Purchases, Ledger };
    struct Case {
        const char* name;
        Read read;
        std::string file;
        std::string message;  // "" read
    };
    // Elements are compared by local name, so K_19 under another prefix is still a second K_19,
    // while a whole row from another namespace is refused as foreign. A required date has two
    // messages, one for a missing element and one for an empty element. The sale date is optional:
    // when it is empty the file is still read. The year and month must be digits throughout, so
    // 2024abc is not cut down to 2024.
    const std::vector<Case> cases = {
        {"an amount twice", Read::Sales,
         vat_file(good_sale + sale_with(element("K_19", "100.00") + element("K_19", "900.00"))),
         row2 + "element K_19 występuje więcej niż raz"},
        {"mixed content", Read::Sales, vat_file(good_sale + sale_with("<tns:K_19>1<x>2</x>3.00</tns:K_19>")),
         row2 + "element K_19 zawiera element x"},
        {"a nested element", Read::Sales,
         vat_file(good_sale + sale_with("<tns:K_19><tns:K_19>77.00</tns:K_19></tns:K_19>")),
         row2 + "element K_19 zawiera element tns:K_19"},
        {"text beside the values", Read::Sales, vat_file(good_sale + sale_with("12" + element("K_19", "1.00"))),
         row2 + "tekst \"12\" poza elementami"},
        {"the same element with another prefix", Read::Sales,
         vat_file(good_sale + sale_with(element("K_19", "1.00") + "<K_19 xmlns=\"urn:x\">5.00</K_19>")),
         row2 + "element K_19 występuje więcej niż raz"},
        {"a missing issue date", Read::Sales,
         vat_file(good_sale + "<tns:SprzedazWiersz>" + element("K_19", "1") + "</tns:SprzedazWiersz>"),
         "Brak daty w pozycji 2 element DataWystawienia"},
        {"an empty issue date", Read::Sales, vat_file(sales_row("FV/1", element("K_19", "1"), "")),
         "Brak daty w pozycji 1 element DataWystawienia: pusty element"},
        {"an empty sale date takes the issue date", Read::Sales,
         vat_file("<tns:SprzedazWiersz>" + element("DataWystawienia", "2024-01-10") + element("DataSprzedazy", "") +
                  element("K_19", "1") + "</tns:SprzedazWiersz>"),
         ""},
        {"a missing purchase date", Read::Purchases,
         vat_file(good_sale + "<tns:ZakupWiersz>" + element("K_45", "1") + "</tns:ZakupWiersz>"),
         "Brak daty w pozycji 1 element DataZakupu"},
        {"an invoice without its date", Read::Sales,
         fa_file("<Faktura><KodWaluty>PLN</KodWaluty><P_2A>F/1</P_2A><P_15>1</P_15></Faktura>"),
         "Brak daty w pozycji 1 element P_1"},
        {"a ledger amount twice", Read::Ledger,
         pkpir("<PKPIRWiersz typ=\"G\"><K_1>1</K_1><K_2>2024-01-05</K_2><K_7>100.00</K_7><K_7>900.00</K_7>"
               "</PKPIRWiersz>"),
         "Błędna struktura pliku w pozycji 1 (PKPIRWiersz): element K_7 występuje więcej niż raz"},
        {"a ledger row without its date", Read::Ledger,
         pkpir("<PKPIRWiersz typ=\"G\"><K_1>1</K_1><K_7>100.00</K_7></PKPIRWiersz>"),
         "Brak daty w pozycji 1 element K_2"},
        {"a row of another namespace", Read::Sales,
         vat_file(good_sale + "<x:SprzedazWiersz xmlns:x=\"urn:obcy\"><x:DataWystawienia>2024-01-10"
                              "</x:DataWystawienia><x:K_19>9.00</x:K_19></x:SprzedazWiersz>"),
         "Błędna struktura pliku w pozycji 2 (x:SprzedazWiersz): element spoza przestrzeni nazw pliku (urn:obcy)"},
        {"a row of no namespace", Read::Sales,
         vat_file(good_sale + "<SprzedazWiersz><DataWystawienia>2024-01-10</DataWystawienia></SprzedazWiersz>"),
         "Błędna struktura pliku w pozycji 2 (SprzedazWiersz): element spoza przestrzeni nazw pliku (brak)"},
        {"a year with letters", Read::Sales, v7_head + "<Rok>2024abc</Rok><Miesiac>1</Miesiac>" + v7_rest,
         "Błędna wartość elementu Rok w nagłówku deklaracji: \"2024abc\""},
        {"a month with letters", Read::Sales, v7_head + "<Rok>2024</Rok><Miesiac>1x</Miesiac>" + v7_rest,
         "Błędna wartość elementu Miesiac w nagłówku deklaracji: \"1x\""},
        {"a year twice", Read::Sales, v7_head + "<Rok>2023</Rok><Rok>2024</Rok><Miesiac>1</Miesiac>" + v7_rest,
         "Błędna struktura pliku w nagłówku: element Rok występuje więcej niż raz"},
        {"a period inside a period", Read::Sales, vat_file(good_sale, "<tns:DataOd>2024-01-01</tns:DataOd>"),
         "Błędna struktura pliku w nagłówku: element DataOd występuje więcej niż raz"},
        {"two tax numbers", Read::Sales,
         v7_head + "<Rok>2024</Rok><Miesiac>1</Miesiac></Naglowek><Podmiot1><OsobaNiefizyczna><NIP>5260001246</NIP>"
                   "<NIP>9999999999</NIP></OsobaNiefizyczna></Podmiot1></JPK>",
         "Błędna struktura pliku w danych podmiotu: element NIP występuje więcej niż raz"},
        {"what is no row costs nothing", Read::Sales,
         vat_file(good_sale + "<tns:Inne>" +
                  [] {
                      // More elements than the limit of 100000, but beside the rows and not inside
                      // one. They are passed over without being counted, so the file must still be
                      // read.
                      std::string many;
                      for (int i = 0; i < 150000; ++i) many += "<a/>";
                      return many;
                  }() +
                  "</tns:Inne>"),
         ""},
        {"too much in the header", Read::Sales,
         vat_file(good_sale,
                  [] {
                      std::string many;
                      // The same number of elements as above, this time in the header. Here they
                      // do count, and the file is refused at the limit.
                      for (int i = 0; i < 150000; ++i) many += "<a/>";
                      return "<tns:Inne>" + many + "</tns:Inne>";
                  }()),
         "Dokument ma zbyt wiele elementów (ponad 100000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write("s.xml", c.file);
        // Empty stands for an accepted file, because some cases of this table expect the file to
        // be read.
        std::string refused;
        if (c.read == Read::Ledger) {
            auto f = JPKIMP_PKPIR_WCZYTAJ(file, kTarget);
            if (!f.ok()) refused = f.error().message;
        } else {
            auto f = JPKIMP_VATS_WCZYTAJ(file, c.read == Read::Purchases, kTarget);
            if (!f.ok()) refused = f.error().message;
        }
        EXPECT_EQ(refused, c.message);
    }
}

// ---- proposals ---------------------------------------------------------------------------------------

struct ProposalCase {
    const char* name;
    FileKind kind;
    bool purchases;
    bool purchase_list;  // the row stands in the purchase list
    Record row;
    // Whether the row is marked for import. A row that is not chosen still gets its proposal, and
    // the report lists it as left out.
    bool chosen;
    // Left empty in the cases where only the choice matters; the loop tests it before the call.
    std::function<void(const Proposal&)> check;
    // Standing last with a default value, it lets a case leave it out. Only the one about the
    // default rate passes its own options.
    Record options = default_options(false, false);
};

TEST(ImportProposals, FromEachKindOfRow) {
    // DomVat holds the kind of rate used when none can be recognised. Kind 2 is 8 %, as the test
    // of the rates below shows, so such amounts go into zwart07 and zvat07.
    const Record dom8 = [] {
        Record o = default_options(false, false);
        o.set("DomVat", Value("2"));
        return o;
    }();
    const Record sale{{"DataWystawienia", ymd(2024, 1, 10)},
                      {"DataSprzedazy", ymd(2024, 1, 9)},
                      {"NrKontrahenta", "5260001246"},
                      {"NazwaKontrahenta", "N"},
                      {"DowodSprzedazy", "FV/1"}};
    // Takes the row by value, so the shared base rows stay as they are. Setting a key that already
    // exists replaces it, which is how a case moves a date into another month.
    auto with = [](Record r, std::initializer_list<std::pair<std::string, Value>> more) {
        for (const auto& [k, v] : more) r.set(k, v);
        return r;
    };
    // The supplier's number starts with a country code and the two dates differ, so a case can
    // check that the number is split and which date goes where.
    const Record bought{{"DataZakupu", ymd(2024, 1, 8)},
                        {"DataWplywu", ymd(2024, 1, 12)},
                        {"NrDostawcy", "DE999"},
                        {"DowodZakupu", "Z/1"}};
    // Seller and buyer both carry our NIP, so the same row serves the sales and the purchase
    // cases. Changing P_4B spoils it as a sale, and changing P_5B spoils it as a purchase.
    const Record fa{
        {"P_1", ymd(2024, 1, 15)}, {"P_6", ymd(2024, 1, 14)}, {"P_2A", "F/1"}, {"P_4B", "5260001246"}, {"P_5A", "PL"},
        {"P_5B", "5260001246"},    {"RodzajFaktury", "VAT"}};
    // Each case yields one proposal, chosen or not. Two zero-rate boxes in one row, K_13 and K_21,
    // leave it unchosen, as does a cancelled invoice. The month of a purchase is judged by
    // DataZakupu: the row dated December 30th is left out although its date of receipt is in
    // January.
    const std::vector<ProposalCase> cases = {
        {"JPK_VAT: export", FileKind::Vat, false, false, with(sale, {{"K_11", d("100")}}), true,
         [](const Proposal& p) {
             EXPECT_EQ(p.zwart08, d("100"));
             EXPECT_EQ(p.zexport, "T");
         }},
        {"JPK_VAT: the EU mark", FileKind::Vat, false, false, with(sale, {{"K_11", d("5")}, {"K_12", d("5")}}), true,
         [](const Proposal& p) { EXPECT_EQ(p.zue, "T"); }},
        {"JPK_VAT: reverse charge", FileKind::Vat, false, false, with(sale, {{"K_31", d("70")}}), true,
         [](const Proposal& p) {
             // Reverse charge shares zwart08 with the export case above; the mark PN in zsek_cv7
             // is what separates the two.
             EXPECT_EQ(p.zsek_cv7, "PN");
             EXPECT_EQ(p.zwart08, d("70"));
         }},
        {"JPK_VAT: the rates", FileKind::Vat, false, false,
         with(sale, {{"K_15", d("10")}, {"K_16", d("0.5")}, {"K_17", d("20")}, {"K_18", d("1.6")}, {"K_19", d("30")},
                     {"K_20", d("6.9")}, {"K_22", d("4")}}),
         true,
         [](const Proposal& p) {
             // The number in a field's name is not the rate. Here 0.5 on 10 is 5 % and belongs to
             // zwart02, 1.6 on 20 is 8 % and belongs to zwart07, and 6.9 on 30 is 23 % and belongs
             // to zwart22. Mixing up these pairs would post amounts at the wrong rate.
             EXPECT_EQ(p.zwart02, d("10"));
             EXPECT_EQ(p.zvat07, d("1.6"));
             EXPECT_EQ(p.zvat22, d("6.9"));
             EXPECT_EQ(p.zwart00, d("4"));
             EXPECT_EQ(p.znr_ident, "5260001246");
         }},
        {"JPK_VAT: two 0 % boxes are not taken", FileKind::Vat, false, false,
         with(sale, {{"K_13", d("1")}, {"K_21", d("2")}}), false, {}},
        {"JPK_VAT: another month", FileKind::Vat, false, false,
         with(sale, {{"K_19", d("1")}, {"DataWystawienia", ymd(2024, 2, 1)}}), false, {}},
        {"JPK_V7: split payment, correction, marks", FileKind::V7, false, false,
         with(sale, {{"K_19", d("100")}, {"K_20", d("23")}, {"MPP", true}, {"KorektaPodstawyOpodt", true},
                     {"Oznaczenie", "1,12"}, {"Procedura", "TP,MR_T"}, {"TypDokumentu", "FP"},
                     {"SprzedazVAT_Marza", d("3")}}),
         true,
         [](const Proposal& p) {
             EXPECT_EQ(p.zsek_cv7, "SP");
             // A corrected tax base gives Z, while a correction invoice in the JPK_FA case below
             // gives T. The two marks are not interchangeable.
             EXPECT_EQ(p.zkorekta, "Z");
             EXPECT_EQ(p.Oznaczenie, "1,12");
             EXPECT_EQ(p.Procedura, "TP,MR_T");
             EXPECT_EQ(p.RodzDow, "FP");
             EXPECT_EQ(p.VATMarza, d("3"));
         }},
        {"JPK_V7: a margin alone", FileKind::V7, false, false, with(sale, {{"SprzedazVAT_Marza", d("3")}}), true, {}},
        {"JPK_FA: exempt", FileKind::Fa, false, false, with(fa, {{"P_13_7", d("50")}}), true,
         [](const Proposal& p) { EXPECT_EQ(p.zwartzw, d("50")); }},
        {"JPK_FA: reverse charge", FileKind::Fa, false, false, with(fa, {{"P_13_4", d("40")}, {"P_18", true}}), true,
         [](const Proposal& p) {
             EXPECT_EQ(p.zsek_cv7, "PN");
             EXPECT_EQ(p.zwart08, d("40"));
         }},
        {"JPK_FA: split payment in euro, a correction", FileKind::Fa, false, false,
         with(fa, {{"P_13_1", d("100")}, {"P_14_1", d("23")}, {"P_18A", true}, {"KodWaluty", "EUR"},
                   {"RodzajFaktury", "KOREKTA"}}),
         true,
         [](const Proposal& p) {
             EXPECT_EQ(p.zsek_cv7, "SP");
             EXPECT_EQ(p.KodWaluty, "EUR");
             EXPECT_EQ(p.zkorekta, "T");
             EXPECT_EQ(p.zwart22, d("100"));
         }},
        {"JPK_FA: another seller", FileKind::Fa, false, false,
         with(fa, {{"P_13_1", d("100")}, {"P_4B", "1234563218"}}), false, {}},
        {"JPK_FA: a cancelled invoice", FileKind::Fa, false, false,
         with(fa, {{"P_13_1", d("100")}, {"P_106E_2", true}}), false, {}},
        {"purchases: an EU acquisition from the sales list", FileKind::Vat, true, false,
         with(sale, {{"K_23", d("100")}, {"K_24", d("23")}}), true,
         [](const Proposal& p) {
             // K_23 and K_24 stand in the sales list but describe an acquisition, so the purchase
             // import has to look through that list too. The tax of 23 on 100 puts the amounts
             // into the 23 % pair.
             EXPECT_EQ(p.zsek_cv7, "WT");
             EXPECT_EQ(p.zue, "T");
             EXPECT_EQ(p.zkolumna, "10");
             EXPECT_EQ(p.zwart22, d("100"));
             EXPECT_EQ(p.zvat22, d("23"));
         }},
        {"purchases: an ordinary sale is no purchase", FileKind::Vat, true, false, with(sale, {{"K_19", d("1")}}), false,
         {}},
        {"purchases: a fixed asset at 8 %", FileKind::Vat, true, true, with(bought, {{"K_43", d("100")}, {"K_44", d("8")}}),
         true,
         [](const Proposal& p) {
             EXPECT_TRUE(p.SierTrwaly);
             EXPECT_EQ(p.zwart07, d("100"));
             EXPECT_EQ(p.zvat07, d("8"));
             // DE999 is taken apart into the country and the bare number. In the JPK_FA posting
             // test further down, the number DE123 keeps its prefix.
             EXPECT_EQ(p.zkraj, "DE");
             EXPECT_EQ(p.znr_ident, "999");
             EXPECT_EQ(p.zdatas, ymd(2024, 1, 12));
             EXPECT_FALSE(p.UwagaVat);
         }},
        {"purchases: 0.23 on 0.99 is 23 %", FileKind::Vat, true, true,
         with(bought, {{"K_45", d("0.99")}, {"K_46", d("0.23")}}), true,
         [](const Proposal& p) { EXPECT_EQ(p.zwart22, d("0.99")); }},
        {"purchases: 15 % goes to the default slot", FileKind::Vat, true, true,
         with(bought, {{"K_45", d("100")}, {"K_46", d("15")}}), true,
         [](const Proposal& p) {
             // 15 on 100 fits no known rate. The amounts still go in unchanged, into the pair
             // chosen by DomVat, and UwagaVat marks the row so that the report can list it for the
             // user.
             EXPECT_TRUE(p.UwagaVat);
             EXPECT_EQ(p.zwart07, d("100"));
             EXPECT_EQ(p.zvat07, d("15"));
         },
         dom8},
        {"purchases: a correction of input tax", FileKind::Vat, true, true,
         with(bought, {{"K_45", d("100")}, {"K_46", d("23")}, {"K_48", d("-5")}}), true,
         [](const Proposal& p) {
             EXPECT_EQ(p.zkorekta, "T");
             // K_48 is added to the tax with its sign: 23 and -5 give 18. The net amount has no
             // part in it, so the tax no longer matches the rate exactly, and the row is marked as
             // a correction.
             EXPECT_EQ(p.zvat22, d("18"));
         }},
        {"purchases: another month", FileKind::Vat, true, true,
         with(bought, {{"K_45", d("100")}, {"DataZakupu", ymd(2023, 12, 30)}}), false, {}},
        {"JPK_V7 purchases", FileKind::V7, true, true,
         with(bought, {{"K_42", d("200")}, {"K_43", d("16")}, {"ZakupVAT_Marza", d("0")}, {"DokumentZakupu", "VAT_RR"}}),
         true,
         [](const Proposal& p) {
             // The boxes are numbered differently in this form: K_42 and K_43 are net and tax
             // here, while in JPK_VAT the pair is K_43 and K_44. 16 on 200 is 8 %, hence zwart07.
             EXPECT_EQ(p.zwart07, d("200"));
             // In this form the date of receipt becomes zdatatran and the purchase date zdatas. In
             // the JPK_VAT purchase above, zdatas takes the date of receipt instead.
             EXPECT_EQ(p.zdatatran, ymd(2024, 1, 12));
             EXPECT_EQ(p.zdatas, ymd(2024, 1, 8));
             EXPECT_EQ(p.RodzDow, "VAT_RR");
         }},
        {"JPK_FA purchases: the buyer must be us", FileKind::Fa, true, false,
         with(fa, {{"P_13_1", d("100")}, {"P_5B", "1234563218"}}), false, {}},
        {"JPK_FA purchases: the seller is the contractor", FileKind::Fa, true, false,
         with(fa, {{"P_13_1", d("100")}, {"P_3C", "SPRZEDAWCA"}}), true,
         [](const Proposal& p) {
             EXPECT_EQ(p.znazwa, "SPRZEDAWCA");
             EXPECT_EQ(p.zkolumna, "10");
         }},
    };
    for (const ProposalCase& c : cases) {
        SCOPED_TRACE(c.name);
        JpkFile f;
        f.kind = c.kind;
        FileRow row{c.row};
        // JPK_FA has one list of invoices for both directions, so purchase_list matters only for
        // the other kinds.
        if (c.kind == FileKind::Fa) f.Faktura.push_back(row);
        else if (c.purchase_list) f.Zakup.push_back(row);
        else f.Sprzedaz.push_back(row);
        // The false beside the target is the setting for rows outside the month; with it, a row
        // dated in another month gets a proposal that is not chosen.
        const auto proposals = proposals_for(f, c.purchases, c.options, {kTarget, false});
        ASSERT_EQ(proposals.size(), 1u);
        EXPECT_EQ(chosen(f, proposals[0]), c.chosen);
        if (c.check) c.check(proposals[0]);
    }
}

TEST(ImportProposals, RatesNumbersAndTheOutsideMonthSetting) {
    struct Rate {
        const char *net, *tax;
        int kind;
    };
    // The results mean 1 for 23 %, 2 for 8 %, 3 for 5 %, 4 for no tax or no net amount, and 0 for
    // a rate that was not recognised. The match is not exact, since 21.5 on 100 still counts as 23
    // %. A net amount of zero must be handled before any division, and two negative amounts give
    // the same kind as two positive ones.
    for (const Rate& r : std::vector<Rate>{{"100", "23", 1},
                                           {"100", "21.5", 1},
                                           {"100", "8", 2},
                                           {"100", "5", 3},
                                           {"100", "0", 4},
                                           {"0", "5", 4},
                                           {"100", "15", 0},
                                           {"-100", "-23", 1}})
        EXPECT_EQ(VATOBLICZSTAWKARODZAJ(d(r.net), d(r.tax)), r.kind) << r.net << " " << r.tax;
    // Numbers that begin like RS-, RZ-, REM- or S- get a "#" in front, and so does one that
    // already begins with "#". Leading blanks do not hide such a beginning, and blanks are kept in
    // the result. The match is on the beginning as a whole, so SR-1 stays unchanged.
    for (const auto& [in, out] : std::vector<std::pair<const char*, const char*>>{{"RS-7", "#RS-7"},
                                                                                  {"FV/1/2024", "FV/1/2024"},
                                                                                  {"  RZ-5", "#  RZ-5"},
                                                                                  {"REM-K ", "#REM-K "},
                                                                                  {"#A", "##A"},
                                                                                  {"RS-12/2024", "#RS-12/2024"},
                                                                                  {"S-1", "#S-1"},
                                                                                  {"SR-1", "SR-1"}})
        EXPECT_EQ(JPKIMP_NRDOKUMENTU(in), out) << in;
    JpkFile f;
    f.Sprzedaz.push_back(FileRow{Record{{"DataWystawienia", ymd(2024, 3, 1)}, {"K_19", d("1")}}});
    // A row of March against a January target: only the last setting differs between the two
    // calls, and it alone decides whether the row is chosen.
    EXPECT_FALSE(chosen(f, proposals_for(f, false, default_options(false, false), {kTarget, false})[0]));
    EXPECT_TRUE(chosen(f, proposals_for(f, false, default_options(false, false), {kTarget, true})[0]));
}

TEST(ImportProposals, TheCompanyRegisterFillsOrLeavesTheFilesData) {
    JpkFile f;
    // The same Polish number stands in the first and third row, with a German one between them, to
    // check the list of numbers asked for and which rows an answer reaches.
    for (const char* nip : {"5260001246", "DE123", "5260001246"})
        f.Sprzedaz.push_back(FileRow{Record{{"DataWystawienia", ymd(2024, 1, 10)},
                                            {"K_19", d("1")},
                                            {"NrKontrahenta", nip},
                                            {"NazwaKontrahenta", "Z PLIKU"}}});
    auto proposals = proposals_for(f, false, default_options(false, true), {kTarget, false});
    std::vector<std::string> asked;
    // The register is not there: the file's names stay.
    EXPECT_FALSE(fill_from_register(
        f, proposals,
        [&](const std::vector<std::string>& nips) -> Result<std::vector<std::pair<std::string, RegisterEntity>>> {
            asked = nips;
            // A lookup that fails must not stop the import: the function returns false and the
            // proposals keep the names read from the file.
            return Error(kErrJpkData, "brak usługi");
        },
        {}));
    EXPECT_EQ(asked, std::vector<std::string>{"5260001246"}) << "each Polish NIP once, the German one not";
    EXPECT_EQ(proposals[0].znazwa, "Z PLIKU");
    // Two entities for one NIP: the chooser decides.
    RegisterEntity one{"PIERWSZA", "ADRES 1"}, two{"DRUGA", "ADRES 2"};
    EXPECT_TRUE(fill_from_register(
        f, proposals,
        [&](const std::vector<std::string>&) -> Result<std::vector<std::pair<std::string, RegisterEntity>>> {
            // Two entries under one number make the choice ambiguous. The chooser returns an index
            // into the entries found, here 2 - 1 = 1, which is the second. Its data goes to both
            // rows with that number, and the German row, which was never asked for, keeps the
            // file's name.
            return std::vector<std::pair<std::string, RegisterEntity>>{{"5260001246", one}, {"5260001246", two}};
        },
        [](const std::vector<RegisterEntity>& found, const Proposal&) { return found.size() - 1; }));
    EXPECT_EQ(proposals[0].znazwa, "DRUGA");
    EXPECT_EQ(proposals[2].zadres, "ADRES 2");
    EXPECT_EQ(proposals[1].znazwa, "Z PLIKU");
}

TEST(ImportProposals, KeptPackedTheyComeBackAsTheyWere) {
    // Every field away from a new proposal's value, amounts of every sign and
    // scale, texts from empty to long, a row number past 32 bits.
    Proposal full;
    full.zsek_cv7 = "SP", full.zkolumna = "10", full.zdzien = "31", full.znumer = "FV/1/2024";
    // The long name mixes 300 plain letters with Polish ones, so its size in bytes differs from
    // its number of characters and needs more than one byte to write down.
    full.zkraj = "DE", full.zue = "T", full.znr_ident = "DE123456789", full.znazwa = std::string(300, 'x') + "Łódź";
    full.zadres = "", full.zexport = "T", full.zkorekta = "Z", full.KodWaluty = "EUR";
    full.RodzDow = "FP", full.Procedura = "TP,MR_T", full.Oznaczenie = "1,12";
    full.zdatatran = ymd(2024, 1, 31), full.zdatas = ymd(1999, 12, 31);
    full.zwartzw = d("-0.01"), full.zwart08 = d("999999999999999.99"), full.zwart00 = d("0.00");
    full.zwart02 = d("1"), full.zvat02 = d("-12345.5"), full.zwart07 = d("0.10"), full.zvat07 = d("7");
    full.zwart22 = d("-999999999999999.99"), full.zvat22 = d("23.00"), full.znetto = d("0.001");
    full.VATMarza = d("5.5"), full.SierTrwaly = true, full.UwagaVat = true;
    full.list = Proposal::List::Ledger, full.row = (size_t{1} << 40) + 7;
    Proposals kept;
    kept.push_back(Proposal{});
    kept.push_back(full);
    // Enough to fill more than one block.
    for (int i = 0; i < 2000; ++i) {
        // The rows are numbered from 0 but stored behind two earlier entries, so entry 2001 holds
        // row 1999. Differing numbers let a wrong offset in a later block show up.
        Proposal p = full;
        p.row = static_cast<size_t>(i);
        kept.push_back(p);
    }
    ASSERT_EQ(kept.size(), 2002u);
    EXPECT_EQ(kept[0], Proposal{});
    EXPECT_EQ(kept[1], full);
    // The scale is read separately, since a comparison of values alone need not tell 0.00 from 0.
    EXPECT_EQ(kept[1].zwart00.scale(), 2) << "0.00 keeps its scale";
    EXPECT_EQ(kept[1].zvat22.scale(), 2);
    EXPECT_EQ(kept[2001].row, 1999u);
    EXPECT_EQ(kept[2001].znazwa, full.znazwa);
    // A proposal replaced whole; its neighbours stay.
    Proposal other = kept[0];
    // The new proposal is far shorter than the one it replaces, whose name alone is over 300
    // bytes. Its neighbours on both sides are read afterwards to prove that the change of size did
    // not move or damage them.
    other.znazwa = "INNA";
    kept.set(1, other);
    EXPECT_EQ(kept[1], other);
    EXPECT_EQ(kept[0], Proposal{});
    EXPECT_EQ(kept[2].row, 0u);
    EXPECT_EQ(kept[2].znazwa, full.znazwa);
}

// ---- postings -------------------------------------------------------------------------------------------

class ImportPostings : public ledger::testing::RegisterFolder {
protected:
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Runs the whole path: read, propose, post. The proposals refer to rows of the file by number,
    // so the file object has to live until the posting is done. A refused file fails the test at
    // this point and returns an empty report, so the caller's checks still run without touching a
    // missing file.
    ImportReport import_sales(const fs::path& file, Record options = default_options(false, false)) {
        auto f = JPKIMP_VATS_WCZYTAJ(file, false, kTarget);
        EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
        if (!f.ok()) return {};
        auto proposals = proposals_for(*f, false, options, {kTarget, false});
        return JPKIMP_VATS_IMPORTUJ(sales(), *f, proposals, options, {});
    }
    // The purchase flag must be true both for reading and for the proposals, and the posting then
    // goes through the purchase books. The default options refuse a document number that is
    // already there.
    ImportReport import_purchases(const fs::path& file) {
        auto f = JPKIMP_VATS_WCZYTAJ(file, true, kTarget);
        EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
        if (!f.ok()) return {};
        const Record options = default_options(false, false);
        auto proposals = proposals_for(*f, true, options, {kTarget, false});
        return JPKIMP_VATZ_IMPORTUJ(purchases(), *f, proposals, options, {});
    }
    // A sales document of January 10th at 23 %.
    static ledger::KrejsEntry sale_entry(const char* number, const Decimal& net22, const Decimal& vat22) {
        // The fixture's sale() gets only the net amount, so the tax and the date are set here. A
        // caller that fills further rates has to set ZNETTO as well.
        ledger::KrejsEntry e = sale(number, net22, "7");
        e.ZVAT22 = vat22;
        e.ZDATATRAN = ymd(2024, 1, 10);
        return e;
    }
    // Returns the numbers of the live rows in the order in which they are walked, so the
    // comparison covers order and count as well as the numbers.
    std::vector<std::string> register_numbers(const char* alias) {
        std::vector<std::string> out;
        each_live(table(alias), [&](uint32_t) { out.push_back(table(alias).text("NUMER")); });
        return out;
    }
};

TEST_F(ImportPostings, SalesPostedOnceListedAsExistingTheSecondTime) {
    // Two rows belong to January and the third is issued on February 1st. The third is therefore
    // not chosen and goes to ListaPom, while RS-7 is stored as #RS-7.
    const fs::path file = write("s.xml", vat_file(sales_row("FV/1", element("K_19", "100") + element("K_20", "23")) +
                                                  sales_row("RS-7", element("K_17", "50") + element("K_18", "4")) +
                                                  sales_row("FV/3", element("K_19", "9"), "2024-02-01")));
    const ImportReport first = import_sales(file);
    EXPECT_EQ(first.Zaimportowano, 2);
    ASSERT_EQ(first.ListaPom.size(), 1u);
    EXPECT_EQ(first.ListaPom[0].reason, kReasonNotChosen);
    EXPECT_EQ(register_numbers("REJS"), (std::vector<std::string>{"FV/1", "#RS-7"}));
    Decimal net22, vat07;
    each_live(table("REJS"), [&](uint32_t) {
        net22 += table("REJS").number("WART22");
        vat07 += table("REJS").number("VAT07");
        EXPECT_EQ(table("REJS").text("NAZWA"), "ODBIORCA SA");
        EXPECT_EQ(table("REJS").text("KOLUMNA"), "7");
    });
    EXPECT_EQ(net22, d("100"));
    EXPECT_EQ(vat07, d("4"));
    expect_invariants();

    // The import holds the shared index cache to a few megabytes while it
    // posts (the file is small) and gives the program its own budget back.
    const size_t budget = dbf::index_cache_budget();
    dbf::set_index_cache_budget(size_t{48} << 20);
    auto again = JPKIMP_VATS_WCZYTAJ(file, false, kTarget);
    ASSERT_TRUE(again.ok());
    const Record options = default_options(false, false);
    size_t while_posting = 0;
    const ImportReport second =
        JPKIMP_VATS_IMPORTUJ(sales(), *again, proposals_for(*again, false, options, {kTarget, false}), options, {},
                             [&](int, int) { while_posting = dbf::index_cache_budget(); });
    EXPECT_EQ(while_posting, size_t{4} << 20);
    EXPECT_EQ(dbf::index_cache_budget(), size_t{48} << 20);
    dbf::set_index_cache_budget(budget);
    EXPECT_EQ(second.Zaimportowano, 0);
    ASSERT_EQ(second.ListaPom.size(), 3u);
    EXPECT_EQ(second.ListaPom[0].reason, kReasonExists);
    // The second row is found as existing although the file says RS-7 and the register #RS-7, so
    // the search must use the number in its stored form.
    EXPECT_EQ(second.ListaPom[1].reason, kReasonExists);
    EXPECT_EQ(register_numbers("REJS").size(), 2u);
    // The whole text is compared, with its line breaks and rulers. Left-out documents appear in
    // file order with the number as the file has it, so RS-7 stands here without the "#". Dates
    // are written with dots, year first.
    EXPECT_EQ(report_text(second, ReportKind::Sales),
              "IMPORT ZAKOŃCZONY\n-----------------\n\n"
              "Liczba zaimportowanych pozycji: 0\nLiczba pominiętych dokumentów: 3\n"
              "Liczba dokumentów w obej walucie: 0\n\n"
              "POMINIĘTE DOKUMENTY\n-------------------\n"
              "Nr dokumentu: FV/1\nNr ident.: 5260001246\nKontrahent: ODBIORCA SA\nData wystawienia: 2024.01.10\n"
              "Przyczyna: Istnieje już dokument o tym numerze\n--------------------------\n"
              "Nr dokumentu: RS-7\nNr ident.: 5260001246\nKontrahent: ODBIORCA SA\nData wystawienia: 2024.01.10\n"
              "Przyczyna: Istnieje już dokument o tym numerze\n--------------------------\n"
              "Nr dokumentu: FV/3\nNr ident.: 5260001246\nKontrahent: ODBIORCA SA\nData wystawienia: 2024.02.01\n"
              "Przyczyna: Dokument nie został zaznaczony do importu\n--------------------------\n");
    // With duplicates allowed they go in again.
    Record allow = default_options(false, false);
    // This option lifts only the test for existing numbers. The February row is still not chosen,
    // so two documents go in and not three.
    allow.set("ZezwolNaDuplikaty", Value("T"));
    EXPECT_EQ(import_sales(file, allow).Zaimportowano, 2);
    expect_invariants();
}

TEST_F(ImportPostings, AnInvoiceInEuroIsImportedAndListed) {
    auto f = JPKIMP_VATS_WCZYTAJ(
        write("fa.xml", fa_file(invoice("F/1", "EUR", "<P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_15>123</P_15>"))),
        false, kTarget);
    ASSERT_TRUE(f.ok()) << f.error().message;
    const Record options = default_options(false, false);
    const auto proposals = proposals_for(*f, false, options, {kTarget, false});
    const ImportReport r = JPKIMP_VATS_IMPORTUJ(sales(), *f, proposals, options, {});
    EXPECT_EQ(r.Zaimportowano, 1);
    // A foreign currency does not stop the import: the invoice is counted as posted and listed as
    // well, so that the user can look at its amounts.
    ASSERT_EQ(r.ListaWal.size(), 1u);
    EXPECT_EQ(r.ListaWal[0].reason, "Dokument w obcej walucie (EUR)");
    each_live(table("REJS"), [&](uint32_t) {
        // The country comes from P_5A, and NR_IDENT keeps P_5B whole, prefix included.
        EXPECT_EQ(table("REJS").text("KRAJ"), "DE");
        EXPECT_EQ(table("REJS").text("UE"), "T");
        EXPECT_EQ(table("REJS").text("NR_IDENT"), "DE123");
    });
    expect_invariants();
}

TEST_F(ImportPostings, PurchasesWithTheirLedgerRowsAndARefusedDocument) {
    // The three rows take different ways: the first is an acquisition found in the sales list, the
    // second has 16 on 200, which is 8 %, and the third has 1.5 on 10, which is 15 % and fits no
    // rate. The third is still posted and counted, and is listed in ListaUwag besides.
    const fs::path file = write("z.xml", vat_file(sales_row("WNT/1", element("K_23", "100") + element("K_24", "23")) +
                                                  purchase_row("Z/1", element("K_45", "200") + element("K_46", "16")) +
                                                  purchase_row("Z/2", element("K_45", "10") + element("K_46", "1.5"))));
    const ImportReport r = import_purchases(file);
    EXPECT_EQ(r.Zaimportowano, 3);
    ASSERT_EQ(r.ListaUwag.size(), 1u);
    EXPECT_EQ(r.ListaUwag[0].number, "Z/2");
    expect_invariants();

    // A closed month: the posting's refusal is listed, nothing counted.
    const std::string closed_before = report_text(r, ReportKind::Purchases);
    each_live(table("SUMA_MC"), [&](uint32_t rec) {
        // Only the row of January is closed; the return leaves the lambda for the other months.
        // The month is padded to two characters because the stored text may lack the leading
        // blank.
        if (PADL(table("SUMA_MC").text("MC"), 2) != " 1") return;
        ASSERT_TRUE(table("SUMA_MC").lock_record(rec));
        ASSERT_TRUE(table("SUMA_MC").put("ZAMEK", Value(true)).ok());
        ASSERT_TRUE(table("SUMA_MC").commit().ok());
        table("SUMA_MC").unlock_all();
    });
    Record options = default_options(false, false);
    // The same documents are already in the register. Allowing duplicates makes the closed month
    // the reason for the refusal, and not the repeated numbers.
    options.set("ZezwolNaDuplikaty", Value("T"));
    auto f = JPKIMP_VATS_WCZYTAJ(file, true, kTarget);
    ASSERT_TRUE(f.ok());
    const ImportReport refused =
        JPKIMP_VATZ_IMPORTUJ(purchases(), *f, proposals_for(*f, true, options, {kTarget, false}), options, {});
    EXPECT_EQ(refused.Zaimportowano, 0);
    ASSERT_EQ(refused.ListaPom.size(), 3u);
    EXPECT_EQ(refused.ListaPom[0].reason, "Miesiąc jest zamknięty");
    EXPECT_NE(closed_before.find("DOKUMENTY Z NIEROZPOZNANĄ STAWKĄ VAT\n-------------------\nNr dokumentu: Z/2\n"),
              std::string::npos)
        << closed_before;
}

TEST_F(ImportPostings, LedgerRowsOfAJpkPkpir) {
    // The first row has nearly every box, with zeros where nothing applies, and the second leaves
    // most of them out, which is allowed as long as a box that is present is not empty. Its number
    // BRAK stands for a document without one and is stored as an empty number.
    const std::string rows =
        "<PKPIRWiersz typ=\"G\"><K_1>1</K_1><K_2>2024-01-05</K_2><K_3>RS-7</K_3><K_4>JAN</K_4><K_5>Polna</K_5>"
        "<K_6>Sprzedaż</K_6><K_7>100</K_7><K_8>0</K_8><K_9>100</K_9><K_10>0</K_10><K_11>0</K_11><K_12>0</K_12>"
        "<K_13>0</K_13><K_14>0</K_14><K_15>0</K_15><K_16A>badania</K_16A><K_16B>5</K_16B></PKPIRWiersz>"
        "<PKPIRWiersz typ=\"G\"><K_1>2</K_1><K_2>2024-01-07</K_2><K_3>BRAK</K_3><K_4>FIRMA</K_4><K_5>Lesna</K_5>"
        "<K_6>Zakup</K_6><K_10>40.5</K_10><K_13>9</K_13><K_17>uwagi</K_17></PKPIRWiersz>";
    const std::string xml =
        "<?xml version=\"1.0\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/10/26/10262/\"><Naglowek>"
        "<KodFormularza kodSystemowy=\"JPK_PKPIR (2)\" wersjaSchemy=\"1-0\">JPK_PKPIR</KodFormularza>"
        "<DataOd>2024-01-01</DataOd><DataDo>2024-01-31</DataDo></Naglowek><Podmiot1><IdentyfikatorPodmiotu>"
        "<NIP>5260001246</NIP></IdentyfikatorPodmiotu></Podmiot1>" +
        rows + "</JPK>";
    auto f = JPKIMP_PKPIR_WCZYTAJ(write("k.xml", xml), kTarget);
    ASSERT_TRUE(f.ok()) << f.error().message;
    (void)sales();  // the books of the fixture
    ledger::Context ctx;
    // Company and month are given in the form the books use; the company's number is padded to
    // three characters.
    ctx.IDENT_FIR = "  1";
    ctx.MIESIAC = Month(1);
    ctx.PARAM_ROK = "2024";
    auto books = ledger::OPENOPER(m_ws, m_dir, "OPER", ctx);
    ASSERT_TRUE(books.ok()) << books.error().message;
    const ImportReport r = JPKIMP_PKPIR_IMPORTUJ(*books, *f, default_options(false, false));
    EXPECT_EQ(r.Zaimportowano, 2);
    ASSERT_EQ(ledger_rows("OPER", " 1", "#RS-7").size(), 1u);
    dbf::Table& o = table("OPER");
    ASSERT_TRUE(o.go_to(ledger_rows("OPER", " 1", "#RS-7")[0]).ok());
    // K_7 and K_16B of the first row end up in these two fields, and the day is taken from K_2 and
    // padded with a blank. The second row below does the same for K_10, K_13 and the remarks in
    // K_17.
    EXPECT_EQ(o.number("WYR_TOW"), d("100"));
    EXPECT_EQ(o.number("K16WART"), d("5"));
    EXPECT_EQ(o.text("DZIEN"), " 5");
    ASSERT_EQ(ledger_rows("OPER", " 1", "").size(), 1u);
    ASSERT_TRUE(o.go_to(ledger_rows("OPER", " 1", "")[0]).ok());
    EXPECT_EQ(o.number("ZAKUP"), d("40.5"));
    EXPECT_EQ(o.number("WYDATKI"), d("9"));
    EXPECT_EQ(o.text("UWAGI"), "uwagi");
    expect_invariants();
}

// ---- hostile files --------------------------------------------------------------------------------------

std::map<std::string, std::string> folder_bytes(const fs::path& dir) {
    // Input files with the extension .xml are left out, because the test writes them into the same
    // folder between the two snapshots. Keyed by name, the result does not depend on the order of
    // the directory, and an added, removed or changed file makes the maps differ.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() != ".xml")
            out[e.path().filename().string()] = tvx::testing::file_bytes(e.path());
    return out;
}

TEST_F(ImportPostings, HostileFilesChangeNothing) {
    (void)sales();
    (void)purchases();
    // The content is a word that must not turn up in any error message below; finding it would
    // mean that the entity was resolved.
    write("secret.txt", "TAJNE");
    // The socket must not block: accept() at the end is expected to find no connection and has to
    // return at once with -1 instead of waiting for one.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    // The address was bound with port 0, so the system picked a free port, and getsockname has
    // written it back into the structure. It is in network order and has to be converted before it
    // goes into the text.
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x";
    const std::string body = sales_row("FV/1", element("K_19", "1"));
    auto with_doctype = [&](const std::string& doctype) {
        std::string x = vat_file(body);
        // The declaration must come after the XML declaration and before the root element, which
        // is right behind the first line break of vat_file.
        x.insert(x.find('\n') + 1, doctype);
        return x;
    };
    // Taken after the registers were created and secret.txt was written; taken earlier, those
    // files would themselves count as changes.
    const auto before = folder_bytes(m_dir);
    struct Case {
        const char* name;
        std::string text;
        const char* message_part;
    };
    // In the entity cases no element refers to the entity; the DOCTYPE alone is enough for the
    // refusal. The last cases reach the test of the root element, which needs both the right name
    // and a known namespace.
    const std::vector<Case> cases = {
        {"an entity to a local file",
         with_doctype("<!DOCTYPE tns:JPK [<!ENTITY s SYSTEM \"file://" + (m_dir / "secret.txt").string() + "\">]>"),
         "DOCTYPE"},
        {"an entity to a listener", with_doctype("<!DOCTYPE tns:JPK [<!ENTITY s SYSTEM \"" + url + "\">]>"), "DOCTYPE"},
        {"entity expansion",
         with_doctype("<!DOCTYPE tns:JPK [<!ENTITY x \"xxxxxxxxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]>"),
         "DOCTYPE"},
        {"an external DTD", with_doctype("<!DOCTYPE tns:JPK SYSTEM \"" + url + "\">"), "DOCTYPE"},
        {"not XML", "PK\x03\x04 not a document", "Nr błędu"},
        {"another root", "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2023/11/07/12978/\"/>", "nie jest plikiem JPK"},
        {"another namespace", "<JPK xmlns=\"urn:other\"><Naglowek/></JPK>", "nie jest plikiem JPK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = JPKIMP_VATS_WCZYTAJ(write("h.xml", c.text), false, kTarget);
        ASSERT_FALSE(f.ok());
        EXPECT_NE(f.error().message.find(c.message_part), std::string::npos) << f.error().message;
        EXPECT_EQ(f.error().message.find("TAJNE"), std::string::npos);
    }
    // A file above the limit is refused before it is read.
    const fs::path big = write("big.xml", vat_file(body));
    // Stretching a valid file to one byte above the limit makes its size the thing under test,
    // without building that much text in memory.
    fs::resize_file(big, kMaxImportBytes + 1);
    auto refused = JPKIMP_VATS_WCZYTAJ(big, false, kTarget);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("zbyt duży"), std::string::npos);
    EXPECT_EQ(::accept(listener, nullptr, nullptr), -1) << "the listener was called";
    ::close(listener);
    EXPECT_EQ(folder_bytes(m_dir), before);

    // A file of another shape that the check was told to ignore is refused
    // whole, naming its row and element: nothing of it is posted.
    const std::string odd = vat_file(
        "<tns:SprzedazWiersz><tns:DataWystawienia>2024-01-03</tns:DataWystawienia><tns:K_19>7</tns:K_19>"
        "</tns:SprzedazWiersz>"
        "<tns:SprzedazWiersz><tns:K_19>5</tns:K_19><x:Obcy xmlns:x=\"urn:x\"><tns:K_20>9</tns:K_20></x:Obcy>"
        "</tns:SprzedazWiersz>");
    // The second row has two faults, an element nested in a foreign one and no issue date. The
    // message names the nesting, so the structure is checked before the dates. The first row is
    // valid, and it is not handed on either.
    auto f = JPKIMP_VATS_WCZYTAJ(write("odd.xml", odd), false, kTarget);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().message,
              "Błędna struktura pliku w pozycji 2 (tns:SprzedazWiersz): element Obcy zawiera element tns:K_20");
    EXPECT_EQ(register_numbers("REJS"), std::vector<std::string>{});
    expect_invariants();
}

// ---- our own JPK_V7M, read back -----------------------------------------------------------------------

TEST_F(ImportPostings, OurJpkV7mGivesTheSameAmountsPerSlot) {
    // The source documents of company 1.
    ledger::KrejsEntry a = sale_entry("FV/1", d("100"), d("23"));
    // A document with several rates: ZNETTO is the sum of the net amounts, 100 + 50 + 7 = 157,
    // without the tax.
    a.ZWART07 = d("50");
    a.ZVAT07 = d("4");
    a.ZWARTZW = d("7");
    a.ZNETTO = d("157");
    ASSERT_OKS(ledger::KREJS_KSIEGUJ(sales(), a));
    // Net and tax are both negative, so the signs have to survive writing and reading; together
    // they still amount to 23 %.
    ledger::KrejsEntry b = sale_entry("FV/2", d("-10"), d("-2.30"));
    b.ZSEK_CV7 = "SP";
    ASSERT_OKS(ledger::KREJS_KSIEGUJ(sales(), b));
    ledger::KrejsEntry c = sale_entry("FV/3", Decimal(), Decimal());
    // A zero-rate document to a German buyer. Its amount has to return to the same slot, although
    // it carries no tax from which a rate could be worked out.
    c.ZWART00 = d("30");
    c.ZUE = "T";
    c.ZKRAJ = "DE";
    c.ZNETTO = d("30");
    ASSERT_OKS(ledger::KREJS_KSIEGUJ(sales(), c));
    (void)purchases();

    // The file: the collector over the fixture's registers and our writer.
    for (const char* alias : {"FIRMA", "URZEDY", "SPOLKA"})
        ASSERT_OKS(data::DBFUTWORZTABELE(alias, m_dir / std::string(data::DBFZNAJDZTABLICE(alias)->file)));
    auto firma = dbf::Table::open(m_dir / "firma.dbf", {dbf::Share::Exclusive});
    auto urzedy = dbf::Table::open(m_dir / "urzedy.dbf", {dbf::Share::Exclusive});
    auto spolka = dbf::Table::open(m_dir / "spolka.dbf", {dbf::Share::Exclusive});
    ASSERT_TRUE(firma.ok() && urzedy.ok() && spolka.ok());
    ASSERT_TRUE((*urzedy)->append_blank().ok());
    ASSERT_TRUE((*urzedy)->put("KODURZEDU", Value("1471")).ok());
    ASSERT_TRUE((*urzedy)->flush().ok());
    ASSERT_TRUE((*firma)->append_blank().ok());
    for (const auto& [k, v] :
         Record{{"DEL", "+"}, {"NAZWA", "ALFA"}, {"SPOLKA", true}, {"NIP", "5260001246"}, {"SKARB", 1}})
        ASSERT_TRUE((*firma)->put(k, v).ok());
    ASSERT_TRUE((*firma)->flush().ok());
    ASSERT_TRUE(table("REJS").set_order(1).ok());
    ASSERT_TRUE(table("REJZ").set_order(1).ok());
    CollectorSettings settings;
    settings.year = 2024;
    // A fixed time of creation keeps the written file independent of the clock.
    settings.created = "2024-02-01T10:00:00";
    auto hash =
        collect({firma->get(), urzedy->get(), spolka->get(), &table("REJS"), &table("REJZ")}, 1, 1, 0, true, settings);
    ASSERT_TRUE(hash.ok()) << hash.error().message;
    // These values are added between the collector and the writer. The year and month must match
    // kTarget, since the import checks the period of the finished file.
    hash->set("Rok", Value(2024));
    hash->set("Miesiac", Value(1));
    hash->set("Rejestry", Value(true));
    hash->set("EMail", Value("a@b.pl"));
    auto xml = JPK_V7M_2(*hash);
    ASSERT_TRUE(xml.ok());

    // Read into company 2, which has no documents.
    auto f = JPKIMP_VATS_WCZYTAJ(write("v7.xml", *xml), false, kTarget);
    ASSERT_TRUE(f.ok()) << f.error().message;
    ledger::PostingState two = state();
    // A copy of the fixture's state with only the company changed. The books open the same folder,
    // so both companies' rows lie in one register and no number of company 1 may count as a
    // duplicate for company 2.
    two.IDENT_FIR = "  2";
    // A second workspace keeps the books opened for company 2 apart from the tables the fixture
    // already has open under the same aliases.
    dbf::Workspace other;
    auto books = ledger::RegisterBooks::OPENOPER(other, m_dir, "REJS", two);
    ASSERT_TRUE(books.ok()) << books.error().message;
    const Record options = default_options(false, false);
    const ImportReport r =
        JPKIMP_VATS_IMPORTUJ(**books, *f, proposals_for(*f, false, options, {kTarget, false}), options, {});
    EXPECT_EQ(r.Zaimportowano, 3);
    std::map<std::string, std::map<std::string, Decimal>> slots;
    dbf::Table& rejs = table("REJS");
    // Going by record number reaches the rows of both companies. The amounts are added up per
    // company and per slot, leaving out rows whose DEL is not "+".
    for (uint32_t rec = 1; rec <= rejs.reccount(); ++rec) {
        ASSERT_TRUE(rejs.go_to(rec).ok());
        if (rejs.text("DEL") != "+") continue;
        for (const char* s : {"WART22", "VAT22", "WART07", "VAT07", "WART02", "VAT02", "WART00", "WARTZW", "WART08"})
            slots[rejs.text("FIRMA")][s] += rejs.number(s);
    }
    // Compares the two companies slot by slot. For example, WART22 must be 100 - 10 = 90 on both
    // sides and VAT22 23 - 2.30 = 20.70.
    EXPECT_EQ(slots["  2"], slots["  1"]);
    // Checked against a fixed number as well, so that two equal but wrong sums do not pass.
    EXPECT_EQ(slots["  2"]["WART00"], d("30"));
}

}  // namespace
}  // namespace tvx::jpk::testing
