// The table routines on a real data folder: waits with their notices, the
// index orders, the record-creation rule, and two processes sharing a folder.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "data/settings_vars.h"
#include "data/table_maintenance.h"
#include "fixture.h"
#include "shell/error_handler.h"
#include "shell/table_access.h"

namespace tvx::shell {
namespace {

using namespace screen;
namespace fs = std::filesystem;

// Gives each test a data folder in which create() makes just the tables it needs. The program side
// works through workspace(), while other() opens a separate handle that plays another workstation.
// The tests rely on locks and exclusive use counting between such handles even inside one process.
class TableTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        CLOSE_();
        set_data_folder(folder.path());
    }
    void TearDown() override {
        // Work areas and the data folder setting are shared by the whole process, so both are
        // reset here and the next test does not inherit them.
        CLOSE_();
        set_data_folder({});
        ShellTest::TearDown();
    }
    void create(std::string_view alias) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_OKS(data::DBFUTWORZTABELE(alias, folder.path() / (std::string(alias) + ".dbf")));
    }
    // Another workstation's handle of a table.
    std::unique_ptr<dbf::Table> other(std::string_view alias, dbf::Share share = dbf::Share::Shared) {
        auto t = dbf::Table::open(table_file(alias), {share, dbf::Access::ReadWrite});
        EXPECT_TRUE(t.ok());
        // The caller owns the handle. Destroying it ends its hold on the table, which is how the
        // waiting tests let the program through.
        return t.ok() ? std::move(t).value() : nullptr;
    }
    // Appends a FIRMA row with a symbol and a DEL mark through another handle.
    void add_company(dbf::Table& t, std::string_view symbol, std::string_view del) {
        // The append lock comes before the new record, and the locks go only after the commit, so
        // no other handle can take the row half written.
        ASSERT_TRUE(t.lock_append());
        ASSERT_OKS(t.append_blank());
        ASSERT_OKS(t.put("DEL", Value(del)));
        ASSERT_OKS(t.put("SYMBOL", Value(symbol)));
        // The name, the number 17 and the true flag are there to be non-blank: a test that reuses
        // the row can then see them cleared.
        ASSERT_OKS(t.put("NAZWA", Value("stara nazwa " + std::string(symbol))));
        ASSERT_OKS(t.put("NR_FAKT", Value(Decimal(17))));
        ASSERT_OKS(t.put("SPOLKA", Value(true)));
        ASSERT_OKS(t.commit());
        t.unlock_all();
    }
    std::string notice() { return t.line(23); }
};

// ---- opening ----------------------------------------------------------------

TEST_F(TableTest, OpeningWaitsWithTheNoticeAndGivesUpOnlyOnEsc) {
    create("oper");
    // Exclusive use by the other handle blocks all three ways of opening: shared, read-only and
    // exclusive.
    auto held = other("oper", dbf::Share::Exclusive);
    int shown = 0;
    auto expect_notice = [&](std::string_view text) {
        // The step runs later, while the opening routine is waiting, so it keeps its own copy of
        // the text; the parameter is gone by then.
        t.then([&, text = std::string(text)] {
            ++shown;
            EXPECT_NE(notice().find(polish_letters(text)), std::string::npos) << t.dump();
        });
    };
    const struct {
        Result<bool> (*open)(std::string_view);
        std::string_view text;
    } cases[] = {
        {DOSTEP, "Proszę czekać na dostęp do zbioru OPER"},
        {DOSTEPRO, "Proszę czekać na dostęp do zbioru OPER"},
        {DOSTEPEX, "Proszę czekać na wyłączny dostęp do zbioru OPER"},
    };
    for (const auto& c : cases) {
        shown = 0;
        // The whole script is queued before the call, because the call itself consumes it: notice,
        // 'x' and another try, notice again, Esc. That makes two notices for each routine.
        expect_notice(c.text);
        t.key('x');  // any key but Esc tries again
        expect_notice(c.text);
        t.key(K_ESC);
        auto r = c.open("oper");
        // Giving up is an ordinary answer, a successful Result holding false, and no table is left
        // in the area.
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(*r);
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(workspace().table(), nullptr);
    }
    // Once the other workstation lets go, the next key opens it.
    expect_notice("Proszę czekać na dostęp do zbioru OPER");
    // Steps run in the order queued: the notice is checked first, then the hold ends, and the
    // space key starts the try that succeeds.
    t.then([&] { held.reset(); });
    t.key(' ');
    auto r = DOSTEP("oper");
    ASSERT_TRUE(r.ok() && *r);
    EXPECT_EQ(workspace().alias(workspace().current()), "OPER");
    EXPECT_FALSE(workspace().table()->exclusive());
}

