// The payroll typed through the real program: the pay-tax table restored,
// an employee added with the office picker, hired in the pay-record list,
// and January's card computed from its base pay; the settings screens.
#include "payroll/ui/tests/payroll_prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(PayrollProg, AContractOfMandateEnteredAndComputed) {
    make_folder();
    add_company("ALFA");
    seed_pay_tax(dir());
    seed_person(dir(), 1, "NOWAK", "Z");
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          // "C - Płace...", "I - Inne wypłaty", "E - Ewidencja innych wypłat".
                          "keys 'C' 'I' 'E'\ndump empty\nkeys INS\ntext 20240305\ntext 1\nkeys ENTER ENTER ENTER\n"
                          "text 20240310\ntext NOWAK\nkeys ENTER\ntext ANNA\nkeys ENTER ENTER\ntext PROJEKT\n"
                          "keys ENTER ENTER\ndump stored\n"
                          // Enter: the computation menu; the gross, the contractor's rates, the cost, the health.
                          "keys ENTER '1'\ntext 1000\nkeys ENTER ENTER\n"
                          "keys '3'\ntext 9.76\nkeys ENTER ENTER\ntext 1.5\nkeys ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "dump contributions\nkeys ENTER\n"
                          "keys '4'\ntext 20\nkeys ENTER ENTER ENTER\n"
                          "keys '5' ENTER ENTER\ntext 9\nkeys ENTER ENTER ENTER ENTER ENTER\n"
                          "keys ESC\ndump computed\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("empty").has("EWIDENCJA  INNYCH  UMÓW  i  INNYCH  ŹRÓDEŁ  PRZYCHODÓW"))
        << r.dump("empty").text();
    EXPECT_TRUE(r.dump("stored").has(" 2024.03.05 1                           2024.03.10 PROJEKT"))
        << r.dump("stored").text();
    EXPECT_TRUE(r.dump("stored").has("Wykonawca: NOWAK, ANNA,"));
    EXPECT_TRUE(r.dump("stored").has("Tytuł: Zlecenia"));
    EXPECT_TRUE(r.dump("contributions").has("Rentowe            1.50       15.00   A          15.00"))
        << r.dump("contributions").text();
    EXPECT_TRUE(r.dump("contributions").has("Razem             11.26                         112.60"));
    const Dump& done = r.dump("computed");
    EXPECT_TRUE(done.has("Do wypłaty.....:     722.53")) << done.text();
    EXPECT_TRUE(done.has("Koszty:  20.00% A    177.48"));
    EXPECT_TRUE(done.has("Podatek:  12.00%     85.00"));
    auto umowy = dbf::Table::open(file("umowy.dbf"));
    ASSERT_TRUE(umowy.ok() && (*umowy)->go_to(1).ok());
    EXPECT_EQ((*umowy)->get("IDENT").text(), "    1");
    EXPECT_EQ((*umowy)->get("TYTUL").text(), "5 ");
    EXPECT_EQ((*umowy)->number("WAR_PUZ"), *Decimal::parse("79.87"));
    EXPECT_EQ((*umowy)->number("DO_WYPLATY"), *Decimal::parse("722.53"));
}

TEST_F(PayrollProg, APayoutEnteredThroughTheYearView) {
    make_folder();
    add_company("ALFA");
    seed_pay_tax(dir());
    seed_person(dir(), 1, "NOWAK", "E", *Date::from_ymd(2024, 1, 1));
    change("etaty.dbf", 1, {{"DO_WYPLATY", *Decimal::parse("4420.43")}, {"BRUT_RAZEM", Decimal(6000)}});
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'E'\ndump before\nkeys 'W' ENTER\ndump which\nkeys 'P'\ndump list\n"
                          "keys INS\ntext 20240131\nkeys ENTER\ndump added\nkeys ESC\ndump after\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("before").has(" Styczeń        6 000,00    4 420,43        0,00")) << r.dump("before").text();
    EXPECT_TRUE(r.dump("which").has("Wprowadzasz Zaliczke/Place (Z/P) !")) << r.dump("which").text();
    EXPECT_TRUE(r.dump("list").has("Wypłacone za 2024.01")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("added").has(" 2024.01.31 │    4 420,43")) << r.dump("added").text();
    const Dump& after = r.dump("after");
    EXPECT_TRUE(after.has(" Styczeń        6 000,00    4 420,43    4 420,43              2024.01")) << after.text();
    auto wyplaty = dbf::Table::open(file("wyplaty.dbf"));
    ASSERT_TRUE(wyplaty.ok() && (*wyplaty)->reccount() == 1 && (*wyplaty)->go_to(1).ok());
    EXPECT_EQ((*wyplaty)->number("KWOTA"), *Decimal::parse("4420.43"));
}

