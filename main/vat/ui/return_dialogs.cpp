// The return's attachments dialog, the VAT-ZD editor and the overpayment
// dialog of a "7D" quarter.
#include <vector>

#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "edecl/ui/store_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "vat/ui/return_internal.h"

namespace tvx::vat::ui {

using namespace screen;

// ---- VAT_ZALACZNIKI19 -------------------------------------------------------------------

void VAT_ZALACZNIKI19(Attachments& a, bool with_vatzd, dbf::Table& vat7zd, int company, int month) {
    Screen& s = current();
    shell::ScopedRegion under(7, 8, 15, 72);
    bool vatzd = a.vatzd.get("rob").logical();
    // The items in order: each check box with its button, then " Zamknij ".
    enum Item { OrdzuBox, OrdzuEdit, VatzdBox, VatzdEdit, Close };
    // Only the items offered go into the vector, so the cursor cannot land on a line that is not
    // drawn: without VAT-ZD it holds three items, with it all five.
    std::vector<Item> items{OrdzuBox, OrdzuEdit};
    if (with_vatzd) {
        items.push_back(VatzdBox);
        items.push_back(VatzdEdit);
    }
    items.push_back(Close);
    size_t at = 0;
    // The VAT-ZD rows are found by this key, while the ORD-ZU editor gets the number in `company`,
    // for which run passes the FIRMA record number.
    const std::string key = data::IDENT_FIR.get();
    for (;;) {
        s.clear(7, 8, 15, 72);
        s.box(7, 8, 15, 72, kBoxDouble);
        // The item under the cursor has the enhanced colour even when inactive; an inactive button
        // elsewhere is overwritten in the unselected colour. The colour is only a sign: the tests
        // of a.ordzu and vatzd after Enter keep an inactive button from opening its editor.
        auto draw = [&](Item item, int row, int col, const std::string& text, bool active) {
            const bool on = items[at] == item;
            shell::show(row, col, text, on ? s.enhanced() : s.standard());
            if (!active && !on) shell::show(row, col, text, s.unselected());
        };
        draw(OrdzuBox, 9, 10, std::string(a.ordzu ? "[X]" : "[ ]") + " Uzasadnienie przyczyn korekty (ORD-ZU)", true);
        draw(OrdzuEdit, 9, 56, " Edytuj ORD-ZU ", a.ordzu);
        if (with_vatzd) {
            draw(VatzdBox, 11, 10, std::string(vatzd ? "[X]" : "[ ]") + " Zawiadomienie o skoryg. podat.(VAT-ZD)",
                 true);
            draw(VatzdEdit, 11, 56, " Edytuj VAT-ZD ", vatzd);
        }
        draw(Close, 13, 35, " Zamknij ", true);
        const int k = s.inkey(kWaitForever);
        if (k == K_ESC) break;
        if (k == K_DOWN || k == K_TAB || k == K_RIGHT) {
            at = (at + 1) % items.size();
            continue;
        }
        if (k == K_UP || k == K_SH_TAB || k == K_LEFT) {
            // The size is added first because `at` is unsigned and 0 - 1 would wrap to a huge
            // number. With five items and at = 0 this gives (0 + 5 - 1) % 5 = 4, the Close item.
            at = (at + items.size() - 1) % items.size();
            continue;
        }
        if (k != K_ENTER && k != K_SPACE) continue;
        const Item item = items[at];
        if (item == Close) break;
        if (item == OrdzuBox) a.ordzu = !a.ordzu;
        if (item == VatzdBox) vatzd = !vatzd;
        if (item == OrdzuEdit && a.ordzu) {
            if (auto text = edecl::ui::EDEKORDZUTRESCPOBIERZ("VAT-7", company, month)) a.justification = *text;
        }
        if (item == VatzdEdit && vatzd) {
            VAT_ZD_EDYCJA(vat7zd, key, month);
            // The record is read again because the editor changes the table rows, not `a`; a
            // failed read keeps the earlier record.
            if (auto zd = VAT_ZD_WCZYTAJ(vat7zd, key, month); zd.ok()) a.vatzd = *zd;
        }
    }
}

// ---- VAT_ZD_EDYCJA ------------------------------------------------------------------------

namespace {

// The editor's GETs work on these fields. The blank texts of 14, 60 and 20 characters give a new
// row its entry widths, and VAT_ZD_EDYCJA pads an existing row to the same widths.
struct ZdRow {
    Value NIP = std::string(14, ' '), NAZWA = std::string(60, ' '), NR_DOK = std::string(20, ' ');
    Value DATA_WYST = Date(), DATA_TERM = Date(), PODSTAWA = Decimal(), PODATEK = Decimal();
};

// Gives record numbers, not a position, so the caller can reach a row however the table has moved
// since. The walk runs in natural order, and the first index, if there is one, is selected
// afterwards.
std::vector<uint32_t> month_rows(dbf::Table& t, std::string_view company_key, int month) {
    std::vector<uint32_t> rows;
    (void)t.set_order(0);
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        if (!t.go_to(r).ok() || t.deleted()) continue;
        // Rows that delete_zd marked "-" drop out here, though their records stay in the table.
        // The month is compared as a number, so the " 3" that save_zd writes for March matches 3.
        if (t.text("DEL") == "+" && t.text("FIRMA") == RTRIM(company_key) && VAL(t.text("MC")).to_int() == month)
            rows.push_back(r);
    }
    (void)t.set_order(t.index_count() > 0 ? 1 : 0);
    return rows;
}

// The list's columns, each as wide as its head (the name takes what the 78
// columns inside the frame leave); the due date and the tax do not fit
// beside them and are seen in the row's editor.
constexpr int kZdNip = 17, kZdNumber = 15, kZdDate = 10, kZdBase = 14;
// With 78 inner columns the name gets 78 - (17 + 15 + 10 + 14 + 4) = 18; the 4 are the blanks
// between the five columns.
constexpr int kZdName = kCols - 2 - (kZdNip + kZdNumber + kZdDate + kZdBase + 4);

bool edit_zd(ZdRow& v) {
    Screen& s = current();
    shell::ScopedRegion under(14, 2, 22, 77);
    s.clear(14, 2, 22, 77);
    s.box(14, 2, 22, 77, kBoxSingle);
    shell::say(15, 4, "Nr ident. podatk.");
    shell::say(16, 4, "Nazwa kontrahenta");
    shell::say(17, 4, "Numer dokumentu");
    shell::say(18, 4, "Data wyst.");
    shell::say(19, 4, "Termin plat.");
    shell::say(20, 4, "Podstawa opod.");
    shell::say(21, 4, "Podatek");
    GetList gets;
    gets.add(15, 22, v.NIP, "@!");
    // S54 scrolls the 60-character name through columns 22 to 75, which keeps it inside the frame
    // at column 77.
    gets.add(16, 22, v.NAZWA, "@!S54");
    gets.add(17, 22, v.NR_DOK, "@!");
    gets.add(18, 22, v.DATA_WYST, "@D 9999.99.99");
    gets.add(19, 22, v.DATA_TERM, "@D 9999.99.99");
    gets.add(20, 22, v.PODSTAWA, "99999999.99");
    gets.add(21, 22, v.PODATEK, "99999999.99");
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    return !escaped;
}

// A recno of 0 asks for a new record, which first gets its live mark, company and month, since
// month_rows would not find it without them. Any other number is an existing record, locked before
// it is written.
Status save_zd(dbf::Table& t, const ZdRow& v, uint32_t recno, std::string_view company_key, int month) {
    if (recno == 0) {
        TRYV(shell::DOPAP(t));
        TRYV(t.put("DEL", Value("+")));
        TRYV(t.put("FIRMA", Value(std::string(company_key))));
        TRYV(t.put("MC", Value(STR(Decimal(month), 2))));
    } else {
        TRYV(t.go_to(recno));
        TRYV(shell::BLOKADAR(t));
    }
    // TRYV inside the lambda returns only from the lambda, so a failed put or commit still reaches
    // unlock_all before the status goes to the caller.
    Status st = [&]() -> Status {
        TRYV(t.put("NIP", Value(RTRIM(v.NIP.text()))));
        TRYV(t.put("NAZWA", Value(RTRIM(v.NAZWA.text()))));
        TRYV(t.put("NR_DOK", Value(RTRIM(v.NR_DOK.text()))));
        TRYV(t.put("DATA_WYST", v.DATA_WYST));
        TRYV(t.put("DATA_TERM", v.DATA_TERM));
        TRYV(t.put("PODSTAWA", v.PODSTAWA));
        TRYV(t.put("PODATEK", v.PODATEK));
        return t.commit();
    }();
    t.unlock_all();
    return st;
}

Status delete_zd(dbf::Table& t, uint32_t recno) {
    TRYV(t.go_to(recno));
    TRYV(shell::BLOKADAR(t));
    Status st = [&]() -> Status {
        TRYV(t.put("DEL", Value("-")));
        return t.commit();
    }();
    t.unlock_all();
    return st;
}

}  // namespace

