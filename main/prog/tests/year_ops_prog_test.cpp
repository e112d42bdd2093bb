// "K - Kasowanie obrotów roku" and "O - Odtwarzanie danych" through the
// real program: the year's deletion after its two questions (and nothing on
// "N" or Esc), the restore's first phase choosing a copy by its whole name,
// and its second phase, which announces a restore only on the launcher's proof.
#include <sys/stat.h>

#include <map>

#include "base/memfile.h"
#include "base/vars.h"
#include "base/tests/testing.h"
#include "dbf/dbf.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Takes a snapshot of a folder: relative path to full contents, subfolders included. Directories
// themselves are not recorded, so an added or removed empty folder does not show in a comparison.
std::map<std::string, std::string> folder_files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = tvx::testing::file_bytes(e.path());
    return out;
}

// The helpers work on the tables directly, outside the program, so a test can prepare data before
// a run and read the result after it. Those that return a value use EXPECT, because gtest's ASSERT
// macros compile only in functions returning void.
class YearOpsTest : public ProgTest {
protected:
    // Puts something in each place the year's deletion has to reach: a ledger row, the company's
    // invoice counter, two stored documents and an XML file. It writes to record 1 of firma.dbf,
    // so a company must have been added first. A failed ASSERT leaves this helper but not the
    // calling test.
    void add_document() {
        auto oper = dbf::Table::open(file("oper.dbf"));
        ASSERT_TRUE(oper.ok());
        ASSERT_TRUE((*oper)->lock_append());
        ASSERT_TRUE((*oper)->append_blank().ok());
        ASSERT_TRUE((*oper)->put("DEL", Value("+")).ok());
        ASSERT_TRUE((*oper)->put("NUMER", Value("FV/1")).ok());
        ASSERT_TRUE((*oper)->commit().ok());
        (*oper)->unlock_all();
        auto firma = dbf::Table::open(file("firma.dbf"));
        ASSERT_TRUE(firma.ok());
        ASSERT_TRUE((*firma)->go_to(1).ok());
        ASSERT_TRUE((*firma)->lock_record(1));
        // 42 is far from the 1 expected after the deletion, so a counter that was not reset is
        // noticed.
        ASSERT_TRUE((*firma)->put("NR_FAKT", Value(Decimal(42))).ok());
        ASSERT_TRUE((*firma)->commit().ok());
        (*firma)->unlock_all();
        auto stored = dbf::Table::open(file("edeklar.dbf"));
        ASSERT_TRUE(stored.ok());
        // The ID is not written here: the table gives it out on append, as next_document_id()
        // relies on. Two rows use up 1 and 2, so the next one is 3.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE((*stored)->lock_append());
            ASSERT_TRUE((*stored)->append_blank().ok());
            ASSERT_TRUE((*stored)->commit().ok());
            (*stored)->unlock_all();
        }
        fs::create_directories(file("XML"));
        write("XML/000001.xml", "<Deklaracja/>");
    }
    // The ID the next stored document takes.
    Decimal next_document_id() {
        // This is not a plain read: it appends and commits a row to learn the number. A check of
        // the row count in edeklar.dbf therefore has to come before this call.
        auto stored = dbf::Table::open(file("edeklar.dbf"));
        EXPECT_TRUE(stored.ok() && (*stored)->lock_append() && (*stored)->append_blank().ok());
        const Decimal id = (*stored)->number("ID");
        EXPECT_TRUE((*stored)->commit().ok());
        return id;
    }
    uint32_t rows(const char* table) {
        auto t = dbf::Table::open(file(table), {dbf::Share::Shared, dbf::Access::ReadOnly});
        EXPECT_TRUE(t.ok());
        // A table that does not open returns 0, which would look like an emptied one, but the
        // EXPECT above has already failed the test by then.
        return t.ok() ? (*t)->reccount() : 0;
    }
    Decimal invoice_counter() {
        auto t = dbf::Table::open(file("firma.dbf"), {dbf::Share::Shared, dbf::Access::ReadOnly});
        EXPECT_TRUE(t.ok() && (*t)->go_to(1).ok());
        return (*t)->number("NR_FAKT");
    }
};

