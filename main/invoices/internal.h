// Internal VAT invoices of an intra-Community acquisition: the company
// issues them to itself for a foreign supplier's delivery priced in a
// foreign currency (FAKTURYW, lines POZYCJEW), numbered from FIRMA.NR_FAKTW.
// They are never posted.  The printout FAKT2W converts them into złoty and
// spreads the purchase costs over the rates.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "invoices/invoices.h"
#include "invoices/printouts.h"

namespace tvx::invoices {

// One line of an internal invoice: price and value in the currency.
struct InternalLine {
    std::string TOWAR;  // 60
    std::string SWW;    // PKWiU, 14
    Decimal ILOSC;
    std::string JM;
    Decimal CENA;
    Decimal WARTOSC;  // round(quantity x price, 2)
    std::string VAT = "23";
};

// The purchase costs in złoty, in the order of the form.
inline constexpr std::array<std::string_view, 7> kCostFields = {"PODATKI",  "CLO",       "TRANSPORT", "PROWIZJA",
                                                                "OPAKOWAN", "UBEZPIECZ", "INNEKOSZ"};

inline constexpr std::string_view kInternalSubtitle = "Wewnątrzwspólnotowe nabycie towarów";

// The header's Z values.  INS true: a new invoice (the number shown is a
// proposal; the save gives the counter's number).
struct InternalEntry {
    bool INS = true;
    int REKZAK = 0;
    std::string ZRACH = "F";
    int ZNUMER = 0;
    std::string ZDZIEN;
    Date ZDATAS;  // the tax obligation arose
    std::string ZNAZWA, ZADRES, ZNR_IDENT;
    std::string ZEXPORT = "N", ZUE = "N", ZKRAJ = "PL";
    std::string ZWALUTA = "EUR";
    Decimal ZKURS;
    Date ZKURSDATA;
    std::string ZTABELA;
    std::string ZZAMOWIENIE = "dokument dostawy nr";
};

// The costs and the subtitle, edited after the lines.
struct InternalCosts {
    std::array<Decimal, 7> costs{};
    std::string OPISFAKT{kInternalSubtitle};
};

// The tax-obligation date of a document: a later one is set back to the
// document date.
Date obligation_date(const Date& datas, const Date& document);
// round(quantity x price, 2).
Decimal internal_line_value(const InternalLine& l);

// The current FAKTURYW row as an entry and as costs.
InternalEntry internal_from_row(InvoiceBooks& b);
InternalCosts costs_from_row(InvoiceBooks& b);
// Positions FAKTURYW on the live internal invoice REC_NO; false when none.
Result<bool> find_internal(InvoiceBooks& b, int rec_no);
// Its live lines (with their record numbers) in their order.
std::vector<std::pair<uint32_t, InternalLine>> internal_lines(InvoiceBooks& b, int rec_no);
// The invoice as a keyed record of its header fields and "pozycje".
std::optional<Record> internal_record(InvoiceBooks& b, int rec_no);

// Saves the header: the supplier into the catalogue, a new invoice numbered
// from NR_FAKTW under the FIRMA lock past any number a live internal
// invoice holds, REC_NO under the table lock; a new one also gets the
// default remark and subtitle.  Returns REC_NO and the number given.
Result<Posted> FAKTURYW_ZAPISZ(InvoiceBooks& b, const InternalEntry& e);
// A line added (recno 0) or changed; its value is recomputed.  The new
// line's record number.
Result<uint32_t> FAKTURYW_POZYCJA(InvoiceBooks& b, int rec_no, uint32_t recno, const InternalLine& line);
Status FAKTURYW_USUNPOZYCJE(InvoiceBooks& b, uint32_t recno);
Status FAKTURYW_KOSZTY(InvoiceBooks& b, int rec_no, const InternalCosts& costs);
// Deletion: the number given back while the counter stands just past it;
// lines and header marked deleted.
Status FAKTURYW_USUN(InvoiceBooks& b, int rec_no);

// The lines of the printout in złoty, the cost lines and the rate groups.
struct InternalPrint {
    struct Row {
        std::string TOWAR, SWW, JM, VAT;
        Decimal ILOSC, CENA, WARTOSC;  // price and value in złoty
        bool cost = false;             // a cost line
        bool value_only = false;       // a line of value 0: quantity, price and rate blank
    };
    std::vector<Row> rows;
    std::vector<RateSum> groups;  // ZW, 0, C, B, A, NP, D
    Decimal costs, net, vat, gross;
};
// Steps 6 to 8: price in złoty round(KURS x price, 2), value round(that x
// quantity, 2); the costs spread over the groups that have goods, in the
// order ZW, "0", C, B, D, A, NP, the rounding remainder on the last cost
// line (none when there are no goods); VAT of B, C, A, D per rate.
InternalPrint internal_print(const Record& invoice, const vat::Rates& rates);

// FAKT2W: the text printout, 129 columns.
std::vector<std::string> FAKT2W(const Record& invoice, const Record& firma, const vat::Rates& rates,
                                const PrintInfo& info);

}  // namespace tvx::invoices
