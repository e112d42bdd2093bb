/*
 * Tests the buffer that holds documents by kind, the picker that chooses from it, and the copying
 * of a table row into the buffer and on into a new entry. Keys and screen checks are queued before
 * the picker is called, because the call returns only when the user has chosen or left. The buffer
 * is emptied before and after each test, so positions and counts start from nothing.
 */
#include "month_fixture.h"

#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "shell/doc_buffer.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;

class BufferTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The base set-up starts the letters afresh, so the Polish ones are turned on only after
        // it.
        testing::polish_letters_on(t);
        data::empty_document_buffer();
    }
    void TearDown() override {
        data::empty_document_buffer();
        ShellTest::TearDown();
    }
    // The sums are the same in each invoice, 100.00 net and 123.00 gross. DOKKORID and KOREKTA are
    // the two values the correction test varies.
    static Record invoice(int id, std::string number, int dokkorid = 0, std::string korekta = "N") {
        return Record{{"ID", id},
                      {"DZIEN", "12"},
                      {"NUMER", std::move(number)},
                      {"NAZWA", "Hurtownia Alfa"},
                      {"DOKKORID", dokkorid},
                      {"KOREKTA", std::move(korekta)},
                      {"suma_netto", Decimal::from_cents(10000)},
                      {"suma_brutto", Decimal::from_cents(12300)}};
    }
};

TEST_F(BufferTest, EmptyKindShowsTheNoticeAndChoosesNothing) {
    bool seen = false;
    // The result is kept in a variable because the notice is gone once Enter has closed it.
    t.then([&] { seen = t.find("Brak dokumentów w buforze").has_value(); });
    t.key(K_ENTER);
    // Starts as true so that false afterwards shows the picker set it even with nothing chosen.
    bool correction = true;
    EXPECT_FALSE(BUFOR_DOK_WYBIERZ("rejz", correction).has_value());
    EXPECT_TRUE(seen);
    EXPECT_FALSE(correction);
}

TEST_F(BufferTest, SavingTwiceKeepsOneEntryWithTheLaterValues) {
    store_in_buffer("faktury", invoice(7, "FV 1/2024"));
    store_in_buffer("faktury", invoice(8, "FV 2/2024"));
    store_in_buffer("faktury", invoice(7, "FV 1/2024 popr."));
    // Positions count from 1 and 0 means not found. The third save has the ID of the first, so it
    // takes over place 1 and the list stays at two documents.
    EXPECT_EQ(BUFOR_DOK_ZNAJDZ("faktury", Value(7)), 1);
    EXPECT_EQ(BUFOR_DOK_ZNAJDZ("faktury", Value(8)), 2);
    EXPECT_EQ(BUFOR_DOK_ZNAJDZ("faktury", Value(9)), 0);
    // The same ID under another kind is not a match.
    EXPECT_EQ(BUFOR_DOK_ZNAJDZ("oper", Value(7)), 0);
    const List& docs = BUFOR_DOK().get("faktury").list();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].record().get("NUMER").text(), "FV 1/2024 popr.");
    // Accepting a company empties every kind.
    data::empty_document_buffer();
    EXPECT_EQ(BUFOR_DOK_ZNAJDZ("faktury", Value(7)), 0);
    // An emptied kind must still be a list, since callers read it with list() straight away.
    for (auto kind : kBufferKinds) EXPECT_TRUE(BUFOR_DOK().get(kind).is_list());
}

TEST_F(BufferTest, PickerShowsTheKindsColumnsAndEnterChooses) {
    store_in_buffer("faktury", invoice(1, "FV 1/2024"));
    store_in_buffer("faktury", invoice(2, "FV 2/2024"));
    std::string title, keyline, heading, row;
    t.then([&] {
        title = t.line(2);
        keyline = t.line(22);
        heading = t.line(4);
        row = t.line(7);
    });
    t.keys({K_DOWN, K_ENTER});
    // Starts as true, so a plain Enter is seen to clear it.
    bool correction = true;
    auto doc = BUFOR_DOK_WYBIERZ("faktury", correction);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->get("ID"), Value(2));
    EXPECT_FALSE(correction);
    EXPECT_NE(title.find("BUFOR DOKUMENTÓW"), std::string::npos);
    EXPECT_NE(keyline.find("K - korekta"), std::string::npos);
    for (auto h : {"Dz.", "Nr fakt.", "NIP", "Nazwa", "Adres", "Wart.netto", "Wart.brutto"})
        EXPECT_NE(heading.find(h), std::string::npos) << h;
    EXPECT_NE(row.find("FV 2/2024"), std::string::npos);
    EXPECT_NE(row.find("123.00"), std::string::npos);
    // Nothing may be left in the queue: the two keys were enough and were both used.
    EXPECT_TRUE(t.screen().typeahead_empty());
}

TEST_F(BufferTest, CorrectionKeyRefusesAnInvoiceThatHasOne) {
    store_in_buffer("faktury", invoice(1, "FV 1/2024", 5, "N"));  // corrected already
    store_in_buffer("faktury", invoice(2, "FV 2/2024", 5, "T"));  // itself a correction
    bool refused = false;
    t.key('K');
    t.then([&] { refused = t.find("Ten dokument posiada już korektę.").has_value(); });
    // Enter closes the refusal and Down goes to the second invoice. That one also has DOKKORID 5,
    // but its KOREKTA is "T", so it may be corrected again; the small 'k' works like the capital.
    t.keys({K_ENTER, K_DOWN, 'k'});
    bool correction = false;
    auto doc = BUFOR_DOK_WYBIERZ("faktury", correction);
    EXPECT_TRUE(refused);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->get("ID"), Value(2));
    EXPECT_TRUE(correction);
}