// Another workstation's hold of a moment (the append of its posting, a
// record or the table it writes) is waited out without a notice, so the
// key typed ahead stays for the form; a hold that lasts shows the notice.
TEST_F(TableTest, AMomentsHoldIsWaitedOutQuietlyAndTheKeyTypedAheadStays) {
    create("firma");
    {
        auto o = other("firma");
        add_company(*o, "AAA", "+");
    }
    // Each case pairs a lock taken by the other handle with the routine that has to wait for it
    // and the notice that routine shows. The lambdas capture nothing, so they fit plain function
    // pointers.
    const struct {
        const char* name;
        bool (*hold)(dbf::Table&);
        Status (*ask)();
        std::string_view notice;
    } cases[] = {
        {"the append lock", [](dbf::Table& o) { return o.lock_append(); }, [] { return DOPAP(); },
         "Proszę czekać - rekord chwilowo nie może być dopisany"},
        {"a record lock", [](dbf::Table& o) { return o.go_to(1).ok() && o.lock_record(1); }, [] { return BLOKADAR(); },
         "Proszę czekać - rekord chwilowo nie może być zablokowany"},
        {"the table lock", [](dbf::Table& o) { return o.lock_table(); }, [] { return BLOKADA(); },
         "Proszę czekać - zbiór chwilowo nie może być zablokowany"},
    };
    for (const auto& c : cases) {
        for (const bool lasting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lasting ? ", held until the notice" : ", held 150 ms"));
            ASSERT_TRUE(DOSTEP("firma").value_or(false));
            // BLOKADAR locks the current record, so the area must stand on record 1, the very one
            // the other handle holds.
            ASSERT_OKS(workspace().table()->go_to(1));
            auto o = other("firma");
            ASSERT_TRUE(c.hold(*o));
            bool shown = false;
            std::thread let_go;
            if (lasting) {
                // In the lasting case only the notice step releases the lock, so the call cannot
                // succeed without showing the notice.
                t.then([&] {
                    shown = true;
                    EXPECT_NE(notice().find(polish_letters(c.notice)), std::string::npos) << t.dump();
                    o->unlock_all();
                });
            } else {
                let_go = std::thread([&] {
                    // The 150 ms must fit within the quiet part of the wait. If that part became
                    // shorter, the notice would appear and use up the key.
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    o->unlock_all();
                });
            }
            // Typed before the call in both cases. A lasting hold uses it as the key that tries
            // again; a short one must leave it unread.
            t.key('x');
            const Status asked = c.ask();
            // Joined before any check: the thread uses the handle declared in this turn of the
            // loop, and destroying a thread still joinable would end the program.
            if (let_go.joinable()) let_go.join();
            EXPECT_OKS(asked);
            EXPECT_EQ(shown, lasting);
            if (!lasting) {
                EXPECT_EQ(t.term().pending(), 1u);  // the key is still there
                // Reading the key shows that it is the right one and also empties the script, as
                // the check below requires.
                EXPECT_EQ(t.screen().inkey(), 'x');
            }
            EXPECT_TRUE(t.term().script_done());
            CLOSE_();
        }
    }
}

