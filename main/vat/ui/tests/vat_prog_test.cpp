// The VAT return typed through the real program: the information screen of
// a month, the VAT-8 items of the declarations menu, and the structure
// screens.
#include "prog/tests/xmllint.h"
#include "vat/ui/tests/vat_prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, TheInformationScreenOfAMonthShowsTheReturnAndCarriesNothing) {
    company();
    change("suma_mc.dbf", 6, {{"VAT760", Decimal(7)}});  // June's carry-over, typed earlier
    const ProgRun r = run(kToCompanyMenu +
                          // May, "I - Informacje o...", "V - podatku VAT"
                          "keys HOME ENTER '5' ENTER 'I' 'V'\ndump inputs\n"
                          "keys ENTER ENTER\ntext 50\n" +
                          enters(10) +
                          "dump menu\nkeys ENTER\ndump info\n"
                          "keys 'B'\ndump cash\nkeys ESC\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("inputs").has("Deklaracja czy korekta ?")) << r.dump("inputs").text();
    EXPECT_TRUE(r.dump("inputs").has("Kwota nadw.pop.deklaracji")) << r.dump("inputs").text();
    EXPECT_TRUE(r.dump("menu").has("INFORMACJA O PODATKU VAT")) << r.dump("menu").text();
    const Dump& info = r.dump("info");
    // The whole screen: the sale at 23 %, the acquisition counted as output
    // and input tax, the carry-over typed; 322 less 142 to pay.
    const std::string expected =
        "                I N F O R M A C J E   O   P O D A T K U   V A T\n"
        "[B,W]-wpl.got.   [L,N]-przelew   [P]-wpl.poczt.   [D]-wydr.ekranu   [I]-wydr.inf\n"
        "PODATEK NALEZNY         NETTO        VAT│PODATEK NALICZONY\n"
        " kraj         ZW            0           │Nadwyzka z poprzedniej dekl.         50\n"
        " poza kraj    NP            0           │Podatek od spisu z natury             0\n"
        "    w tym art.100           0           │ZAKUPY  Sr.Trwale           0         0\n"
        " kraj          0%           0           │        Pozostale         400        92\n"
        "    w tym art.129           0           │KOREK-  Sr.trwale                     0\n"
        " kraj          5%           0          0│TY      Pozostale                     0\n"
        " kraj          8%           0          0│RAZEM NALICZONY                     142\n"
        " kraj         23%       1 000        230│Do odlicz.za kasy                     0\n"
        " WDT (UE)      0%           0           │Zaniechanie poboru                    0\n"
        " eksport       0%           0           │DO WPLATY DO US                     180\n"
        " WNT (UE)                 400         92│Zwrot za kasy                         0\n"
        " Import towarow             0          0│Nadwyzka(Na rach)           0(       0)\n"
        " Import uslug               0          0│25/60/180         0         0         0\n"
        " Import u.art.28b           0          0│Do przeniesienia                      0\n"
        " Podatnikiem naby.          0          0│\n"
        " Podat.nab.dostawa          0           │\n"
        " od spisu z natury                     0│\n"
        " zapl.za sr.transp                     0│\n"
        " RAZEM NALEZNY          1 400        322│\n"
        "                                        │\n"
        "                                        │\n";
    std::string shown;
    for (int row = 0; row < 24; ++row) shown += RTRIM(info.row(row)) + "\n";
    EXPECT_EQ(shown, expected) << info.text();
    EXPECT_EQ(RTRIM(info.row(24)), "");
    // The cash form's page in the form printer's menu.
    EXPECT_TRUE(r.dump("cash").has(" WPLATN      1/ 1")) << r.dump("cash").text();
    EXPECT_EQ(month_value(5, "VAT760"), Decimal(50));
    EXPECT_EQ(month_value(6, "VAT760"), Decimal(7));
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, VatEightIsPrintedOrWrittenByNameAndCarriesIntoTheNextMonth) {
    company("8 ");
    change("suma_mc.dbf", 6, {{"VAT760", Decimal(7)}});
    copy_template("vat8_w11.frf");
    const ProgRun r = run(kToCompanyMenu +
                          // May, "D - Deklaracje...", "J - VAT-8 (11)", "K - Czyste kartki"
                          "keys HOME ENTER '5' ENTER 'D'\ndump menu\nkeys 'J'\ndump paper\nkeys 'K'\n"
                          "dump inputs\nkeys ENTER\ntext 50\nkeys ENTER\ndump further\nkeys ENTER\ndump signer\n" +
                          enters(4) +
                          "dump print\nkeys ESC\n"
                          // Again as an e-declaration: the writer has no schema.
                          "keys 'J' 'E'\nkeys ENTER ENTER\nkeys ENTER\ndump xml\nkeys ENTER\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("menu").has("J - VAT-8    (11)")) << r.dump("menu").text();
    EXPECT_TRUE(r.dump("paper").has("K - Czyste kartki")) << r.dump("paper").text();
    EXPECT_TRUE(r.dump("inputs").has("Kwota nadw.pop.deklaracji")) << r.dump("inputs").text();
    EXPECT_FALSE(r.dump("inputs").has("Dostawa 0% z art.129")) << r.dump("inputs").text();
    EXPECT_FALSE(r.dump("further").has("CZYNNOSCI WYKONYWANE")) << r.dump("further").text();
    EXPECT_TRUE(r.dump("signer").has("Nazwisko:")) << r.dump("signer").text();
    EXPECT_TRUE(r.dump("print").has("[ Drukarka ]")) << r.dump("print").text();
    EXPECT_TRUE(r.dump("xml").has("Brak schematu formularza")) << r.dump("xml").text();
    // The excess of the return (none) is carried into June.
    EXPECT_EQ(month_value(6, "VAT760"), Decimal(0));
    EXPECT_EQ(month_value(5, "VAT760"), Decimal(50));
}

TEST_F(VatProg, TheStructureScreensSplitATotalAndCorrectTheYear) {
    company();
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'I' 'S'\ntext 10\nkeys ENTER\ntext 33.33\n"
                          "text 33.33\ntext 33.34\nkeys ENTER ENTER\ndump split\nkeys 'X' ESC\n"
                          "keys 'K'\ndump year\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& split = r.dump("split");
    EXPECT_TRUE(split.has("W Y L I C Z E N I E   S T R U K T U R Y   S P R Z E D A")) << split.text();
    EXPECT_NE(split.row(8).find("33.33          2,72          0,62          3,34"), std::string::npos) << split.text();
    EXPECT_NE(split.row(18).find("100.00          8,97          1,03         10,00"), std::string::npos)
        << split.text();
    const Dump& year = r.dump("year");
    EXPECT_NE(year.row(9).find("1 000,00        1 000,00"), std::string::npos) << year.text();
    EXPECT_TRUE(year.has("w %.: 100")) << year.text();
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, EscInTheInputsStoresNothing) {
    company();
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'I' 'V'\nkeys ENTER ENTER\ntext 50\n"
                          "keys ENTER ESC\ndump back\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.dump("back").has("Kwota nadw.pop.deklaracji")) << r.dump("back").text();
    EXPECT_EQ(month_value(5, "VAT760"), Decimal(0));
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, TheEuSalesListShowsItsSectionsAndTheCorrectionItsCounts) {
    const std::string key = company();
    append("rejs.dbf", {{"DEL", "+"},
                        {"FIRMA", key},
                        {"MC", " 5"},
                        {"DZIEN", " 7"},
                        {"NUMER", "FV/2"},
                        {"UE", "T"},
                        {"KRAJ", "DE"},
                        {"NR_IDENT", "DE-123456789"},
                        {"WART00", *Decimal::parse("2500.00")}});
    const ProgRun r = run(kToCompanyMenu +
                          // May, "D - Deklaracje...", "U - VAT-UE (5)", "D": the declaration.
                          "keys HOME ENTER '5' ENTER 'D' 'U'\ndump purpose\nkeys ENTER\ndump menu\n"
                          "keys DOWN DOWN ENTER\ndump sectionc\nkeys ESC\nkeys DOWN ENTER\ndump sectiond\n"
                          "keys ESC\nkeys ESC\n"
                          // The correction: the counts of its sections.
                          "keys 'U' 'K'\ndump correction\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("purpose").has("Deklaracja czy korekta? (D/K):")) << r.dump("purpose").text();
    EXPECT_TRUE(r.dump("menu").has(" VAT-UE       (5)   eDeklaracja      ")) << r.dump("menu").text();
    const Dump& c = r.dump("sectionc");
    EXPECT_TRUE(c.has("Sekcja C. - Wewnątrzwspólnotowa dostawa towarów")) << c.text();
    EXPECT_TRUE(c.has("DE")) << c.text();
    EXPECT_TRUE(c.has("123456789")) << c.text();
    EXPECT_FALSE(c.has("DE-123456789")) << c.text();
    EXPECT_TRUE(c.has("2 500,00")) << c.text();
    // No acquisition in section D: the question for an empty row.
    EXPECT_TRUE(r.dump("sectiond").has("Brak pozycji. Czy utworzyć pustą pozycję? (T/N)")) << r.dump("sectiond").text();
    const Dump& k = r.dump("correction");
    EXPECT_TRUE(k.has("C - Informacja o dostawach towaru  (1)")) << k.text();
    EXPECT_TRUE(k.has("E - Informacja o świadczeniu usług (0)")) << k.text();
    EXPECT_TRUE(k.has("Z - Zatwierdzenie")) << k.text();
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

// A folder of the tax year 2020: the EU sales list and its correction in
// the editions of the years before 2021, checked and stored.
TEST_F(VatProg, TheEuSalesListsOf2020AreFiledInTheirEditionsBefore2021) {
    const std::string key = company();
    VarStore year;
    year.set("PARAM_ROK", Value("2020"));
    ASSERT_TRUE(year.save(file("param.mem"), "PARAM_").ok());
    append("rejs.dbf", {{"DEL", "+"},
                        {"FIRMA", key},
                        {"MC", " 5"},
                        {"DZIEN", " 7"},
                        {"NUMER", "FV/2"},
                        {"UE", "T"},
                        {"KRAJ", "DE"},
                        {"NR_IDENT", "DE-123456789"},
                        {"WART00", *Decimal::parse("2500.00")}});
    // May, "D - Deklaracje...", "U - VAT-UE (5)": "D", its eDeklaracja; then "K", "Z - Zatwierdzenie",
    // "E - eDeklaracja".
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'D' 'U'\nkeys ENTER\nkeys DOWN ENTER\n"
                          "dump list\nkeys 'N'\nkeys ESC\nkeys 'U' 'K'\nkeys 'Z'\nkeys 'E'\n"
                          "dump correction\nkeys 'N'\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("list").has("Utworzono eDeklarację")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("correction").has("Utworzono eDeklarację")) << r.dump("correction").text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 2);
    const struct {
        const char* code;
        const char* ns;
        const char* schema;
    } expected[] = {
        {"VATUE-5", "http://crd.gov.pl/wzor/2020/07/03/9690/", "crd.gov.pl/wzor/2020/07/03/9690/schemat.xsd"},
        {"VATUEK-5", "http://crd.gov.pl/wzor/2020/07/03/9689/", "crd.gov.pl/wzor/2020/07/03/9689/schemat.xsd"}};
    for (uint32_t row = 1; row <= 2; ++row) {
        ASSERT_TRUE((*t)->go_to(row).ok());
        const auto& e = expected[row - 1];
        EXPECT_EQ(RTRIM((*t)->text("RODZAJ")), e.code);
        const std::string x = read("XML/" + STRZERO((*t)->number("ID"), 6) + ".xml");
        EXPECT_NE(x.find(std::string("xmlns=\"") + e.ns + "\""), std::string::npos) << x;
        EXPECT_NE(x.find("wersjaSchemy=\"1-0E\""), std::string::npos) << x;
        EXPECT_NE(x.find("<Rok>2020</Rok>"), std::string::npos) << x;
        EXPECT_EQ(xmllint(x, e.schema, root() / "check.xml"), "") << x;
    }
}

// EU VAT numbers typed with their country's code and no hyphen are filed
// without it (one German row of both spellings, the French number valid
// against the schema); the list of stored documents opened from the
// question and left gives back the VAT-UE menu alone.
TEST_F(VatProg, AnEuVatNumberTypedWithItsCountryCodeIsFiledWithoutIt) {
    const std::string key = company();
    for (const auto& [country, number, amount] :
         {std::tuple<const char*, const char*, const char*>{"DE", "DE123456789", "2500.00"},
          {"DE", "DE-123456789", "500.00"},
          {"FR", "FR12345678901", "1000.00"}})
        append("rejs.dbf", {{"DEL", "+"},
                            {"FIRMA", key},
                            {"MC", " 5"},
                            {"DZIEN", " 7"},
                            {"NUMER", "FV/UE"},
                            {"UE", "T"},
                            {"KRAJ", country},
                            {"NR_IDENT", number},
                            {"WART00", *Decimal::parse(amount)}});
    // May, "D - Deklaracje...", "U - VAT-UE (5)", "D", its eDeklaracja, "T": the list, Esc.
    const ProgRun r =
        run(kToCompanyMenu +
            "keys HOME ENTER '5' ENTER 'D' 'U'\nkeys ENTER\nkeys DOWN DOWN ENTER\ndump sectionc\nkeys ESC\n"
            "keys HOME DOWN ENTER\ndump stored\nkeys 'T'\ndump list\nkeys ESC\ndump back\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& c = r.dump("sectionc");
    EXPECT_TRUE(c.has("3 000,00")) << "both spellings of the German number are one row\n" << c.text();
    EXPECT_FALSE(c.has("DE123456789")) << c.text();
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 1 && (*t)->go_to(1).ok());
    const std::string x = read("XML/" + STRZERO((*t)->number("ID"), 6) + ".xml");
    for (const char* part : {"<P_Da>DE</P_Da>", "<P_Db>123456789</P_Db>", "<P_Dc>3000</P_Dc>", "<P_Da>FR</P_Da>",
                             "<P_Db>12345678901</P_Db>", "<P_Dc>1000</P_Dc>"})
        EXPECT_NE(x.find(part), std::string::npos) << part << "\n" << x;
    EXPECT_EQ(x.find("<P_Db>DE"), std::string::npos) << x;
    EXPECT_EQ(xmllint(x, "VAT-UE_5/VAT-UE(5)_v2-0E.xsd", root() / "check.xml"), "") << x;
    // The question stands over the VAT-UE menu, which takes the next key;
    // the list opened from it and left gives back that menu alone.
    EXPECT_TRUE(r.dump("stored").has(" VAT-UE       (5)   eDeklaracja      ")) << r.dump("stored").text();
    EXPECT_TRUE(r.dump("list").has("VATUE-5")) << r.dump("list").text();
    const Dump& back = r.dump("back");
    EXPECT_TRUE(back.has(" VAT-UE       (5)   eDeklaracja      ")) << back.text();
    EXPECT_FALSE(back.has("Rodzaj")) << "nothing of the list stays\n" << back.text();
    EXPECT_FALSE(back.has("VATUE-5")) << back.text();
}

// A company with no tax office chosen is told which field to fill in, and
// nothing is stored, instead of the schema's list of every office code.
TEST_F(VatProg, AnEuSalesListOfACompanyWithoutItsTaxOfficeNamesTheField) {
    const std::string key = company();
    change("firma.dbf", 1, {{"SKARB", Decimal(0)}});
    append("rejs.dbf", {{"DEL", "+"},
                        {"FIRMA", key},
                        {"MC", " 5"},
                        {"DZIEN", " 7"},
                        {"NUMER", "FV/UE"},
                        {"UE", "T"},
                        {"KRAJ", "DE"},
                        {"NR_IDENT", "DE123456789"},
                        {"WART00", *Decimal::parse("2500.00")}});
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'D' 'U'\nkeys ENTER\nkeys DOWN DOWN ENTER\nkeys ESC\n"
                          "keys HOME DOWN ENTER\ndump refused\nkeys ENTER ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& d = r.dump("refused");
    EXPECT_TRUE(d.has("Deklaracja VAT-UE (5) wymaga kodu urzędu skarbowego.")) << d.text();
    EXPECT_TRUE(d.has("\"F - Informacje o firmie\", pole \"Urząd Skarbowy\"")) << d.text();
    EXPECT_FALSE(d.has("1471")) << "no list of office codes\n" << d.text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->reccount(), 0u);
}

// An OSS row is not kept without its document number, however the entry
// is ended.
TEST_F(VatProg, AnOssRowWithoutItsDocumentNumberIsRefused) {
    company();
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'B' 'O'\nkeys INS CTRL_W\ndump write\n"
                          "keys SPACE\ntext 10\nkeys ENTER\ndump enter\nkeys SPACE ESC\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* step : {"enter", "write"})
        EXPECT_TRUE(r.dump(step).has("Wpisz numer dowodu sprzedaży")) << step << "\n" << r.dump(step).text();
    auto t = dbf::Table::open(file("ossrej.dbf"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->reccount(), 0u);
}

TEST_F(VatProg, TheOssRegisterAddsWithTheRateProposalChangesAndDeletes) {
    company();
    append("tab_vatue.dbf", {{"DEL", "+"},
                             {"KRAJ", "DE"},
                             {"ODDNIA", *Date::from_ymd(2020, 1, 1)},
                             {"STAWKA_A", Decimal(19)},
                             {"STAWKA_B", Decimal(7)}});
    const ProgRun r = run(kToCompanyMenu +
                          // May, "B - ZESTAWIENIA", "O - Ewidencja sprzedaży OSS"
                          "keys HOME ENTER '5' ENTER 'B' 'O'\ndump empty\nkeys INS\n"
                          "text 10\ntext FV/OSS/1\nkeys ENTER\ntext DE\ntext P\ndump rate\nkeys ENTER\n"
                          "text 100\nkeys ENTER\ndump tax\nkeys ENTER\ntext T2\n" +
                          enters(16) +
                          "dump added\n"
                          // The rate kind changed to the reduced one.
                          "keys 'M'\n" +
                          enters(4) +
                          "dump changing\nkeys ESC\n"
                          "keys DEL 'T'\ndump deleted\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("OSS - REJESTR SPRZEDAŻY")) << r.dump("empty").text();
    EXPECT_TRUE(r.dump("rate").has("Stawka VAT: 19.00")) << r.dump("rate").text();
    EXPECT_TRUE(r.dump("tax").has("Wart.VAT EUR:       19.00")) << r.dump("tax").text();
    const Dump& added = r.dump("added");
    EXPECT_EQ(RTRIM(added.row(3)), "  Dz.Nr dowodu        Kraj Rodz.st.   St.VATW.netto EURWart.VAT EURR.dost Sekc.C")
        << added.text();
    EXPECT_EQ(RTRIM(added.row(4)), "  10 FV/OSS/1         DE   Podstawowa  19.00     100,00      19,00 Towar  2")
        << added.text();
    EXPECT_TRUE(r.dump("changing").has("M O D Y F I K A C J A")) << r.dump("changing").text();
    EXPECT_FALSE(r.dump("deleted").has("FV/OSS/1")) << r.dump("deleted").text();
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, TheIftTwoListsTheForeignTaxpayersOfThePeriod) {
    const std::string key = company();
    licence_fee_of_may(key);
    const ProgRun r = run(kToCompanyMenu +
                          // April has nothing; May lists the taxpayer.
                          "keys HOME ENTER '4' ENTER 'T' 'D' 'I'\ndump dialog\nkeys ENTER ENTER ENTER\ndump empty\n"
                          "keys ENTER ESC ESC\nkeys '5' ENTER 'D' 'I'\nkeys ENTER ENTER ENTER\n"
                          "dump list\nkeys ENTER\ndump taxpayer\nkeys DOWN\ndump moved\nkeys UP\n"
                          "keys 'D'\ndump sectiond\nkeys ESC\n"
                          "keys DOWN DOWN ENTER\ndump check\nkeys ENTER ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dialog").has(" -- DEKLARACJA IFT-2/2R --  ")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("empty").has("Brak danych w zadanym okresie")) << r.dump("empty").text();
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has("IFT-2  za okres od 2024.05.01 do 2024.05.31 - LISTA PODATNIKÓW")) << list.text();
    EXPECT_TRUE(list.has("GOOGLE IRELAND")) << list.text();
    EXPECT_TRUE(list.has("|IE6388047V      |  1")) << list.text();
    // The whole line inside a frame of the screen's width.
    EXPECT_EQ(list.at(4, 0, 1), "┌") << list.text();
    EXPECT_EQ(list.at(4, 79, 1), "┐") << list.text();
    EXPECT_EQ(list.at(5, 0, 1), "│");
    EXPECT_EQ(list.at(5, 79, 1), "│");
    EXPECT_EQ(list.at(6, 79, 1), "┘");
    EXPECT_TRUE(r.dump("taxpayer").has("C. DANE PODATNIKA")) << r.dump("taxpayer").text();
    // Moving through the menu previews the section under the bar.
    EXPECT_TRUE(r.dump("taxpayer").has("Nazwa pełna....... GOOGLE IRELAND")) << r.dump("taxpayer").text();
    EXPECT_TRUE(r.dump("moved").has("D.5 Opł.licency.")) << r.dump("moved").text();
    EXPECT_TRUE(r.dump("moved").has("1200")) << r.dump("moved").text();
    EXPECT_FALSE(r.dump("moved").has("Nazwa pełna")) << r.dump("moved").text();
    EXPECT_TRUE(r.dump("sectiond").has("D.5 Opł.licency.")) << r.dump("sectiond").text();
    EXPECT_TRUE(r.dump("sectiond").has("1200")) << r.dump("sectiond").text();
    // Printing is refused until the taxpayer's details are there.
    EXPECT_TRUE(r.dump("check").has("Proszę wprowadzić datę przekazania inf. podatnikowi.")) << r.dump("check").text();
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

// Section C's "Kraj" is kept with the rest of the section: the next IFT-2
// shows the edited country, and the catalogue holds it.  The annual form's
// section E keeps its last months inside its frame.
TEST_F(VatProg, TheIftTwoSeatCountryIsKeptAndSectionEFitsItsFrame) {
    const std::string key = company();
    licence_fee_of_may(key);
    fee_taxpayer(key, "PL");
    // May's IFT-2: section C, every field left as it is but "Kraj", the last one.
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'D' 'I'\nkeys ENTER ENTER ENTER\nkeys ENTER\n"
                          "keys 'C'\n" +
                          enters(11) +
                          // Two letters fill the field, which ends the section.
                          "dump kraj\ntext IE\ndump edited\nkeys ESC ESC\n"
                          // Again: the preview of section C; then the annual form's section E.
                          "keys 'I'\nkeys ENTER ENTER ENTER\nkeys ENTER\ndump again\nkeys ESC ESC\n"
                          "keys 'I'\ntext T\nkeys ENTER ENTER\nkeys ENTER 'E'\ndump sectione\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("kraj").has("Kraj")) << r.dump("kraj").text();
    EXPECT_TRUE(r.dump("again").has("Kraj.............. IE")) << r.dump("again").text();
    auto kontr = dbf::Table::open(file("kontr.dbf"));
    ASSERT_TRUE(kontr.ok() && (*kontr)->go_to(1).ok());
    EXPECT_EQ((*kontr)->text("KRAJ"), "IE");
    const Dump& e = r.dump("sectione");
    EXPECT_TRUE(e.has("Dochód i Podatek w kolejnych miesiącach roku podatkowego")) << e.text();
    EXPECT_TRUE(e.has("23 D")) << e.text();
    EXPECT_EQ(e.at(16, 0, 1), "│") << "the last months' taxes inside the frame\n" << e.text();
    EXPECT_EQ(e.at(17, 0, 1), "└") << e.text();
    EXPECT_EQ(e.at(16, 43, 1), "P") << "month 23's tax" << e.text();
}

TEST_F(VatProg, TheIftTwoOfATaxpayerIsPrintedAndFiled) {
    const std::string key = company();
    licence_fee_of_may(key);
    // The payer's address, which the form requires.
    change("firma.dbf", 1,
           {{"PARAM_WOJ", "MAŁOPOLSKIE"},
            {"PARAM_POW", "KRAKÓW"},
            {"GMINA", "KRAKÓW"},
            {"ULICA", "DŁUGA"},
            {"NR_DOMU", "5"},
            {"MIEJSC", "KRAKÓW"},
            {"KOD_P", "31-001"}});
    // The taxpayer's details as the contractor catalogue keeps them.
    fee_taxpayer(key, "IE");
    previews_in_root();
    copy_template("ift2_w10.frf");
    // May's IFT-2: the taxpayer, section F's dates (each field left when it is full), "DRUKIJ" to
    // the preview, "UTWÓRZ eDEKLARACJĘ".
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'D' 'I'\nkeys ENTER ENTER ENTER\nkeys ENTER\n"
                          "keys 'F'\ndump dates\ntext 20240610\ntext 20240612\n"
                          "dump menu\nkeys DOWN ENTER\ndump purpose\nkeys 'D'\ndump output\n"
                          "keys ENTER\ndump printed\nkeys ENTER\nkeys DOWN ENTER\nkeys 'D'\ndump stored\n"
                          "keys 'N'\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dates").has("Data złożenia wniosku przez podatnika")) << r.dump("dates").text();
    for (const char* d : {"purpose", "output", "printed", "stored"})
        EXPECT_FALSE(r.dump(d).has("Funkcja nie jest jeszcze dostępna")) << d << "\n" << r.dump(d).text();
    EXPECT_TRUE(r.dump("output").has("[ Monitor ]")) << r.dump("output").text();
    // The notice's row shows the path's end.
    EXPECT_TRUE(r.dump("printed").has("zapisano w pliku: …")) << r.dump("printed").text();
    EXPECT_TRUE(r.dump("printed").has("/talvorex/ift2_w10-")) << r.dump("printed").text();
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 1 && (*t)->go_to(1).ok());
    EXPECT_EQ(RTRIM((*t)->text("RODZAJ")), "IFT2-10");
    const std::string x = read("XML/" + STRZERO((*t)->number("ID"), 6) + ".xml");
    for (const char* part : {"<KodUrzedu>0671</KodUrzedu>", "<P_48>1200</P_48>", "<P_117>2024-06-10</P_117>",
                             "<P_118>2024-06-12</P_118>", "<NumerIdentyfikacyjnyPodatnika poz=\"P_24\">IE6388047V"})
        EXPECT_NE(x.find(part), std::string::npos) << part << "\n" << x;
    EXPECT_EQ(xmllint(x, "crd.gov.pl/wzor/2022/06/24/11589/schemat.xsd", root() / "check.xml"), "") << x;
}