TEST_F(PayrollProg, TheTemplateEditorWritesOnlyAnAcceptedEdit) {
    make_folder();
    add_company("ALFA");
    write("umowa1.txt", from_utf8("Umowa z @NAZWISKO\r\n", CodePage::Cp852));
    const std::string before = read("umowa1.txt");
    const std::string to_templates =
        std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu + "keys 'C' 'I' 'U'\n";
    // Esc: nothing is written.
    ProgRun r = run(to_templates +
                    "dump picker\nkeys ENTER\ndump editor\ntext XYZ\nkeys ESC\n"
                    "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("picker").has("umowa1.txt")) << r.dump("picker").text();
    EXPECT_TRUE(r.dump("editor").has(" Edycja zbioru umowa1.txt ")) << r.dump("editor").text();
    EXPECT_TRUE(r.dump("editor").has("Umowa z @NAZWISKO"));
    EXPECT_EQ(read("umowa1.txt"), before);
    // F2 types a placeholder; Ctrl+W writes the file.
    write("start", "");
    r = run(to_templates +
            "keys ENTER\nkeys END F2\ndump fields\nkeys DOWN DOWN ENTER\nkeys 23\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("fields").has("#DZISIAJ")) << r.dump("fields").text();
    EXPECT_EQ(to_utf8(read("umowa1.txt"), CodePage::Cp852), "Umowa z @NAZWISKO@NAZWISKO\r\n");
}

TEST_F(PayrollProg, ANewEmployeesJanuaryCard) {
    make_folder();
    add_company("ALFA");
    add_tax_office();
    const ProgRun r =
        run(std::string(kDismissPrintAlert) +
            // Parameters, "Z - Parametry płacowe i ZUS", "T": the table of 2022 restored.
            "keys ENTER 'P' 'Z' 'T' 'D' 'T' END ENTER\ndump ppla\nkeys ESC ESC ESC ESC\n" + kToCompanyMenu +
            // "C - Płace...", "P - Pracownicy": the empty list opens the entry.
            "keys 'C' 'P'\ndump entry\n"
            "text KOWALSKI\nkeys ENTER\ntext JAN\nkeys ENTER ENTER 'E' 'M' ENTER\ntext 80010112340\n"
            "keys ENTER ENTER ENTER\ntext 19800101\n" +
            enters(15) +
            // The office field: the picker on the catalogue's office, Enter takes it.
            "keys ENTER ENTER\n"
            "keys 'T'\n" +
            enters(9) +
            "dump list\nkeys ESC\n"
            // "E - Etaty": the hiring date, then January's card.
            "keys 'E'\ndump records\nkeys ENTER\ndump nohire\nkeys ESC\nkeys 'M'\ntext 20240101\n" +
            enters(9) +
            "keys ENTER\ndump months\nkeys ENTER\ndump question\nkeys 'T'\nkeys ENTER\ndump item\n"
            "text 6000\nkeys ENTER ESC\n"
            // Item 6: the employee's contributions, each computed agreeing with its booked amount.
            "keys '6'\ndump contributions\nkeys ESC\n"
            "keys ESC\ndump summary\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("ppla").has("2022.01.01│  17.00  │    425,00│   Tak    │   Tak    │   Tak    "))
        << r.dump("ppla").text();
    EXPECT_TRUE(r.dump("ppla").has("2022.06.01│  12.00  │    300,00│   Nie    │   Nie    │   Nie    "));
    EXPECT_TRUE(r.dump("entry").has("I N F O R M A C J E   O   P R A C O W N I K A C H")) << r.dump("entry").text();
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has(" KOWALSKI                      JAN                           Etatowy Mężczyz PL"))
        << list.text();
    EXPECT_TRUE(list.has("Urząd skarbowy: WROCLAW - US WROCLAW"));
    EXPECT_TRUE(r.dump("records").has("K A R T O T E K I   W Y N A G R O D Z E Ń   P R A C O W N I K Ó W"))
        << r.dump("records").text();
    EXPECT_TRUE(r.dump("nohire").has("Brak daty przyjęcia do pracy")) << r.dump("nohire").text();
    EXPECT_TRUE(r.dump("months").has("1 - Styczeń")) << r.dump("months").text();
    EXPECT_TRUE(r.dump("question").has("Podstawic standardowe parametry placowe [T/N] ?"));
    EXPECT_TRUE(r.dump("item").has("Zasadnicza")) << r.dump("item").text();
    const Dump& summary = r.dump("summary");
    EXPECT_TRUE(summary.has("DO WYPŁATY........    4420.43")) << summary.text();
    EXPECT_TRUE(summary.has("Składki pracown..     822.60"));
    const Dump& contributions = r.dump("contributions");
    EXPECT_TRUE(contributions.has("Składki na ubezpieczen.")) << contributions.text();
    EXPECT_TRUE(contributions.has("║ Emerytalne         9.76     585.60    585.60          ║"));
    EXPECT_TRUE(contributions.has("║ Rentowe            1.50      90.00     90.00          ║"));
    EXPECT_TRUE(contributions.has("║ Chorobowe          2.45     147.00    147.00          ║"));
    EXPECT_TRUE(contributions.has("║ Razem             13.71     822.60    822.60          ║"));
    const Record jan = card(1);
    EXPECT_EQ(jan.get("DO_WYPLATY").number(), *Decimal::parse("4420.43"));
    EXPECT_EQ(jan.get("PODATEK").number(), Decimal(291));
    EXPECT_EQ(jan.get("WAR_PUZ").number(), *Decimal::parse("465.97"));
    EXPECT_EQ(jan.get("STAW_PODA2").number(), Decimal(12)) << "the 2022-06-01 rate is in force in 2024";
    EXPECT_EQ(jan.get("ODLICZ").number(), Decimal(300));
    EXPECT_EQ(jan.get("KOSZT").number(), Decimal(250));
}

TEST_F(PayrollProg, ACardWithoutAPayTaxRowIsRefused) {
    make_folder();
    add_company("ALFA");
    {
        // The built-in rows a new folder gets are gone.
        auto tab_pla = dbf::Table::open(file("tab_pla.dbf"), {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(tab_pla.ok() && (*tab_pla)->zap().ok());
    }
    seed_person(dir(), 1, "NOWAK", "E", *Date::from_ymd(2024, 1, 1));
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'E' ENTER ENTER\ndump refused\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("refused").has("Brak stawek w tabeli stawek podatku obowiązujących w dniu 2024.01.01"))
        << r.dump("refused").text();
    EXPECT_EQ(card(1).get("DO_WYPLATY").number(), Decimal(0));
}

TEST_F(PayrollProg, TheWithheldTaxInformationOfMarch) {
    payer_with_march();
    // March, "I - Informacje o...", "W - podatku od wypłat": the correction editor first.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys HOME ENTER '3' ENTER 'I' 'W'\ndump editor\nkeys ENTER\ndump section\nkeys 'Z'\n"
                          "keys DOWN DOWN ENTER\ntext 9\nkeys ENTER\ndump corrected\nkeys ESC ESC\ndump info\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("editor").has("E D Y C J A   P Ó L   P I T - 4 R")) << r.dump("editor").text();
    EXPECT_TRUE(r.dump("section").has(" 03 │          1           0│     291.00           0│"))
        << r.dump("section").text();
    EXPECT_TRUE(r.dump("corrected").has(" 03 │          1           0│     291.00           9│"))
        << r.dump("corrected").text();
    const Dump& info = r.dump("info");
    EXPECT_TRUE(info.has("INFORMACJA O PODATKU DOCHODOWYM OD ŁĄCZNEJ KWOTY WYPŁAT DOKONANYCH")) << info.text();
    EXPECT_TRUE(info.has("Za okres 2024.03"));
    EXPECT_TRUE(info.has("C.1  - liczba podatników / należne zaliczki           1          300.00")) << info.text();
    EXPECT_TRUE(info.has("C.9  - należności z art. 13                                             85.00"));
    EXPECT_TRUE(info.has("C.13 - kwota podatku do wpłaty                                         385.00"));
    EXPECT_TRUE(info.has(" Płatnik - KOWALSKI JAN"));
    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    ASSERT_TRUE(sums.ok());
    Decimal stored(-1);
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1))
        if ((*sums)->text("DEL") == "+" && (*sums)->text("MC") == " 3") stored = (*sums)->number("P4SUM_ZAL");
    EXPECT_EQ(stored, Decimal(9));
}

TEST_F(PayrollProg, ThePit4REDeclarationIsStored) {
    payer_with_march();
    // "D - Deklaracje", "4 - PIT-4R", "E - eDeklaracja"; the editor, the flags, a declaration.
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
            "keys HOME ENTER '3' ENTER 'D' '4'\ndump output\nkeys 'E'\nkeys ESC\ndump covid\n" + enters(12) +
            "dump purpose\nkeys 'D'\ndump stored\nkeys 'N'\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The box's two title lines stand inside its frame and leave nothing
    // behind on the company panel.
    const Dump& covid = r.dump("covid");
    EXPECT_EQ(covid.at(6, 16, 49), "║  COVID-19 - Przesunięcie terminu przekazania  ║") << covid.text();
    EXPECT_EQ(covid.at(7, 16, 49), "║ zrycz. podatku pobranego za poniższe miesiące ║") << covid.text();
    EXPECT_TRUE(r.dump("purpose").has("Deklaracja czy korekta")) << r.dump("purpose").text();
    EXPECT_FALSE(r.dump("purpose").has("przekazania")) << r.dump("purpose").text();
    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u) << r.dump("stored").text();
    EXPECT_EQ(docs[0].first, "PIT4R-13");
    const std::string& x = docs[0].second;
    EXPECT_NE(x.find("<P_12>1</P_12>"), std::string::npos) << x;
    EXPECT_NE(x.find("<P_18>291</P_18>"), std::string::npos) << x;
    EXPECT_NE(x.find("<P_48>85</P_48>"), std::string::npos);
    EXPECT_NE(x.find("<P_148>376</P_148>"), std::string::npos);
    EXPECT_NE(x.find("<KodUrzedu>1206</KodUrzedu>"), std::string::npos);
}

