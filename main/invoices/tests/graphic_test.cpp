// The invoice, correction and bill templates laid out with the data records
// of their printouts and read back from the PDF.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "invoices/bills.h"
#include "invoices/printouts.h"
#include "invoices/tests/fixture.h"
#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "printer/tests/pdf_text.h"

namespace tvx::invoices {
namespace {

using namespace testing;

// Builds invoice, correction and bill records in memory, turns them into the data records of their
// printouts, lays those out with the matching template and searches the text of the result. No
// books or tables are opened: the seller and the document are keyed records written by hand, and
// only the lines' amounts come from the fixture's helper. The checks look for pieces of text
// anywhere in the output, so they prove content and not position.
class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-invfrf-XXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string rendered(const std::string& frf, const Record& data) {
        return print::testing::rendered_text(frf, data);
    }
    fs::path m_dir;
};

// The account does not begin with two blanks, so it is expected in print whole, as "12 3456".
Record seller() {
    return Record{{"NAZWA", "ALFA SP. Z O.O."}, {"KOD_P", "00-950"},     {"MIEJSC", "Warszawa"},
                  {"ULICA", "Polna"},           {"NR_DOMU", "1"},        {"NIP", "5260001246"},
                  {"NR_REGON", "012345678"},    {"NR_KONTA", "12 3456"}, {"BANK", "PKO BP"}};
}

Record document(std::vector<Line> lines, const char* korekta = "N") {
    // The fields agree with each other: issued on the 12th with a term of 7 days gives the payment
    // date 19 March. WARTRANSP "T" makes the printouts use the stored VAT and gross of the lines.
    Record r{
        {"MC", " 3"},         {"DZIEN", "12"},        {"NUMER", Decimal(12)},           {"RACH", "F"},
        {"NAZWA", "BETA"},    {"ADRES", "Kraków"},    {"NR_IDENT", "6762345678"},       {"DATAS", ymd(2024, 3, 10)},
        {"DATA2TYP", "U"},    {"WARTRANSP", "T"},     {"ZAP_TER", Decimal(7)},          {"ZAP_DAT", ymd(2024, 3, 19)},
        {"KOREKTA", korekta}, {"PRZYCZKOR", "rabat"}, {"SPOSOB_P", Decimal(kTransfer)}, {"TERMIN_Z", Decimal(7)}};
    List l;
    for (const Line& x : lines)
        l.emplace_back(Record{{"TOWAR", x.TOWAR},
                              {"ILOSC", x.ILOSC},
                              {"JM", x.JM},
                              {"CENA", x.CENA},
                              {"WARTOSC", x.WARTOSC},
                              {"VAT", x.VAT},
                              {"VATWART", x.VATWART},
                              {"BRUTTO", x.BRUTTO}});
    // The printouts find the lines under this key.
    r.set("pozycje", Value(std::move(l)));
    return r;
}

TEST_F(Templates, EachTemplatePrintsItsData) {
    TVX_NEEDS_PDFTOTEXT();
    PrintInfo info;
    info.EWID_WYST = "Jan Kowalski";
    info.today = ymd(2024, 3, 15);

    // Gross 151.78 for the service (123.40 + 28.38) and 52.50 for the book (50 + 2.50) make the
    // 204.28 looked for below, in figures and in words. The code "5 " carries a trailing blank, as
    // a field of fixed width would.
    const Record invoice = document({line("Usługa serwisowa", "10", "12.34", "23"), line("Książka", "1", "50", "5 ")});
    const std::string fv =
        rendered(invoice_template(invoice), FAKTURYN_DRUKGRAF_DANE(invoice, nullptr, seller(), kRates, kRates, info));
    for (const char* text : {"FAKTURA nr F-00012/2024", "Data wykonania usługi", "Usługa serwisowa", "151,78", "204,28",
                             "ALFA SP. Z O.O.", "dwieście cztery złote 28/100", "Na konto: 12 3456"})
        EXPECT_NE(fv.find(text), std::string::npos) << text << "\n" << fv;
    // A whole quantity prints without its decimals: 10, not 10,000.
    EXPECT_EQ(fv.find("10,000"), std::string::npos) << "the quantity as the text invoice prints it\n" << fv;

    // The quantity falls from 10 to 8, so the net difference is 98.72 - 123.40 = -24.68 and the
    // gross difference 121.43 - 151.78 = -30.35.
    const Record before = document({line("Usługa serwisowa", "10", "12.34", "23")});
    // "T" in KOREKTA makes invoice_template choose the correction's template.
    const Record correction = document({line("Usługa serwisowa", "8", "12.34", "23")}, "T");
    const std::string kfv = rendered(invoice_template(correction),
                                     FAKTURYN_DRUKGRAF_DANE(correction, &before, seller(), kRates, kRates, info));
    for (const char* text : {"KORYGUJĄCA", "Do faktury nr F-00012/2024", "Przyczyna korekty: rabat", "Przed korektą",
                             "Po korekcie", "Różnica", "-24,68", "-30,35"})
        EXPECT_NE(kfv.find(text), std::string::npos) << text << "\n" << kfv;

    // Filled in by hand because the fixture's line() would add a rate and VAT, which a bill does
    // not have. 12.5 x 4 = 50.
    Line apples;
    apples.TOWAR = "Jabłka";
    apples.ILOSC = *Decimal::parse("12.5");
    apples.JM = "kg";
    apples.CENA = Decimal(4);
    apples.WARTOSC = Decimal(50);
    Record bill = document({apples});
    // document() makes an invoice, so the kind is changed and the paid amount, which it does not
    // set, is added.
    bill.set("RACH", "R");
    bill.set("KWOTA", Decimal(0));
    const std::string fr = rendered("frf/fr.frf", FAKTURY3_DRUKGRAF_DANE(bill, seller(), info));
    // The quantity keeps its decimal point, "12.5", while amounts have a comma. The term is
    // expected as "7", not as the "07" of payment_line.
    for (const char* text : {"RACHUNEK nr S-00012/2024", "Jabłka", "12.5", "50,00", "Płatne przelewem w ciągu 7 dni",
                             "pięćdziesiąt złotych 00/100"})
        EXPECT_NE(fr.find(text), std::string::npos) << text << "\n" << fr;
}

}  // namespace
}  // namespace tvx::invoices
