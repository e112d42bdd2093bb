// The SAF-T runs through the real program: the declarations item's JPK_V7
// and the register printouts' JPK_VAT, stored in the document store and
// checked by xmllint against the official schemas.
#include <cstdio>

#include "base/xbase.h"
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The print alert, main menu "F", the company accepted, "P": the month chooser.
const std::string kToChooser =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\n";
// From a box of the monthly menu back out and quit.
const std::string kQuit = "keys ESC ESC ESC ESC ESC ENTER\n";

// Each test fills the tables through these helpers, sends one key script to the program, then
// checks two things: the screens saved under `dump` names and what the run left in the document
// store. The filling has to come before run(), since the helpers write straight into the dbf
// files.
class ProgJpk : public ProgTest {
protected:
    // A company with its tax office, NIP and e-mail; `vat_form` "7 " or "7K".
    void company(const std::string& vat_form) {
        // The folder and the company come first because edit() opens tables that must already
        // exist, and the firma.dbf edit below goes to record 1.
        make_folder();
        add_company("ALFA", false, "T", vat_form);
        // SKARB 1 in the company's record gives it a tax office. With SKARB 0 the JPK_VAT item
        // refuses to work, which ACompanyWithoutItsTaxOfficeWritesNothing relies on.
        edit("urzedy.dbf", 0, {{"DEL", "+"}, {"URZAD", "US Warszawa"}, {"KODURZEDU", "1471"}});
        // SPOLKA true keeps the owner's birth date out of the JPK_V7 checks; a test that wants
        // that check sets it to false. The phone and e-mail reappear as the proposed values in the
        // file's data dialog.
        edit("firma.dbf", 1,
             {{"NAZWA_SKR", "Alfa Handel"},
              {"SPOLKA", true},
              {"NIP", "526-000-12-46"},
              {"SKARB", 1},
              {"PARAM_WOJ", "MAZOWIECKIE"},
              {"PARAM_POW", "Warszawa"},
              {"GMINA", "Warszawa"},
              {"ULICA", "Prosta"},
              {"NR_DOMU", "1"},
              {"MIEJSC", "Warszawa"},
              {"KOD_P", "00-001"},
              {"POCZTA", "Warszawa"},
              {"EMAIL", "biuro@alfa.pl"},
              {"TEL", "221234567"}});
    }
    // Writes the fields into record `recno` of a table (0: a new record).
    void edit(const char* table, uint32_t recno, const Record& fields) {
        // The table is opened anew for each call and the handle ends with the function, so none is
        // left over from here when the program runs. An ASSERT in a helper leaves only the helper:
        // a failed edit marks the test as failed, but the test's next lines still run.
        auto t = dbf::Table::open(file(table));
        ASSERT_TRUE(t.ok());
        dbf::Table& d = **t;
        // Record numbers passed here start at 1, which leaves 0 free to mean append. A new record
        // needs the append lock before append_blank and is then the current one, while an existing
        // record has to be reached with go_to and locked by number.
        if (recno == 0) {
            ASSERT_TRUE(d.lock_append());
            ASSERT_TRUE(d.append_blank().ok());
        } else {
            ASSERT_TRUE(d.go_to(recno).ok());
            ASSERT_TRUE(d.lock_record(recno));
        }
        // Fields not listed keep their values, so a test can call company() and then change just
        // SKARB or NIP in the same record. The field's name is printed when a put fails, as the
        // failing line is the same for every field.
        for (const auto& [name, value] : fields) ASSERT_TRUE(d.put(name, value).ok()) << name;
        // The commit comes before the unlock, so the locks are given up only once the record's
        // fields are written.
        ASSERT_TRUE(d.commit().ok());
        d.unlock_all();
    }
    // `month` is two characters padded with a space, as in " 5". It goes as it stands into MC and
    // MCS, and VAL turns it into a number for the date: " 5" gives 5 and so 2024-05-10. Net 100
    // with VAT 23 is what later appears in the file as 23.00.
    void sale(const std::string& month, const char* number) {
        edit("rejs.dbf", 0,
             {{"DEL", "+"},
              {"FIRMA", "  1"},
              {"MC", month},
              {"DZIEN", "10"},
              {"NUMER", number},
              {"NAZWA", "ODBIORCA"},
              {"ADRES", "Polna 1"},
              {"NR_IDENT", "5260001246"},
              {"ROKS", "2024"},
              {"MCS", month},
              {"DZIENS", "10"},
              {"DATATRAN", *Date::from_ymd(2024, VAL(month).to_int(), 10)},
              {"RACH", "F"},
              {"WART22", Decimal(100)},
              {"VAT22", Decimal(23)},
              {"KOLUMNA", " 7"}});
    }
    // One undeleted row of edeklar.dbf together with the text of the XML file its ID leads to.
    struct Stored {
        std::string code;
        bool correction;
        std::string month;
        std::string xml;
    };
    // Rows come in the order the table is walked, which lets the tests take docs[0] as the first
    // file stored and docs[1] as the second. If the table can't be opened the result is empty, but
    // the EXPECT has already failed the test, so a check for "nothing stored" can't pass by
    // mistake.
    std::vector<Stored> stored() {
        std::vector<Stored> out;
        auto t = dbf::Table::open(file("edeklar.dbf"));
        EXPECT_TRUE(t.ok());
        // EXPECT doesn't leave the function, and ASSERT can't be used in one that returns a value,
        // so this return is what keeps the loop from using a table that failed to open.
        if (!t.ok()) return out;
        for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1)) {
            if ((*t)->deleted()) continue;
            // The file's name is the ID filled with zeros to six digits: ID 1 is read from
            // XML/000001.xml.
            out.push_back({(*t)->text("RODZAJ"), (*t)->logical("KOREKTA"), (*t)->text("MIESIAC"),
                           read("XML/" + STRZERO((*t)->number("ID"), 6) + ".xml")});
        }
        return out;
    }
    // xmllint's verdict on a stored document with the official schema, offline.
    std::string xmllint(const std::string& xml, const std::string& schema) {
        // The same name is used for each check and overwritten. xmllint repeats the path in its
        // verdict, so the tests build their expected text from this very name; changing it here
        // means changing it there.
        const fs::path doc = root() / "check.xml";
        // The stream is a temporary, closed at the end of this statement, so the whole document is
        // on disk before xmllint starts.
        std::ofstream(doc, std::ios::binary) << xml;
        const fs::path xsd = fs::path(TVX_XSD_DIR);
        // The quotes are needed because the schemas' file names contain parentheses, which the
        // shell would otherwise take as syntax. With --nonet nothing is fetched, so imported
        // schemas have to be found through the catalog. xmllint writes its verdict to stderr and
        // popen reads only stdout, hence the 2>&1.
        const std::string command = "XML_CATALOG_FILES='" + (xsd / "catalog.xml").string() +
                                    "' xmllint --noout --nonet --schema '" + (xsd / schema).string() + "' '" +
                                    doc.string() + "' 2>&1";
        std::string out;
        // If the command can't be started the result stays empty, and if xmllint isn't installed
        // it holds the shell's message. Neither equals the expected "validates" line, so a check
        // that couldn't be made counts as a failure.
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
            pclose(p);
        }
        return out;
    }
};