// The declarations menu stays drawn while its PIT-4R is filed: the question
// after the store stands over it, and the key after the answer goes to what
// the screen shows (here "D", the DRA item, whose choice opens over it).
TEST_F(PayrollProg, TheDeclarationsMenuIsDrawnWhileItsFilingAsksAndAfter) {
    payer_with_march();
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys HOME ENTER '3' ENTER 'D' '4'\ndump output\nkeys 'E'\nkeys ESC\n" + enters(12) +
                          "keys 'D'\ndump stored\nkeys 'N'\ndump after\nkeys 'D'\ndump dra\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* d : {"output", "stored", "after", "dra"}) {
        const Dump& screen = r.dump(d);
        EXPECT_TRUE(screen.has("4 - PIT-4R   (13)")) << d << "\n" << screen.text();
        EXPECT_TRUE(screen.has("C - RCA raport imienny")) << d << "\n" << screen.text();
    }
    EXPECT_TRUE(r.dump("output").has("E - eDeklaracja")) << r.dump("output").text();
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację. Czy przejść do listy eDeklaracji? (Tak/Nie)"))
        << r.dump("stored").text();
    EXPECT_TRUE(r.dump("dra").has("3 - Razem")) << r.dump("dra").text();
    EXPECT_EQ(stored().size(), 1u);
}

