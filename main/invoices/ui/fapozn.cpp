// The line editor FAPOZN and the totals display of the invoice screen.
#include <algorithm>

#include "base/xbase.h"
#include "invoices/ui/fakturyn_internal.h"
#include "invoices/ui/invoice_browse.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/browse_screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::invoices::ui {

using namespace screen;

namespace {

// The heading stands on row 12 and the list on rows 13 to 19, kTop + 1 + i for i from 0 to 6.
// FAPOZN works out its drawing and editing rows from these constants.
constexpr int kTop = 12;     // heading row of the list
constexpr int kRows = 7;     // lines shown
constexpr int kTotals = 20;  // first row of the totals

std::string amount(const Decimal& v, int width = 11) { return STR(v, width, 2); }

std::string quantity(const Decimal& v) { return STR(v, 9, 3); }

// The widths set the columns that edit_in_row writes over: the name takes 38 and a blank follows,
// so the quantity starts at column 39 and the unit at 49. A change of width has to be made in
// heading() and edit_in_row() too.
std::string row_text(const Line& l) {
    return PADR(LEFT(l.TOWAR, 38), 38) + " " + quantity(l.ILOSC) + " " + PADR(l.JM, 5) + amount(l.CENA, 10) +
           amount(l.WARTOSC, 11) + " " + PADR(l.VAT, 2);
}

// Clears down to the last screen row, so lines left from the previous pass vanish before FAPOZN
// draws again. A correction's key row leaves out Ins and Del because FAPOZN refuses both there.
void heading(bool correction) {
    auto& s = current();
    s.clear(kTop, 0, 24, 79);
    shell::say(kTop, 0, PADR("Nazwa towaru/usługi", 39) + "    Ilość Jm    Cena net.   Wartość VAT");
    s.say(24, 0,
          PADC(correction ? " M-modyfikacja   Esc-zakonczenie "
                          : " M-modyfikacja   Ins-dopisanie   Del-kasowanie   Esc-zakonczenie ",
               80));
}

}  // namespace

void show_rate_totals(const RateTotals& t, const vat::Rates& r, int row, int col) {
    auto& s = current();
    struct Row {
        std::string label;
        Decimal net, vat, gross;
    };
    static constexpr auto members = vat::slot_members<RateTotals>();
    std::vector<Row> rows;
    for (const vat::Slot& slot : vat::kTaxedSlots) {
        // The slot's id is the index, so the table must stand in the order of the ids. Its entries
        // point to members of RateTotals, which spares a case for each rate.
        const vat::SlotMembers<RateTotals>& m = members[static_cast<size_t>(slot.id)];
        rows.push_back(
            {std::string(slot.label) + " " + STR(vat::rate_of(r, slot.id), 2) + "%", t.*m.net, t.*m.vat, t.*m.gross});
    }
    // These rows carry no VAT, so the net amount is shown again as gross.
    rows.push_back({"0%    ", t.ZWART00, Decimal(0), t.ZWART00});
    rows.push_back({"zw/np ", t.ZWARTZW + t.ZWART08, Decimal(0), t.ZWARTZW + t.ZWART08});
    // Two columns of three rates and "RAZEM" under them.
    for (size_t i = 0; i < rows.size(); ++i) {
        // i % 3 gives the row and i / 3 the column: the fifth entry, i = 4, lands on row + 1 at
        // col + 40.
        const int rr = row + static_cast<int>(i % 3), cc = col + static_cast<int>(i / 3) * 40;
        s.say(rr, cc, PADR(rows[i].label, 6) + amount(rows[i].net) + amount(rows[i].vat, 10) + amount(rows[i].gross));
    }
    s.say(row + 3, col, "RAZEM " + amount(t.RAZEM) + amount(t.vat(), 10) + amount(t.gross()));
}