TEST_F(BufferTest, DeletingTheLastDocumentClosesThePickerWithNoChoice) {
    store_in_buffer("faktury3", invoice(1, "R 1"));
    store_in_buffer("faktury3", invoice(2, "R 2"));
    // No Esc is queued: the second Del empties the list and the picker must return by itself. No
    // question is asked before a row goes.
    t.keys({K_DEL, K_DEL});
    bool correction = false;
    EXPECT_FALSE(BUFOR_DOK_WYBIERZ("faktury3", correction).has_value());
    EXPECT_TRUE(BUFOR_DOK().get("faktury3").list().empty());
    // Esc leaves the buffer as it was.
    store_in_buffer("faktury3", invoice(3, "R 3"));
    t.key(K_ESC);
    EXPECT_FALSE(BUFOR_DOK_WYBIERZ("faktury3", correction).has_value());
    EXPECT_EQ(BUFOR_DOK().get("faktury3").list().size(), 1u);
}

TEST_F(BufferTest, WideKindsPanSideways) {
    store_in_buffer(
        "rejs",
        Record{
            {"ID", 1}, {"DZIEN", " 3"}, {"NUMER", "FS 9"}, {"KOLUMNA2", "8"}, {"NETTO2", Decimal::from_cents(4550)}});
    std::string before, after;
    t.then([&] { before = t.line(4); });
    t.key(K_CTRL_END);
    t.then([&] { after = t.line(4); });
    t.key(K_ESC);
    bool correction = false;
    EXPECT_FALSE(BUFOR_DOK_WYBIERZ("rejs", correction).has_value());
    EXPECT_NE(before.find("Nr dowodu"), std::string::npos);
    EXPECT_EQ(before.find("Sprzedaż marża"), std::string::npos);
    EXPECT_NE(after.find("Kol"), std::string::npos);
    EXPECT_EQ(after.find("Nr dowodu"), std::string::npos);
}

// A ledger row saved into the buffer comes back as the prefill of a new entry.
TEST_F(BufferTest, DocumentCopiedFromARowPrefillsANewEntry) {
    // The structure comes from the dictionary, so the row has the field types and widths of the
    // real ledger, though no file is made.
    const data::Entry* oper = data::DBFZNAJDZTABLICE("oper");
    ASSERT_NE(oper, nullptr);
    auto table = dbf::Table::in_memory(oper->structure());
    ASSERT_TRUE(table.ok());
    dbf::Table& t_oper = **table;
    ASSERT_TRUE(t_oper.append_blank().ok());
    ASSERT_TRUE(t_oper.put("DEL", Value("+")).ok());
    ASSERT_TRUE(t_oper.put("DZIEN", Value(" 5")).ok());
    ASSERT_TRUE(t_oper.put("NUMER", Value("FZ 12/03")).ok());
    ASSERT_TRUE(t_oper.put("NAZWA", Value("Hurtownia Beta")).ok());
    ASSERT_TRUE(t_oper.put("ZAKUP", Value(Decimal::from_cents(123456))).ok());
    ASSERT_TRUE(t_oper.put("TRESC", Value("Zakup towarów")).ok());
    ASSERT_TRUE(t_oper.flush().ok());

    // UBOCZNE is a field left blank in the row, and BRAK is no field of the table, so it must be
    // left out of the document and raise no error.
    constexpr std::string_view fields[] = {"DZIEN", "NUMER", "NAZWA", "TRESC", "ZAKUP", "UBOCZNE", "BRAK"};
    Record doc = document_from_row(t_oper, fields);
    EXPECT_FALSE(doc.has("BRAK"));
    store_in_buffer("oper", doc);

    t.key(K_ENTER);
    bool correction = false;
    auto chosen = BUFOR_DOK_WYBIERZ("oper", correction);
    ASSERT_TRUE(chosen.has_value());

    constexpr std::string_view taken[] = {"NUMER", "NAZWA", "TRESC", "ZAKUP", "UBOCZNE"};
    // Each name taken gets a Z in front in the entry, NUMER going to ZNUMER. DZIEN is not in the
    // list, so the day 20 already entered must stay and not become 5.
    Record entry{{"ZDZIEN", "20"}, {"ZNUMER", ""}};
    prefill_entry(*chosen, entry, taken);
    EXPECT_EQ(entry.get("ZDZIEN").text(), "20");  // not taken over
    EXPECT_EQ(RTRIM(entry.get("ZNUMER").text()), "FZ 12/03");
    EXPECT_EQ(RTRIM(entry.get("ZNAZWA").text()), "Hurtownia Beta");
    EXPECT_EQ(entry.get("ZZAKUP").number(), Decimal::from_cents(123456));
    // The blank amount arrives as a number equal to zero, not as a missing value.
    EXPECT_TRUE(entry.get("ZUBOCZNE").number().is_zero());
    EXPECT_FALSE(entry.has("ZID"));

    // The variable store has to be filled under the same names as a record.
    VarStore store;
    prefill_entry(*chosen, store, taken);
    EXPECT_EQ(store.get("ZZAKUP").number(), Decimal::from_cents(123456));
}

}  // namespace
}  // namespace tvx::shell