// The payroll company's e-declarations stored and their list opened from the
// question and left with Esc: the key then typed goes to the menu the screen
// shows.  From January's declarations box that is the box again (or the
// VAT-UE menu the file came from), whose "D" and Enter write the employees'
// DRA; from the company menu and the person list's PIT-11 it is the company
// menu, whose "D" opens the list again and writes no DRA.
TEST_F(PayrollProg, AfterTheDocumentListOfAPayrollDeclarationTheMenuShownTakesTheKey) {
    payer_with_march();
    pit11_person();
    append("rejs.dbf", {{"DEL", "+"},
                        {"FIRMA", "  1"},
                        {"MC", " 1"},
                        {"DZIEN", " 7"},
                        {"NUMER", "FV/UE"},
                        {"UE", "T"},
                        {"KRAJ", "DE"},
                        {"NR_IDENT", "DE123456789"},
                        {"NAZWA", "ODBIORCA"},
                        {"DATATRAN", *Date::from_ymd(2024, 1, 7)},
                        {"WART00", *Decimal::parse("2500.00")}});
    const std::string company = std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu;
    const std::string january = company + "keys HOME ENTER '1' ENTER 'D'\n";
    const std::string filed = "keys ESC\n" + enters(12) + "keys 'D'\n";
    const std::string box = "4 - PIT-4R   (13)", dra = "D - DRA deklaracja rozliczeniowa", list = "│Nr  │Rodzaj";
    struct Road {
        const char* name;
        const char* year;
        std::string keys, back;  // to the question after the store; after the list's Esc
        std::vector<std::string> shown;
        std::string opened;
        bool dra_written;
    };
    const Road roads[] = {
        {"PIT-4R", "2024", january + "keys '4' 'E'\n" + filed, "", {box, dra}, "3 - Razem", true},
        {"PIT-8AR", "2022", january + "keys '8' 'E'\n" + filed, "", {box, dra}, "3 - Razem", true},
        // "J - JPK_V7M", "E - eDeklaracja", "J - Deklaracja + rejestry": the
        // inputs, "INFORMACJA O PODATKU VAT", the telephone and the e-mail.
        {"JPK_V7M",
         "2024",
         january + "keys 'J' 'E' 'J'\n" + enters(10) +
             "keys ENTER\ntext 221234567\nkeys ENTER\ntext biuro@alfa.pl\nkeys ENTER\n",
         "",
         {box, dra},
         "3 - Razem",
         true},
        // The list gives back the VAT-UE menu it came from; its Esc the box.
        {"VAT-UE",
         "2024",
         january + "keys 'U'\nkeys ENTER\nkeys DOWN ENTER\n",
         "keys ESC\n",
         {box, dra},
         "3 - Razem",
         true},
        // The correction's list gives back its sections menu, whose "D" is section D.
        {"VAT-UEK",
         "2024",
         january + "keys 'U' 'K'\nkeys 'Z'\nkeys 'E'\n",
         "",
         {"Z - Zatwierdzenie"},
         "Informacja o nabyciach towarów",
         false},
        // Out of the box to the company menu, its "D - eDeklaracje" opened and left.
        {"PIT-4R, then the company menu's list",
         "2024",
         january + "keys '4' 'E'\n" + filed,
         "keys ESC ESC ESC\nkeys 'D'\nkeys ESC\n",
         {"D - eDeklaracje"},
         list,
         false},
        {"PIT-11",
         "2024",
         company + "keys 'C' 'P' ENTER 'E'\nkeys ENTER ENTER\nkeys ENTER ENTER\ntext 50\n" + enters(15),
         "keys ESC ESC\n",
         {"D - eDeklaracje"},
         list,
         false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        write("start", "");
        const std::string dra_file = std::string(road.year).substr(3) + "1019P00.kdu";
        fs::remove(file(dra_file));
        VarStore year;
        year.set("PARAM_ROK", Value(road.year));
        ASSERT_TRUE(year.save(file("param.mem"), "PARAM_").ok());
        const ProgRun r = run(road.keys + "dump stored\nkeys 'T'\ndump list\nkeys ESC\n" + road.back +
                              "dump after\nkeys 'D'\ndump next\nkeys ENTER\nkeys ENTER\ndump made\n"
                              "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();
        EXPECT_TRUE(r.dump("list").has(list)) << r.dump("list").text();
        const Dump& after = r.dump("after");
        for (const std::string& t : road.shown) EXPECT_TRUE(after.has(t)) << t << "\n" << after.text();
        EXPECT_FALSE(after.has(list)) << after.text();
        EXPECT_TRUE(r.dump("next").has(road.opened)) << r.dump("next").text();
        // January's DRA of the employees of company 1.
        EXPECT_EQ(fs::exists(file(dra_file)), road.dra_written) << r.dump("made").text();
        EXPECT_EQ(r.dump("made").has("Utworzono plik " + dra_file), road.dra_written) << r.dump("made").text();
    }
}

// A folder of the tax year 2022 files its PIT-8AR in the edition (12) of
// those years: a small contract's flat-rate tax of March.
TEST_F(PayrollProg, ThePit8arOf2022IsFiledInItsEdition12) {
    payer_with_march();
    VarStore year;
    year.set("PARAM_ROK", Value("2022"));
    ASSERT_TRUE(year.save(file("param.mem"), "PARAM_").ok());
    append("umowy.dbf", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"IDENT", "    2"},
                         {"TYTUL", "8"},
                         {"DATA_WYP", *Date::from_ymd(2022, 3, 20)},
                         {"BRUT_RAZEM", Decimal(200)},
                         {"PODATEK", Decimal(24)}});
    // "D - Deklaracje", "8 - PIT-8AR", "E - eDeklaracja"; the editor, the flags, a declaration.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys HOME ENTER '3' ENTER 'D'\ndump menu\nkeys '8'\nkeys 'E'\nkeys ESC\n" + enters(12) +
                          "keys 'D'\ndump stored\nkeys 'N'\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The item names the edition it files.
    EXPECT_TRUE(r.dump("menu").has("8 - PIT-8AR  (12)")) << r.dump("menu").text();
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();
    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u) << r.dump("stored").text();
    EXPECT_EQ(docs[0].first, "PIT8AR-12");
    const std::string& x = docs[0].second;
    // March's small contract in the row of its income (row 6, art. 30 ust. 1
    // pkt 5a), never in the other dues (row 33); the sum and the tax to pay.
    EXPECT_EQ(x.find("<P_396>"), std::string::npos) << x;
    for (const char* part : {"kodSystemowy=\"PT-8AR (12)\"", "<Rok>2022</Rok>", "<P_72>24</P_72>",
                             "<P_408>24.00</P_408>", "<P_432>24.00</P_432>"})
        EXPECT_NE(x.find(part), std::string::npos) << part << "\n" << x;
    EXPECT_EQ(xmllint(x, "crd.gov.pl/wzor/2022/04/15/11486/schemat.xsd"), "") << x;
}

