/*
 * Ties a NIP field and a name field together over the company's contractor catalogue. Leaving the
 * NIP looks its name up, while entering the name opens the picker, which fills both. The two
 * handlers share the nip and name values and find each other's field by its position in the
 * GetList.
 */
#include "books/ui/contractor_fields.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "ledger/ui/contractors.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/error_handler.h"

namespace tvx::books::ui {

ContractorFields::ContractorFields(std::string_view nip_, std::string_view name_)
    : nip(PADR(nip_, 30)), name(PADR(name_, 70)) {}

std::string catalogue_name(ledger::Books& books, std::string_view nip) {
    const std::string wanted = ALLTRIM(nip);
    if (wanted.empty()) return "";
    auto t = books.table("KONTR");
    if (!t.ok()) return "";
    dbf::Table& k = **t;
    // The table is shared, so the order found here is put back before returning.
    const int order = k.order();
    std::string name;
    if (k.set_order("kontr1").ok()) {
        const std::string key = "+" + books.context().IDENT_FIR + LEFT(wanted, 15);
        const Status walked = dbf::for_each_row(k, key, [&](dbf::Table&) {
            // The key carries only the first 15 characters of the NIP, so each hit is compared in
            // full and the first exact one ends the walk.
            if (ALLTRIM(k.text("NR_IDENT")) != wanted) return dbf::Walk::Next;
            name = ALLTRIM(k.text("NAZWA"));
            return dbf::Walk::Stop;
        });
        if (!walked.ok()) shell::report_read_error(walked.error());
    }
    (void)k.set_order(order);
    return name;
}

// The handlers refer to this object, books and gets, so all three must outlive the reading of the
// fields.
void ContractorFields::add(ledger::Books& books, screen::GetList& gets, int row, int col, int nip_shown,
                           int name_shown) {
    // Positions count from 0: with 4 fields already in the list, the NIP becomes number 4 and the
    // name number 5.
    const size_t name_get = gets.size() + 1;
    // VV1_3ROZR: a typed NIP brings its name from the catalogue.
    gets.add(row, col, nip, "@!S" + std::to_string(nip_shown)).valid([this, &books, &gets, name_get](screen::Get& g) {
        // An unknown or blank NIP leaves the typed name alone and is accepted as well.
        const std::string found = catalogue_name(books, g.value().text());
        if (!found.empty()) {
            name = PADR(found, 70);
            gets[name_get].display();
        }
        return true;
    });
    // W1_3ROZR: the catalogue's picker on entering the name.
    gets.add(row + 1, col, name, "@!S" + std::to_string(name_shown))
        .when([this, &books, &gets, name_get](screen::Get&) {
            // Moving up into the name skips the picker, so the user can edit the name or go on
            // back to the NIP.
            if (screen::current().last_key() == screen::K_UP) return true;
            auto k = ledger::ui::KONTR_(books, ALLTRIM(nip.text()), LEFT(name.text(), 15), "");
            if (!k) return true;
            name = PADR(RTRIM(k->get("NAZWA").text()), 70);
            nip = PADR(RTRIM(k->get("NR_IDENT").text()), 30);
            gets[name_get - 1].display();
            gets[name_get].display();
            // With a contractor picked both values are set, so false keeps the cursor out of the
            // name field; without a pick the name is typed by hand.
            return false;
        });
}

}  // namespace tvx::books::ui
