// The import of the service's documents into a fixture company's
// registers: the documents read from a document-list answer, their marks
// and proposals, the postings to the grosz, the duplicates refused, the
// documents the register cannot take and the report.
#include "base/tests/testing.h"
#include "docservice/docservice.h"
#include "ledger/tests/register_fixture.h"

namespace tvx::docservice {
namespace {

using ledger::testing::ymd;

// The parse result is dereferenced without a check, so pass only well-formed decimal literals; a
// bad one would break the test run instead of failing an expectation.
Decimal d(std::string_view text) { return *Decimal::parse(text); }

// Tests fill this by position, as number, type, month, year, contractor, so the order of the
// fields must stay. Fields left out keep their defaults: {"FV 4", "", "2", "2024"} is still a
// document of contractor C1. The default issue and sale dates differ by a day, so a check can tell
// which of them was used.
struct Doc {
    std::string number = "FV 1/01", type = "", month = "1", year = "2024", contractor = "C1";
    std::string issue = "2024-01-05", sale = "2024-01-04";
    std::string registries;  // VAT_REGISTRY items
    // Raw XML placed inside DOCUMENT after the VAT registries, for elements that only some tests
    // need.
    std::string extra;
};

// The amounts go in as text and are not checked here, which lets a test send an unreadable one
// such as "1 000,00" through to the import.
std::string registry(std::string_view rate, std::string_view net, std::string_view vat = "0") {
    return "<VAT_REGISTRY><RATE>" + std::string(rate) + "</RATE><NETTO>" + std::string(net) + "</NETTO><VAT>" +
           std::string(vat) + "</VAT></VAT_REGISTRY>";
}

// The short name is the first five bytes of the full name, so "Kunde GmbH" gives "Kunde", which
// the posting test later expects in the contractor register. The cut counts bytes, not letters: a
// name with a Polish letter across that boundary would give broken UTF-8.
std::string contractor(std::string_view id, std::string_view name, std::string_view nip, std::string_view country,
                       std::string_view city = "Łódź") {
    return "<CONTRACTOR><CONTRACTOR_ID>" + std::string(id) + "</CONTRACTOR_ID><SHORT_NAME>" +
           std::string(name).substr(0, 5) + "</SHORT_NAME><FULL_NAME>" + std::string(name) +
           "</FULL_NAME><VAT_NUMBER>" + std::string(nip) +
           "</VAT_NUMBER><STREET>Długa 1</STREET><POSTCODE>90-001</POSTCODE><CITY>" + std::string(city) +
           "</CITY><COUNTRY_ISO3166A2>" + std::string(country) + "</COUNTRY_ISO3166A2></CONTRACTOR>";
}

// Builds one whole answer. The three contractors are in it whatever the documents are, and a
// document points to its own by CONTRACTOR_ID: C1 is Polish, C2 German, C3 American with no city.
// Nothing is escaped, so a value with & or < must come already written as XML.
std::string answer(const std::vector<Doc>& docs) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESPONSE><STATUS>OK</STATUS><CONTRACTORS>" +
                       contractor("C1", "ODBIORCA SA", "5260001246", "PL") +
                       contractor("C2", "Kunde GmbH", "DE123456789", "DE", "Berlin") +
                       contractor("C3", "Buyer Inc", "US-1", "US", "") + "</CONTRACTORS><DOCUMENTS>";
    for (const Doc& x : docs) {
        text += "<DOCUMENT><DOCUMENT_ID>" + x.number + "-id</DOCUMENT_ID><NUMBER>" + x.number + "</NUMBER>";
        // An empty type leaves the whole element out, so the import sees a document without a
        // type, not one with a blank type.
        if (!x.type.empty()) text += "<DOCUMENT_TYPE><SHORT_NAME>" + x.type + "</SHORT_NAME></DOCUMENT_TYPE>";
        text += "<ISSUE_DATE>" + x.issue + "</ISSUE_DATE><SALE_DATE>" + x.sale + "</SALE_DATE>";
        text += "<FOLDER><MONTH>" + x.month + "</MONTH><YEAR>" + x.year + "</YEAR></FOLDER>";
        if (!x.contractor.empty())
            text += "<CONTRACTOR><CONTRACTOR_ID>" + x.contractor + "</CONTRACTOR_ID></CONTRACTOR>";
        text += "<VAT_REGISTRIES>" + x.registries + "</VAT_REGISTRIES>" + x.extra + "</DOCUMENT>";
    }
    return text + "</DOCUMENTS></RESPONSE>";
}

// Takes the documents through the real reading of the answer, not by filling Document by hand, so
// each test also covers the parsing. The check is EXPECT because ASSERT cannot be used in a
// function that returns a value; a failed read gives an empty list.
std::vector<Document> fetched(const std::vector<Doc>& docs) {
    const auto r = XMLWCZYTAJ(answer(docs), lists_of(Request::DocumentList));
    EXPECT_TRUE(r);
    return r ? SALIMP_DOKTRANS(*r) : std::vector<Document>{};
}

TEST(DocumentServiceImport, AddressesAndRegisterSymbols) {
    // The comma appears only when street and postcode are both there; a street followed directly
    // by the city is joined with a space.
    const std::pair<Record, std::string> addresses[] = {
        {Record{{"CITY", "Łódź"}}, "Łódź"},
        {Record{{"POSTCODE", "90-001"}, {"CITY", "Łódź"}}, "90-001 Łódź"},
        {Record{{"STREET", "Długa 1"}, {"CITY", "Łódź"}}, "Długa 1 Łódź"},
        {Record{{"STREET", "Długa 1"}, {"POSTCODE", "90-001"}, {"CITY", "Łódź"}}, "Długa 1, 90-001 Łódź"},
        {Record{}, ""},
    };
    for (const auto& [r, expected] : addresses) EXPECT_EQ(SALKONTRAHENTADRES(r), expected);
    // Kind 1 takes the symbol from a KS- text, kind 2 from a KZ- text and kind 0 from either. The
    // symbol is the two characters after the prefix, and what follows them is dropped. A wrong
    // prefix, a single character or an empty text gives two spaces, not an empty string.
    struct Case {
        std::string text;
        int kind;
        std::string symbol;
    } cases[] = {{"KS-AB", 1, "AB"}, {"KS-AB", 2, "  "}, {"KS-AB", 0, "AB"}, {"KZ-XY - Koszty", 2, "XY"},
                 {"KZ-XY", 0, "XY"}, {"KS-A", 1, "  "},  {"", 0, "  "},      {"XX-AB", 0, "  "}};
    for (const Case& c : cases) EXPECT_EQ(SALIMP_DOKREJ(c.text, c.kind), c.symbol) << c.text << " " << c.kind;
}

TEST(DocumentServiceImport, DocumentsMarksAndProposals) {
    Doc all;
    // Rate 23 comes twice so that the rows of one rate must be added up: 100.00 + 0.50 = 100.50
    // net and 23.00 + 0.12 = 23.12 VAT.
    all.registries = registry("23", "100.00", "23.00") + registry("23", "0.50", "0.12") + registry("8", "10", "0.80") +
                     registry("5", "20", "1") + registry("0", "30") + registry("ZW", "40") + registry("NP", "50");
    // The four codes part ways in the proposal: GTU_01 and GTU_12 become "1,12" in Oznaczenie, TP
    // goes to Procedura, and XYZ shows up in neither.
    all.extra =
        "<DESCRIPTION>Sprzedaż towarów</DESCRIPTION><REGISTRY>KS-AB</REGISTRY><IS_CORRECTIVE>true</IS_CORRECTIVE>"
        "<SUM>274.92</SUM><JPK_CODES><JPK_CODE><CODE>GTU_01</CODE></JPK_CODE><JPK_CODE><CODE>GTU_12</CODE>"
        "</JPK_CODE><JPK_CODE><CODE>TP</CODE></JPK_CODE><JPK_CODE><CODE>XYZ</CODE></JPK_CODE></JPK_CODES>";
    Doc eu{"FV 2", "DS", "1", "2024", "C2"};
    Doc outside{"FV 3", "", "1", "2024", "C3"};
    Doc later{"FV 4", "", "2", "2024"};
    Doc other_kind{"FV 5", "FK"};
    // The checks below go by index, so the order of this list matters.
    std::vector<Document> docs = fetched({all, eu, outside, later, other_kind});
    ASSERT_EQ(docs.size(), 5u);
    const Record& v = docs[0].values;
    EXPECT_EQ(v.get("NETTO_A").number(), d("100.50"));
    EXPECT_EQ(v.get("VAT_A").number(), d("23.12"));
    EXPECT_EQ(v.get("NETTO_B").number(), d("10"));
    EXPECT_EQ(v.get("VAT_C").number(), d("1"));
    EXPECT_EQ(v.get("NETTO_ZR").number(), d("30"));
    EXPECT_EQ(v.get("NETTO_ZW").number(), d("40"));
    EXPECT_EQ(v.get("NETTO_NP").number(), d("50"));
    EXPECT_EQ(v.get("SUM").number(), d("274.92"));
    EXPECT_EQ(v.get("ISSUE_DATE").date(), ymd(2024, 1, 5));
    EXPECT_EQ(v.get("CONTRACTOR_NAME").text(), "ODBIORCA SA");
    EXPECT_TRUE(docs[0].refusal.empty()) << docs[0].refusal;

    // The result counts the documents that fit the sales register, whatever their month. The
    // February one is among the four: it is Aktywny but not Importuj, while the FK one is not even
    // Aktywny.
    EXPECT_EQ(SALIMP_DEKRETUJS(docs, 2024, 1), 4) << "FK is no sale";
    EXPECT_EQ(SALIMP_DOKILOSC(docs), 3) << "the February folder is not marked";
    EXPECT_TRUE(docs[3].Aktywny);
    EXPECT_FALSE(docs[3].Importuj);
    EXPECT_FALSE(docs[4].Aktywny);
    const ledger::Proposal& p = docs[0].Dekret;
    EXPECT_EQ(p.zdzien, " 5");
    // The proposal's fields keep other rate numbers than the document's: the 23 net is in zwart22
    // and the 8 VAT in zvat07.
    EXPECT_EQ(p.zwart22, d("100.50"));
    EXPECT_EQ(p.zvat07, d("0.80"));
    EXPECT_EQ(p.zwart08, d("50")) << "NP";
    EXPECT_EQ(p.zwart00, d("30"));
    EXPECT_EQ(p.zwartzw, d("40"));
    EXPECT_EQ(p.zkorekta, "T");
    EXPECT_EQ(p.Oznaczenie, "1,12");
    EXPECT_EQ(p.Procedura, "TP");
    EXPECT_EQ(p.zadres, "Długa 1, 90-001 Łódź");
    EXPECT_EQ(docs[0].zsymb_rej, "AB");
    EXPECT_EQ(docs[0].ztresc, "Sprzedaż towarów");
    EXPECT_EQ(docs[0].Kontrahent.get("CONTRACTOR_ID").text(), "C1");
    // Expected country, EU flag and export flag by document index. Poland sets neither flag,
    // Germany only the EU one, the United States only the export one.
    const std::tuple<size_t, const char*, const char*, const char*> countries[] = {
        {0, "PL", "N", "N"}, {1, "DE", "T", "N"}, {2, "US", "N", "T"}};
    for (const auto& [i, kraj, ue, exp] : countries) {
        EXPECT_EQ(docs[i].Dekret.zkraj, kraj);
        EXPECT_EQ(docs[i].Dekret.zue, ue) << kraj;
        EXPECT_EQ(docs[i].Dekret.zexport, exp) << kraj;
    }

    // The document without a type is accepted for purchases too, so three of the four count.
    std::vector<Document> purchases = fetched({Doc{"F 1", "DS"}, Doc{"F 2", "FK"}, Doc{"F 3", "T/M"}, Doc{"F 4"}});
    EXPECT_EQ(SALIMP_DEKRETUJZ(purchases, 2024, 1), 3);
    EXPECT_FALSE(purchases[0].Aktywny) << "DS is no purchase";
    EXPECT_EQ(purchases[1].Dekret.zkolumna, "10");
    EXPECT_TRUE(purchases[1].Dekret.Oznaczenie.empty());
}

class DocumentServicePosting : public ledger::testing::RegisterFolder {
protected:
    // Counts the live contractor rows with this service identifier; a result above 1 means the
    // import added the same contractor twice. The walk moves the table's current record, as it
    // does in numbers(), so a test calls go_to again before reading fields.
    int contractors_with(const std::string& salsalid) {
        int n = 0;
        each_live(table("KONTR"), [&](uint32_t) { n += table("KONTR").text("SALSALID") == salsalid ? 1 : 0; });
        return n;
    }
    std::vector<std::string> numbers(const char* alias) {
        std::vector<std::string> out;
        each_live(table(alias), [&](uint32_t) { out.push_back(table(alias).text("NUMER")); });
        return out;
    }
};

TEST_F(DocumentServicePosting, SalesPostedToTheGroszOnceWithTheirContractor) {
    Doc a;
    // The six nets add up to 100.01 + 10 + 20 + 30 + 40 + 50 = 250.01, the NETTO expected below.
    // The odd grosz would show any rounding.
    a.registries = registry("23", "100.01", "23.00") + registry("8", "10", "0.80") + registry("5", "20", "1") +
                   registry("0", "30") + registry("ZW", "40") + registry("NP", "50");
    a.extra = "<DESCRIPTION>Sprzedaż</DESCRIPTION><REGISTRY>KS-AB</REGISTRY>";
    Doc b{"RS-7", "", "1", "2024", "C2"};
    b.registries = registry("0", "12.34");
    Doc later{"FV 9", "", "2", "2024"};
    std::vector<Document> docs = fetched({a, b, later});
    // This must run before the import, since it sets the marks and proposals the import works
    // from. The February document stays unmarked and so ends up in the report as not chosen.
    SALIMP_DEKRETUJS(docs, 2024, 1);
    Record options = sales_options(false, false);
    // Affects the posted row only: the German sale gets EXPORT "T" in the register, while its
    // contractor row keeps "N".
    options.set("Export", Value("T"));
    const ImportReport first = SALIMP_VATS_IMPORTUJ(sales(), docs, options, {});
    EXPECT_EQ(first.Zaimportowano, 2);
    ASSERT_EQ(first.ListaPom.size(), 1u);
    EXPECT_EQ(first.ListaPom[0].reason, ledger::kReasonNotChosen);
    EXPECT_EQ(numbers("REJS"), (std::vector<std::string>{"FV 1/01", "#RS-7"}));
    dbf::Table& s = table("REJS");
    // Records follow the order of posting, so record 1 is the document with six rates and record 2
    // the one for C2.
    ASSERT_TRUE(s.go_to(1).ok());
    EXPECT_EQ(s.number("WART22"), d("100.01"));
    EXPECT_EQ(s.number("VAT22"), d("23.00"));
    EXPECT_EQ(s.number("WART07"), d("10"));
    EXPECT_EQ(s.number("WART02"), d("20"));
    EXPECT_EQ(s.number("WART00"), d("30"));
    EXPECT_EQ(s.number("WARTZW"), d("40"));
    EXPECT_EQ(s.number("WART08"), d("50"));
    EXPECT_EQ(s.number("NETTO"), d("250.01")) << "every net, NP included";
    EXPECT_EQ(s.text("KOLUMNA"), "7");
    EXPECT_EQ(s.text("SYMB_REJ"), "AB");
    EXPECT_EQ(s.text("TRESC"), "Sprzedaż");
    EXPECT_EQ(s.text("DZIEN"), " 5");
    EXPECT_EQ(s.text("NAZWA"), "ODBIORCA SA");
    EXPECT_EQ(s.text("ADRES"), "Długa 1, 90-001 Łódź");
    ASSERT_TRUE(s.go_to(2).ok());
    EXPECT_EQ(s.text("UE"), "T");
    EXPECT_EQ(s.text("EXPORT"), "T") << "EU marked as export by the option";
    EXPECT_EQ(s.text("KRAJ"), "DE");
    EXPECT_EQ(contractors_with("C1"), 1);
    EXPECT_EQ(contractors_with("C2"), 1);
    dbf::Table& k = table("KONTR");
    // These checks run only if a C2 row is met; the count of exactly one above makes sure that
    // they do.
    each_live(k, [&](uint32_t) {
        if (k.text("SALSALID") != "C2") return;
        EXPECT_EQ(k.text("ZRODLO"), "S");
        EXPECT_EQ(k.text("UE"), "T");
        EXPECT_EQ(k.text("EXPORT"), "N");
        EXPECT_EQ(k.text("NAZWASKR"), "Kunde");
        EXPECT_EQ(k.text("MIASTO"), "Berlin");
    });
    expect_invariants();

    // A second run: refused as taken, and no second contractor.
    std::vector<Document> again = fetched({a, b});
    // The documents are fetched and marked afresh, so what refuses them is the register's contents
    // and not a state left in the first list.
    SALIMP_DEKRETUJS(again, 2024, 1);
    const ImportReport second = SALIMP_VATS_IMPORTUJ(sales(), again, sales_options(false, false), {});
    EXPECT_EQ(second.Zaimportowano, 0);
    ASSERT_EQ(second.ListaPom.size(), 2u);
    EXPECT_EQ(second.ListaPom[0].reason, ledger::kReasonExists);
    EXPECT_EQ(second.ListaPom[1].reason, ledger::kReasonExists);
    EXPECT_EQ(contractors_with("C1"), 1);
    EXPECT_EQ(contractors_with("C2"), 1);
    EXPECT_EQ(numbers("REJS").size(), 2u);
    expect_invariants();

    // A document of another month's folder, marked by hand, goes into the working month.
    std::vector<Document> marked = fetched({later});
    SALIMP_DEKRETUJS(marked, 2024, 1);
    ASSERT_TRUE(marked[0].Aktywny);
    // The proposal was made for January although the folder says February, so setting the mark is
    // all it takes to post the document.
    marked[0].Importuj = true;
    EXPECT_EQ(SALIMP_VATS_IMPORTUJ(sales(), marked, sales_options(false, false), {}).Zaimportowano, 1);
    // Record 3, because the second run added no rows to the first run's two.
    ASSERT_TRUE(s.go_to(3).ok());
    EXPECT_EQ(s.text("NUMER"), "FV 9");
    // Padding to two characters makes the check hold whether the month is read back as "1" or "
    // 1".
    EXPECT_EQ(PADL(s.text("MC"), 2), " 1");
    expect_invariants();
}

TEST_F(DocumentServicePosting, PurchasesPostWithoutTheNpNet) {
    Doc a{"FZ 1", "FK"};
    // The expected net is 200 + 0.99 + 5 = 205.99; with the NP row's 70 it would be 275.99.
    a.registries =
        registry("23", "200", "46") + registry("8", "0.99", "0.08") + registry("NP", "70") + registry("ZW", "5");
    // Moved away from the issue date of the 5th, so that the day 20 in the register can only come
    // from this date, chosen by DataRej "Z" below.
    a.sale = "2024-01-20";
    std::vector<Document> docs = fetched({a});
    SALIMP_DEKRETUJZ(docs, 2024, 1);
    Record options = purchase_options(false);
    options.set("DataRej", Value("Z"));
    const ImportReport r = SALIMP_VATZ_IMPORTUJ(purchases(), docs, options, {});
    ASSERT_EQ(r.Zaimportowano, 1) << (r.ListaPom.empty() ? "" : r.ListaPom[0].reason);
    dbf::Table& z = table("REJZ");
    ASSERT_TRUE(z.go_to(1).ok());
    EXPECT_EQ(z.number("NETTO"), d("205.99"));
    EXPECT_EQ(z.text("KOLUMNA"), "10");
    EXPECT_EQ(z.text("DZIEN"), "20") << "the purchase date's day";
    EXPECT_EQ(z.date("DATAKS"), ymd(2024, 1, 20));
    EXPECT_EQ(z.number("VAT22"), d("46"));
    expect_invariants();
}

TEST_F(DocumentServicePosting, DocumentsTheRegisterCannotTakeAreListedNeverPosted) {
    struct Case {
        Doc doc;
        std::string reason;
    };
    auto with = [](std::string number, std::string registries, std::string issue = "2024-01-05") {
        Doc x;
        x.number = std::move(number);
        x.registries = std::move(registries);
        x.issue = std::move(issue);
        return x;
    };
    // Each document has one thing wrong. A 1 also has a good 23 row, which shows that one bad row
    // refuses the whole document. The reason of the last case is left empty because its exact text
    // is not checked, only that there is one.
    const Case cases[] = {
        {with("A 1", registry("23", "100", "23") + registry("7", "10", "0.70")),
         "Stawka VAT \"7\" nie ma miejsca w rejestrze"},
        {with("A 2", registry("OO", "10")), "Kwota netto \"OO\" nie ma miejsca w rejestrze"},
        {with("A 3", registry("4", "10", "0.40")), "Stawka VAT \"4\" nie ma miejsca w rejestrze"},
        {with("A 4", registry("23", "1 000,00", "230")), "Nieczytelna kwota: 1 000,00"},
        {with("A 5", registry("23", "100", "23"), "2024-13-45"), "Nieczytelna data wystawienia: 2024-13-45"},
        {with(std::string(101, 'N'), registry("23", "100", "23")), ""},
    };
    std::vector<Doc> docs;
    for (const Case& c : cases) docs.push_back(c.doc);
    std::vector<Document> fetched_docs = fetched(docs);
    SALIMP_DEKRETUJS(fetched_docs, 2024, 1);
    // All six are marked, so the refusals below come from the import and not from the marking.
    EXPECT_EQ(SALIMP_DOKILOSC(fetched_docs), 6);
    const ImportReport r = SALIMP_VATS_IMPORTUJ(sales(), fetched_docs, sales_options(false, false), {});
    EXPECT_EQ(r.Zaimportowano, 0);
    ASSERT_EQ(r.ListaPom.size(), std::size(cases));
    // Stops one short of the end: the last case has no text to compare and is checked on its own
    // below.
    for (size_t i = 0; i + 1 < std::size(cases); ++i) EXPECT_EQ(r.ListaPom[i].reason, cases[i].reason) << i;
    EXPECT_FALSE(r.ListaPom.back().reason.empty()) << "the posting's own refusal of a number too wide";
    EXPECT_TRUE(numbers("REJS").empty());
    EXPECT_EQ(contractors_with("C1"), 1) << "added before the posting refused the number, as for a duplicate";
    expect_invariants();
    // A report put together by hand with one posted and one skipped document, so that both counts
    // and a single entry can be compared with the full text.
    ImportReport shown;
    shown.Zaimportowano = 1;
    shown.ListaPom = {r.ListaPom[0]};
    EXPECT_EQ(report_text(shown),
              "IMPORT ZAKOŃCZONY\n-----------------\n\n"
              "Liczba zaimportowanych pozycji: 1\nLiczba pominiętych dokumentów: 1\n"
              "Liczba dokumentów w obej walucie: 0\n\n"
              "POMINIĘTE DOKUMENTY\n-------------------\n"
              "Nr dokumentu: A 1\nNr ident.: 5260001246\nKontrahent: ODBIORCA SA\nData wystawienia: 2024.01.04\n"
              "Przyczyna: Stawka VAT \"7\" nie ma miejsca w rejestrze\n--------------------------\n");
}

}  // namespace
}  // namespace tvx::docservice