TEST_F(PayrollProg, APersonsPit11IsCheckedAndFiled) {
    payer_with_march();
    pit11_person();
    change("prac.dbf", 1, {{"KOR_PRZY", Decimal(100)}});
    // March's full-time card with its costs and health contribution, and a
    // contract of mandate of the same person paid on 20 March.
    change("etaty.dbf", 3, {{"KOSZT", Decimal(250)}, {"WAR_PUZ", *Decimal::parse("465.97")}});
    append("umowy.dbf", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"IDENT", "    1"},
                         {"TYTUL", "5"},
                         {"DATA_WYP", *Date::from_ymd(2024, 3, 20)},
                         {"BRUT_RAZEM", Decimal(1000)},
                         {"KOSZT", Decimal(200)},
                         {"WAR_PSUM", *Decimal::parse("137.10")},
                         {"WAR_PUZ", *Decimal::parse("77.66")},
                         {"PODATEK", Decimal(85)}});
    // "C - Płace...", "P - Pracownicy", Enter, "E - eDeklaracja"; the period and the choices as offered,
    // a changed cost correction.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'P' ENTER 'E'\ndump dates\nkeys ENTER ENTER\ndump choices\nkeys ENTER ENTER\n"
                          "text 50\n" +
                          enters(15) +
                          "dump check\nkeys 'N'\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dates").has("Podaj okres do PIT-11 Od:2024.01.01  Do:2024.12.31")) << r.dump("dates").text();
    EXPECT_TRUE(r.dump("dates").has("Etat-poczatek"));
    EXPECT_TRUE(r.dump("choices").has("Cel zlozenia formularza (zlozenie Informacji/Korekta) :  I"))
        << r.dump("choices").text();
    EXPECT_TRUE(r.dump("choices").has("Przy            100.00"));
    // The program's own check passed: the document is stored.
    EXPECT_TRUE(r.dump("check").has("Utworzono eDeklarację")) << r.dump("check").text();
    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u) << r.dump("check").text();
    EXPECT_EQ(docs[0].first, "PIT11-29");
    const std::string& x = docs[0].second;
    // The card's pay with the correction of 100, its costs with the typed 50,
    // its tax; the contract in its own row; the contributions of both.
    for (const char* box :
         {"<P_29>6100.00</P_29>", "<P_30>300.00</P_30>", "<P_31>5800.00</P_31>", "<P_33>291</P_33>",
          "<P_58>1000.00</P_58>", "<P_59>200.00</P_59>", "<P_60>800.00</P_60>", "<P_61>85</P_61>",
          "<P_95>959.70</P_95>", "<P_122>543.63</P_122>", "<PESEL>80010112345</PESEL>", "kodSystemowy=\"PIT-11 (29)\""})
        EXPECT_NE(x.find(box), std::string::npos) << box << "\n" << x;
    EXPECT_EQ(xmllint(x, "PIT-11_29/PIT-11.xsd"), "") << x;
    auto prac = dbf::Table::open(file("prac.dbf"));
    ASSERT_TRUE(prac.ok() && (*prac)->go_to(1).ok());
    EXPECT_EQ((*prac)->number("KOR_PRZY"), Decimal(100));
    EXPECT_EQ((*prac)->number("KOR_KOSZ"), Decimal(50)) << "Enter stores the corrections on the person";
}

