// The printouts of invoices, bills and internal invoices: golden text and
// golden data records on one small fixture each (TVX_UPDATE_GOLDEN=1 writes
// the files anew), and the cases where text, graphic record and register
// must agree.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "invoices/bills.h"
#include "invoices/internal.h"
#include "invoices/printouts.h"
#include "invoices/tests/fixture.h"

namespace tvx::invoices {
namespace {

using namespace testing;

// Built from the source directory, so the files are found, and rewritten on an update, in the
// source tree wherever the test is started.
const fs::path kGolden = fs::path(TVX_SOURCE_DIR) / "main/invoices/tests/golden";

// The fields hold raw stored text, with its spaces and padding. The account number, for one, has
// leading blanks that must not reach the payment text. NIP and NIPUE differ so that a test can
// tell which of them was printed.
Record seller() {
    return Record{{"NAZWA", "PRZEDSIĘBIORSTWO   ALFA SP. Z O.O."},
                  {"KOD_P", "00-950"},
                  {"MIEJSC", "Warszawa"},
                  {"ULICA", "Marszałkowska"},
                  {"NR_DOMU", "10"},
                  {"NR_MIESZK", "4"},
                  {"NIP", "526-000-12-46"},
                  {"NIPUE", "PL5260001246"},
                  {"NR_REGON", "01234567800000"},
                  {"TEL", "22 123 45 67"},
                  {"FAX", ""},
                  {"NR_KONTA", "   12 1020 1026 0000 1102 0000 1234"},
                  {"BANK", "PKO BP"},
                  {"FAKT_MIEJ", ""}};
}

// The date of printing is fixed here instead of being taken from the clock, so the golden files
// stay the same from day to day.
PrintInfo info() {
    PrintInfo i;
    i.PARAM_ROK = "2024";
    i.EWID_WYST = "Jan Kowalski";
    i.today = ymd(2024, 3, 15);
    return i;
}

// The amounts are copied as the line holds them and nothing is computed again. The printouts thus
// start from the same VATWART that line_totals gets in the register comparison.
Record line_record(const Line& l) {
    return Record{{"TOWAR", l.TOWAR},     {"ILOSC", l.ILOSC}, {"JM", l.JM},           {"CENA", l.CENA},
                  {"WARTOSC", l.WARTOSC}, {"VAT", l.VAT},     {"VATWART", l.VATWART}, {"BRUTTO", l.BRUTTO}};
}

// A continuation line: text only.
Line more(const char* text) {
    // Quantity, price and amounts keep their defaults and the rate is two blanks. The graphic
    // record joins such a line to the one above it, so it adds no item of its own.
    Line l;
    l.TOWAR = text;
    l.VAT = "  ";
    return l;
}

Record invoice(std::vector<Line> lines, const char* wartransp = "T") {
    // The defaults describe an invoice issued on 12 March for a sale of 10 March, payable in 14
    // days, on the 26th. The recipient equals the buyer and nothing is paid yet. Tests change
    // single keys afterwards, and a changed date does not move the others.
    Record r{{"REC_NO", Decimal(7)},
             {"MC", " 3"},
             {"DZIEN", "12"},
             {"NUMER", Decimal(12)},
             {"RACH", "F"},
             {"NAZWA", "NABYWCA SP. J."},
             {"ADRES", "ul. Polna 5, 30-001 Kraków"},
             {"NR_IDENT", "6762345678"},
             {"DATAS", ymd(2024, 3, 10)},
             {"DATA2TYP", "D"},
             {"ODBNAZWA", "NABYWCA SP. J."},
             {"ODBADRES", "ul. Polna 5, 30-001 Kraków"},
             {"ODBOSOBA", ""},
             {"KOMENTARZ", ""},
             {"ZAMOWIENIE", ""},
             {"FAKTTYP", ""},
             {"UE", "N"},
             {"SPLITPAY", "N"},
             {"WARTRANSP", wartransp},
             {"ZAP_TER", Decimal(14)},
             {"ZAP_DAT", ymd(2024, 3, 26)},
             {"ZAP_WART", Decimal(0)},
             {"KOREKTA", "N"},
             {"DOKKORID", Decimal(0)},
             {"PRZYCZKOR", ""}};
    // An empty vector still sets "pozycje", to an empty list, so the printouts find the key even
    // for an invoice without lines.
    List l;
    for (const Line& x : lines) l.emplace_back(line_record(x));
    r.set("pozycje", Value(std::move(l)));
    return r;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// A record as text, one key a line, lists and records indented.
void dump(const Value& v, const std::string& indent, std::string& out) {
    // Lists and records call back into this function with two more blanks of indent, while each
    // plain value ends its own line. A golden file therefore shows a changed value as a change of
    // one line.
    switch (v.type()) {
        case ValueType::List:
            out += "\n";
            for (const Value& e : v.list()) {
                out += indent + "-";
                dump(e, indent + "  ", out);
            }
            break;
        case ValueType::Record:
            out += "\n";
            for (const auto& [k, x] : v.record()) {
                out += indent + k + ":";
                dump(x, indent + "  ", out);
            }
            break;
        case ValueType::Number: out += " " + v.number().to_string() + "\n"; break;
        case ValueType::Date: out += " " + DTOC(v.date()) + "\n"; break;
        default: {
            std::string t = v.text();
            // A line break inside a text is written as a backslash and an n, so the value stays on
            // one line. The search goes on at p + 2, just after the two characters put in.
            for (size_t p = t.find('\n'); p != std::string::npos; p = t.find('\n', p + 2)) t.replace(p, 1, "\\n");
            out += " \"" + t + "\"\n";
        }
    }
}

std::string dumped(const Record& r) {
    std::string out;
    dump(Value(r), "", out);
    return out;
}

void expect_golden(const std::string& name, const std::string& text) {
    tvx::testing::expect_golden(kGolden / name, text);
}

bool has_line(const std::vector<std::string>& lines, std::string_view text) {
    // The text may stand anywhere within a line. An expectation that has to pin down a column must
    // therefore include the box bars or the padding.
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The rate is given as the graphic record writes it, trimmed: "8", not "8 ". The pointer leads
// into `data`, which must stay alive while it is used, and it is null if no row has the rate.
const Record* sum_of_rate(const Record& data, const char* key, std::string_view rate) {
    for (const Value& v : data.get(key).list())
        if (v.record().get("vat").text() == rate) return &v.record();
    return nullptr;
}

// ---- invoices ----------------------------------------------------------------

Record golden_invoice() {
    // The nets are 123.40 + 150.00 + 60.00 + 40.00 = 373.40 and the VAT 28.38 + 12.00 + 3.00 =
    // 43.38, so the gross is 416.78. With 100 paid, 316.78 is left to pay. The continuation line
    // adds nothing to these sums.
    Record inv =
        invoice({line("Towar A o nazwie dłuższej niż kolumna opisu na wydruku faktury tekstowej", "10", "12.34", "23"),
                 more("ciąg dalszy opisu"), line("Usługa B", "1.5", "100", "8 "), line("Książka", "2", "30", "5 "),
                 line("Zwolnione", "1", "40", "ZW")});
    inv.set("ODBNAZWA", "MAGAZYN ODBIORCY");
    inv.set("ODBOSOBA", "Anna Nowak");
    inv.set("KOMENTARZ", "płatne w terminie");
    inv.set("ZAMOWIENIE", "ZAM/7/2024");
    inv.set("FAKTTYP", "Faktura");
    inv.set("ZAP_WART", Decimal(100));
    return inv;
}

TEST(InvoicePrintouts, TextInvoiceMatchesItsGoldenFile) {
    // The duplicate's date is set apart from the printing date of info(), so the golden text shows
    // which of the two is used.
    PrintInfo i = info();
    i.duplicate = true;
    i.duplicate_date = ymd(2024, 3, 20);
    expect_golden("fakt2new.txt", joined(FAKT2NEW(golden_invoice(), seller(), kRates, i)));
    EXPECT_TRUE(FAKT2NEW(invoice({}), seller(), kRates, i).empty()) << "no lines, no printout";
}

// The graphic invoice's quantities are the text invoice's, trimmed: "1.500"
// and "10", never "1,500" or "10,000" (the continuation line is merged).
TEST(InvoicePrintouts, GraphicQuantitiesAreTheTextInvoicesOnes) {
    const Record inv = golden_invoice();
    const std::vector<std::string> text = FAKT2NEW(inv, seller(), kRates, info());
    // The list is copied into a variable of its own because the record it comes from is a
    // temporary that ends with this statement.
    const List lines = FAKTURYN_DRUKGRAF_DANE(inv, nullptr, seller(), kRates, kRates, info()).get("pozycje").list();
    struct Case {
        const char *graphic, *text_cell;
    };
    // The text cell is eight characters wide: four for the whole part and four for the point and
    // decimals. A whole quantity leaves the last four blank, so "10" and "1.500" still line up at
    // the decimal point.
    const Case expected[] = {{"10", "  10    "}, {"1.500", "   1.500"}, {"2", "   2    "}, {"1", "   1    "}};
    // Five lines go in and four come out, as the continuation line has been joined to the first
    // item.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].record().get("ilosc").text(), expected[i].graphic) << i;
        // The bars on both sides are part of the search, so the width and position within the cell
        // are checked along with the digits.
        EXPECT_TRUE(has_line(text, std::string("│") + expected[i].text_cell + "│")) << expected[i].graphic;
    }
}

TEST(InvoicePrintouts, GraphicRecordOfACorrectionMatchesItsGoldenFile) {
    Record before = invoice({line("Towar", "100", "1.00", "23"), line("Inne", "1", "50", "8 ")});
    Record correction = invoice({line("Towar", "80", "1.00", "23")});
    correction.set("KOREKTA", "T");
    correction.set("NUMER", Decimal(13));
    correction.set("PRZYCZKOR", "zwrot towaru");
    // The earlier state is passed by pointer, and the differences are computed against it; an
    // ordinary invoice passes nullptr here.
    const Record data = FAKTURYN_DRUKGRAF_DANE(correction, &before, seller(), kRates, kRates, info());
    expect_golden("fakturyn_drukgraf.txt", dumped(data));
    // The form is chosen by KOREKTA alone, so the same fixture with "N" gets the ordinary one.
    EXPECT_EQ(invoice_template(correction), "frf/kfv.frf");
    EXPECT_EQ(invoice_template(before), "frf/fv.frf");
    // The 8 % line is gone: its difference is negative.
    const Record* eight = sum_of_rate(data, "roznice", "8");
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->get("w_netto").number(), Decimal(-50));
    EXPECT_EQ(eight->get("w_vat").number(), Decimal(-4));
    EXPECT_EQ(data.get("wartosc").number(), *Decimal::parse("-78.60"));
}

TEST(InvoicePrintouts, RecipientEqualToTheBuyerIsNotPrinted) {
    const Record inv = invoice({line("a", "1", "10", "23")});
    EXPECT_FALSE(has_line(FAKT2NEW(inv, seller(), kRates, info()), "ODBIORCA..:"));
    EXPECT_EQ(FAKTURYN_DRUKGRAF_DANE(inv, nullptr, seller(), kRates, kRates, info()).get("odbiorca").number(),
              Decimal(0));
    Record other = inv;
    // Only the address differs, the name is still the buyer's. One difference is enough for the
    // recipient to be printed, and then with both name and address.
    other.set("ODBADRES", "inny adres");
    EXPECT_TRUE(has_line(FAKT2NEW(other, seller(), kRates, info()), "ODBIORCA..: NABYWCA SP. J. inny adres"));
    EXPECT_EQ(FAKTURYN_DRUKGRAF_DANE(other, nullptr, seller(), kRates, kRates, info()).get("odbiorca").number(),
              Decimal(1));
}

TEST(InvoicePrintouts, PerRateVatAgreesInTextGraphicAndRegister) {
    struct Case {
        const char* net;
        // Two lines of 0.05 give 0.01 each and 0.02 for the group, the same by either method. Two
        // lines of 0.07 give 0.02 each but 0.0322, so 0.03, for the group; only this case shows
        // that the lines were not simply added up.
        const char *line_vat, *group_vat;
    } cases[] = {{"0.05", "0,01", "0.02"}, {"0.07", "0,02", "0.03"}};
    for (const Case& c : cases) {
        const std::vector<Line> lines = {line("a", "1", c.net, "23"), line("b", "1", c.net, "23")};
        // "N" asks for the VAT per rate. With the fixture's default, "T", the group would take the
        // sum of the lines, 0.04 in the second case.
        const Record inv = invoice(lines, "N");
        const auto text = FAKT2NEW(inv, seller(), kRates, info());
        // Counts the rows that begin with a bar and the name a or b and also hold the VAT padded
        // to its column. Both lines must keep their own rounded VAT even though the group shows a
        // different sum.
        int line_vats = 0;
        for (const std::string& l : text)
            if (l.rfind("│a ", 0) == 0 || l.rfind("│b ", 0) == 0)
                line_vats += l.find(PADL(c.line_vat, 12)) != std::string::npos;
        EXPECT_EQ(line_vats, 2) << c.net;
        // The expected cell is built from the amount: 0.03 becomes "0,03" with a decimal comma,
        // right-aligned to 12 characters.
        const std::string group = PADL(ALLTRIM(TRANSFORM(*Decimal::parse(c.group_vat), "@E 999.99")), 12);
        EXPECT_TRUE(has_line(text, "│ 23 │" + group)) << c.net << "\n" << joined(text);
        const Record data = FAKTURYN_DRUKGRAF_DANE(inv, nullptr, seller(), kRates, kRates, info());
        EXPECT_EQ(sum_of_rate(data, "sumy", "23")->get("w_vat").number(), *Decimal::parse(c.group_vat)) << c.net;
        EXPECT_EQ(data.get("pozycje").list()[0].record().get("wartosc_vat").number(),
                  *Decimal::parse(std::string(c.line_vat).replace(1, 1, ".")));
        // The register takes the same VAT.
        EXPECT_EQ(line_totals(lines, "N", "N", kRates).ZVAT22, *Decimal::parse(c.group_vat)) << c.net;
        // The total to pay follows the group's VAT: 2 x 0.07 + 0.03 = 0.17, where adding up the
        // lines would give 0.18.
        EXPECT_EQ(data.get("wartosc").number(),
                  Decimal::parse(c.net).value() * Decimal(2) + *Decimal::parse(c.group_vat));
    }
}

TEST(InvoicePrintouts, PaymentDatesAndTheSellersNumber) {
    Record paid = invoice({line("a", "1", "100", "23")});
    // The amount paid equals the gross, 100 + 23. Nothing is left to pay, so the line with the
    // account number must disappear as well.
    paid.set("ZAP_WART", Decimal(123));
    const auto text = FAKT2NEW(paid, seller(), kRates, info());
    EXPECT_TRUE(has_line(text, "Do zapłaty           0,00zł.")) << joined(text);
    EXPECT_FALSE(has_line(text, "Na konto:"));
    EXPECT_EQ(FAKTURYN_DRUKGRAF_DANE(paid, nullptr, seller(), kRates, kRates, info()).get("do_zaplaty").number(),
              Decimal(0));

    // An unknown kind, "X", falls back to the delivery of goods. An empty sale date overrides the
    // kind: even "U" then prints the goods wording with the issue date in the text, while the
    // graphic record leaves the label empty.
    struct Case {
        const char* kind;
        Date datas;
        const char *text, *graphic;
    } cases[] = {
        {"D", ymd(2024, 3, 10), "data dokonania dostawy towaru: 2024.03.10", "Data dokonania dostawy towaru"},
        {"T", ymd(2024, 3, 10), "data zakończenia dostawy towaru: 2024.03.10", "Data zakończenia dostawy towaru"},
        {"U", ymd(2024, 3, 10), "data wykonania usługi: 2024.03.10", "Data wykonania usługi"},
        {"Z", ymd(2024, 3, 10), "data zaliczki: 2024.03.10", "Data zaliczki"},
        {"X", ymd(2024, 3, 10), "data dokonania dostawy towaru: 2024.03.10", "Data dokonania dostawy towaru"},
        {"U", Date(), "data dokonania dostawy towaru: 2024.03.12", ""},
    };
    for (const Case& c : cases) {
        Record inv = invoice({line("a", "1", "10", "23")});
        inv.set("DATA2TYP", c.kind);
        inv.set("DATAS", c.datas);
        EXPECT_TRUE(
            has_line(FAKT2NEW(inv, seller(), kRates, info()), "data wystawienia: 2024.03.12   " + std::string(c.text)))
            << c.kind;
        EXPECT_EQ(FAKTURYN_DRUKGRAF_DANE(inv, nullptr, seller(), kRates, kRates, info()).get("data_rodzaj").text(),
                  c.graphic);
    }
    Record same_day = invoice({line("a", "1", "10", "23")});
    // When the sale date equals the issue date, the text prints only the issue date. This differs
    // from an empty sale date, for which the second date is still printed.
    same_day.set("DATAS", ymd(2024, 3, 12));
    EXPECT_TRUE(has_line(FAKT2NEW(same_day, seller(), kRates, info()), "data wystawienia: 2024.03.12"));
    EXPECT_FALSE(has_line(FAKT2NEW(same_day, seller(), kRates, info()), "dostawy towaru:"));

    Record eu = invoice({line("a", "1", "10", "23")});
    // UE decides which number of the seller is printed: "T" takes NIPUE with its country prefix,
    // "N" takes NIP as it is stored.
    eu.set("UE", "T");
    EXPECT_TRUE(has_line(FAKT2NEW(eu, seller(), kRates, info()), "Nr ident.:PL5260001246   REGON: 01234567800"));
    EXPECT_EQ(FAKTURYN_DRUKGRAF_DANE(eu, nullptr, seller(), kRates, kRates, info()).get("f_nip").text(),
              "PL5260001246");
    EXPECT_TRUE(has_line(FAKT2NEW(paid, seller(), kRates, info()), "Nr ident.:526-000-12-46"));
}

// ---- bills -------------------------------------------------------------------

Record bill(std::vector<Line> lines, int kind, int term, const char* paid) {
    // KWOTA is the amount already paid, not the total of the bill; the total comes from the lines.
    // A term of 0 days means there is nothing to wait for, which changes the wording of the
    // payment.
    Record r{{"REC_NO", Decimal(3)},
             {"MC", " 3"},
             {"DZIEN", " 8"},
             {"NUMER", Decimal(5)},
             {"RACH", "R"},
             {"NAZWA", "JAN NOWAK"},
             {"ADRES", "KRAKÓW, RYNEK 1"},
             {"NR_IDENT", ""},
             {"SPOSOB_P", Decimal(kind)},
             {"TERMIN_Z", Decimal(term)},
             {"KWOTA", *Decimal::parse(paid)}};
    List l;
    for (const Line& x : lines) l.emplace_back(line_record(x));
    r.set("pozycje", Value(std::move(l)));
    return r;
}

Line bill_line(const char* text, const char* qty, const char* price, const char* value) {
    // The value is taken as given and not computed, so the caller has to keep it equal to quantity
    // x price. A quantity of zero makes a text-only line, which is why it gets no unit.
    Line l;
    l.TOWAR = text;
    l.ILOSC = *Decimal::parse(qty);
    l.JM = l.ILOSC.is_zero() ? "" : "kg";
    l.CENA = *Decimal::parse(price);
    l.WARTOSC = *Decimal::parse(value);
    return l;
}

TEST(BillPrintouts, TextBillAndItsRecordMatchTheirGoldenFiles) {
    // The lines come to 50.00 + 60.00 = 110.00. With 20 paid, 90.00 is left for the transfer.
    const Record b = bill({bill_line("Jabłka", "12.500", "4.00", "50.00"), bill_line("odmiana Szampion", "0", "0", "0"),
                           bill_line("Gruszki", "12.000", "5.00", "60.00")},
                          kTransfer, 14, "20");
    expect_golden("fakt3.txt", joined(FAKT3(b, seller(), info())));
    expect_golden("faktury3_drukgraf.txt", dumped(FAKTURY3_DRUKGRAF_DANE(b, seller(), info())));
    // Bills drop the trailing zeros of a quantity, so 12.500 becomes "12.5". Invoices keep three
    // decimals once there is a fraction, as in "1.500", so the two formats must not be merged.
    EXPECT_EQ(bill_quantity(*Decimal::parse("12.500")), "12.5");
    EXPECT_EQ(bill_quantity(*Decimal::parse("12.000")), "12");
    EXPECT_EQ(bill_quantity(*Decimal::parse("0.125")), "0.125");
}

TEST(BillPrintouts, PaymentTexts) {
    // Cash has three outcomes: paid when the term is 0, payable within the term when nothing is
    // paid, and split when something is. In the last one 110 - 10 = 100 is still due. The text
    // pads the days to two characters, while the graphic form trims them.
    struct Case {
        int kind, term;
        const char* paid;
        const char *text, *graphic;
    } cases[] = {
        {kTransfer, 7, "0", "Płatne przelewem w ciągu  7 dni na konto 12 1020 1026 0000 1102 0000 1234",
         "Płatne przelewem w ciągu 7 dni na konto 12 1020 1026 0000 1102 0000 1234\nPKO BP"},
        {kCash, 0, "0", "Zapłacono gotówką", "Zapłacono gotówką"},
        {kCash, 5, "0", "Płatne gotówką w ciągu  5 dni", "Płatne gotówką w ciągu 5 dni"},
        {kCash, 5, "10", "Do zapłaty 100,00 w terminie  5 dni",
         "Zapłacono gotówką 10,00\nDo zapłaty 100,00 w terminie 5 dni"},
        {kCheque, 0, "0", "Zapłacono czekiem", "Zapłacono czekiem"},
    };
    for (const Case& c : cases) {
        const Record b = bill({bill_line("x", "1", "110", "110.00")}, c.kind, c.term, c.paid);
        EXPECT_TRUE(has_line(FAKT3(b, seller(), info()), c.text)) << c.text << "\n"
                                                                  << joined(FAKT3(b, seller(), info()));
        // The graphic text is compared whole, including the line break before the bank or the
        // second sentence. The text bill is only searched for one line.
        EXPECT_EQ(FAKTURY3_DRUKGRAF_DANE(b, seller(), info()).get("zaplata").text(), c.graphic);
    }
}

// ---- internal invoices -------------------------------------------------------

Record internal(std::vector<InternalLine> lines, const char* transport = "0") {
    // The rate of exchange is 1 and the cost fields other than TRANSPORT are 0. A test can
    // therefore read amounts in złoty straight from its prices and knows that a cost line comes
    // from the transport it passed.
    Record r{{"REC_NO", Decimal(2)},
             {"MC", " 3"},
             {"DZIEN", " 6"},
             {"NUMER", Decimal(4)},
             {"RACH", "F"},
             {"DATAS", ymd(2024, 3, 5)},
             {"NAZWA", "LIEFERANT GMBH"},
             {"ADRES", "BERLIN, HAUPTSTR. 1"},
             {"NR_IDENT", "DE123456789"},
             {"UE", "T"},
             {"WALUTA", "EUR"},
             {"KURS", Decimal(1)},
             {"KURSDATA", ymd(2024, 3, 4)},
             {"TABELA", "45/A/NBP/2024"},
             {"ZAMOWIENIE", "dokument dostawy nr 17"},
             {"OPISFAKT", std::string(kInternalSubtitle)},
             {"PODATKI", Decimal(0)},
             {"CLO", Decimal(0)},
             {"TRANSPORT", *Decimal::parse(transport)},
             {"PROWIZJA", Decimal(0)},
             {"OPAKOWAN", Decimal(0)},
             {"UBEZPIECZ", Decimal(0)},
             {"INNEKOSZ", Decimal(0)}};
    List l;
    // WARTOSC is computed by internal_line_value and not taken from the line, so the tests leave
    // that member empty.
    for (const InternalLine& x : lines)
        l.emplace_back(Record{{"TOWAR", x.TOWAR},
                              {"SWW", x.SWW},
                              {"ILOSC", x.ILOSC},
                              {"JM", x.JM},
                              {"CENA", x.CENA},
                              {"WARTOSC", internal_line_value(x)},
                              {"VAT", x.VAT}});
    r.set("pozycje", Value(std::move(l)));
    return r;
}

TEST(InternalPrintouts, CostsAreSpreadOverTheGoodsByRate) {
    const Record inv = internal({{"Maszyna", "28.22", Decimal(3), "szt", Decimal(100), {}, "23"},
                                 {"Książki", "58.11", Decimal(1), "szt", Decimal(100), {}, "8 "}},
                                "100");
    // The goods are 3 x 100 = 300 at 23 % and 100 at 8 %, so the transport of 100 is divided 75 to
    // 25. One cost row per rate follows the goods, the 8 % one before the 23 % one, with the code
    // trimmed to "8".
    const InternalPrint p = internal_print(inv, kRates);
    ASSERT_EQ(p.rows.size(), 4u);
    EXPECT_TRUE(p.rows[2].cost);
    EXPECT_EQ(p.rows[2].VAT, "8");
    EXPECT_EQ(p.rows[2].WARTOSC, Decimal(25));
    EXPECT_EQ(p.rows[3].VAT, "23");
    EXPECT_EQ(p.rows[3].WARTOSC, Decimal(75));
    // The group's net includes its share of the costs, 300 + 75 = 375, and the VAT is taken from
    // that sum: 375 x 0.23 = 86.25.
    EXPECT_EQ(p.groups[4].net, Decimal(375));  // A
    EXPECT_EQ(p.groups[4].vat, *Decimal::parse("86.25"));
    expect_golden("fakt2w.txt", joined(FAKT2W(inv, seller(), kRates, info())));

    // Three equal groups: the last cost line takes the rounding.
    const InternalPrint three = internal_print(internal({{"a", "", Decimal(1), "", Decimal(10), {}, "23"},
                                                         {"b", "", Decimal(1), "", Decimal(10), {}, "8 "},
                                                         {"c", "", Decimal(1), "", Decimal(10), {}, "5 "}},
                                                        "100"),
                                               kRates);
    // Each share is 100 x 10 / 30 = 33.33, and three of them make only 99.99. The last row gets
    // the remainder, 100 - 66.66 = 33.34, so that the shares always add up to the cost.
    std::vector<Decimal> shares;
    for (const auto& r : three.rows)
        if (r.cost) shares.push_back(r.WARTOSC);
    EXPECT_EQ(shares,
              (std::vector<Decimal>{*Decimal::parse("33.33"), *Decimal::parse("33.33"), *Decimal::parse("33.34")}));
    // No goods: nothing to spread over, and no division.
    const InternalPrint none =
        internal_print(internal({{"opis", "", Decimal(0), "", Decimal(0), {}, "23"}}, "100"), kRates);
    // The only line has quantity and price 0, so the base for the division is zero. The transport
    // of 100 then produces no cost row at all.
    for (const auto& r : none.rows) EXPECT_FALSE(r.cost);
    // Prices in złoty: round(rate x price, 2), then round(that x quantity, 2).
    Record eur = internal({{"x", "", *Decimal::parse("3"), "", *Decimal::parse("1.111"), {}, "23"}});
    // The unit price is 4.3217 x 1.111 = 4.8014, rounded to 4.80, and the value is 4.80 x 3 =
    // 14.40. The printed price times the printed quantity thus gives the printed value.
    eur.set("KURS", *Decimal::parse("4.3217"));
    const InternalPrint converted = internal_print(eur, kRates);
    EXPECT_EQ(converted.rows[0].CENA, *Decimal::parse("4.80"));
    EXPECT_EQ(converted.rows[0].WARTOSC, *Decimal::parse("14.40"));
}

}  // namespace
}  // namespace tvx::invoices
