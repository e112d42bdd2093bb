// The amount columns of the two books a company keeps: the flat-rate
// revenue record (EWID) and the tax ledger (OPER).  Each column's field in
// the book's rows, its field in the month totals (SUMA_MC), and what the
// screens, printouts, SAF-T files and the income tax call it are kept
// here, so the postings, the month panel, the recount, the printouts, the
// JPK_EWP and JPK_PKPIR writers and the tax statements read one table, as
// the VAT registers read vat/vat_slots.h.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tvx::data {

// A revenue column of the flat-rate record.  The rate and label settings
// are those of "tab_rycz.mem" (the rate a fraction: 0.17); the printouts'
// month data carries the rate and label under "staw_" and "staw_o" + the
// setting's short name, a row's amount under `key` and, for the rows not
// taken from stock-taking, again under `stock_key`.  The JPK_EWP hand-over
// reads the rows by `key`.  The names are literals: data() of each is a C
// string.
struct RecordColumn {
    int column;                  // on the record's page; 0: none (RYK08)
    std::string_view field;      // EWID
    std::string_view total;      // SUMA_MC
    std::string_view rate;       // the rate setting
    std::string_view label;      // the label setting
    std::string_view setting;    // the settings' short name in the month data
    std::string_view key;        // the month data's row key
    std::string_view stock_key;  // the row key of the amount without stock-taking
};

// The columns 5 to 13 in page order, then RYK08, which has no column of its
// own and is entered only with STAW_K08W on (the tax statement's line 14).
inline constexpr size_t kRecordColumnCount = 10;
inline constexpr std::array<RecordColumn, kRecordColumnCount> kRecordColumns{{
    {5, "RY20", "RY20", "STAW_RY20", "STAW_ORY20", "ry20", "k5", "k5_f"},
    {6, "RY17", "RY17", "STAW_RY17", "STAW_ORY17", "ry17", "k6", "k6_f"},
    {7, "RYK09", "RYK09", "STAW_RK09", "STAW_ORK09", "rk09", "k7", "k7_g"},
    {8, "USLUGI", "USLUGI", "STAW_USLU", "STAW_OUSLU", "uslu", "k8", "k8_f"},
    {9, "RYK10", "RYK10", "STAW_RK10", "STAW_ORK10", "rk10", "k9", "k9_h"},
    {10, "PRODUKCJA", "WYR_TOW", "STAW_PROD", "STAW_OPROD", "prod", "k10", "k10_f"},
    {11, "HANDEL", "HANDEL", "STAW_HAND", "STAW_OHAND", "hand", "k11", "k11_f"},
    {12, "RYK07", "RYK07", "STAW_RK07", "STAW_ORK07", "rk07", "k12", "k12_f"},
    {13, "RY10", "RY10", "STAW_RY10", "STAW_ORY10", "ry10", "k13", "k13_f"},
    {0, "RYK08", "RYK08", "STAW_RK08", "STAW_ORK08", "rk08", "", ""},
}};
// The nine columns with a place on the page (5 to 13).
inline constexpr std::span<const RecordColumn> kRecordPageColumns{kRecordColumns.data(), 9};

// The column numbered `column` (5 to 13); null for another number.
constexpr const RecordColumn* record_column(int column) {
    for (const RecordColumn& c : kRecordColumns)
        if (c.column != 0 && c.column == column) return &c;
    return nullptr;
}

// What a ledger column's amounts are to the income tax.
enum class LedgerSide { Revenue, Cost, None };

// An amount column of the tax ledger.  A posting names the column a
// document's amount goes to by its number; column 16 is a second road into
// the other expenses.  PUSTA (the research column) moves a month total of
// its own that the month panel neither shows nor recounts, and the income
// tax leaves it out.  The stock-taking rows (REM-P, REM-K) carry their
// value in the purchases column.
struct LedgerColumn {
    std::string_view field;      // OPER
    std::string_view total;      // SUMA_MC
    int column;                  // the posting column moving it; 0: none
    int other_column;            // a second column moving it; 0: none
    std::string_view caption;    // the month panel's caption; "": not shown
    std::string_view key;        // the printouts' and JPK_PKPIR's row key
    LedgerSide side;             // revenue or costs of the income tax
    std::string_view zus_field;  // OPER: the row's income for the health contribution, standing for it where not 0
    bool stock;                  // the stock-taking rows' value
};

inline constexpr std::array<LedgerColumn, 7> kLedgerColumns{{
    {"WYR_TOW", "WYR_TOW", 7, 0, "Wyroby i Tow", "k7", LedgerSide::Revenue, "", false},
    {"USLUGI", "USLUGI", 8, 0, "Pozostałe", "k8", LedgerSide::Revenue, "WARTZUS", false},
    {"ZAKUP", "ZAKUP", 10, 0, "Zakupy", "k10", LedgerSide::Cost, "", true},
    {"UBOCZNE", "UBOCZNE", 11, 0, "Uboczne", "k11", LedgerSide::Cost, "", false},
    {"WYNAGR_G", "WYNAGR_G", 12, 0, "Wynagr.got.", "k13", LedgerSide::Cost, "", false},
    {"WYDATKI", "WYDATKI", 13, 16, "Pozostałe", "k14", LedgerSide::Cost, "", false},
    {"PUSTA", "PUSTA", 15, 0, "", "k16", LedgerSide::None, "", false},
}};

}  // namespace tvx::data