TEST_F(PayrollProg, AForeignPersonsCorrectedIft1IsFiledWithItsAttachment) {
    foreign_contractor(true);
    // "C - Płace...", "P - Pracownicy", Enter, "I - Deklaracja IFT-1/IFT-1R", "E - eDeklaracja"; a
    // correction of the year's IFT-1 (not annual; a full one-letter field moves on by itself), its
    // justification confirmed with Alt-W.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'P' ENTER\ndump kinds\nkeys 'I' 'E'\ndump dialog\ntext K\ntext N\n"
                          "keys ENTER ENTER ENTER ENTER\ndump justification\n"
                          "text Błędna stawka podatku.\nkeys ALT_W\ndump check\nkeys 'N'\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("kinds").has("I - Deklaracja IFT-1/IFT-1R")) << r.dump("kinds").text();
    EXPECT_TRUE(r.dump("dialog").has("Roczny (IFT-1R)")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("justification").has("Treść uzasadnienia korekty")) << r.dump("justification").text();
    EXPECT_TRUE(r.dump("check").has("Utworzono eDeklarację")) << r.dump("check").text();
    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u) << r.dump("check").text();
    EXPECT_EQ(docs[0].first, "IFT1-16");
    const std::string& x = docs[0].second;
    for (const char* part :
         {"<CelZlozenia poz=\"P_7\">2</CelZlozenia>", "<P_D71>1000.00</P_D71>", "<P_D72>20.00</P_D72>",
          "<P_D73>200.00</P_D73>", "<KodKrajuWydania poz=\"P_27A\">DE</KodKrajuWydania>",
          // The attachment its official schema takes: ORD-ZU (3) 8-0E.
          "<zzu:Zalacznik_ORD-ZU xmlns:zzu=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/03/14/eD/ORDZU/\">",
          "wersjaSchemy=\"8-0E\">ORD-ZU</zzu:KodFormularza>", "<zzu:P_13>Błędna stawka podatku.</zzu:P_13>"})
        EXPECT_NE(x.find(part), std::string::npos) << part << "\n" << x;
    EXPECT_EQ(xmllint(x, "crd.gov.pl/wzor/2022/03/28/11451/schemat.xsd"), "") << x;
}

// A foreign person whose father's and mother's names, street and postcode
// are not known, of a payer whose street is blank: the IFT-1 leaves those
// optional elements out and its check passes.
TEST_F(PayrollProg, AnIft1WithTheOptionalDetailsBlankIsFiled) {
    foreign_contractor(false);
    // "C - Płace...", "P - Pracownicy", Enter, "I - Deklaracja IFT-1/IFT-1R", "E - eDeklaracja": the
    // year's IFT-1, not annual.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'P' ENTER 'I' 'E'\ntext D\ntext N\nkeys ENTER ENTER ENTER ENTER\n"
                          "dump check\nkeys 'N'\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.dump("check").has("Weryfikacja zakończona niepowodzeniem")) << r.dump("check").text();
    EXPECT_TRUE(r.dump("check").has("Utworzono eDeklarację")) << r.dump("check").text();
    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u) << r.dump("check").text();
    EXPECT_EQ(docs[0].first, "IFT1-16");
    const std::string& x = docs[0].second;
    for (const char* gone : {"<ImieOjca", "<ImieMatki", "<etd:Ulica", "></"})
        EXPECT_EQ(x.find(gone), std::string::npos) << gone << "\n" << x;
    // The payer's postcode only: the person's is not known.
    const size_t postcode = x.find("<etd:KodPocztowy");
    ASSERT_NE(postcode, std::string::npos) << x;
    EXPECT_EQ(x.find("<etd:KodPocztowy", postcode + 1), std::string::npos) << x;
    EXPECT_NE(x.find("<MiejsceUrodzenia>BERLIN</MiejsceUrodzenia>"), std::string::npos) << x;
    EXPECT_EQ(xmllint(x, "crd.gov.pl/wzor/2022/03/28/11451/schemat.xsd"), "") << x;
}

