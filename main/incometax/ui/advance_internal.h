// The pieces of P_DOCHOD the flat-rate screen and the statements share.
#pragma once

#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "incometax/advance.h"
#include "print/payment_forms.h"
#include "shell/table_access.h"

namespace tvx::incometax::ui {

// Opens a table in a work area of its own (with its index file or its
// SETIND list); a failure, or giving up the wait, is told naming the table.
bool open_named(std::string_view table, std::string_view index, std::string_view set, shell::OpenTable& into,
                bool read_only = false);

// The tables of the advance computation, each in a work area of its own.
struct AdvanceTables {
    shell::OpenTable urzedy, oper, tab_doch, dane_mc, suma_mc, spolka;
    // Opens them all; false (after a message naming the table) when one cannot be opened.
    bool open_all();
};

// The current company's key.
std::string firma_key();
// P4: the month as two digits, or the quarter right-aligned in ten, then "." and the year.
std::string period_text(bool quarterly);

// The inputs of one owner gathered from the tables.
Result<AdvanceInput> gather_input(AdvanceTables& t, const Owner& owner, bool zus_services,
                                  const std::string& december_closing);
// P_DOCHOD_LICZ: gather, compute, store.
Result<AdvanceLists> P_DOCHOD_LICZ(AdvanceTables& t, const Owner& owner, bool zus_services,
                                   const std::string& december_closing);

// The working values of a payment form.
using PaymentData = print::PaymentForm;
PaymentData payment_data(const dbf::Table& spolka, const TaxOffice& office, const Decimal& to_pay, std::string title);
// D, B/W, L/N and P of the information screens; false for any other key.
bool information_key(int key, bool quarterly, const PaymentData& p);

// INFODOCH over the lists of the owner on which `spolka` stands.
void INFODOCH(const AdvanceLists& a, const dbf::Table& spolka, const TaxOffice& office, bool quarterly);

// RPIT_5 or ZEZPIT_5 through the text print engine.
void statement(std::string_view routine, const AdvanceLists& a, const dbf::Table& spolka, const OwnerIdentity& id,
               bool quarterly);

}  // namespace tvx::incometax::ui