TEST_F(TableTest, TheRebuildWaitsForExclusiveUseEvenAfterEsc) {
    create("oper");
    // A shared handle is enough here, since the rebuild asks for exclusive use.
    auto held = other("oper");
    int shown = 0;
    auto expect_notice = [&] {
        t.then([&] {
            ++shown;
            EXPECT_NE(notice().find(polish_letters("Proszę czekać na wyłączny dostęp do zbioru OPER")),
                      std::string::npos)
                << t.dump();
        });
    };
    // The first Esc only leads to another try and a second notice. The table is released after
    // that notice, so the try after the second Esc succeeds.
    expect_notice();
    t.key(K_ESC);  // a rebuild is not given up by a key
    expect_notice();
    t.then([&] { held.reset(); });
    t.key(K_ESC);
    ASSERT_OKS(data::build_indexes(*data::DBFZNAJDZTABLICE("OPER"), session()));
    EXPECT_EQ(shown, 2);
    ASSERT_NE(workspace().table(), nullptr);
    // The rebuild leaves its table open, still for exclusive use.
    EXPECT_TRUE(workspace().table()->exclusive());
}

TEST_F(TableTest, ReadOnlyOpeningLeavesTheTableToOthers) {
    create("tab_vat");
    auto r = DOSTEPRO("TAB_VAT");
    ASSERT_TRUE(r.ok() && *r);
    EXPECT_TRUE(workspace().table()->read_only());
    // Another workstation opens it, even exclusively-minded readers, and appends.
    auto writer = other("tab_vat");
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->lock_append());
    ASSERT_OKS(writer->append_blank());
    ASSERT_OKS(writer->commit());
    writer->unlock_all();
    auto second = dbf::Table::open(table_file("tab_vat"), {dbf::Share::Shared, dbf::Access::ReadOnly});
    EXPECT_TRUE(second.ok());
    // The read-only handle was opened before the append and still counts the new record.
    EXPECT_EQ(DBILOSC("tab_vat").value_or(0), 1u);
}

TEST_F(TableTest, MissingTablesGoToTheErrorHandlerAndBusyAliasesAreErrors) {
    std::vector<RunError> seen;
    // The handler answers Retry once and Default afterwards, so a single DOSTEP call reaches it
    // twice and then returns false.
    int retries = 1;
    auto previous = set_error_handler([&](const RunError& e) {
        seen.push_back(e);
        if (retries-- > 0) return ErrorAnswer{Resolution::Retry, {}};
        return ErrorAnswer{Resolution::Default, {}};
    });
    auto r = DOSTEP("oper");
    // The handler refers to local variables, so the previous one is put back before an ASSERT can
    // leave the test.
    set_error_handler(previous);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
    ASSERT_EQ(seen.size(), 2u);  // asked, tried again, asked again
    EXPECT_EQ(seen[0].gen_code, EG_OPEN);
    EXPECT_TRUE(seen[0].can_retry);
    EXPECT_EQ(fs::path(seen[0].filename).filename(), "oper.dbf");
    EXPECT_TRUE(t.term().script_done());  // no waiting notice
    create("firma");
    ASSERT_TRUE(DOSTEPPRO("firma", "firma").value_or(false));
    // From area 5 the first FIRMA stays open in its own area, and the new open runs into its
    // alias.
    workspace().select(5);
    auto again = DOSTEP("firma");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, kErrAliasInUse);
    // Under another alias a second handle opens.
    ASSERT_TRUE(DOSTEPPRO("firma", "firma", true, "firma2").value_or(false));
    EXPECT_EQ(workspace().alias(workspace().current()), "FIRMA2");
    EXPECT_EQ(workspace().table()->index_tag(1), "firma");
    auto bad = DOSTEPPRO("firma", "nosuchtag", true, "firma3");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, kErrNoIndex);
    // The open that failed over its index leaves the earlier area current, with its table in
    // place.
    EXPECT_EQ(workspace().alias(workspace().current()), "FIRMA2");
}

TEST_F(TableTest, FilesAreFoundWhateverTheirLetterCase) {
    create("kontr");
    // The program still asks for kontr in small letters; the path checked below is the name on
    // disk.
    fs::rename(folder.path() / "kontr.dbf", folder.path() / "KONTR.DBF");
    ASSERT_TRUE(DOSTEP("kontr").value_or(false));
    EXPECT_EQ(workspace().table()->path().filename(), "KONTR.DBF");
}

// ---- SETIND -------------------------------------------------------------------