namespace {

// The totals under the list, and a correction's differences against the
// invoice it corrects: net, VAT = this VAT - (its gross - its net), gross.
void show_list_totals(const std::vector<Line>& lines, const LineEditor& ed) {
    const RateTotals t = line_totals(lines, ed.WARTRANSP, "N", ed.rates);
    auto& s = current();
    s.clear(kTotals, 0, 23, 79);
    show_rate_totals(t, ed.rates, kTotals - 1, 0);
    if (ed.corrected) {
        // Both totals take the same rates and WARTRANSP, so the difference comes from the lines
        // alone.
        const RateTotals before = line_totals(*ed.corrected, ed.WARTRANSP, "N", ed.rates);
        // With 100.00 net and 123.00 gross before, and 80.00 net with 18.40 VAT now, net is
        // -20.00, VAT is 18.40 - 23.00 = -4.60 and gross is -24.60.
        const Decimal net = t.RAZEM - before.RAZEM;
        const Decimal vat = t.vat() - (before.gross() - before.RAZEM);
        shell::say(23, 0,
                   "WARTOŚĆ KOREKTY: netto " + amount(net) + "  VAT " + amount(vat) + "  brutto " + amount(net + vat));
    }
}

// Fills a field from code. The field being edited also needs assign(); one without the focus is
// only set.
void keep(Get& g, const Value& v) {
    g.set_value(v);
    if (g.has_focus()) g.assign();
}

// VSTAWKAFN at the rate field: a code that is none of the rates in force
// is refused saying which are.
bool rate_taken(Get& g, const LineEditor& ed) {
    if (VSTAWKAFN(g.value().text(), ed.rates)) return true;
    shell::KOM(3, 0, rate_refusal(ed.rates));
    return false;
}

// The box of one line (VAT summed from the lines).
bool edit_in_box(Line& l, const LineEditor& ed) {
    auto& s = current();
    shell::ScopedRegion saved(6, 10, 17, 70);
    shell::ScopedColour colour(shell::COLDLG());
    s.box(6, 10, 17, 70, kBoxDouble);
    s.fill(7, 11, 16, 69, U' ', s.standard());
    const char* labels[] = {"          Nazwa", "          Ilość", "Jednostka miary", "     Cena netto",
                            "     Stawka VAT", "    Cena brutto", "    Wartosc VAT", " Wartosc brutto"};
    for (int i = 0; i < 8; ++i) shell::say(7 + i, 12, labels[i]);
    // Padding to 512 gives the name room beyond the 40 columns shown; RTRIM takes it off again
    // before the line is stored.
    Value towar = PADR(l.TOWAR, 512), ilosc = l.ILOSC, jm = PADR(l.JM, 5), cena = l.CENA, vat = PADR(l.VAT, 2);
    Line work = l;
    Value brutto_c = VWARTOSCFN2(work, 1, Decimal(0), ed.rates);
    auto show = [&] {
        s.say(13, 28, amount(work.VATWART, 12));
        s.say(14, 28, amount(work.BRUTTO, 12));
    };
    // Carries the typed fields into `work` and calculates it again. The kind tells which field
    // changed: 1 quantity, 2 net price, 3 rate, 4 gross price. For 4 the net price is read back
    // from `work`; otherwise the returned gross price replaces its field.
    auto recompute = [&](int kind, Get* g) {
        work.ILOSC = ilosc.number();
        work.CENA = cena.number();
        work.VAT = PADR(vat.text(), 2);
        const Decimal gp = VWARTOSCFN2(work, kind, brutto_c.number(), ed.rates);
        if (kind == 4) {
            cena = work.CENA;
        } else {
            brutto_c = gp;
        }
        (void)g;
        show();
    };
    show();
    GetList gets;
    gets.add(7, 28, towar, "@S40").when([&](Get& g) {
        // A false `when` skips the field, so a correction can change the quantity and the prices
        // but not the name, unit or rate.
        if (ed.correction) return false;
        if (ALLTRIM(g.value().text()).empty() && ed.describe)
            if (auto d = ed.describe()) keep(g, PADR(*d, 512));
        return true;
    });
    gets.add(8, 28, ilosc, "99999.999").valid([&](Get& g) {
        if (g.value().number() < Decimal(0)) return false;
        recompute(1, &g);
        // recompute() changes variables shown by other fields, so they are all drawn again.
        gets.display_all();
        return true;
    });
    gets.add(9, 28, jm).when([&](Get&) { return !ed.correction; });
    gets.add(10, 28, cena, "99999999.99").valid([&](Get& g) {
        recompute(2, &g);
        gets.display_all();
        return true;
    });
    gets.add(11, 28, vat, "@!").when([&](Get&) { return !ed.correction; }).valid([&](Get& g) {
        if (!rate_taken(g, ed)) return false;
        recompute(3, &g);
        gets.display_all();
        return true;
    });
    gets.add(12, 28, brutto_c, "99999999.99").valid([&](Get& g) {
        // A gross price sets the net one only while the net price is zero. Otherwise the net price
        // stands, and the final calculation starts from it.
        if (cena.number().is_zero()) recompute(4, &g);
        gets.display_all();
        return true;
    });
    const ReadResult r = read(gets);
    colour.restore();
    saved.restore();
    if (r.escaped) return false;
    work.TOWAR = RTRIM(towar.text());
    work.JM = RTRIM(jm.text());
    work.ILOSC = ilosc.number();
    work.CENA = cena.number();
    work.VAT = PADR(vat.text(), 2);
    // Checked again because the rate field may have been skipped, as in a correction, and then its
    // own check has not run.
    if (!VSTAWKAFN(work.VAT, ed.rates)) return false;
    // This last pass brings the calculated amounts in line with the values just copied from the
    // fields.
    VWARTOSCFN2(work, 1, Decimal(0), ed.rates);
    l = work;
    return true;
}

// The list row of one line (VAT per rate): the line's VAT and gross stay.
bool edit_in_row(Line& l, const LineEditor& ed, int row) {
    Value towar = PADR(l.TOWAR, 512), ilosc = l.ILOSC, jm = PADR(l.JM, 5), cena = l.CENA, vat = PADR(l.VAT, 2);
    GetList gets;
    gets.add(row, 0, towar, "@S38").when([&](Get& g) {
        if (ed.correction) return false;
        if (ALLTRIM(g.value().text()).empty() && ed.describe)
            if (auto d = ed.describe()) keep(g, PADR(*d, 512));
        return true;
    });
    gets.add(row, 39, ilosc, "99999.999").valid([](Get& g) { return g.value().number() >= Decimal(0); });
    gets.add(row, 49, jm).when([&](Get&) { return !ed.correction; });
    gets.add(row, 55, cena, "9999999.99");
    gets.add(row, 77, vat, "@!").when([&](Get&) { return !ed.correction; }).valid([&](Get& g) {
        return rate_taken(g, ed);
    });
    const ReadResult r = read(gets);
    // The fields reach `l` only past this test, so a refused edit changes nothing.
    if (r.escaped || !VSTAWKAFN(vat.text(), ed.rates)) return false;
    l.TOWAR = RTRIM(towar.text());
    l.ILOSC = ilosc.number();
    l.JM = RTRIM(jm.text());
    l.CENA = cena.number();
    l.VAT = PADR(vat.text(), 2);
    VWARTOSCFN(l);
    return true;
}

}  // namespace