void VAT_ZD_EDYCJA(dbf::Table& t, std::string_view company_key, int month) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    s.clear(2, 0, 23, kCols - 1);
    s.box(2, 0, 23, kCols - 1, kBoxDouble);
    shell::say(3, 1,
               PADR("Nr ident. podatk.", kZdNip) + " " + PADR("Nazwa kontrahenta", kZdName) + " " +
                   PADR("Numer dokumentu", kZdNumber) + " " + PADR("Data wyst.", kZdDate) + " " +
                   PADL("Podstawa opod.", kZdBase));
    shell::say(24, 0, PADC("Ins - dopisz    M - popraw    Del - usuń    Esc - koniec", kCols));
    int row = 4;
    for (;;) {
        std::vector<uint32_t> rows = month_rows(t, company_key, month);
        std::vector<std::string> keys;
        // Zero-padded positions sort as text just as they do as numbers: 2 is "00000002" and 10 is
        // "00000010". src.index() then leads back into `rows`.
        for (size_t i = 0; i < rows.size(); ++i) keys.push_back(PADL(std::to_string(i), 8, U'0'));
        shell::MemorySource src(keys);
        shell::ListScreen ls;
        ls.ROW_G = 4;
        ls.ROW_D = 22;
        ls.COL_L = 1;
        ls.COL_P = kCols - 2;
        ls.INVERS = "N/W";
        // These codes match the branches below: 48, 77, 109 and 46 are the characters '0', 'M',
        // 'm' and '.', and 27, 22 and 7 are the xBase codes of Esc, Ins and Del.
        ls.ESC = "27,22,48,77,109,7,46";
        ls.source = &src;
        ls.PROC = [&] {
            if (src.eof() || !t.go_to(rows[src.index()]).ok()) return std::string(kCols - 2, ' ');
            return PADR(PADR(t.text("NIP"), kZdNip) + " " + PADR(t.text("NAZWA"), kZdName) + " " +
                            PADR(t.text("NR_DOK"), kZdNumber) + " " + PADR(DTOC(t.date("DATA_WYST")), kZdDate) + " " +
                            shell::screen_amount(t.number("PODSTAWA"), kZdBase),
                        kCols - 2);
        };
        src.go_top();
        int key;
        uint32_t recno = 0;
        if (rows.empty()) {
            s.clear(4, 1, 22, kCols - 2);
            key = s.inkey(kWaitForever);
            // With no rows there is nothing to correct or delete, so every key but Esc opens the
            // editor for a new row.
            if (key != K_ESC) key = K_INS;
        } else {
            row = shell::WYBOR(ls, row);
            key = s.last_key();
            recno = rows[src.index()];
        }
        if (key == K_ESC) break;
        Status st;
        if (key == K_INS || key == '0') {
            ZdRow v;
            if (edit_zd(v)) st = save_zd(t, v, 0, company_key, month);
        } else if ((key == 'M' || key == 'm') && recno) {
            (void)t.go_to(recno);
            // The lock comes before the fields are read, so the editor starts from values read
            // under it. If it is not held, nothing is edited and the list comes up again.
            shell::EditLock lock(t);
            if (lock.held()) {
                ZdRow v{PADR(t.text("NIP"), 14), PADR(t.text("NAZWA"), 60), PADR(t.text("NR_DOK"), 20),
                        t.get("DATA_WYST"),      t.get("DATA_TERM"),        t.get("PODSTAWA"),
                        t.get("PODATEK")};
                if (edit_zd(v)) st = save_zd(t, v, recno, company_key, month);
            }
        } else if ((key == K_DEL || key == '.') && recno) {
            if (shell::TNESC("   Czy skasować? (T/N)   ")) st = delete_zd(t, recno);
        }
        // Esc in the editor, a refused question and a lock not obtained leave st at its initial
        // success, so only a failed save or delete is told.
        if (!st.ok()) report(st.error());
    }
}

// ---- DEKLVKWA -------------------------------------------------------------------------------

void DEKLVKWA(Decimal& amount, std::string& credited) {
    Screen& s = current();
    shell::ScopedRegion under(10, 20, 13, 62);
    s.clear(10, 20, 13, 62);
    s.box(10, 20, 13, 62, kBoxDouble);
    shell::say(11, 22, "Kwota nadplaty za kwartal:");
    shell::say(12, 22, "Na poczet przyszlych zobowiaz:");
    shell::say(12, 53, "Tak/Nie:");
    // The entry goes into copies, so Esc leaves both arguments as the caller set them. run sets
    // the whole overpayment and "T" beforehand, and these stand after Esc.
    Value v(amount), yes(PADR(credited, 1));
    GetList gets;
    gets.add(11, 49, v, "99999999.99");
    gets.add(12, 61, yes, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return;
    amount = v.number();
    credited = yes.text();
}

}  // namespace tvx::vat::ui