TEST_F(VatProg, TheViuDoReturnIsBuiltPrintedAndRefusedByItsCheck) {
    const std::string key = company();
    append("ossrej.dbf", {{"DEL", "+"},
                          {"FIRMA", key},
                          {"MC", " 5"},
                          {"DZIEN", "10"},
                          {"NRDOK", "FV/OSS/1"},
                          {"KRAJ", "DE"},
                          {"STAWKARD", "S"},
                          {"STAWKA", Decimal(19)},
                          {"NETTOEUR", Decimal(100)},
                          {"VATEUR", Decimal(19)},
                          {"RODZDOST", "T"},
                          {"SEKCJAC", "2"}});
    previews_in_root();
    copy_template("viudo_w1.frf");
    // May, "D - Deklaracje...", "V - VIU-DO (1)": the dialog, then "DRUKUJ DEKLARACJĘ" to the
    // preview, then "UTWÓRZ eDEKLARACJĘ".
    const ProgRun r = run(kToCompanyMenu +
                          "keys HOME ENTER '5' ENTER 'D' 'V'\ndump dialog\nkeys ENTER ENTER ENTER ENTER\n"
                          "dump menu\nkeys DOWN ENTER\ndump output\nkeys ENTER\ndump printed\nkeys ENTER\n"
                          "keys UP ENTER\ndump check\nkeys ENTER\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dialog").has("Deklalaracja czy wer.rob.?.")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("menu").has("KOREKTY KWOT PDATKU VAT (SEKCJA C.5)")) << r.dump("menu").text();
    for (const char* d : {"output", "printed", "check"}) {
        EXPECT_FALSE(r.dump(d).has("Funkcja nie jest jeszcze dostępna")) << d << "\n" << r.dump(d).text();
        EXPECT_FALSE(r.dump(d).has("Nie udało się odczytać danych firmy")) << d;
    }
    EXPECT_TRUE(r.dump("output").has("[ Monitor ]")) << r.dump("output").text();
    // The notice's row shows the path's end.
    EXPECT_TRUE(r.dump("printed").has("zapisano w pliku: …")) << r.dump("printed").text();
    EXPECT_TRUE(r.dump("printed").has("/talvorex/viudo_w1-")) << r.dump("printed").text();
    // The return is written, and its check names the one schema the program lacks.
    const Dump& check = r.dump("check");
    EXPECT_TRUE(check.has("Weryfikacja zakończona niepowodzeniem")) << check.text();
    EXPECT_TRUE(check.has("StrukturyDanychOss_v1-0E.xsd")) << check.text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->reccount(), 0u) << "nothing is stored";
}
}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, TheJpkV7RunTakesTheDeclarationPartFromTheReturn) {
    company();
    change("suma_mc.dbf", 6, {{"VAT760", Decimal(7)}});
    // The rows as the SAF-T file needs them: the counterparts and the dates.
    change("rejs.dbf", 1,
           {{"NAZWA", "ODBIORCA"},
            {"ADRES", "Polna 1"},
            {"NR_IDENT", "5260001246"},
            {"RACH", "F"},
            {"DATATRAN", *Date::from_ymd(2024, 5, 5)}});
    change("rejz.dbf", 1,
           {{"NAZWA", "DOSTAWCA"},
            {"ADRES", "Berlin"},
            {"NR_IDENT", "DE123456789"},
            {"ROKS", "2024"},
            {"MCS", " 5"},
            {"DZIENS", " 2"},
            {"DATATRAN", *Date::from_ymd(2024, 5, 6)}});
    const ProgRun r =
        run(kToCompanyMenu +
            // May, "D - Deklaracje...", "J - JPK_V7M", "E - eDeklaracja", "J - Deklaracja + rejestry"
            "keys HOME ENTER '5' ENTER 'D' 'J'\ndump output\nkeys 'E'\ndump scope\nkeys 'J'\n"
            "dump inputs\nkeys ENTER ENTER\ntext 50\n" +
            enters(8) +
            "dump further\nkeys ENTER\n"
            "dump file\ntext 221234567\nkeys ENTER\ntext biuro@alfa.pl\nkeys ENTER\ndump stored\nkeys 'N'\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("scope").has("J - Deklaracja + rejestry")) << r.dump("scope").text();
    // The SAF-T mode asks for the refund term and the credit towards future liabilities.
    EXPECT_TRUE(r.dump("inputs").has("Do zwrotu w terminie (wybór 1-6)")) << r.dump("inputs").text();
    EXPECT_TRUE(r.dump("inputs").has("Zwrot pod.na poczet przysz.zob.  N"));
    EXPECT_TRUE(r.dump("further").has("INFORMACJA O PODATKU VAT")) << r.dump("further").text();
    EXPECT_TRUE(r.dump("file").has("Numer telefonu:")) << r.dump("file").text();
    // The file passed the schema check and was stored.
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();
    auto t = dbf::Table::open(file("edeklar.dbf"));
    ASSERT_TRUE(t.ok() && (*t)->reccount() == 1 && (*t)->go_to(1).ok());
    EXPECT_EQ(RTRIM((*t)->text("RODZAJ")), "JPKV7M-2");
    const std::string x = read("XML/" + STRZERO((*t)->number("ID"), 6) + ".xml");
    // The declaration part is the return's: sale, acquisition, carry-over, totals and the tax to pay.
    for (const char* box : {"<P_19>1000</P_19>", "<P_20>230</P_20>", "<P_23>400</P_23>", "<P_24>92</P_24>",
                            "<P_37>1400</P_37>", "<P_38>322</P_38>", "<P_39>50</P_39>", "<P_42>400</P_42>",
                            "<P_43>92</P_43>", "<P_48>142</P_48>", "<P_51>180</P_51>", "<P_53>0</P_53>"})
        EXPECT_NE(x.find(box), std::string::npos) << box << "\n" << x;
    EXPECT_NE(x.find("<K_19>1000.00</K_19>"), std::string::npos) << x;
    // The inputs stay on May; the return leaves nothing to carry into June.
    EXPECT_EQ(month_value(5, "VAT760"), Decimal(50));
    EXPECT_EQ(month_value(6, "VAT760"), Decimal(0));
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

TEST_F(VatProg, AQuartersOverpaymentIsAskedAndShown) {
    company("7D");
    const ProgRun r = run(kToCompanyMenu +
                          // May, "I - Informacje o...", "V - podatku VAT": 300 paid for the month, 50 carried over.
                          "keys HOME ENTER '5' ENTER 'I' 'V'\ndump inputs\nkeys ENTER\ntext 300\nkeys ENTER ENTER\n"
                          "text 50\n" +
                          enters(11) +
                          "dump further\nkeys ENTER\ndump overpayment\n"
                          "text 100\nkeys ENTER\ntext N\ndump info\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("inputs").has("Wplacono VAT za ten miesi.")) << r.dump("inputs").text();
    EXPECT_TRUE(r.dump("inputs").has("Nadplata z poprz.kwartalu"));
    // 300 paid against 180 due: the overpayment of 120 is offered for future liabilities.
    const Dump& asked = r.dump("overpayment");
    EXPECT_TRUE(asked.has("║ Kwota nadplaty za kwartal:      120.00  ║")) << asked.text();
    EXPECT_TRUE(asked.has("║ Na poczet przyszlych zobowiaz: Tak/Nie:T║"));
    // The amount typed in the dialog is the one shown beside the overpayment.
    const Dump& info = r.dump("info");
    EXPECT_EQ(RTRIM(info.row(12).substr(info.row(12).find("│"))), "│NALEZNE ZOBOWIAZANIE                180")
        << info.text();
    EXPECT_TRUE(info.has("│Wplacone zaliczki                   300"));
    EXPECT_TRUE(info.has("│NADPLATA                            120"));
    EXPECT_TRUE(info.has("│Przeniesc nadpl.TAK                 100"));
    EXPECT_FALSE(info.has("DO ZAPLATY"));
    // The carry-over typed belongs to the quarter's first month; the information mode carries nothing on.
    EXPECT_EQ(month_value(4, "VAT760"), Decimal(50));
    EXPECT_EQ(month_value(5, "VATZALMIE"), Decimal(300));
    EXPECT_EQ(month_value(7, "VAT760"), Decimal(0));
}

}  // namespace
}  // namespace tvx::prog::testing