// An exact match, spaces and case included, so an expected
// `<PodatekNalezny>23.00</PodatekNalezny>` fixes the number's format as well as its value.
bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(ProgJpk, AQuarterlyCompanyInFebruaryGetsTheRegistersOnly) {
    company("7K");
    sale(" 2", "FV/1/2024");
    // 'D' opens the declarations box, 'J' its JPK_V7 and 'E' the e-declaration. In the dialog two
    // ENTERs pass the phone and the e-mail, and 'T' answers the correction question, which stood
    // at N when "dialog" was dumped. The last 'N' declines the document list.
    const ProgRun r = run(kToChooser +
                          "keys '2' ENTER 'D' 'J'\n"
                          "dump output\n"
                          "keys 'E'\n"
                          "dump dialog\n"
                          "keys ENTER ENTER 'T' ENTER\n"
                          "dump stored\n"
                          "keys 'N'\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("output").has(" E - eDeklaracja ")) << r.dump("output").text();
    const Dump& dialog = r.dump("dialog");
    // No scope question: straight to the file's data with the correction question.
    EXPECT_FALSE(dialog.has("Tylko rejestry")) << dialog.text();
    EXPECT_TRUE(dialog.has("Numer telefonu: 221234567")) << dialog.text();
    EXPECT_TRUE(dialog.has("biuro@alfa.pl"));
    EXPECT_TRUE(dialog.has("Korekta deklaracji (Tak/Nie): N"));
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();

    const auto docs = stored();
    // ASSERT rather than EXPECT, because docs[0] is read next and must exist.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].code, "JPKV7K-2");
    EXPECT_TRUE(docs[0].correction);
    EXPECT_EQ(docs[0].month, " 2");
    const std::string& x = docs[0].xml;
    // "7K" settles by the quarter and February doesn't end one, so the file holds the registers
    // without the declaration part.
    EXPECT_FALSE(has(x, "<Deklaracja>"));
    // The 'T' typed in the dialog shows up twice: as KOREKTA in the store and as purpose 2 in the
    // file.
    EXPECT_TRUE(has(x, "<CelZlozenia poz=\"P_7\">2</CelZlozenia>"));
    EXPECT_TRUE(has(x, "<DowodSprzedazy>FV/1/2024</DowodSprzedazy>"));
    EXPECT_TRUE(has(x, "<PodatekNalezny>23.00</PodatekNalezny>"));
    // The whole output is compared, so a warning printed next to the verdict fails the test too.
    EXPECT_EQ(xmllint(x, "JPK_V7K_2/Schemat_JPK_V7K(2)_v1-0E.xsd"), std::string(root() / "check.xml") + " validates\n");
}

TEST_F(ProgJpk, JpkVatNumbersItsSubmissions) {
    company("7 ");
    sale(" 5", "FV/5/2024");
    // The first pass accepts the proposed version and number and stores the file. The second pass
    // chooses '8' again from the same box and types '2' over the proposed number before storing.
    const ProgRun r = run(kToChooser +
                          "keys '5' ENTER 'R' '8'\n"
                          "dump version\n"
                          "keys ENTER\n"
                          "dump first\n"
                          "keys ENTER ENTER 'N'\n"
                          "keys '8' ENTER\n"
                          "dump next\n"
                          "keys '2' ENTER ENTER 'N'\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("version").has("JPK_VAT wersja 2 (do 2017)")) << r.dump("version").text();
    EXPECT_TRUE(r.dump("first").has("Numer kolejnej wersji ( 0 - pierwsze złożenie ):   0")) << r.dump("first").text();
    // Storing number 0 raised the proposal to 1. The script then types 2 over it, so the second
    // file carries 2 and no file carries 1.
    EXPECT_TRUE(r.dump("next").has("Numer kolejnej wersji ( 0 - pierwsze złożenie ):   1")) << r.dump("next").text();

    const auto docs = stored();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].code, "JPKVAT-3");
    // No correction question is asked on this road: the number decides. 0 is a first submission,
    // and the 2 typed in the second pass makes that file a correction.
    EXPECT_FALSE(docs[0].correction);
    EXPECT_TRUE(docs[1].correction);
    EXPECT_TRUE(has(docs[0].xml, "<CelZlozenia>0</CelZlozenia>"));
    EXPECT_TRUE(has(docs[1].xml, "<CelZlozenia>2</CelZlozenia>"));
    // No purchases: the placeholder row, counted.
    EXPECT_TRUE(has(docs[0].xml, "<DowodZakupu>BRAK</DowodZakupu>"));
    EXPECT_TRUE(has(docs[0].xml, "<LiczbaWierszyZakupow>1</LiczbaWierszyZakupow>"));
    // Each document is written over check.xml in turn, which is why one expected text serves both.
    for (const Stored& d : docs)
        EXPECT_EQ(xmllint(d.xml, "JPK_VAT_3/Schemat_JPK_VAT(3)_v1-1.xsd"),
                  std::string(root() / "check.xml") + " validates\n");
    // The month's next number is kept.
    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    ASSERT_TRUE(sums.ok());
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1)) {
        // The kept number follows the last one used, not the count of files: two files were
        // stored, the last with number 2, so 3 is expected.
        if ((*sums)->text("MC") == " 5") {
            EXPECT_EQ((*sums)->number("WERJPKVAT"), Decimal(3));
        }
    }
}

