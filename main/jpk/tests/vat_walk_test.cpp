// A sales document's rates walked from the register entry to JPK_V7M: the
// posted row's boxes in the register part (K_19/K_20) and the return's in
// the declaration part (P_19/P_20) both come from the one slot table.
#include <gtest/gtest.h>

#include "base/box_name.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "jpk/collector.h"
#include "jpk/writers.h"
#include "ledger/register_books.h"
#include "ledger/registers.h"
#include "register_fixture.h"
#include "vat/vat_return.h"
#include "vat/vat_slots.h"

namespace tvx::jpk::testing {
namespace {

Decimal d(const char* text) { return *Decimal::parse(text); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Rate {
    vat::SlotId slot;
    int net_box, tax_box;  // as the JPK_V7M schema numbers them
    Decimal net, tax;
};

// Posts one sales document of May 2024 with the rates' amounts, as the
// entry screen hands it to the posting.
void post_sale(const std::filesystem::path& folder, const std::vector<Rate>& rates) {
    ledger::PostingState state;
    state.MIESIAC = Month(5);
    dbf::Workspace ws;
    auto books = ledger::RegisterBooks::OPENOPER(ws, folder, "REJS", state);
    ASSERT_TRUE(books.ok()) << books.error().message;
    ledger::KrejsEntry e;
    e.ZDZIEN = "10";
    e.ZNUMER = "FV/5/1";
    e.ZNAZWA = "ODBIORCA";
    e.ZNR_IDENT = "5260001246";
    e.ZDATAS = ymd(2024, 5, 9);
    e.ZDATATRAN = ymd(2024, 5, 10);
    e.ZKOLUMNA = "7";
    static constexpr auto members = vat::slot_members<ledger::KrejsEntry>();
    for (const Rate& r : rates) {
        e.*members[vat::slot_index(r.slot)].net = r.net;
        e.*members[vat::slot_index(r.slot)].vat = r.tax;
        e.ZNETTO += r.net;
    }
    const Status posted = ledger::KREJS_KSIEGUJ(**books, e);
    ASSERT_TRUE(posted.ok()) << posted.error().message;
    books->reset();
    ws.close_all();
}

TEST(VatWalk, ASalesRowsRatesReachBothPartsOfJpkV7mThroughTheSlotTable) {
    const std::vector<Rate> rates = {{vat::SlotId::A, 19, 20, d("1234.56"), d("283.95")},
                                     {vat::SlotId::B, 17, 18, d("200.49"), d("16.04")}};
    // The table names the schema's boxes.
    for (const Rate& r : rates) {
        const vat::SaleBox& box = vat::slot(r.slot).sale[0];
        EXPECT_EQ(box.net, r.net_box);
        EXPECT_EQ(box.vat, r.tax_box);
    }

    RegisterFolder f;
    f.close();
    post_sale(f.folder(), rates);
    f.reopen();

    // The register part: the collected row and the file's row.
    auto hash = f.collect(true);
    ASSERT_TRUE(hash.ok()) << hash.error().message;
    ASSERT_EQ(hash->get("sprzedaz").list().size(), 1u);
    const Record& row = hash->get("sprzedaz").list().front().record();
    for (const Rate& r : rates) {
        EXPECT_EQ(row.get(box_name("K_", r.net_box)).number(), r.net);
        EXPECT_EQ(row.get(box_name("K_", r.tax_box)).number(), r.tax);
    }

    // The declaration part: the return over the same tables.
    auto suma_mc = dbf::Table::open(f.folder() / std::string(data::DBFZNAJDZTABLICE("SUMA_MC")->file));
    ASSERT_TRUE(suma_mc.ok()) << suma_mc.error().message;
    ASSERT_TRUE(data::SETIND(**suma_mc, "SUMA_MC", {}).ok());
    const vat::ReturnPeriod period = vat::return_period("7 ", 5);
    auto figures = vat::compute_return({}, **suma_mc, f.rejs(), f.rejz(), "  1", period);
    ASSERT_TRUE(figures.ok()) << figures.error().message;
    vat::ReturnIdentity id;
    id.legal = true;
    id.P8 = "ALFA Sp. z o.o.";
    Record declaration = vat::JPK_V7_DANEDEK(*figures, id, {}, "7 ", period, "2024");
    declaration.set("ORDZUrob", Value(false));
    for (const Rate& r : rates) {
        EXPECT_EQ(declaration.get(box_name("P_", r.net_box)).number(), r.net.round(0));
        EXPECT_EQ(declaration.get(box_name("P_", r.tax_box)).number(), r.tax.round(0));
    }
    // The totals P_37 and P_38 hold them.
    EXPECT_EQ(declaration.get("P_37").number(), Decimal(1435));
    EXPECT_EQ(declaration.get("P_38").number(), Decimal(300));

    // Both parts in the file.
    Record& h = *hash;
    ASSERT_TRUE(company_keys(f.tables(), 1, h).ok());
    h.set("Kwartalnie", Value(false));
    h.set("Miesiac", Value(5));
    h.set("Rok", Value(2024));
    h.set("CelZlozenia", Value("1"));
    h.set("Deklaracja", Value(true));
    h.set("Rejestry", Value(true));
    h.set("DekV7", Value(declaration));
    auto xml = JPK_V7M_2(h);
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    EXPECT_TRUE(has(*xml,
                    "<K_17>200.49</K_17>\r\n    <K_18>16.04</K_18>\r\n    <K_19>1234.56</K_19>\r\n"
                    "    <K_20>283.95</K_20>"))
        << *xml;
    EXPECT_TRUE(has(*xml,
                    "<P_17>200</P_17>\r\n      <P_18>16</P_18>\r\n      <P_19>1235</P_19>\r\n"
                    "      <P_20>284</P_20>"))
        << *xml;
}

}  // namespace
}  // namespace tvx::jpk::testing