TEST_F(YearOpsTest, TheYearsDeletionAsksTwiceThenEmptiesTheYear) {
    make_folder();
    add_company("ALFA");
    add_document();
    // What a start of the program itself writes, as it stands after one.
    const ProgRun plain = run(std::string(kDismissPrintAlert) + "keys ENTER\nkeys ESC ENTER\n");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The snapshot is taken after a plain start and quit, so files the program writes on any start
    // are not mistaken for the work of the deletion.
    const auto before = folder_files(dir());
    // "N" at either question, or Esc: nothing changes.
    for (const char* answers : {"keys 'N'\n", "keys 'T'\nkeys 'N'\n", "keys ESC\n"}) {
        // The first run follows make_folder() directly; each further run in the same folder gets a
        // new empty "start" file.
        write("start", "");
        const ProgRun no = run(std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'D'\nkeys 'K'\ndump warning\n" +
                               answers + "keys ESC ESC ENTER\n");
        ASSERT_EQ(no.exit_code, 0) << no.err;
        EXPECT_TRUE(no.dump("warning").has(" Przed skasowaniem należy wykonać ")) << no.dump("warning").text();
        EXPECT_TRUE(no.dump("warning").has("Czy posiadasz kopie archiwalną danych z całego roku na dyskietkach?"));
        const auto after = folder_files(dir());
        // The loop goes over the earlier snapshot, so a lost or altered file fails the test while
        // a newly created one is allowed.
        for (const auto& [name, bytes] : before) {
            const auto it = after.find(name);
            EXPECT_TRUE(it != after.end() && it->second == bytes) << answers << name << " changed";
        }
    }
    write("start", "");
    const ProgRun yes =
        run(std::string(kDismissPrintAlert) +
            "keys ENTER\nkeys 'D'\nkeys 'K'\nkeys 'T'\ndump sure\nkeys 'T'\ndump done\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(yes.exit_code, 0) << yes.err;
    EXPECT_TRUE(yes.dump("sure").has("   zostaną wykasowane   ")) << yes.dump("sure").text();
    EXPECT_TRUE(yes.dump("sure").has("Jesteś pewny? (T/N)"));
    EXPECT_EQ(rows("oper.dbf"), 0u);
    EXPECT_EQ(invoice_counter(), Decimal(1));
    EXPECT_FALSE(exists("XML/000001.xml"));
    EXPECT_EQ(rows("edeklar.dbf"), 0u);
    // The table is empty by now, yet numbering goes on after the two deleted documents. Starting
    // again at 1 would give a new document the name of an old file such as 000001.xml.
    EXPECT_EQ(next_document_id(), Decimal(3)) << "no new document takes an old file's name";
    EXPECT_TRUE(exists("oper.cdx")) << "the indexes rebuilt";
}

TEST_F(YearOpsTest, TheRestoresFirstPhaseHandsTheChosenCopyToTheLauncher) {
    make_folder();
    const fs::path backups = root() / "kopie";
    // A directory with a backup's extension, there to show how the list marks it and what choosing
    // it does. The call creates the parent folder "kopie" as well.
    fs::create_directories(backups / "katalog.z01");
    write("../kopie/2401545.z01", "starsza kopia");
    write("../kopie/2401545-2.z01", "nowsza kopia tej samej minuty");
    write("../kopie/inny.zip", "nie kopia");
    const auto age = [&](const char* name, int minutes) {
        // The times are set by hand because files written one after another could carry nearly
        // equal times, and the order of the list would then not be certain.
        fs::last_write_time(backups / name, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    age("2401545.z01", 60);
    age("2401545-2.z01", 30);
    age("katalog.z01", 90);
    // Both runs share these keys. CTRL_Y clears the folder field before the test's own path is
    // typed, and the list is dumped before a copy is chosen.
    const std::string to_list = std::string(kDismissPrintAlert) +
                                "keys ENTER\nkeys 'O'\ndump explain\nkeys 'T'\n"
                                "keys CTRL_Y\ntext " +
                                backups.string() + "\nkeys ENTER\ndump list\n";
    // The folder entry: its file error, and nothing handed over.
    const ProgRun folder = run(to_list + "keys END ENTER\nkeys 'T'\ndump error\nkeys ENTER\nkeys ESC ENTER\n");
    ASSERT_EQ(folder.exit_code, 0) << folder.err;
    EXPECT_TRUE(folder.dump("explain").has("Opcja odtwarzania danych zamienia")) << folder.dump("explain").text();
    const Dump& list = folder.dump("list");
    EXPECT_TRUE(list.has("Wybierz kopię która odtworzyć")) << list.text();
    // The newest copy comes first: 30, 60 and 90 minutes old stand on rows 10, 11 and 12. An entry
    // is 23 characters wide, the name padded to 15 and the size to 8; 29 and 13 are the lengths of
    // the texts written above.
    EXPECT_EQ(list.at(10, 30, 23), "2401545-2.z01  " + STR(Decimal(29), 8)) << list.text();
    EXPECT_EQ(list.at(11, 30, 23), "2401545.z01    " + STR(Decimal(13), 8));
    EXPECT_EQ(list.at(12, 30, 23), "katalog.z01       <dir>");
    EXPECT_FALSE(list.has("inny.zip"));
    EXPECT_TRUE(folder.dump("error").has("BŁĄD !!!!! Brak praw dostępu")) << folder.dump("error").text();
    // After the refused choice neither file of the hand-over may exist, or the next phase would
    // take it for a restore under way.
    EXPECT_FALSE(exists("odtw.mem"));
    EXPECT_FALSE(exists("kopia.arc"));

    write("start", "");
    const ProgRun chosen = run(to_list + "keys ENTER\nkeys 'T'\n");
    ASSERT_EQ(chosen.exit_code, 0) << chosen.err;
    // The name 2401545-2.z01 has 13 characters. The contents tell the two copies apart, so a name
    // cut short or the neighbour chosen by mistake would show here.
    EXPECT_EQ(read("kopia.arc"), "nowsza kopia tej samej minuty") << "the whole name, past 12 characters";
    auto vars = read_mem_file(file("odtw.mem"));
    ASSERT_TRUE(vars.ok());
    ASSERT_EQ(vars->size(), 1u);
    EXPECT_EQ((*vars)[0].first, "IL_DYSK");
    EXPECT_EQ((*vars)[0].second.number(), Decimal(1));
    EXPECT_TRUE(exists("scr.mem"));
}

TEST_F(YearOpsTest, TheRestoresSecondPhaseAnnouncesOnlyWhatTheLauncherProved) {
    make_folder();
    add_company("ALFA");
    // Both rounds use the same folder. The unproved one goes first and must leave the company
    // table as it was.
    for (bool proved : {false, true}) {
        SCOPED_TRACE(proved);
        write("start", "");
        // These files are the state between the phases, built by hand: the variable file and the
        // chosen copy as the first phase leaves them, and an unpacked volume. The two rounds
        // differ in odtw.ok alone, so that file decides the message.
        ASSERT_TRUE(write_mem_file(file("odtw.mem"), {{"IL_DYSK", Value(Decimal(1))}}).ok());
        write("kopia.arc", "kopia");
        write("rizuzi.z01", "rozpakowany tom");
        if (proved) write("odtw.ok", "Kopia=kopia.arc\nPominieto=ZADANIE1.BAT\n");
        const auto before = folder_files(dir());
        // The proved round has one more screen, the notice of the skipped file, and so one more
        // ENTER. The dump "left" exists in that round only.
        const ProgRun r = run(std::string(kDismissPrintAlert) + (proved ? "dump left\nkeys ENTER\n" : "") +
                              "dump done\nkeys ENTER\nkeys ESC ENTER\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The files of the hand-over go in both outcomes; one left behind could set off the second
        // phase again at the next start.
        for (const char* gone : {"odtw.mem", "kopia.arc", "rizuzi.z01", "odtw.ok", "scr.mem"})
            EXPECT_FALSE(exists(gone)) << gone;
        if (proved) {
            EXPECT_TRUE(r.dump("left").has("Pominięto pliki spoza danych kopii: ZADANIE1.BAT"))
                << r.dump("left").text();
            EXPECT_TRUE(r.dump("done").row(24).find("- Odtwarzanie zakończone -") != std::string::npos)
                << r.dump("done").text();
        } else {
            EXPECT_TRUE(r.dump("done").row(24).find("Dane nie zostały odtworzone") != std::string::npos)
                << r.dump("done").text();
            // The snapshot was taken just before the run, so equal bytes mean the program did not
            // write to the company table.
            EXPECT_EQ(read("firma.dbf"), before.at("firma.dbf")) << "no reindex, no renumbering";
        }
    }
}

// After a restore, the reindex item and the first start's rebuild the
// ordinals are those the book holds (a restored copy's) while the ledger
// keeps none (PARAM_LP "N"); while it keeps them they follow the book's order.
TEST_F(YearOpsTest, TheCopysOrdinalsStayUnlessTheLedgerKeepsThem) {
    struct Road {
        const char* name;
        std::string script;
    };
    // Each script fits its road: the restore ends on a message that ENTER closes, the reindex is
    // reached through the menu, and the first start rebuilds after the opening screens.
    const Road roads[] = {
        {"restore", std::string(kDismissPrintAlert) + "dump done\nkeys ENTER\nkeys ESC ENTER\n"},
        // "D - Porządkowanie", "I - Indeksowanie zbiorów", then out and quit.
        {"reindex", std::string(kDismissPrintAlert) +
                        "keys ENTER\nkeys HOME DOWN DOWN ENTER\nkeys HOME ENTER\ndump done\nkeys ESC ESC ENTER\n"},
        // The rebuild of a start after an interrupted one ("install.mem").
        {"first start", std::string(kDismissPrintAlert) + "keys ENTER\ndump done\nkeys ESC ENTER\n"},
    };
    // Three roads with two settings make six cases, each in a folder built anew.
    for (const Road& road : roads) {
        for (const char* lp : {"N", "T"}) {
            SCOPED_TRACE(std::string(road.name) + " " + lp);
            make_folder();
            const std::string company = add_company("ALFA");
            VarStore settings;
            settings.set("PARAM_LP", Value(lp));
            ASSERT_TRUE(settings.save(file("param.mem"), "PARAM_").ok());
            // Five March rows in the book's order (day, then number), their
            // ordinals as the copy holds them.
            const std::vector<std::pair<int, int>> rows = {{2, 3}, {5, 2}, {9, 1}, {12, 4}, {20, 5}};
            {
                auto oper = dbf::Table::open(file("oper.dbf"));
                ASSERT_TRUE(oper.ok() && (*oper)->lock_append());
                // The rows are appended in the book's order, so record numbers follow that order
                // while the ordinals held, 3 2 1 4 5, do not. The difference shows whether the
                // program renumbered them.
                for (const auto& [day, lp_held] : rows) {
                    ASSERT_TRUE((*oper)->append_blank().ok());
                    // The day is padded to two characters, so that " 9" sorts before "12" as text.
                    for (const auto& [name, value] : Record{{"DEL", "+"},
                                                            {"FIRMA", company},
                                                            {"MC", " 3"},
                                                            {"DZIEN", PADL(std::to_string(day), 2)},
                                                            {"NUMER", "FV/" + std::to_string(day)},
                                                            {"LP", Decimal(lp_held)}})
                        ASSERT_TRUE((*oper)->put(name, value).ok()) << name;
                    ASSERT_TRUE((*oper)->commit().ok());
                }
                (*oper)->unlock_all();
            }
            write("start", "");
            const std::string name = road.name;
            // The files of a proved restore, this time without a "Pominieto" line: no file was
            // skipped, so the script has no notice to close.
            if (name == "restore") {
                ASSERT_TRUE(write_mem_file(file("odtw.mem"), {{"IL_DYSK", Value(Decimal(1))}}).ok());
                write("kopia.arc", "kopia");
                write("rizuzi.z01", "rozpakowany tom");
                write("odtw.ok", "Kopia=kopia.arc\n");
            } else if (name == "first start") {
                write("install.mem", "");
            }
            const ProgRun r = run(road.script);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            if (name == "restore") {
                EXPECT_NE(r.dump("done").row(24).find("- Odtwarzanie zakończone -"), std::string::npos)
                    << r.dump("done").text();
            }
            if (name == "first start") {
                // The marker must be gone after the rebuild, or the next start would do the same
                // work again.
                EXPECT_FALSE(exists("install.mem"));
            }
            auto oper = dbf::Table::open(file("oper.dbf"));
            ASSERT_TRUE(oper.ok());
            std::vector<int> held;
            // Record numbers start at 1. No index is selected here, so the rows are read in the
            // order they were appended.
            for (uint32_t n = 1; n <= (*oper)->reccount(); ++n) {
                ASSERT_TRUE((*oper)->go_to(n).ok());
                held.push_back(static_cast<int>((*oper)->number("LP").to_int()));
            }
            // With "N" the copy's ordinals stay at 3 2 1 4 5; with "T" they become 1 2 3 4 5 in
            // the book's order.
            const std::vector<int> expected =
                std::string(lp) == "N" ? std::vector<int>{3, 2, 1, 4, 5} : std::vector<int>{1, 2, 3, 4, 5};
            EXPECT_EQ(held, expected);
            // Clears this case's tables, settings and markers so they cannot affect the next one;
            // the directory is created again for make_folder() to fill.
            fs::remove_all(dir());
            fs::create_directories(dir());
        }
    }
}

// A restore the launcher refused: the program shows the launcher's reason,
// then that the data stayed as they were.
TEST_F(YearOpsTest, ARefusedRestoreShowsTheLaunchersReason) {
    make_folder();
    write("start", "");
    // The hand-over files are in place as for a restore under way, but there is no odtw.ok;
    // odtw.blad carries the launcher's reason instead.
    ASSERT_TRUE(write_mem_file(file("odtw.mem"), {{"IL_DYSK", Value(Decimal(1))}}).ok());
    write("kopia.arc", "kopia");
    write("odtw.blad",
          "Kopia danych nie została odtworzona, dane pozostały bez zmian: kopia zawiera dowiązanie "
          "twarde (oper.dbf).\n");
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "dump reason\nkeys ENTER\ndump done\nkeys ENTER\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The beginning and the end of the reason are checked apart, so the test does not depend on
    // where the long sentence is broken on the screen.
    EXPECT_TRUE(r.dump("reason").has("Kopia danych nie została odtworzona")) << r.dump("reason").text();
    EXPECT_TRUE(r.dump("reason").has("dowiązanie twarde (oper.dbf).")) << r.dump("reason").text();
    EXPECT_TRUE(r.dump("done").row(24).find("Dane nie zostały odtworzone") != std::string::npos)
        << r.dump("done").text();
    // The reason file goes together with the hand-over files, so the same refusal is not shown
    // again at the next start.
    for (const char* gone : {"odtw.mem", "kopia.arc", "odtw.blad"}) EXPECT_FALSE(exists(gone)) << gone;
}

}  // namespace
}  // namespace tvx::prog::testing