TEST_F(ProgJpk, ACompanyWithoutItsTaxOfficeWritesNothing) {
    company("7 ");
    // Overwrites one field of the record company() has just filled; the rest of the company stays
    // valid, so the missing office is the only reason to refuse.
    edit("firma.dbf", 1, {{"SKARB", 0}});
    // The message stands where the version box would otherwise open after '8', and the ENTER only
    // dismisses it.
    const ProgRun r = run(kToChooser +
                          "keys '5' ENTER 'R' '8'\n"
                          "dump refused\n"
                          "keys ENTER\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("refused").has("Proszę wybrać urząd skarbowy w informacji o firmie."))
        << r.dump("refused").text();
    EXPECT_TRUE(stored().empty());
}

// JPK_V7 of a natural person whose owner has no birth date, and of a
// company without its NIP: each refusal says which field of which screen
// to fill, before the file's data are asked (the registers' alone in
// February, the VAT return's dialog too at the quarter's end), and nothing
// is stored.
TEST_F(ProgJpk, AMissingIdentityElementNamesItsScreenAndField) {
    company("7K");
    sale(" 2", "FV/1/2024");
    // SPOLKA false makes the company a natural person, for whom JPK_V7 needs a birth date. The
    // owner's row added next has the same name and leaves the date out, and the refusal is
    // expected to print that name.
    edit("firma.dbf", 1, {{"SPOLKA", false}, {"NAZWISKO", "KOWALSKI JAN"}});
    edit("spolka.dbf", 0, {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "KOWALSKI JAN"}});
    const std::string keys = kToChooser + "keys '2' ENTER 'D' 'J'\nkeys 'E'\ndump refused\nkeys ENTER\n" + kQuit;
    for (const char* month : {"2", "3"}) {
        SCOPED_TRACE(month);
        // The tests that run the program several times in one folder write an empty `start` file
        // before each run; keep this when adding a run.
        write("start", "");
        const ProgRun r =
            run(kToChooser + "keys '" + month + "' ENTER 'D' 'J'\nkeys 'E'\ndump refused\nkeys ENTER\n" + kQuit);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Dump& birth = r.dump("refused");
        EXPECT_TRUE(birth.has("Plik JPK_V7 wymaga daty urodzenia właściciela KOWALSKI JAN.")) << birth.text();
        EXPECT_TRUE(birth.has("\"W - Informacje o właścicielach firmy\", pole \"Data urodzenia\".")) << birth.text();
        EXPECT_FALSE(birth.has("Numer telefonu:")) << birth.text();
        // Checked inside the loop, so a file wrongly stored in February is reported under that
        // month.
        EXPECT_TRUE(stored().empty());
    }
    ProgRun r;

    // Setting SPOLKA back to true lifts the need for a birth date, which is still missing. Without
    // that the first refusal could hide the one about the NIP.
    edit("firma.dbf", 1, {{"SPOLKA", true}, {"NIP", ""}});
    write("start", "");
    r = run(keys);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& nip = r.dump("refused");
    EXPECT_TRUE(nip.has("Plik JPK_V7 wymaga NIP firmy (10 cyfr).")) << nip.text();
    EXPECT_TRUE(nip.has("\"F - Informacje o firmie\", pole \"NIP\".")) << nip.text();
    EXPECT_TRUE(stored().empty());
}