TEST_F(PayrollProg, TheSalaryTransfersOfJanuary) {
    make_folder();
    add_company("ALFA");
    seed_person(dir(), 1, "NOWAK", "E", *Date::from_ymd(2024, 1, 1));
    seed_person(dir(), 2, "ADAMSKA", "E", *Date::from_ymd(2024, 1, 1));
    change("prac.dbf", 1, {{"BANK", "PKO BP"}, {"KONTO", "11 10201026 0000 1111 2222 3333"}});
    change("prac.dbf", 2, {{"BANK", "MBANK"}, {"KONTO", "22 11402004 0000 4444 5555 6666"}});
    change("etaty.dbf", 1, {{"DO_WYPLATY", *Decimal::parse("4420.43")}, {"PRZEL_NAKO", Decimal(4000)}});
    change("etaty.dbf", 13, {{"DO_WYPLATY", Decimal(3000)}, {"PRZEL_NAKO", *Decimal::parse("1500.50")}});
    // January, "L - Listy wypłat...", "P - przelewy płac"; F3 the bank order.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys HOME ENTER '1' ENTER 'L' 'P'\ndump list\nkeys F3\ndump by_bank\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has("LISTA PRZELEWÓW WYPŁAT NA KONTA PRACOWNIKÓW")) << list.text();
    EXPECT_EQ(list.row(6), "│ADAMSKA ANNA                      │22 11402004 0000 4444 555│3 000,00│1 500,50│");
    EXPECT_EQ(list.row(7), "│NOWAK ANNA                        │11 10201026 0000 1111 222│4 420,43│4 000,00│");
    EXPECT_TRUE(list.has(" Bank pracownika:MBANK"));
    // The bank order puts NOWAK's bank first; the highlight stays on ADAMSKA.
    const Dump& by_bank = r.dump("by_bank");
    EXPECT_EQ(by_bank.row(6), "│NOWAK ANNA                        │11 10201026 0000 1111 222│4 420,43│4 000,00│")
        << by_bank.text();
    EXPECT_TRUE(by_bank.has(" Bank pracownika:MBANK"));
}

TEST_F(PayrollProg, TheSettingsScreens) {
    make_folder();
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          // "R - Parametry księgowania": order 3 while the ordinals are off.
                          "keys ENTER 'P' 'R'\ndump posting\nkeys 'M' ENTER ENTER '3'\ndump refused\n"
                          "keys ENTER\nkeys '2' ENTER ENTER ENTER ENTER\ndump saved\nkeys ESC\n"
                          // "Z", "P": the payroll rates; the first call writes the
                          // missing "param_ppk.mem" and returns.
                          "keys 'Z' 'P'\nkeys 'P'\ndump rates\nkeys ESC ESC\n"
                          "keys 'N'\ndump corrections\nkeys ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("posting").has("Sortowanie dokumentów w księdze")) << r.dump("posting").text();
    EXPECT_TRUE(r.dump("refused").has("Ta opcja dostępna jest jedyne przy włączonej Lp. księgi"))
        << r.dump("refused").text();
    EXPECT_TRUE(r.dump("saved").has("2 - Dzień")) << r.dump("saved").text();
    auto saved = read_mem_file(file("parksg.mem"));
    ASSERT_TRUE(saved.ok());
    std::string order;
    for (const auto& v : *saved)
        if (v.first == "PARAM_KSLP") order = v.second.text();
    EXPECT_EQ(ALLTRIM(order), "2");
    const Dump& rates = r.dump("rates");
    EXPECT_TRUE(rates.has("-liczba dni wolnych finans.100%")) << rates.text();
    EXPECT_TRUE(rates.has("Ubezpieczony"));
    EXPECT_EQ(rates.at(11, 65, 5), " 9.76") << rates.text();
    EXPECT_EQ(rates.at(12, 75, 5), " 6.50");
    EXPECT_TRUE(exists("param_ppk.mem"));
    EXPECT_TRUE(r.dump("corrections").has("PARAMETRY DO OBLICZANIA KOREKT")) << r.dump("corrections").text();
}

}  // namespace
}  // namespace tvx::prog::testing

