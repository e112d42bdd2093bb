// A document the posting said was saved survives a power cut whole: its
// row, the month totals and the description's running amount.  The power
// cut is the table engine's fault injection, which puts every file back to
// what it held at its last sync.
#include "dbf/io.h"
#include "fixture.h"

namespace tvx::ledger::testing {
namespace {

TEST_F(LedgerTest, APostedDocumentSurvivesAPowerCut) {
    open();
    add_description("Sprzedaż towarów");
    ws.close_all();
    books.reset();
    dbf::FaultyFileSystem faulty(dbf::posix_file_system());
    dbf::set_file_system(&faulty);
    faulty.keep_synced_copies();
    open();
    post(doc(5, "FV/1/2024", {{7, "100.00"}}, "Sprzedaż towarów"));
    post(doc(6, "FV/2/2024", {{13, "20.50"}}));
    faulty.cut_power();
    ws.close_all();
    books.reset();
    dbf::set_file_system(nullptr);
    open();
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(stored(" 3").amounts[0], money("100.00"));
    EXPECT_EQ(stored(" 3").amounts[5], money("20.50"));
    EXPECT_EQ(stan("Sprzedaż towarów"), money("-100.00"));
    // The fixture's last check: the totals equal the rows.
}

}  // namespace
}  // namespace tvx::ledger::testing
