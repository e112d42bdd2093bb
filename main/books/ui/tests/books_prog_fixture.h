// The settlements and transfers through the real program: the way to the
// company menu's "N - Należności i zobowiązania..." and rows written into
// the data folder before a run.
#pragma once

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {

// The first company's "N - Należności i zobowiązania...", then item `item` (from 0).
inline std::string to_item(int item) {
    std::string s = "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME DOWN DOWN DOWN ENTER\nkeys HOME";
    for (int i = 0; i < item; ++i) s += " DOWN";
    return s + " ENTER\n";
}
inline const std::string kLeave = "keys ESC ESC ESC ESC ESC ESC ENTER\n";

// A March sale of the register "SP" of company `key`: FS/1 to KLIENT,
// 2000.00 at rate A with 460.00 of VAT.
inline Record march_sale(const std::string& key) {
    return Record{
        {"DEL", "+"},           {"FIRMA", key},     {"MC", " 3"},        {"DZIEN", " 7"},   {"RACH", "F"},
        {"KOREKTA", "N"},       {"SYMB_REJ", "SP"}, {"NAZWA", "KLIENT"}, {"NUMER", "FS/1"}, {"WART22", Decimal(2000)},
        {"VAT22", Decimal(460)}};
}

// The settlements' row of a sale FV/1 of 1000.00 to the contractor
// 1234567890, unpaid.
inline Record unpaid_sale(const std::string& key) {
    return Record{{"FIRMA", key},           {"NIP", "1234567890"}, {"WYR", "2024-FV/1"},
                  {"NRDOK", "FV/1"},        {"RODZDOK", "FS"},     {"MNOZNIK", -1},
                  {"KWOTA", Decimal(1000)}, {"ZRODLO", "K"},       {"SPRZEDAZ", Decimal(-1000)},
                  {"ROKKS", "2024"}};
}

class BooksProgTest : public ProgTest {
protected:
    struct Row {
        std::string kind, wyr, source;
        Decimal amount, sale;
    };
    std::vector<Row> rozr() {
        std::vector<Row> out;
        auto t = dbf::Table::open(file("rozr.dbf"));
        EXPECT_TRUE(t.ok());
        if (!t.ok()) return out;
        for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
            if (!(*t)->deleted())
                out.push_back({(*t)->text("RODZDOK"), (*t)->text("WYR"), (*t)->text("ZRODLO"), (*t)->number("KWOTA"),
                               (*t)->number("SPRZEDAZ")});
        return out;
    }
};

}  // namespace tvx::prog::testing
