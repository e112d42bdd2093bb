// The company's payment orders, without a screen: ordinary transfers
// (PRZELEWY) and transfers to the tax office (PRZELPOD, which adds the
// office URZAD and keeps its title in fixed positions), their saving,
// deletion and the mark of what was printed last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "books/payment_forms.h"
#include "ledger/books.h"

namespace tvx::books {

enum class TransferList { Ordinary, Tax };  // PRZELEWY, PRZELPOD

struct Transfer {
    uint32_t recno = 0;  // 0: a new one
    std::string NAZWA_WIE, ULICA_WIE, MIEJSC_WIE, BANK_WIE, KONTO_WIE;
    std::string NAZWA_PLA, ULICA_PLA, MIEJSC_PLA, BANK_PLA, KONTO_PLA;
    Decimal KWOTA;
    Date DATA;
    std::string TRESC;
    std::string DOKUMENT;  // "PRZELEW", "WPLATA", "PRZEKAZ"
    std::string URZAD;     // tax transfers: town (20) + " - " + office name (25)

    static Transfer of(const dbf::Table& t, TransferList list);
    // The working values of the form routines (ZPODATKI for a tax transfer).
    PaymentForm form(TransferList list) const;
    // What the separator under the list shows for a printed record:
    // "*** drukowano " + document + " " five times; "" when never printed.
    std::string printed_line() const;
};

std::string_view transfer_table(TransferList list);

// The company's live transfers in date order.
Result<std::vector<Transfer>> transfers(ledger::Books& books, TransferList list);
// A new one (by the reuse rule) or the record changed under its lock;
// texts are stored in capitals as the entry takes them.  Returns the record.
Result<uint32_t> save_transfer(ledger::Books& books, TransferList list, const Transfer& t);
// The record marked deleted (DEL "-").
Status delete_transfer(ledger::Books& books, TransferList list, uint32_t recno);
// DOKUMENT := what was printed.
Status mark_printed(ledger::Books& books, TransferList list, uint32_t recno, std::string_view document);

// The office of a tax transfer as URZAD names it.
std::string office_text(std::string_view town, std::string_view office);
// URZAD kept only while the creditor's name and town are still the office's.
std::string office_kept(const Transfer& t, std::string_view office_name, std::string_view office_town);

}  // namespace tvx::books
