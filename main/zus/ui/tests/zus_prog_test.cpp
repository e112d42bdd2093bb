// The transfer files written through the real program: the declarations
// menu of the working month, the export dialog and the report.
#include <algorithm>
#include <regex>

#include "jpk/tests/schema_validation.h"
#include "prog/tests/prog_fixture.h"
#include "prog/tests/xmllint.h"
#include "zus/tests/kdu_check.h"

namespace tvx::prog::testing {
namespace {

// The print alert, main menu "F", the company accepted, "P", March, "D - Deklaracje...".
const std::string kToDeclarations =
    std::string(kDismissPrintAlert) +
    "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'D'\n";

class ZusProg : public ProgTest {
protected:
    // The rows these tests add are all live.
    uint32_t append(std::string_view table, const Record& fields) {
        // Starts each record with DEL set to "+" and adds the caller's fields, then leaves the
        // writing to the fixture.
        Record live{{"DEL", "+"}};
        for (const auto& [name, value] : fields) live.set(name, value);
        return ProgTest::append(table, live);
    }
    // Company 1 with its owner and an employee paid in March.
    void payroll_of_march(bool with_owner = true) {
        make_folder();
        const std::string key = add_company("ALFA");
        if (with_owner) {
            // The owner's record number is kept, as the March contributions below are tied to it
            // through IDENT.
            const uint32_t owner = append(
                "spolka.dbf",
                {{"FIRMA", key}, {"NAZ_IMIE", "KOWALSKI JAN"}, {"PESEL", "80010112345"}, {"KOD_TYTU", "051000"}});
            append("dane_mc.dbf", {{"IDENT", STR(Decimal(static_cast<long long>(owner)), 5)},
                                   {"MC", " 3"},
                                   {"WAR_WUE", *Decimal::parse("780.80")},
                                   {"WAR_WUZ", *Decimal::parse("350.00")}});
        }
        // REC_NO 1 is what the IDENT of the etaty row below refers to, there written right-aligned
        // in five places.
        append("prac.dbf", {{"FIRMA", key},
                            {"REC_NO", 1},
                            {"NAZWISKO", "NOWAK"},
                            {"IMIE1", "ANNA"},
                            {"STATUS", "E"},
                            {"PESEL", "90010112345"},
                            {"DATA_PRZY", *Date::from_ymd(2024, 1, 1)}});
        // The tests count on these values: the 488.00 and 387.93 come back in the sums of the DRA,
        // and KOD_TYTU in the ZUA and in the refusal by the schema.
        append("etaty.dbf", {{"FIRMA", key},
                             {"IDENT", "    1"},
                             {"MC", " 3"},
                             {"KOD_TYTU", "011000"},
                             {"WYMIARL", 1},
                             {"WYMIARM", 1},
                             {"PENSJA", 5000},
                             {"BRUT_RAZEM", 5000},
                             {"WAR_PUE", *Decimal::parse("488.00")},
                             {"WAR_PSUM", *Decimal::parse("488.00")},
                             {"WAR_FUE", *Decimal::parse("488.00")},
                             {"WAR_FSUM", *Decimal::parse("488.00")},
                             {"WAR_PUZ", *Decimal::parse("387.93")}});
    }
};

TEST_F(ZusProg, DraOfEveryoneWrittenFromTheDeclarationsMenu) {
    payroll_of_march();
    // The key '3' chooses the variant for everyone together. ENTER in the dialog is enough to
    // write the file, because TWORZENIE PLIKU is highlighted when it opens.
    const ProgRun r = run(kToDeclarations +
                          "keys 'D'\ndump variants\nkeys '3'\ndump dialog\nkeys ENTER\n"
                          "dump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("variants").has("3 - Razem")) << r.dump("variants").text();
    const Dump& dialog = r.dump("dialog");
    EXPECT_TRUE(dialog.has("Gdzie zapisywać pliki dla")) << dialog.text();
    EXPECT_TRUE(dialog.has(" Format pliku: 1.3"));
    EXPECT_TRUE(dialog.has("          TWORZENIE PLIKU            "));
    EXPECT_TRUE(dialog.has("     ZMIANA PARAMETRÓW EKSPORTU      "));
    const Dump& report = r.dump("report");
    // The report explains the name 43019F00 piece by piece: 01 is the company's number, 9 the form
    // DRA and F the company as its subject.
    EXPECT_TRUE(report.has("Utworzono plik 43019F00.kdu")) << report.text();
    EXPECT_TRUE(report.has("pliku 43019F00.kdu oznaczają:"));
    EXPECT_TRUE(report.has(" 9 -symbol formularza (DRA)"));
    EXPECT_TRUE(report.has("01 -nr firmy (S35)"));
    EXPECT_TRUE(report.has(" F -podmiot formularza (firma)"));
    // No folder was chosen, so the file lands in the data folder itself.
    const std::string kdu = read("43019F00.kdu");
    EXPECT_EQ(zus::testing::kdu_problems(kdu), std::vector<std::string>{});
    EXPECT_NE(kdu.find("<INN7>\r\n000002\r\n00000100\r\n"), std::string::npos) << kdu;
    // Pension: the employee's 488.00 twice and the owner's 780.80.
    EXPECT_NE(kdu.find("<ZSDRAI>\r\n0000175680\r\n"), std::string::npos);
    // Health: the employee's 387.93 and the owner's 350.00 make 737.93, written as ten digits with
    // no decimal point, the last two being the fraction.
    EXPECT_NE(kdu.find("<ZSDRA>\r\n0000073793\r\n"), std::string::npos);
}

// The first run changes the export settings and writes an RCA with them; the second, after the
// folder is removed, shows that the settings were kept and that the writer is refused.
TEST_F(ZusProg, TheXmlVersionChosenInTheDialogAndTheRefusals) {
    payroll_of_march();
    // The folder has to exist before it is chosen, since the writer does not start with one that
    // is not there.
    fs::create_directories(dir() / "out");
    // ZMIANA: the folder "out", the version 5.4; then TWORZENIE.
    ProgRun r = run(kToDeclarations +
                    "keys 'C' '1'\nkeys DOWN ENTER\ntext out\nkeys ENTER\nkeys DOWN ENTER\n"
                    "dump changed\nkeys 'T'\ndump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("changed").has(" Format pliku: 5.4")) << r.dump("changed").text();
    EXPECT_TRUE(r.dump("report").has("Utworzono plik 43018P00.xml")) << r.dump("report").text();
    // The relative name "out" is taken from the data folder, so the file is read back from there.
    const std::string xml = read("out/43018P00.xml");
    EXPECT_NE(xml.find("<p1>NOWAK</p1>"), std::string::npos) << xml;
    const std::string schema = "ZUS_KEDU/" + std::string(zus::kKeduSchemaFile);
    // The schema check runs where the schema file is at hand; elsewhere the test rests on the text
    // found above.
    if (fs::exists(jpk::testing::kXsd / schema)) {
        EXPECT_EQ(jpk::testing::validate(xml, schema), std::vector<std::string>{});
    }

    // The next run keeps the settings: a missing folder is named at start-up
    // and stops the writer before its dialog.
    fs::remove_all(dir() / "out");
    write("start", "");
    // The print alert, then the folder's notice, which the next key closes.
    r = run(std::string(kDismissPrintAlert) + "dump startup\n" + kToDeclarations +
            "keys 'D' '1'\ndump missing\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The same notice is expected twice: at start-up, and again when the DRA is asked for, where
    // it stands in place of the export dialog.
    EXPECT_TRUE(r.dump("startup").has("Brak podanego katalogu z danymi do Platnika. Podaj inny"))
        << r.dump("startup").text();
    EXPECT_TRUE(r.dump("missing").has("Brak podanego katalogu z danymi do Platnika. Podaj inny"))
        << r.dump("missing").text();
    // Neither the start-up nor the refused writer makes the folder again on its own.
    EXPECT_FALSE(fs::exists(dir() / "out"));
}

// "E - Eksport do Programu Płatnika..." of the company menu.
const std::string kToRegistration =
    std::string(kDismissPrintAlert) +
    "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n";

// Goes through the refusals of ZPA in the order the routine tests them, taking away one obstacle
// at a time, and then writes a ZUA for an employee.
TEST_F(ZusProg, RegistrationThroughTheExportMenu) {
    payroll_of_march();
    // ZPA: first the registration authorities, then the partnership.
    ProgRun r = run(kToRegistration + "keys '4'\ndump authorities\nkeys ENTER ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("authorities").has("Najpierw wprowadź informacje o Organach Rejestrowych"))
        << r.dump("authorities").text();
    // With an authority entered the first test passes, and the company, still not a partnership,
    // fails the second.
    append("organy.dbf", {{"NAZWA_ORG", "SĄD REJONOWY"}});
    write("start", "");
    r = run(kToRegistration + "keys '4'\ndump partnership\nkeys ENTER ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("partnership").has("Firma nie jest spółką")) << r.dump("partnership").text();
    // ZUA of an employee chosen from the list, which comes back after the report.
    write("start", "");
    // After '1' and '1' the first ENTER takes the highlighted person and the second accepts the
    // dialog; a third puts the report away and uncovers the list.
    r = run(kToRegistration +
            "keys '1'\ndump kinds\nkeys '1'\ndump list\nkeys ENTER\nkeys ENTER\ndump report\n"
            "keys ENTER\ndump again\nkeys ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("kinds").has("2 - Właściciele")) << r.dump("kinds").text();
    const Dump& list = r.dump("list");
    EXPECT_TRUE(list.has("Podatnik:")) << list.text();
    // The line is made as in for_persons: the names joined, the blank left by the empty second
    // name trimmed, the rest centred in 33 columns between two spaces.
    EXPECT_TRUE(list.has(" " + PADC("NOWAK ANNA", 33) + " "));
    EXPECT_TRUE(r.dump("report").has("Utworzono plik 40011P01.kdu")) << r.dump("report").text();
    // The list is back because a written file counts as done and not as given up; Esc is what
    // closes it.
    EXPECT_TRUE(r.dump("again").has("Podatnik:")) << r.dump("again").text();
    const std::string kdu = read("40011P01.kdu");
    EXPECT_EQ(zus::testing::kdu_problems(kdu), std::vector<std::string>{});
    EXPECT_NE(kdu.find("<DAU>\r\n90010112345\r\n"), std::string::npos) << kdu;
    EXPECT_NE(kdu.find("<TYUB>\r\n011000\r\n"), std::string::npos);
}

// Writes six kinds of document as KEDU 5.4 and checks them against the schema, then shows that a
// refused document leaves the folders as they were. The steps build on one another: settings,
// files and table changes carry over from run to run.
TEST_F(ZusProg, EveryDocumentKindWrittenAsKedu54) {
    payroll_of_march();
    append("organy.dbf", {{"NAZWA_ORG", "SĄD REJONOWY"}});
    // Company data that payroll_of_march leaves out, filled in here because the files below are
    // checked against the whole schema.
    change("firma.dbf", 1,
           {{"NIP", "526-000-12-46"},
            {"NR_REGON", "  012345678"},
            {"NAZWA_SKR", "ALFA"},
            {"KOD_P", "00-950"},
            {"MIEJSC", "WARSZAWA"},
            {"DATA_ZAL", *Date::from_ymd(2001, 2, 3)},
            {"NUMER_REJ", "KRS0001"},
            {"ORGAN", 1}});
    fs::create_directories(dir() / "out");
    // RCA of the employees, with the folder "out" and version 5.4 chosen in the dialog.
    ProgRun r = run(kToDeclarations +
                    "keys 'C' '1'\nkeys DOWN ENTER\ntext out\nkeys ENTER\nkeys DOWN ENTER\n"
                    "keys 'T'\ndump rca\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("rca").has("Utworzono plik 43018P00.xml")) << r.dump("rca").text();
    struct Run {
        const char* what;
        std::string keys;
        const char* file;
        bool partnership = false;  // the company made a partnership first
    };
    // ZUA needs one ENTER more than the others, for the person in the list. ZCNA is written for
    // the owner, but a company that is not a partnership has its first owner taken without a list.
    const Run runs[] = {
        {"DRA",
         kToDeclarations +
             "keys 'D' '3'\nkeys ENTER\ndump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n",
         "43019F00.xml"},
        {"ZUA",
         kToRegistration +
             "keys '1' '1'\nkeys ENTER\nkeys ENTER\ndump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ENTER\n",
         "40011P01.kdu"},
        {"ZCNA",
         kToRegistration + "keys '3' '2'\nkeys ENTER\ndump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ENTER\n",
         "40013W01.kdu"},
        {"ZFA",
         kToRegistration + "keys '5' '1'\nkeys ENTER\ndump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ENTER\n",
         "40015F01.kdu"},
        {"ZPA", kToRegistration + "keys '4'\nkeys ENTER\ndump report\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ENTER\n",
         "40014F01.kdu", true},
    };
    // The name run_ leaves the fixture's run callable inside the loop.
    for (const Run& run_ : runs) {
        // ZPA is written for a partnership alone. It stands last because the change stays in the
        // table, and a partnership would get an owner list in ZCNA, which would take the ENTER
        // meant for the dialog.
        if (run_.partnership) change("firma.dbf", 1, {{"SPOLKA", true}});
        write("start", "");
        r = run(run_.keys);
        ASSERT_EQ(r.exit_code, 0) << run_.what << r.err;
        EXPECT_TRUE(r.dump("report").has(std::string("Utworzono plik ") + run_.file)) << run_.what << "\n"
                                                                                      << r.dump("report").text();
    }

    // The files are read after all the runs, so this also shows that no later document replaced or
    // removed an earlier one. The extension differs between the kinds although the contents are
    // KEDU 5.4 in all of them.
    for (const char* file :
         {"43018P00.xml", "43019F00.xml", "40011P01.kdu", "40013W01.kdu", "40015F01.kdu", "40014F01.kdu"}) {
        const std::string xml = read(std::string("out/") + file);
        ASSERT_FALSE(xml.empty()) << file;
        EXPECT_NE(xml.find("xmlns=\"http://www.zus.pl/2021/KEDU_5_4\""), std::string::npos) << file;
        // Two validators look at the same file, the project's own and xmllint, so a gap in one can
        // be caught by the other.
        EXPECT_EQ(jpk::testing::joined(jpk::testing::validate(xml, std::string(zus::kKeduSchemaPath))), "") << file;
        EXPECT_EQ(xmllint(xml, std::string(zus::kKeduSchemaPath), root() / "check.xml"), "") << file;
    }
    const std::string zua = read("out/40011P01.kdu");
    EXPECT_NE(zua.find("<p1>90010112345</p1>"), std::string::npos) << zua;
    // The title 011000 of the etaty row is split into its first four digits and two single ones:
    // 0110, 0 and 0.
    EXPECT_NE(zua.find("<V>\r\n    <p1><p1>0110</p1><p2>0</p2><p3>0</p3></p1>"), std::string::npos) << zua;

    // RZA and ZCZA have no KEDU 5.4 form: refused, and nothing is written,
    // not even under a temporary name, in the export folder or the data folder.
    const auto files = [&] {
        std::vector<std::string> names;
        for (const fs::path& folder : {dir(), dir() / "out"})
            for (const auto& e : fs::directory_iterator(folder))
                if (e.is_regular_file()) names.push_back(e.path().string());
        // A directory is walked in no set order, so the names are sorted before two listings are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    // ZCZA has two ENTERs before the dump, one for the person and one for the dialog; RZA in
    // variant 1 has no list and needs one.
    const struct {
        const char* what;
        std::string keys;
    } refusals[] = {
        {"RZA", kToDeclarations +
                    "keys 'Z' '1'\nkeys ENTER\ndump refused\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n"},
        {"ZCZA",
         kToRegistration +
             "keys '2' '1'\nkeys ENTER\nkeys ENTER\ndump refused\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ENTER\n"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        write("start", "");
        // Taken after "start" is written, so that file belongs to the listing the run is compared
        // with.
        const std::vector<std::string> before = files();
        r = run(refusal.keys);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.dump("refused").has(std::string("Dokumentu ZUS ") + refusal.what +
                                          " nie ma w KEDU 5.4 - wybierz format pliku 1.3"))
            << r.dump("refused").text();
        // Written again so that both listings hold "start", whatever the run did with it;
        // otherwise it could show up as a difference.
        write("start", "");
        EXPECT_EQ(files(), before) << "the " << refusal.what << " refused";
    }

    // An insurance title the schema does not take (a letter in its first
    // four digits): the check refuses the file before it is kept.
    change("etaty.dbf", 1, {{"KOD_TYTU", "01A000"}});
    // The RCA written by the first run is removed, so that finding no such file afterwards proves
    // the refused one was not kept.
    fs::remove(dir() / "out" / "43018P00.xml");
    write("start", "");
    r = run(kToDeclarations +
            "keys 'C' '1'\nkeys ENTER\ndump refused\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("refused").has("Plik dla Płatnika nie jest zgodny ze schematem KEDU 5.4"))
        << r.dump("refused").text();
    EXPECT_TRUE(r.dump("refused").has("Plik nie został zapisany")) << r.dump("refused").text();
    EXPECT_FALSE(fs::exists(dir() / "out" / "43018P00.xml"));
    // The five files of the earlier runs must be left and nothing else: the refusal removed none
    // of them and left no temporary file behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir() / "out")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"40011P01.kdu", "40013W01.kdu", "40014F01.kdu", "40015F01.kdu",
                                              "43019F00.xml"}));
}

// The owners' contributions: "I - Informacje o...", "Z - składkach ZUS
// właścicieli"; each Enter prints a preview and the list stays until Esc.
const std::string kToInformation =
    std::string(kDismissPrintAlert) +
    "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\nkeys 'I' 'Z'\n";

// The preview files the notices named, in order.
std::vector<std::string> previews(const ProgRun& r, std::initializer_list<const char*> dumps) {
    std::vector<std::string> out;
    // Takes the name up to the next white space. A dump that lacks the notice is passed over, so
    // the result can be shorter than the list of dumps.
    const std::regex file("wydruku zapisano w pliku: *(\\S+)");
    for (const char* name : dumps) {
        std::smatch m;
        const std::string text = r.dump(name).text();
        if (std::regex_search(text, m, file)) out.push_back(m[1]);
    }
    return out;
}

// The first ENTER chooses the owner, the second the monitor as output, and the third puts the
// notice away; DOWN then moves to the other owner for a second printout.
TEST_F(ZusProg, EachEnterPrintsForTheHighlightedOwner) {
    make_folder();
    // The program looks for the printout's template in its own folder, so it is put there first.
    copy_template("wykzuswl.frf");
    const std::string key = add_company("ALFA");
    const uint32_t kowalski = append("spolka.dbf", {{"FIRMA", key}, {"NAZ_IMIE", "KOWALSKI JAN"}});
    append("spolka.dbf", {{"FIRMA", key}, {"NAZ_IMIE", "NOWAK EWA"}});
    append("spolka.dbf", {{"FIRMA", "  9"}, {"NAZ_IMIE", "OBCY PIOTR"}});
    // Tied to KOWALSKI alone by his record number; NOWAK has no row for March, and her printout is
    // expected all the same.
    append("dane_mc.dbf", {{"IDENT", STR(Decimal(static_cast<long long>(kowalski)), 5)},
                           {"MC", " 3"},
                           {"PODSTAWA", *Decimal::parse("4161.00")},
                           {"WAR_WUE", *Decimal::parse("812.23")}});
    const ProgRun r = run(kToInformation +
                          "pause 50\ndump list\nkeys F1\ndump help\nkeys ESC\n"
                          // Enter, then "[ Monitor ]": the preview; the notice taken away.
                          "keys ENTER\npause 50\ndump output\nkeys ENTER\npause 200\ndump first\nkeys ENTER\n"
                          "keys DOWN ENTER\npause 50\nkeys ENTER\npause 200\ndump second\n"
                          "keys ENTER\ndump stays\nkeys ESC\ndump month\nkeys ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& list = r.dump("list");
    // The title stands in the frame's top border, which keeps its corners.
    EXPECT_EQ(list.at(3, 44, 34), "╔══════════ Podatnik: ═══════════╗") << list.text();
    EXPECT_EQ(list.at(5, 45, 14), " KOWALSKI JAN ") << list.text();
    EXPECT_EQ(list.at(6, 45, 11), " NOWAK EWA ");
    EXPECT_FALSE(list.has("OBCY")) << "another company's owner";
    EXPECT_TRUE(r.dump("output").has("[ Monitor ]")) << r.dump("output").text();
    EXPECT_TRUE(r.dump("help").has("[Enter].................akceptacja")) << r.dump("help").text();
    EXPECT_TRUE(r.dump("stays").has("══════════ Podatnik: ═══════════")) << r.dump("stays").text();
    EXPECT_FALSE(r.dump("month").has("Podatnik:")) << r.dump("month").text();
    const auto files = previews(r, {"first", "second"});
    // The two names are compared by index below, so the test must stop here if either notice was
    // not found.
    ASSERT_EQ(files.size(), 2u) << r.dump("first").text() << r.dump("second").text();
    // The program takes its preview files away when it ends; what each holds
    // is the builder's, tested on its own.
    EXPECT_NE(files[0], files[1]) << "two printouts";
}

// A company without owners is told so on each road that needs them, and
// no transfer file is written.
TEST_F(ZusProg, ACompanyWithoutOwnersIsToldOnEveryRoad) {
    // One way through the menus to a function that needs owners, with the data the folder gets
    // beforehand.
    struct Road {
        const char* what;
        bool employee;  // the company's employee paid in March (payroll_of_march)
        std::string keys;
    };
    const Road roads[] = {
        {"the DRA of the declarations menu", true,
         kToDeclarations + "keys 'D' '1'\ndump notice\nkeys ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n"},
        {"the owners' contributions information", false,
         kToInformation + "dump notice\nkeys ENTER ESC ESC ESC ESC ESC ENTER\n"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        // Both roads share one folder, so it is emptied first; the second then starts from new
        // tables and not from those of the first.
        for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
        if (road.employee) {
            // Leaves out the owner and his contributions but keeps the employee, so it is the lack
            // of owners that stops the DRA.
            payroll_of_march(false);
        } else {
            make_folder();
            add_company("ALFA");
        }
        const ProgRun r = run(road.keys);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.dump("notice").has("Proszę wpisać właścicieli firmy w odpowiedniej funkcji"))
            << r.dump("notice").text();
        // The data folder is where files go when no export folder was chosen, so a transfer file
        // written in spite of the notice would be found here.
        for (const auto& e : fs::directory_iterator(dir())) EXPECT_NE(e.path().extension(), ".kdu") << e.path();
    }
}

}  // namespace
}  // namespace tvx::prog::testing