TEST_F(ProgJpk, TheLedgerPrintoutStoresAJpkPkpirCorrection) {
    company("7 ");
    // Month and day are padded with spaces, " 4" and " 3", and come out in the file as 2024-04-03.
    // WYR_TOW 1500 is the only income, so it is also the expected SumaPrzychodow.
    edit("oper.dbf", 0,
         {{"DEL", "+"},
          {"FIRMA", "  1"},
          {"MC", " 4"},
          {"DZIEN", " 3"},
          {"NUMER", "FV/1/2024"},
          {"NAZWA", "ODBIORCA"},
          {"ADRES", "Polna 1"},
          {"TRESC", "Sprzedaż towarów"},
          {"WYR_TOW", Decimal(1500)},
          {"LP", 1}});
    // 'E' then 'D' reaches the ledger's print menu, and 'J' there opens the file's box. 'K'
    // replaces the proposed D, the digits 1234 go into the cost field that "box" shows as 0.00,
    // and the ENTERs accept what remains.
    const ProgRun r = run(kToChooser +
                          "keys '4' ENTER 'E'\n"
                          "dump item\n"
                          "keys 'D'\n"
                          "dump menu\n"
                          "keys 'J'\n"
                          "dump box\n"
                          "keys 'K' '1' '2' '3' '4' ENTER ENTER ENTER ENTER ENTER\n"
                          "dump stored\n"
                          "keys 'N'\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("item").has("J - JPK_PKPIR (2)")) << r.dump("item").text();
    const Dump& menu = r.dump("menu");
    for (const char* item :
         {" T - Druk tekstowy", " P - Druk graficzny A4 (poziomo)", " G - Druk graficzny A4 (2 str.)",
          " H - Druk graficzny A3", " J - Jednolity Plik Kontrolny JPK_PKPIR", " Z - Zapisz do pluku..."})
        EXPECT_TRUE(menu.has(item)) << item << "\n" << menu.text();
    const Dump& box = r.dump("box");
    EXPECT_TRUE(box.has("Deklaracja czy Korekta (D/K) D")) << box.text();
    EXPECT_TRUE(box.has("Koszty uzysk. przych.,wg obj.do podatk. księgi przych. i rozch.           0.00"))
        << box.text();
    // The print menu's road doesn't ask for a period, unlike 'J' pressed directly in the ledger's
    // menu, as the next test does.
    EXPECT_FALSE(box.has("Dane za okres od")) << box.text();
    EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();

    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].code, "JPKKPR-2");
    EXPECT_TRUE(docs[0].correction);
    EXPECT_EQ(docs[0].month, " 4");
    const std::string& x = docs[0].xml;
    EXPECT_TRUE(has(x, "<CelZlozenia>1</CelZlozenia>")) << x;
    // The four digits typed into the cost field, written with two decimals.
    EXPECT_TRUE(has(x, "<P_1>1234.00</P_1>")) << x;
    EXPECT_TRUE(has(x, "<K_2>2024-04-03</K_2>")) << x;
    EXPECT_TRUE(has(x, "<SumaPrzychodow>1500.00</SumaPrzychodow>")) << x;
    EXPECT_EQ(xmllint(x, "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd"),
              std::string(root() / "check.xml") + " validates\n");
}