// Each pass redraws everything, waits for one key and acts on it. `at` is the current line and
// `first` the top one shown, both counted from 0. Accepted edits go straight into `lines`, so Esc
// ends the editor without undoing them.
void FAPOZN(std::vector<Line>& lines, const LineEditor& ed) {
    auto& s = current();
    size_t at = 0, first = 0;
    const bool box = ed.WARTRANSP == "T";
    for (;;) {
        heading(ed.correction);
        // Deleting the bottom line leaves `at` one past the end; this brings it back.
        if (at >= lines.size() && !lines.empty()) at = lines.size() - 1;
        if (at < first) first = at;
        if (at >= first + kRows) first = at - kRows + 1;
        for (int i = 0; i < kRows; ++i) {
            const size_t n = first + static_cast<size_t>(i);
            if (n >= lines.size()) break;
            s.write(kTop + 1 + i, 0, PADR(row_text(lines[n]), 80), n == at ? s.enhanced() : s.standard());
        }
        show_list_totals(lines, ed);
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        // In an empty list every key but Esc and F1 counts as adding. The cases below rely on
        // this: M and Del reach them only when there is a line at `at`.
        const bool add = key == K_INS || key == '0' || (lines.empty() && key != K_F1);
        if (add) {
            if (ed.correction) {
                shell::KOMUN("Nie można dodawać pozycji do faktury korygującej");
                continue;
            }
            // A new line goes to the bottom.
            Line l;
            l.VAT = rate_code('A', ed.rates);
            // Counts the lines from `first` on; the inner min keeps the unsigned subtraction from
            // wrapping. Two lines with first = 0 give row 12 + 1 + 2 = 15, and a full list stops
            // at row 19.
            const size_t shown = lines.size() - std::min(lines.size(), first);
            const int row = kTop + 1 + static_cast<int>(std::min<size_t>(shown, kRows - 1));
            if (box ? edit_in_box(l, ed) : edit_in_row(l, ed, row)) lines.push_back(l);
            // Moves to the bottom line even when the new one was given up.
            if (!lines.empty()) at = lines.size() - 1;
            continue;
        }
        if (shell::step_window(key, at, lines.size(), kRows)) continue;
        switch (key) {
            case 'M':
            case 'm': {
                // A copy is edited and put back only when accepted.
                Line l = lines[at];
                const int row = kTop + 1 + static_cast<int>(at - first);
                if (box ? edit_in_box(l, ed) : edit_in_row(l, ed, row)) lines[at] = l;
                break;
            }
            case K_DEL:
            case '.':
                if (ed.correction) {
                    shell::KOMUN("Nie można kasować pozycji faktury korygującej");
                    break;
                }
                // `at` is left alone here; the top of the loop corrects it if the bottom line
                // went.
                if (shell::TNESC("   Czy skasować? (T/N)   ")) lines.erase(lines.begin() + static_cast<long>(at));
                break;
            case K_F1: line_help(false); break;
            default: break;
        }
    }
    s.clear(kTop, 0, 24, 79);
}

}  // namespace tvx::invoices::ui
