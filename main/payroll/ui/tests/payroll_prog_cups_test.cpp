// The payer's returns printed on their forms from the real program to a raw
// queue of a cupsd of the test's own, and the forms read back from the PDF.
#include <functional>
#include <sstream>

#include "cups_server.h"
#include "payroll/ui/tests/payroll_prog_fixture.h"
#include "printer/tests/pdf_text.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

// The values printed under a line of box headings of the form's text: the
// first line whose words begin with `heading`, then the next line with
// text, cut where two or more blanks part its cells.
std::vector<std::string> values_under(const std::string& text, std::string_view heading) {
    std::istringstream in(text);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, collapsed;
        while (words >> word) collapsed += (collapsed.empty() ? "" : " ") + word;
        if (!found) {
            found = collapsed.rfind(heading, 0) == 0;
            continue;
        }
        if (collapsed.empty()) continue;
        std::vector<std::string> cells;
        for (size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
            size_t end = line.find("  ", at);
            cells.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
        }
        return cells;
    }
    return {};
}

// A return of March's payer printed on its form ("K - Czyste kartki", its
// flags and signer, [ Drukarka ]) reaches the raw queue as one job, whose
// text heads the form with its edition and the payer's tax office and
// carries the figures of the case.
struct Form {
    const char* name;
    const char* frf;                            // the template, as the installation puts it in the data folder
    bool person;                                // the first person made ready for her PIT-11 (pit11_person)
    Record contract;                            // a contract added to March's, if any
    std::string keys;                           // from the company menu to the printout; dumps "output" and "printed"
    const char* title;                          // the form's name and edition on its text
    std::function<void(const ProgRun&)> shown;  // what the screens showed on the way
    std::function<void(const std::string& text)> printed;  // the figures on the form
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        // March: "I - Informacje o...", "W - podatku od wypłat" past the editor; then "D - Deklaracje",
        // "4 - PIT-4R", "K - Czyste kartki": the flags, the signer, [ Drukarka ].
        {"Pit4RCarriesTheTaxTheScreenShowed",
         "pit4r_w13.frf",
         false,
         {},
         "keys HOME ENTER '3' ENTER 'I' 'W'\nkeys ESC\ndump info\nkeys ESC ESC\n"
         "keys 'D' '4'\nkeys 'K'\nkeys ESC\n" +
             enters(12) + "dump signer\n" + enters(5) + "dump output\nkeys RIGHT ENTER\ndump printed\n",
         "PIT-4R (13)",
         [](const ProgRun& r) {
             const Dump& info = r.dump("info");
             EXPECT_TRUE(info.has("C.13 - kwota podatku do wpłaty                                         376.00"))
                 << info.text();
             EXPECT_TRUE(r.dump("signer").has("Drukowac na deklar.? (Tak/Nie):")) << r.dump("signer").text();
         },
         [](const std::string& text) {
             // The tax to pay, 376 in March's box 148 under its heading, in whole złoty as the box holds it.
             const size_t box148 = text.find("148 III"), next_row = text.find("171 I");
             ASSERT_NE(box148, std::string::npos) << text;
             ASSERT_NE(next_row, std::string::npos) << text;
             EXPECT_NE(text.substr(box148, next_row - box148).find(" 376 "), std::string::npos) << text;
             EXPECT_EQ(text.find("376.00"), std::string::npos) << text;
             EXPECT_NE(text.find("291"), std::string::npos) << text;
         }},
        // A contract of title "8" taxed 24 lands in the month's boxes of the flat-rate tax, its sum
        // and the tax to pay.  March, "D - Deklaracje", "8 - PIT-8AR", "K - Czyste kartki": past the
        // editor, the flags, the signer, [ Drukarka ].
        {"Pit8ARCarriesTheFlatRateTaxOfMarch", "pit8ar_w13.frf", false,
         Record{{"DEL", "+"},
                {"FIRMA", "  1"},
                {"IDENT", "    2"},
                {"TYTUL", "8"},
                {"DATA_WYP", *Date::from_ymd(2024, 3, 12)},
                {"PODATEK", Decimal(24)}},
         "keys HOME ENTER '3' ENTER 'D' '8'\nkeys 'K'\ndump editor\nkeys ESC\n" + enters(12) + "dump signer\n" +
             enters(5) + "dump output\nkeys RIGHT ENTER\ndump printed\n",
         "PIT-8AR (13)",
         [](const ProgRun& r) {
             EXPECT_TRUE(r.dump("editor").has("E D Y C J A   P Ó L   P I T - 8 AR")) << r.dump("editor").text();
         },
         [](const std::string& text) {
             EXPECT_NE(text.find("KOWALSKI JAN , 1980.01.01"), std::string::npos) << text;
             // March is the third cell of each month row, in whole złoty: the tax of title "8", the sum,
             // the tax to pay and its second row; the payer's remuneration stays 0.
             for (const auto& [row, march] : {std::pair{"418 I", "24"},
                                              {"430 I", "24"},
                                              {"442 I", "0"},
                                              {"454 I", "24"},
                                              {"479 I", "24"},
                                              {"406 I", "0"}}) {
                 const auto cells = values_under(text, row);
                 ASSERT_EQ(cells.size(), 12u) << row << "\n" << text;
                 EXPECT_EQ(cells[2], march) << row;
                 EXPECT_EQ(cells[3], "0") << row;
             }
         }},
        // The employee's from Enter in the person list: March's card (gross 6000.00, contributions
        // 822.60, tax 291) in the employment row.  "C - Płace...", "P - Pracownicy", Enter, "K -
        // Czyste kartki": the period and the choices as offered, [ Drukarka ].
        {"Pit11CarriesTheCardsOfThePeriod",
         "pit11_w29.frf",
         true,
         {},
         "keys 'C' 'P' ENTER 'K'\ndump dates\nkeys ENTER ENTER\ndump choices\n" + enters(17) +
             "dump output\nkeys RIGHT ENTER\ndump printed\n",
         "PIT-11 (29)",
         [](const ProgRun& r) {
             EXPECT_TRUE(r.dump("dates").has("Podaj okres do PIT-11 Od:2024.01.01  Do:2024.12.31"))
                 << r.dump("dates").text();
         },
         [](const std::string& text) {
             // The taxpayer by PESEL (no NIP), named, born day first.
             EXPECT_EQ(values_under(text, "12 12"), (std::vector<std::string>{"P", "80010112345"})) << text;
             EXPECT_EQ(values_under(text, "16 17 18"),
                       (std::vector<std::string>{"NOWAK", "ANNA", "0 1- 0 1- 1 9 8 0"}));
             // Row 1 to the grosz: income, costs, income after costs, exempt, tax; the contributions.
             EXPECT_EQ(values_under(text, "29 Przychód 30"),
                       (std::vector<std::string>{"6 000,00", "0,00", "6 000,00", "0,00", "291,00"}));
             EXPECT_EQ(values_under(text, "36 Przychód 37"),
                       (std::vector<std::string>{"0,00", "0,00", "0,00", "0,00", "0,00"}));
             // Boxes 95 to 97 under their three heading lines.
             EXPECT_EQ(values_under(text, "97 Składki"), (std::vector<std::string>{"822,60", "0,00", "0,00"})) << text;
         }},
    };
    return f;
}

class PayrollForms : public PayrollProg, public ::testing::WithParamInterface<Form> {};

TEST_P(PayrollForms, PrintedOnItsForm) {
    TVX_NEEDS_PDFTOTEXT();
    const Form& form = GetParam();
    RawPrinter device;
    CupsServer cups;
    TVX_START_RAW_QUEUE(device, cups);
    use_print_server(cups.address());
    payer_with_march();
    if (form.person) pit11_person();
    if (!form.contract.empty()) append("umowy.dbf", form.contract);
    copy_template(form.frf);
    // With a print system there is no alert to dismiss.
    const ProgRun r = run(std::string("keys ENTER\n") + kToCompanyMenu + form.keys +
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    form.shown(r);
    EXPECT_TRUE(r.dump("output").has("[ Drukarka ]")) << r.dump("output").text();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << r.dump("printed").text() << cups.log();
    const std::string text = printer::testing::pdf_text(jobs[0]);
    EXPECT_NE(text.find(form.title), std::string::npos) << text;
    EXPECT_NE(text.find("URZĄD SKARBOWY W GORLICACH"), std::string::npos) << text;
    form.printed(text);
}

INSTANTIATE_TEST_SUITE_P(Returns, PayrollForms, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::prog::testing
