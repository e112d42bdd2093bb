// The PPK contribution file and the payout settlement typed through the real
// program: March's declaration chosen for everybody and saved under a typed
// name; the settlement of March printed as text to a file.
#include <regex>

#include "payroll/ui/tests/payroll_prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The keys up to the month choice are those of kToCompanyMenu after one ENTER; HOME ENTER then
// opens the months and '3' ENTER takes March. The string ends in a newline, so a test can append
// its next "keys" command directly.
const std::string kToMarch =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";

// Both PPK files and the payout settlement are tested on the same three people, so each test calls
// participants() first and then adds only the rows it needs itself. The amounts set there reappear
// in the expected texts below, so changing one means recomputing those.
class PayrollPpkProg : public PayrollProg {
protected:
    // NOWAK in the plan with March's card and a contract paid on 20 March;
    // ADAMSKA in the plan with nothing in March; BIERNAT outside it.
    void participants() {
        make_folder();
        // The name has a letter outside ASCII, a blank and dots on purpose: the offered file names
        // must turn "ŁAD S.C." into "LAD_S_C_", which together with the separator gives the double
        // underscore in PPK_LAD_S_C__SKLADKA_2024_03.xml.
        const std::string key = add_company("ŁAD S.C.");
        // Stored with dashes, while the contribution file must carry the bare digits 1234563218.
        change("firma.dbf", 1, {{"NIP", "123-456-32-18"}});
        // NOWAK is seeded before ADAMSKA, so record order and surname order differ and the tests
        // can tell which one a list or file follows.
        seed_person(dir(), 1, "NOWAK", "E", *Date::from_ymd(2024, 1, 1));
        seed_person(dir(), 2, "ADAMSKA", "E", *Date::from_ymd(2024, 1, 1));
        seed_person(dir(), 3, "BIERNAT", "E", *Date::from_ymd(2024, 1, 1));
        // Only persons 1 and 2 get the plan's flag; BIERNAT, person 3, stays without it as the
        // negative case. Both get the same DATA_UR although the second PESEL begins with 850202,
        // so the 1980-01-01 expected for ADAMSKA can only come from the date field.
        for (uint32_t n : {1u, 2u})
            change("prac.dbf", n,
                   {{"PPK", "T"},
                    {"PESEL", n == 1 ? "80010112345" : "85020254321"},
                    {"PLEC", "K"},
                    {"DATA_UR", *Date::from_ymd(1980, 1, 1)}});
        // Cards lie twelve to a person, one for each month, so record 3 is March of person 1;
        // person 2 would start at record 13. The contributions feed the PPK file, the pay and the
        // tax feed the settlement.
        change("etaty.dbf", 3,
               {{"PPK", "T"},
                {"PPKZK1", Decimal(120)},
                {"PPKPK1", Decimal(90)},
                {"DO_WYPLATY", Decimal(3000)},
                {"PODATEK", Decimal(291)}});
        // The contract adds to the card's contributions: 120 + 20 gives the 140.00 of the
        // participant and 90 + 15 the 105.00 of the firm. It falls in the month by its payment
        // date, since no month field is set here.
        append("umowy.dbf", {{"DEL", "+"},
                             {"FIRMA", key},
                             {"IDENT", "    1"},
                             {"TYTUL", "5"},
                             {"DATA_WYP", *Date::from_ymd(2024, 3, 20)},
                             {"PPKZK1", Decimal(20)},
                             {"PPKPK1", Decimal(15)}});
    }
};