TEST_F(TableTest, SetindAttachesTheOrderOfTheLedgerAndRegisterSettings) {
    for (auto alias : {"oper", "ewid", "rejs", "rejz", "urzedy"}) create(alias);
    struct Case {
        const char* table;
        const char* kslp;
        int wersja4;  // -1: the variable does not exist
        std::vector<std::string> order;
    };
    // The expected lists show what PARAM_KSLP does. "2" makes the first and fourth index change
    // places, so oper3 leads and oper stands fourth. "3" puts oper5 first, oper fourth and oper3
    // sixth. "1", an empty value and the unknown "7" keep the plain order. The registers have five
    // indexes, and URZEDY has one that the setting does not move.
    const Case cases[] = {
        {"OPER", "1", 1, {"oper", "oper1", "oper2", "oper3", "oper4", "oper5"}},
        {"oper", "2", 0, {"oper3", "oper1", "oper2", "oper", "oper4", "oper5"}},
        {"OPER", "3", 1, {"oper5", "oper1", "oper2", "oper", "oper4", "oper3"}},
        {"OPER", "", -1, {"oper", "oper1", "oper2", "oper3", "oper4", "oper5"}},
        {"OPER", "7", 1, {"oper", "oper1", "oper2", "oper3", "oper4", "oper5"}},
        {"EWID", "2", 0, {"ewid3", "ewid1", "ewid2", "ewid", "ewid4", "ewid5"}},
        {"EWID", "3", 1, {"ewid5", "ewid1", "ewid2", "ewid", "ewid4", "ewid3"}},
        {"REJS", "1", 1, {"rejs", "rejs1", "rejs2", "rejs3", "rejs4"}},
        {"REJS", "2", 0, {"rejs3", "rejs1", "rejs2", "rejs", "rejs4"}},
        {"REJS", "", -1, {"rejs", "rejs1", "rejs2", "rejs3", "rejs4"}},
        {"rejz", "2", 0, {"rejz3", "rejz1", "rejz2", "rejz", "rejz4"}},
        {"URZEDY", "2", 0, {"urzedy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " PARAM_KSLP=" + c.kslp + " WERSJA4=" + std::to_string(c.wersja4));
        data::PARAM_KSLP.set(c.kslp);
        // A variable that does not exist is a state of its own, different from one set to false,
        // so it is erased rather than cleared.
        if (c.wersja4 < 0) VarStore::global().erase("WERSJA4");
        else WERSJA4.set(c.wersja4 == 1);
        ASSERT_TRUE(DOSTEP(c.table).value_or(false));
        ASSERT_OKS(SETIND(c.table));
        dbf::Table& tb = *workspace().table();
        std::vector<std::string> got;
        for (int i = 1; i <= tb.index_count(); ++i) got.push_back(tb.index_tag(i));
        EXPECT_EQ(got, c.order);
        // Whichever index comes first is also the one in control.
        EXPECT_EQ(tb.order(), 1);
    }
    // A table without a fixed order: nothing is done.
    ASSERT_OKS(SETIND("FIRMA"));
    // URZEDY from the last case is still the current table and keeps its own index.
    EXPECT_EQ(workspace().table()->index_tag(1), "urzedy");
    // A read-only table gets its index files too, though it cannot write them.
    fs::remove(folder.path() / "rejs3.cdx");
    ASSERT_TRUE(DOSTEPRO("rejs").value_or(false));
    ASSERT_OKS(SETIND("rejs"));
    // The last case left PARAM_KSLP at "2", so rejs3 leads, and it is the very index whose file
    // was just removed.
    EXPECT_EQ(workspace().table()->index_tag(1), "rejs3");
}

// ---- records -------------------------------------------------------------------

TEST_F(TableTest, AppReusesTheLastRecordOnlyWhenItIsNotLive) {
    create("firma");
    // APP looks at the last record in the controlling order, so the table is opened with the firma
    // index, where deleted rows come last.
    ASSERT_TRUE(DOSTEPPRO("firma", "firma").value_or(false));
    dbf::Table& tb = *workspace().table();
    // An empty table: a record is appended.
    ASSERT_OKS(APP());
    EXPECT_EQ(tb.reccount(), 1u);
    EXPECT_EQ(tb.text("DEL"), "+");
    // APP returns with the record marked live and locked. The caller fills it, commits and only
    // then unlocks, as each round here does.
    EXPECT_TRUE(tb.is_locked(1));
    ASSERT_OKS(REPL_("SYMBOL", Value("AAA")));
    ASSERT_OKS(COMMIT_());
    tb.unlock_all();
    // The last record in symbol order is live: another one is appended.
    ASSERT_OKS(APP());
    EXPECT_EQ(tb.reccount(), 2u);
    ASSERT_OKS(REPL_("SYMBOL", Value("BBB")));
    ASSERT_OKS(COMMIT_());
    tb.unlock_all();
    // A deleted company ("-" sorts after "+") is taken back, blanked from
    // the third field on, and the file does not grow.
    auto o = other("firma");
    // ZZZ becomes record 3, holding the number 17 and a true flag. APP takes it over, so the count
    // stays 3 and both values read blank afterwards.
    add_company(*o, "ZZZ", "-");
    ASSERT_OKS(APP());
    EXPECT_EQ(tb.reccount(), 3u);
    EXPECT_EQ(tb.recno(), 3u);
    EXPECT_EQ(tb.text("DEL"), "+");
    EXPECT_EQ(tb.text("SYMBOL"), "");
    EXPECT_EQ(tb.text("NAZWA"), "");
    EXPECT_TRUE(tb.number("NR_FAKT").is_zero());
    EXPECT_FALSE(tb.logical("SPOLKA"));
    EXPECT_EQ(tb.number("ID"), Decimal(3));  // the frame's own fields stay
    EXPECT_TRUE(tb.is_locked(3));
    ASSERT_OKS(COMMIT_());
    tb.unlock_all();
}

TEST_F(TableTest, AppNeverTakesARecordAnotherWorkstationIsReusing) {
    create("firma");
    ASSERT_TRUE(DOSTEPPRO("firma", "firma").value_or(false));
    dbf::Table& tb = *workspace().table();
    auto o = other("firma");
    add_company(*o, "AAA", "+");
    add_company(*o, "OLD", "-");
    // The other workstation has locked the free record to reuse it.
    ASSERT_OKS(o->go_to(2));
    ASSERT_TRUE(o->lock_record(2));
    // BLOKADAR would wait with a notice on such a lock. APP must not wait: it leaves record 2
    // alone and appends record 3.
    ASSERT_OKS(APP());
    EXPECT_EQ(tb.recno(), 3u);  // appended, without a notice
    EXPECT_TRUE(t.term().script_done());
    ASSERT_OKS(COMMIT_());
    tb.unlock_all();
}

TEST_F(TableTest, ZeroBlanksEveryKindOfFieldFromTheGivenOne) {
    create("firma");
    ASSERT_TRUE(DOSTEP("firma").value_or(false));
    ASSERT_OKS(DOPAP());
    dbf::Table& tb = *workspace().table();
    // The fields filled here cover text, date, logical and number, so that each kind has something
    // to lose.
    ASSERT_OKS(REPL_("DEL", Value("+")));
    // Field names are accepted in either letter case.
    ASSERT_OKS(REPL_("symbol", Value("ABC")));
    ASSERT_OKS(REPL_("DATA_ZAL", Value(*Date::from_ymd(2024, 5, 1))));
    ASSERT_OKS(REPL_("SPOLKA", Value(true)));
    ASSERT_OKS(REPL_("PARAP_FUW", Value(Decimal::from_cents(167))));
    ASSERT_OKS(ZERO_(4));
    EXPECT_EQ(tb.text("SYMBOL"), "ABC");  // field 3 stays
    EXPECT_TRUE(tb.date("DATA_ZAL").empty());
    EXPECT_FALSE(tb.logical("SPOLKA"));
    EXPECT_TRUE(tb.number("PARAP_FUW").is_zero());
    // Starting from field 2 takes in DEL as well, which the call from field 4 had left alone.
    ASSERT_OKS(ZERO_(2));
    EXPECT_EQ(tb.text("DEL"), "");
    EXPECT_FALSE(REPL_("NO_FIELD", Value("x")).ok());
}

TEST_F(TableTest, CommitWritesExactlyTheNamedTablesAndKeepsTheArea) {
    for (auto alias : {"oper", "rejs", "kontr"}) create(alias);
    int area = 1;
    for (auto alias : {"OPER", "REJS", "KONTR"}) {
        workspace().select(area++);
        ASSERT_TRUE(DOSTEP(alias).value_or(false));
        ASSERT_OKS(DOPAP());
        ASSERT_OKS(REPL_("FIRMA", Value("  1")));
    }
    workspace().select(3);
    // Set beforehand so that the commit can be seen to clear it.
    AWARIA.set(true);
    ASSERT_OKS(COMMIT_("OPER, REJS"));
    EXPECT_EQ(workspace().current(), 3);
    EXPECT_FALSE(AWARIA.get());
    auto seen = [&](std::string_view alias) {
        // A fresh handle sees only what has been written out, not the buffers of the work areas.
        // "?" stands for a file or record that could not be read, so it cannot pass for an empty
        // field.
        auto o = dbf::Table::open(table_file(alias), {dbf::Share::Shared, dbf::Access::ReadOnly});
        EXPECT_TRUE(o.ok());
        if (!o.ok() || !(*o)->go_to(1).ok()) return std::string("?");
        return (*o)->text("FIRMA");
    };
    EXPECT_EQ(seen("oper"), "  1");
    EXPECT_EQ(seen("rejs"), "  1");
    // The appended record already exists in the file, but the value of FIRMA still waits in the
    // area's buffer, since KONTR was not named.
    EXPECT_EQ(seen("kontr"), "");
    // Without names the commit covers the current area, which is KONTR in area 3.
    ASSERT_OKS(COMMIT_());
    EXPECT_EQ(seen("kontr"), "  1");
    EXPECT_FALSE(COMMIT_("NOTOPEN").ok());
    CLOSE_();
    EXPECT_EQ(workspace().current(), 1);
    EXPECT_EQ(workspace().table(), nullptr);
}

TEST_F(TableTest, RecordHelpersAndTheCountOfVisibleRecords) {
    create("firma");
    create("spolka");
    create("urzedy");
    auto f = other("firma");
    add_company(*f, "SP", "+");   // 1: a partnership
    add_company(*f, "JAN", "+");  // 2: one natural person with an owner
    add_company(*f, "BEZ", "+");  // 3: one natural person without one
    // add_company sets SPOLKA to true, so records 2 and 3 are turned into natural persons here.
    // They share a name, and only the company number in the owner row tells them apart.
    for (uint32_t rec : {2u, 3u}) {
        ASSERT_OKS(f->go_to(rec));
        ASSERT_TRUE(f->lock_record(rec));
        ASSERT_OKS(f->put("SPOLKA", Value(false)));
        ASSERT_OKS(f->put("NAZWISKO", Value("KOWALSKI JAN")));
        ASSERT_OKS(f->commit());
    }
    f->unlock_all();
    auto s = other("spolka");
    ASSERT_TRUE(s->lock_append());
    ASSERT_OKS(s->append_blank());
    ASSERT_OKS(s->put("DEL", Value("+")));
    // The owner row is tied to company record 2 by its number padded to three characters; nothing
    // is added for company 3.
    ASSERT_OKS(s->put("FIRMA", Value("  2")));
    ASSERT_OKS(s->put("NAZ_IMIE", Value("KOWALSKI JAN")));
    ASSERT_OKS(s->put("PESEL", Value("80010112345")));
    ASSERT_OKS(s->commit());
    s->unlock_all();

    // An unusual area and a record other than the first make it visible if a helper fails to
    // restore the caller's place.
    workspace().select(7);
    ASSERT_TRUE(DOSTEP("FIRMA").value_or(false));
    ASSERT_OKS(workspace().table()->go_to(2));

    Record partnership = POBIERZFIRME(1);
    EXPECT_TRUE(partnership.get("firma").record().get("OK").logical());
    // Values in a Record keep the full field width: "SP" comes with eight spaces, whereas text()
    // on a table gives it without them.
    EXPECT_EQ(partnership.get("firma").record().get("symbol").text(), "SP        ");
    EXPECT_FALSE(partnership.has("spolka"));
    Record person = POBIERZFIRME(2);
    EXPECT_EQ(person.get("spolka").record().get("pesel").text(), "80010112345");
    EXPECT_TRUE(person.get("spolka").record().get("OK").logical());
    // Queued for the lookup of company 3, which shows this message and waits for a key.
    t.then([&] {
        EXPECT_NE(t.line(24).find(polish_letters("Proszę wpisać właścicieli firmy w odpowiedniej opcji")),
                  std::string::npos);
    });
    t.key(' ');
    Record missing = POBIERZFIRME(3);
    EXPECT_FALSE(missing.get("spolka").record().get("OK").logical());
    // The caller's area and record are as they were.
    EXPECT_EQ(workspace().current(), 7);
    EXPECT_EQ(workspace().table()->recno(), 2u);

    // The table already holds record 1 as created; the test adds none.
    Record office = POBIERZURZAD(1);
    EXPECT_TRUE(office.get("OK").logical());
    EXPECT_TRUE(office.has("KODURZEDU"));
    fs::remove(folder.path() / "urzedy.dbf");
    Record none = POBIERZURZAD(1);
    // With the file missing, the answer still carries OK, set to false, and nothing else, so
    // callers can test that field in either case.
    EXPECT_EQ(none.size(), 1u);
    EXPECT_FALSE(none.get("OK").logical());

    // Reads the current record of the open area, still record 2, JAN.
    Record row = WCZYTAJREKORDDOHASH("firma");
    EXPECT_EQ(row.get("symbol").text(), "JAN       ");
    EXPECT_TRUE(POBIERZREKORD("FIRMA", false)->has("SYMBOL"));
    EXPECT_FALSE(POBIERZREKORD("nothing").has_value());

    // One company delete-marked: DBILOSC counts what the program sees.
    ASSERT_OKS(BLOKADAR());
    ASSERT_OKS(DEL());
    ASSERT_OKS(COMMIT_());
    workspace().table()->unlock_all();
    ASSERT_OKS(workspace().table()->go_to(3));
    EXPECT_EQ(DBILOSC().value_or(0), 2u);
    // Counting must bring the area back to the record it stood on.
    EXPECT_EQ(workspace().table()->recno(), 3u);
}

TEST_F(TableTest, ReadLetsPageKeysPassAndHidesTheCursorAfterwards) {
    Value name(std::string(10, ' '));
    GetList gets;
    gets.add(5, 5, name, "@!");
    // If the first PgDn ended the read, the field would stay blank. Instead 'a' and 'b' still
    // arrive, the "@!" picture turns them into capitals, and the value keeps its width of ten.
    t.keys({K_PGDN, 'a', 'b', K_PGUP, K_ENTER});
    const ReadResult r = READ_(gets);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(name.text(), "AB        ");
    EXPECT_EQ(t.screen().cursor_shape(), CursorShape::Hidden);
}

// ---- two workstations: two processes on one folder -----------------------------

// A child process that runs `body` and reports through its exit code.
pid_t spawn(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        code = body();
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // it shares with the parent. Test failures recorded in the child would be lost as well,
        // which is why the bodies return a code for each step.
        _exit(code);
    }
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    // -1 stands for a failed wait or a child that ended without exiting normally; it cannot be
    // mistaken for an exit code, which is never negative.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void put_byte(int fd, char c) { (void)!::write(fd, &c, 1); }
char get_byte(int fd) {
    // Zero comes back when no byte could be read, and it differs from all the letters the two
    // processes exchange.
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(TableTest, ARecordLockOfAnotherProcessShowsTheNoticeAndTheWorkGoesOnWhenReleased) {
    create("firma");
    {
        auto o = other("firma");
        add_company(*o, "AAA", "+");
    }
    // One pipe for each direction. The child sends L once it holds the lock, the parent answers R
    // from its notice, and the child sends D after writing and unlocking.
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    const pid_t child = spawn([&] {
        // The child drops the work areas it got through the fork and opens the table with a handle
        // of its own.
        CLOSE_();
        if (!DOSTEP("firma").value_or(false) || !workspace().table()->go_to(1).ok()) return 1;
        if (!BLOKADAR().ok()) return 2;
        put_byte(to_parent[1], 'L');
        if (get_byte(to_child[0]) != 'R') return 3;
        if (!REPL_("NAZWA", Value("zmieniona w drugim procesie")).ok() || !COMMIT_().ok()) return 4;
        workspace().table()->unlock_all();
        put_byte(to_parent[1], 'D');
        return 0;
    });
    // Waiting for L makes sure the record is locked before this process asks for it.
    ASSERT_EQ(get_byte(to_parent[0]), 'L');
    ASSERT_TRUE(DOSTEP("firma").value_or(false));
    ASSERT_OKS(workspace().table()->go_to(1));
    int notices = 0;
    t.then([&] {
        ++notices;
        EXPECT_NE(notice().find(polish_letters("Proszę czekać - rekord chwilowo nie może być zablokowany")),
                  std::string::npos)
            << t.dump();
        // Only the notice lets the child go on, and waiting for D means the lock is free before
        // the space key tries again. One notice is therefore enough.
        put_byte(to_child[1], 'R');
        EXPECT_EQ(get_byte(to_parent[0]), 'D');
    });
    t.key(' ');
    ASSERT_OKS(BLOKADAR());
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(t.term().script_done());
    // The lock read the record again: we edit what the other one wrote.
    EXPECT_EQ(workspace().table()->text("NAZWA"), "zmieniona w drugim procesie");
    EXPECT_EQ(wait_child(child), 0);
    workspace().table()->unlock_all();
}

TEST_F(TableTest, AppFromTwoProcessesNeverOverwritesARow) {
    create("firma");
    {
        auto o = other("firma");
        add_company(*o, "AAA", "+");
        // The table starts with 13 records: one live row and twelve free ones for the two workers
        // to compete for.
        for (int i = 0; i < 12; ++i) add_company(*o, "OLD" + std::to_string(i), "-");
    }
    constexpr int kRows = 40;
    t.term().set_exhausted_limit(1 << 30);  // the notices of a busy table lock just retry
    auto worker = [&](char who) {
        // Only the letter is captured, by value, because the returned function outlives the call
        // that made it.
        return [who] {
            CLOSE_();
            if (!DOSTEPPRO("firma", "firma").value_or(false)) return 1;
            for (int i = 0; i < kRows; ++i) {
                if (!APP().ok()) return 2;
                if (!REPL_("SYMBOL", Value(std::string(1, who) + std::to_string(i))).ok()) return 3;
                if (!COMMIT_().ok()) return 4;
                // The lock from APP covers the row until the commit has written it. Let go
                // earlier, the other process could still find the record free and take it.
                workspace().table()->unlock_all();
            }
            return 0;
        };
    };
    const pid_t a = spawn(worker('A'));
    const pid_t b = spawn(worker('B'));
    EXPECT_EQ(wait_child(a), 0);
    EXPECT_EQ(wait_child(b), 0);

    auto check = dbf::Table::open(table_file("firma"), {dbf::Share::Shared, dbf::Access::ReadOnly});
    ASSERT_TRUE(check.ok());
    // A multiset, so that a row written twice shows up as well as one that was lost.
    std::multiset<std::string> live;
    for (uint32_t rec = 1; rec <= (*check)->reccount(); ++rec) {
        ASSERT_OKS((*check)->go_to(rec));
        if ((*check)->text("DEL") == "+") live.insert((*check)->text("SYMBOL"));
    }
    std::multiset<std::string> want{"AAA"};
    for (char who : {'A', 'B'})
        for (int i = 0; i < kRows; ++i) want.insert(std::string(1, who) + std::to_string(i));
    EXPECT_EQ(live, want);
    // Free records were taken before the file grew (one may be left when
    // both workstations reached for it at once).
    EXPECT_LE((*check)->reccount(), 13u + 2 * kRows);
    // With no reuse there would be 13 + 80 = 93 records, and with full reuse 81. Fewer than 87
    // means that at least seven of the twelve free records were taken.
    EXPECT_LT((*check)->reccount(), 13u + 2 * kRows - 6);
}

}  // namespace
}  // namespace tvx::shell