TEST_F(ProgJpk, JpkPkpirOverAPeriodAndJpkFaOfTheMonth) {
    company("7 ");
    // One row in March and one in May, so that the row count tells whether the file covers the
    // whole period or just the month the menu stands on.
    for (const char* mc : {" 3", " 5"})
        edit("oper.dbf", 0,
             {{"DEL", "+"},
              {"FIRMA", "  1"},
              {"MC", mc},
              {"DZIEN", "10"},
              {"NUMER", "FV/1/2024"},
              {"NAZWA", "ODBIORCA"},
              {"TRESC", "Sprzedaż"},
              {"WYR_TOW", Decimal(100)},
              {"LP", 1}});
    // The invoice and its line below are joined by number: REC_NO 1 here, and IDENT there with the
    // same 1 right-aligned to eight characters.
    edit("faktury.dbf", 0,
         {{"DEL", "+"},
          {"FIRMA", "  1"},
          {"REC_NO", 1},
          {"MC", " 5"},
          {"DZIEN", " 4"},
          {"NUMER", 12},
          {"RACH", "F"},
          {"NAZWA", "ODBIORCA"},
          {"ADRES", "Polna 1"},
          {"NR_IDENT", "5260001246"},
          {"KRAJ", "PL"}});
    // The amounts agree with each other: 2 pieces at 50 make 100 net, 23% of that is 23 and the
    // gross is 123. P_14_1 is expected to be that 23.
    edit("pozycje.dbf", 0,
         {{"DEL", "+"},
          {"IDENT", "       1"},
          {"TOWAR", "Towar"},
          {"ILOSC", Decimal(2)},
          {"JM", "szt"},
          {"CENA", Decimal(50)},
          {"WARTOSC", Decimal(100)},
          {"VAT", "23"},
          {"VATWART", Decimal(23)},
          {"BRUTTO", Decimal(123)}});
    // The menu stands on May, but 20240301 is typed over the period's first date and the ENTERs
    // accept the rest. After the ledger file, ESC leaves that menu and 'F' leads to the invoices
    // and their own 'J'.
    const ProgRun r = run(kToChooser +
                          "keys '5' ENTER 'E' 'J'\n"
                          "dump period\n"
                          "keys '2' '0' '2' '4' '0' '3' '0' '1' ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "dump pkpir\n"
                          "keys 'N' ESC 'F' ENTER 'J'\n"
                          "dump purpose\n"
                          "keys ENTER\n"
                          "dump fa\n"
                          "keys 'N'\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("period").has("Dane za okres od")) << r.dump("period").text();
    const auto docs = stored();
    // If only one file was stored, the two screens printed here show where the invoice road
    // stopped.
    ASSERT_EQ(docs.size(), 2u) << r.dump("purpose").text() << r.dump("fa").text();
    EXPECT_EQ(docs[0].code, "JPKKPR-2");
    // The stored month is that of the period's first day, March, not May from the menu.
    EXPECT_EQ(docs[0].month, " 3");
    EXPECT_TRUE(has(docs[0].xml, "<DataOd>2024-03-01</DataOd>")) << docs[0].xml;
    // Both rows, 10 March and 10 May, fall in the period.
    EXPECT_TRUE(has(docs[0].xml, "<LiczbaWierszy>2</LiczbaWierszy>")) << docs[0].xml;
    EXPECT_EQ(xmllint(docs[0].xml, "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd"),
              std::string(root() / "check.xml") + " validates\n");
    EXPECT_EQ(docs[1].code, "JPKFA-4");
    // Invoice number 12 is expected filled with zeros to five digits and followed by the year.
    EXPECT_TRUE(has(docs[1].xml, "<P_2A>F-00012/2024</P_2A>")) << docs[1].xml;
    EXPECT_TRUE(has(docs[1].xml, "<P_14_1>23.00</P_14_1>")) << docs[1].xml;
    EXPECT_EQ(xmllint(docs[1].xml, "JPK_FA_4/Schemat_JPK_FA(4)_v1-0.xsd"),
              std::string(root() / "check.xml") + " validates\n");
}

// A ledger kept without ordinals (PARAM_LP "N") stores none: the file numbers
// its rows in the book's order, going on from the earlier months' rows.
TEST_F(ProgJpk, JpkPkpirNumbersRowsThatHoldNoOrdinal) {
    company("7 ");
    // Three positions up to March make April's first row number 4 and its second number 5.
    edit("suma_mc.dbf", 3, {{"POZYCJE", 3}});  // March
    // LP is left out of both rows, which is the case under test; with an LP the rows would hold
    // ordinals of their own.
    for (const char* day : {" 3", "20"})
        edit("oper.dbf", 0,
             {{"DEL", "+"},
              {"FIRMA", "  1"},
              {"MC", " 4"},
              {"DZIEN", day},
              {"NUMER", std::string("FV/") + day},
              {"NAZWA", "ODBIORCA"},
              {"TRESC", "Sprzedaż"},
              {"WYR_TOW", Decimal(100)}});
    const ProgRun r = run(kToChooser +
                          "keys '4' ENTER 'E' 'J'\n"
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "dump stored\n"
                          "keys 'N'\n" +
                          kQuit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto docs = stored();
    ASSERT_EQ(docs.size(), 1u) << r.dump("stored").text();
    const std::string& x = docs[0].xml;
    // The ordinal and the date are matched as one text, with the file's CRLF and indentation
    // between them. Two separate searches would also pass if 4 and 5 were swapped between the
    // rows.
    EXPECT_TRUE(has(x, "<K_1>4</K_1>\r\n    <K_2>2024-04-03</K_2>")) << x;
    EXPECT_TRUE(has(x, "<K_1>5</K_1>\r\n    <K_2>2024-04-20</K_2>")) << x;
    EXPECT_EQ(xmllint(x, "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd"),
              std::string(root() / "check.xml") + " validates\n");
}

// The declarations item's JPK_V7 printed with both parts: the VAT return's
// dialog passed, then the declaration form and the registers as one preview.
TEST_F(ProgJpk, TheJpkV7PrintoutShowsTheDeclarationThenTheRegisters) {
    company("7 ");
    edit("spolka.dbf", 0, {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "KOWALSKI JAN"}});
    sale(" 5", "FV/5/2024");
    // The printout needs its form files, so the two for JPK_V7 are copied from the source tree
    // into the test's own folder.
    fs::create_directories(file("frf"));
    for (const char* form : {"jpkv7d_w2.frf", "jpkv7j_w2.frf"})
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / form, file("frf") / form);
    // The preview's file is expected under talvorex in the runtime directory. Pointing the
    // variable at the test's folder keeps the file out of the user's real one. The old value is
    // copied because setenv may invalidate the pointer from getenv; afterwards that pointer only
    // tells whether the variable was set.
    const char* run_dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = run_dir ? run_dir : "";
    setenv("XDG_RUNTIME_DIR", root().c_str(), 1);
    // The last 'D' chooses the printout where the other JPK_V7 tests press 'E' for the file. 'J'
    // then picks the declaration with the registers, and CTRL_W closes the VAT return's dialog.
    const ProgRun r = run(kToChooser +
                          "keys '5' ENTER 'D' 'J' 'D'\n"
                          "dump scope\n"
                          "keys 'J' CTRL_W ENTER\n"
                          "dump bar\n"
                          "keys ENTER\n"
                          "dump shown\n"
                          "keys ESC\n" +
                          kQuit);
    // Restored before the first check, as a failing ASSERT would leave the test at once and the
    // tests after it would inherit the changed variable. A variable that wasn't set is removed,
    // not left empty.
    if (run_dir) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(r.dump("scope").has("J - Deklaracja + rejestry")) << r.dump("scope").text();
    EXPECT_TRUE(r.dump("bar").has("[ Monitor ]")) << r.dump("bar").text();
    const Dump& shown = r.dump("shown");
    // One file for both forms, named after the first: the declaration.
    // The notice's row shows the path's end.
    EXPECT_TRUE(shown.has("zapisano w pliku: …")) << shown.text();
    EXPECT_TRUE(shown.has("/talvorex/jpkv7d_w2-")) << shown.text();
    EXPECT_FALSE(shown.has("Brak")) << shown.text();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(stored().empty()) << "a printout stores nothing";
}