namespace tvx::prog::testing {
namespace {

// Two workstations on one data folder: one computes the PIT-4R of March
// again and again after storing a correction, the other gathers the
// contract summary again and again, while a third (this test) keeps every
// table they read open.  A table opened exclusively by either would be
// refused; a correction or a contract lost would show in the figures.
TEST_F(PayrollProg, TwoWorkstationsRunThePit4RAndTheContractSummaryAtOnce) {
    payer_with_march();
    std::vector<std::unique_ptr<dbf::Table>> held;
    for (const char* name : {"prac.dbf", "prac_hz.dbf", "etaty.dbf", "umowy.dbf", "suma_mc.dbf", "spolka.dbf",
                             "urzedy.dbf", "firma.dbf"}) {
        auto t = dbf::Table::open(file(name));
        ASSERT_TRUE(t.ok()) << name;
        held.push_back(std::move(*t));
    }
    constexpr int kRounds = 25;
    // March, "I - Informacje o...", "W - podatku od wypłat": the correction 9 of C.2 stored once,
    // before the two start, so that neither's keys wait on the other's start-up ...
    const std::string to_march =
        std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu + "keys HOME ENTER '3' ENTER\n";
    const ProgRun stored = run(to_march +
                               "keys 'I' 'W'\nkeys ENTER 'Z' DOWN DOWN ENTER\ntext 9\n"
                               "keys ENTER ESC ESC\nkeys ESC ESC\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
    // ... then the information again and again.
    std::string pit4 = to_march;
    // "C - Płace...", "I - Inne wypłaty", "Z - Zestawienie innych wypłat": the summary of the year
    // gathered again and again up to its output choice.
    std::string summary = std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu + "keys 'C' 'I'\n";
    for (int i = 0; i < kRounds; ++i) {
        pit4 += "keys 'I' 'W'\nkeys ESC\ndump info" + std::to_string(i) + "\nkeys ESC ESC\n";
        summary += "keys 'Z'\n" + enters(6) + "dump output" + std::to_string(i) + "\nkeys ESC\n";
    }
    pit4 += "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n";
    summary += "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n";
    const auto [a, b] = run_together(pit4, summary);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    for (int i = 0; i < kRounds; ++i) {
        const Dump& info = a.dump("info" + std::to_string(i));
        ASSERT_TRUE(info.has("C.13 - kwota podatku do wpłaty                                         385.00"))
            << i << "\n"
            << info.text();
        const Dump& output = b.dump("output" + std::to_string(i));
        ASSERT_TRUE(output.has("[ Graficzny ]  [ Tekstowy ]")) << i << "\n" << output.text();
    }
    // The correction is stored once, in March's row; the contracts are all there.
    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    ASSERT_TRUE(sums.ok());
    int march = 0;
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1))
        if ((*sums)->text("DEL") == "+" && (*sums)->text("MC") == " 3") {
            ++march;
            EXPECT_EQ((*sums)->number("P4SUM_ZAL"), Decimal(9));
        }
    EXPECT_EQ(march, 1);
    EXPECT_EQ(held[3]->reccount(), 1u);
}

// The contracts list shows its current row as every list does: the first
// contract on entry, and a contract just added afterwards, whose
// computation Enter then opens.
TEST_F(PayrollProg, TheContractsListShowsItsCurrentRowAndANewContractBecomesIt) {
    make_folder();
    const std::string key = add_company("ALFA");
    seed_pay_tax(dir());
    seed_person(dir(), 1, "NOWAK", "Z");
    seed_person(dir(), 2, "ADAMSKA", "Z");
    for (auto [number, ident, month] :
         {std::tuple{"1", "    1", 1}, {"2", "    1", 2}, {"3", "    1", 4}, {"4", "    1", 5}}) {
        append("umowy.dbf", {{"DEL", "+"},
                             {"FIRMA", key},
                             {"IDENT", ident},
                             {"NUMER", number},
                             {"TYTUL", "5"},
                             {"DATA_UMOWY", *Date::from_ymd(2024, month, 10)},
                             {"TEMAT1", std::string("UMOWA ") + number}});
    }
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'I' 'E'\ndump entry\nkeys DOWN\ndump second\n"
                          // Contract 5 of ADAMSKA, dated in March.
                          "keys INS\ntext 20240310\ntext 5\nkeys ENTER ENTER ENTER\n"
                          "text 20240320\ntext ADAMSKA\nkeys ENTER\ntext ANNA\nkeys ENTER ENTER\ntext UMOWA 5\n"
                          "keys ENTER ENTER\ndump added\nkeys ENTER\ndump computation\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The rows of the list holding a text, and the row whose colours are not
    // those of the others.
    auto highlighted = [](const Dump& d) {
        std::vector<int> rows;
        for (int row = 4; row <= 11; ++row)
            if (!RTRIM(d.row(row)).empty()) rows.push_back(row);
        int odd = -1, count = 0;
        for (int row : rows) {
            int same = 0;
            for (int other : rows) same += d.attr(other, 2) == d.attr(row, 2);
            if (same == 1) {
                odd = row;
                ++count;
            }
        }
        return count == 1 && rows.size() > 2 ? odd : -1;
    };
    const Dump& entry = r.dump("entry");
    EXPECT_TRUE(entry.has(" 2024.01.10 1")) << entry.text();
    EXPECT_EQ(highlighted(entry), 4) << entry.text();
    EXPECT_EQ(highlighted(r.dump("second")), 5) << r.dump("second").text();
    const Dump& added = r.dump("added");
    const int row = highlighted(added);
    ASSERT_GE(row, 4) << added.text();
    EXPECT_NE(added.row(row).find(" 2024.03.10 5 "), std::string::npos) << added.text();
    EXPECT_TRUE(added.has("Wykonawca: ADAMSKA, ANNA,")) << added.text();
    const Dump& computation = r.dump("computation");
    EXPECT_TRUE(computation.has("1 - Przychody opodatkowane")) << computation.text();
    EXPECT_TRUE(computation.has("Wykonawca: ADAMSKA, ANNA,")) << computation.text();
    EXPECT_TRUE(computation.has("UMOWA 5")) << computation.text();
}

// The persons' list heads its last column whole, and the PIT-11 dialog's
// list of the cost boxes' meanings stays inside its frame.
TEST_F(PayrollProg, ThePersonsListAndThePit11DialogKeepTheirColumnsAndFrame) {
    payer_with_march();
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\n" + kToCompanyMenu +
                          "keys 'C' 'P'\ndump list\nkeys ENTER 'E'\nkeys ENTER ENTER\ndump choices\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct Expected {
        const char* dump;
        int row, col;
        std::string text;
    };
    for (const Expected& e : {
             Expected{"list", 3, 69, "Płeć   Kraj"},
             Expected{"choices", 15, 5, "0 - puste, 1 - jeden stosunek, 2 - więcej niż jeden,   "},
             Expected{"choices", 16, 5, "3 - jeden podwyższone, 4 - więcej niż jeden podwyższone"},
             Expected{"choices", 15, 78, "║"},
             Expected{"choices", 16, 78, "║"},
         }) {
        const Dump& d = r.dump(e.dump);
        EXPECT_EQ(d.at(e.row, e.col, static_cast<int>(utf8::length(e.text))), e.text)
            << e.dump << " row " << e.row << "\n"
            << d.text();
    }
}

}  // namespace
}  // namespace tvx::prog::testing