// 'E' is pressed twice: first with nobody chosen, which must only bring a message, then after 'W'
// has chosen everybody. HOME CTRL_Y empties the offered file name before the new one is typed,
// otherwise the two would run together.
TEST_F(PayrollPpkProg, MarchsContributionFileSavedUnderATypedName) {
    participants();
    // "D - Deklaracje...", "P - PPK deklaracja wpłaty", "S - Deklaracja składki".
    const ProgRun r = run(kToMarch +
                          "keys 'D' 'P' 'S'\ndump list\nkeys 'E'\ndump none\nkeys ENTER\nkeys 'W'\n"
                          "dump chosen\nkeys 'E'\npause 50\ndump dialog\n"
                          "keys HOME CTRL_Y\ntext skladka_marzec\nkeys ENTER\npause 50\ndump done\n"
                          "keys ENTER ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has("GENEROWANIE PLIKU PPK - SKŁADKA PPK")) << list.text();
    EXPECT_TRUE(list.has("ADAMSKA ANNA")) << list.text();
    EXPECT_FALSE(list.has("BIERNAT")) << "outside the plan";
    EXPECT_TRUE(r.dump("none").has("Wybierz pracowników")) << r.dump("none").text();
    EXPECT_TRUE(r.dump("chosen").has("Tak")) << r.dump("chosen").text();
    EXPECT_TRUE(r.dump("dialog").has("PPK_LAD_S_C__SKLADKA_2024_03.xml")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("done").has("Utworzono plik XML PPK")) << r.dump("done").text();
    // The name was typed without an extension, so the program has to add ".xml". The check is
    // fatal because everything after it reads this file.
    ASSERT_TRUE(exists("skladka_marzec.xml")) << r.dump("dialog").text() << r.dump("done").text();
    // The generation time differs on every run, so it is masked here to let the rest be compared
    // exactly; its format is checked separately on the unmasked file.
    const std::string got = std::regex_replace(read("skladka_marzec.xml"), std::regex("<GENERACJA>[^<]*</GENERACJA>"),
                                               "<GENERACJA>*</GENERACJA>");
    // ADAMSKA comes first by surname despite being person 2. With nothing in March she is still
    // listed, but without a SKLADKA element.
    const char* const lines[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                 "<PPK wersja=\"1.0\">",
                                 "  <WERSJA>GRUPA_PPK 2.00</WERSJA>",
                                 "  <GENERACJA>*</GENERACJA>",
                                 "  <PRACODAWCA>",
                                 "    <NIP>1234563218</NIP>",
                                 "  </PRACODAWCA>",
                                 "  <DANE_UCZESTNIKA>",
                                 "    <UCZESTNIK>",
                                 "      <IMIE>ANNA</IMIE>",
                                 "      <NAZWISKO>ADAMSKA</NAZWISKO>",
                                 "      <PLEC>K</PLEC>",
                                 "      <OBYW>PL</OBYW>",
                                 "      <NR_PESEL>85020254321</NR_PESEL>",
                                 "      <DATA_UR>1980-01-01</DATA_UR>",
                                 "    </UCZESTNIK>",
                                 "    <UCZESTNIK>",
                                 "      <IMIE>ANNA</IMIE>",
                                 "      <NAZWISKO>NOWAK</NAZWISKO>",
                                 "      <PLEC>K</PLEC>",
                                 "      <OBYW>PL</OBYW>",
                                 "      <NR_PESEL>80010112345</NR_PESEL>",
                                 "      <DATA_UR>1980-01-01</DATA_UR>",
                                 "      <SKLADKA>",
                                 "        <SKL_ZA_OKRES>2024-03</SKL_ZA_OKRES>",
                                 "        <UCZ_WAR_POD>140.00</UCZ_WAR_POD>",
                                 "        <UCZ_WAR_DOD>0.00</UCZ_WAR_DOD>",
                                 "        <FIR_WAR_POD>105.00</FIR_WAR_POD>",
                                 "        <FIR_WAR_DOD>0.00</FIR_WAR_DOD>",
                                 "        <UCZ_OBNIZ_SKL_POD>N</UCZ_OBNIZ_SKL_POD>",
                                 "      </SKLADKA>",
                                 "    </UCZESTNIK>",
                                 "  </DANE_UCZESTNIKA>",
                                 "</PPK>"};
    std::string want;
    // Each line ends in CR LF, the last one included, so a missing final line end also fails the
    // comparison.
    for (const char* l : lines) want += std::string(l) + "\r\n";
    EXPECT_EQ(got, want);
    // The closing "<" in the pattern ties it to the end of the value: fractions of a second or a
    // time zone after the seconds would not match.
    EXPECT_TRUE(std::regex_search(read("skladka_marzec.xml"),
                                  std::regex("<GENERACJA>\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d<")))
        << "a date and time of XML";
}

TEST_F(PayrollPpkProg, MarchsSettlementOfPayoutsPrintedToAFile) {
    participants();
    // The advance and the payout below together make up the 3000 of March's card, so the balance
    // runs from 3000 to 2000 after this row and to 0 after the next. MC is right-aligned in two
    // characters, hence the blank before the 3.
    append("zaliczki.dbf", {{"DEL", "+"},
                            {"FIRMA", "  1"},
                            {"IDENT", "    1"},
                            {"MC", " 3"},
                            {"DATA_WYP", *Date::from_ymd(2024, 3, 10)},
                            {"KWOTA", Decimal(1000)}});
    append("wyplaty.dbf", {{"DEL", "+"},
                           {"FIRMA", "  1"},
                           {"IDENT", "    1"},
                           {"MC", " 3"},
                           {"DATA_WYP", *Date::from_ymd(2024, 3, 28)},
                           {"KWOTA", Decimal(2000)}});
    // "L - Listy wypłat...", "R - rozliczenie wypłat dokonanych": everybody,
    // the prompts as offered, the text form, to a file.
    const ProgRun r = run(kToMarch +
                          "keys 'L' 'R'\ndump choice\nkeys ENTER\npause 50\ndump prompts\n"
                          "keys ENTER ENTER ENTER ENTER ENTER\npause 50\ndump form\nkeys RIGHT ENTER\npause 50\n"
                          "dump output\nkeys RIGHT RIGHT ENTER\npause 50\nkeys ENTER\npause 50\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("choice").has("[ Wszyscy pracownicy ]")) << r.dump("choice").text();
    EXPECT_TRUE(r.dump("prompts").has("Ukryj zerowe wartości")) << r.dump("prompts").text();
    EXPECT_TRUE(r.dump("prompts").has("Rozliczenie wypła")) << "the heading's default";
    EXPECT_TRUE(r.dump("form").has("[ Graficzny ]  [ Tekstowy ]")) << r.dump("form").text();
    // No name is typed at the file prompt, so raport.txt is the program's own default.
    ASSERT_TRUE(exists("raport.txt")) << r.dump("output").text();
    const std::string text = read("raport.txt");
    // The first line of the person sets the 3000.00 due beside the advance of 1000.00 and the
    // 2000.00 still owed. The blanks are part of the expected text, so a shifted column fails too.
    EXPECT_NE(text.find(" NOWAK ANNA                       80010112345  3   3000.00                      2024.03.10   "
                        "1000.00   2000.00    291.00         "),
              std::string::npos)
        << text;
    // The payout of 28 March follows on a line of its own and brings the balance to 0.00.
    EXPECT_NE(text.find("2024.03.28   2000.00                           0.00"), std::string::npos) << text;
    EXPECT_TRUE(exists("param_sp.mem")) << "the heading is kept";
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

// The list of declarations is wider than the screen: Right moves on to its
// last column, "Deklaracje", which shows every declaration of a participant.
TEST_F(PayrollPpkProg, TheDeclarationsColumnShowsEveryDeclaration) {
    participants();
    // ADAMSKA: the date kept, every flag "T", the two rates kept.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'K' 'D'\nkeys ENTER\nkeys ENTER 'T' 'T' 'T' 'T' ENTER 'T' ENTER\npause 50\n"
                          "dump declared\nkeys RIGHT RIGHT RIGHT RIGHT\ndump scrolled\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Before scrolling the column must be out of sight; otherwise the checks after the four RIGHT
    // keys would prove nothing.
    EXPECT_FALSE(r.dump("declared").has("Deklaracje ")) << r.dump("declared").text();
    const Dump& scrolled = r.dump("scrolled");
    EXPECT_EQ(scrolled.at(3, 1, 10), "Deklaracje") << scrolled.text();
    // The five declarations with their separating blanks fill exactly the 78 columns inside the
    // frame, so a longer wording of any of them would be cut. Row 5 is the first person of the
    // list, ADAMSKA.
    EXPECT_EQ(scrolled.at(5, 1, 78), "Rezygnacja Wznowienie Wznow. po 4 latach Zmiana skł. podst. Zmiana skł. dodat.")
        << scrolled.text();
}

// Unlike the contribution file, this route picks no month, and 'W' is never pressed: saving the
// declaration must itself mark the person for the file.
TEST_F(PayrollPpkProg, AResignationDeclaredInTheEditor) {
    participants();
    // "C - Płace...", "K - Generowanie pliku PPK", "D - Deklaracje uczetników PPK";
    // Enter on ADAMSKA: the date kept, resignation "T", the rest "N".
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'K' 'D'\ndump list\nkeys ENTER\ndump editor\n"
                          "keys ENTER 'T' ENTER ENTER ENTER ENTER\npause 50\ndump declared\n"
                          "keys 'E'\npause 50\nkeys ENTER\npause 50\ndump done\n"
                          "keys ENTER ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("list").has("GENEROWANIE PLIKU PPK - DEKLARACJE UCZESTNIKA PPK")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("list").has("Data deklaracji")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("editor").has("Pracownik: ADAMSKA ANNA")) << r.dump("editor").text();
    // Comparing rfind at position 0 with 0 means the row starts with this text: the choice column
    // reads "Tak" for person 2.
    EXPECT_EQ(r.dump("declared").row(5).rfind("│Tak     │ 2 ", 0), 0u) << "declaring chooses\n"
                                                                       << r.dump("declared").text();
    EXPECT_TRUE(r.dump("done").has("Utworzono plik XML PPK")) << r.dump("done").text();
    // The offered name was accepted with ENTER; it carries no year or month, unlike that of the
    // contribution file.
    const std::string x = read("PPK_LAD_S_C__DEKLARACJE.xml");
    EXPECT_NE(x.find("      <NAZWISKO>ADAMSKA</NAZWISKO>"), std::string::npos) << x;
    EXPECT_NE(x.find("          <TYP_DEKLARACJI>UCZ_REZYGNACJA</TYP_DEKLARACJI>\r\n"), std::string::npos) << x;
    // NOWAK is in the plan as well, so her absence shows that the file follows the choice and not
    // plan membership.
    EXPECT_EQ(x.find("NOWAK"), std::string::npos) << "only the declared participant is chosen";
}

}  // namespace
}  // namespace tvx::prog::testing