// A SAF-T file stored from a menu, the document list opened from the
// question after it and left with Esc: the menu the file came from is drawn
// again and takes the next key (the declarations box its "J", the register
// printouts box its "8", the ledger printout's box its "J").
TEST_F(ProgJpk, AfterTheDocumentListTheMenuUnderItTakesTheKey) {
    company("7K");
    sale(" 2", "FV/1/2024");
    edit("oper.dbf", 0,
         {{"DEL", "+"},
          {"FIRMA", "  1"},
          {"MC", " 2"},
          {"DZIEN", " 3"},
          {"NUMER", "FV/1/2024"},
          {"WYR_TOW", Decimal(1500)},
          {"LP", 1}});
    // `keys` leads from the month chooser to the question after storing. `menu_item` must be
    // visible once the list is closed, and pressing `key` there must bring up `opened`.
    struct Road {
        std::string keys, menu_item, key, opened;
    };
    const Road roads[] = {
        {"keys '2' ENTER 'D' 'J'\nkeys 'E'\nkeys ENTER ENTER 'T' ENTER\n", "J - JPK_V7K  (2)", "'J'",
         " E - eDeklaracja "},
        {"keys '2' ENTER 'R' '8'\nkeys ENTER\nkeys ENTER ENTER\n", "8 - Jednolity Plik Kontrolny VAT", "'8'",
         "JPK_VAT wersja 3 (od 2018)"},
        {"keys '2' ENTER 'E' 'D' 'J'\nkeys 'D' ENTER ENTER ENTER ENTER ENTER ENTER\n", "J - JPK_PKPIR (2)", "'J'",
         "Dane za okres od"},
    };
    // The roads share one folder, so stored files pile up from run to run; nothing here may depend
    // on their count.
    for (const Road& road : roads) {
        SCOPED_TRACE(road.menu_item);
        write("start", "");
        // 'T' opens the document list from the question and ESC closes it. "after" shows the menu
        // that was redrawn, and "next" shows what the key did. Both are needed, since a menu can
        // be drawn properly while the key goes elsewhere.
        const ProgRun r = run(kToChooser + road.keys + "dump stored\nkeys 'T'\ndump list\nkeys ESC\ndump after\nkeys " +
                              road.key + "\ndump next\nkeys ESC ESC\n" + kQuit);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.dump("stored").has("Utworzono eDeklarację")) << r.dump("stored").text();
        EXPECT_TRUE(r.dump("list").has("│Nr  │Rodzaj")) << r.dump("list").text();
        EXPECT_TRUE(r.dump("after").has(road.menu_item)) << r.dump("after").text();
        EXPECT_TRUE(r.dump("next").has(road.opened)) << r.dump("next").text();
    }
}

// Every screen a declaration road opens, left with Esc: what the grid then
// shows is whole and is the menu that takes the next key.  The roads: the
// company menu's document list and its own choices, the DRA file of the
// declarations box (whose box stays whole under its submenu after the file
// is made or refused), and the main menu's e-declaration settings.
TEST_F(ProgJpk, AfterEachDeclarationScreenTheMenuShownTakesTheKey) {
    company("7K");
    sale(" 2", "FV/1/2024");
    // A JPK_V7K stored, the list not opened: the declarations box again.
    const std::string stored = kToChooser + "keys '2' ENTER 'D' 'J'\nkeys 'E'\nkeys ENTER ENTER 'T' ENTER\nkeys 'N'\n";
    // `stored` is a key script here and hides the fixture's stored() within this test. Three ESCs
    // climb from the declarations box to the company menu, where 'D' opens the document list.
    const std::string to_list = stored + "keys ESC ESC ESC\nkeys 'D'\n";
    const std::string list = "│Nr  │Rodzaj";
    // `shown` holds texts that must be on the screen after ESC, and `hidden` those of the closed
    // screen that must be gone. `key` is pasted into the script as it stands, so letters carry
    // their quotes and F1 doesn't.
    struct Road {
        const char* name;
        std::string keys;
        std::vector<std::string> shown, hidden;
        std::string key, opened;
    };
    // The five roads about the document list each store a file of their own first, so the list has
    // an entry whichever road runs. The last road leaves out the month chooser, because its
    // settings open from the main menu.
    const Road roads[] = {
        {"the company menu's document list",
         stored + "keys ESC ESC ESC\nkeys 'D'\nkeys ESC\n",
         {"D - eDeklaracje"},
         {list},
         "'D'",
         list},
        {"the list's print choice", to_list + "keys 'D'\nkeys ESC\n", {list}, {"[ Monitor ]"}, "'I'", "Nr systemowy:"},
        {"the list's print preview",
         to_list + "keys 'D'\nkeys ENTER\nkeys ESC\n",
         {list},
         {"Podgląd wydruku"},
         "'I'",
         "Nr systemowy:"},
        {"the list's help",
         to_list + "keys F1\nkeys ESC\n",
         {list},
         {"Zaznacz / odznacz pozycję"},
         "'I'",
         "Nr systemowy:"},
        {"the list's information",
         to_list + "keys 'I'\nkeys ESC\n",
         {list},
         {"Nr systemowy:"},
         "F1",
         "Zaznacz / odznacz pozycję"},
        {"the DRA file refused in the declarations box",
         kToChooser + "keys '2' ENTER 'D' 'D'\nkeys '3'\nkeys ESC\n",
         {"│4 - PIT-4R   (13)                    │", "│ 3 - Razem       │"},
         {"NIP :526"},
         "'3'",
         "Proszę wpisać właścicieli firmy"},
        {"the main menu's e-declaration settings",
         std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'P' 'E'\nkeys ESC\n",
         {"E - Parametry eDeklaracji"},
         {"Katalog zapisu plików eDeklaracji"},
         "'E'",
         "Katalog zapisu plików eDeklaracji"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        write("start", "");
        // One ending serves roads that stop at different depths: four more ESCs come before the
        // usual way out, and the exit code below confirms that the program still quits normally.
        const ProgRun r =
            run(road.keys + "dump after\nkeys " + road.key + "\ndump next\nkeys ESC ESC ESC ESC\n" + kQuit);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Dump& after = r.dump("after");
        for (const std::string& t : road.shown) EXPECT_TRUE(after.has(t)) << t << "\n" << after.text();
        // Text left behind by the closed screen is caught here; looking for the menu alone would
        // miss it.
        for (const std::string& t : road.hidden) EXPECT_FALSE(after.has(t)) << t << "\n" << after.text();
        EXPECT_TRUE(r.dump("next").has(road.opened)) << r.dump("next").text();
    }
}

}  // namespace
}  // namespace tvx::prog::testing
