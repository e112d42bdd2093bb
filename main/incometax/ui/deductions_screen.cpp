// The deduction screens of the monthly data: WYDATKI, WYDATKI2 and ODLICZ
// for the tax scale, DODAT5L for the linear rate.  Each is a list of lines
// (section titles and amounts of the owner's DANE_MC row of the month); M
// edits the typed amounts, Ctrl+F10 recomputes a contribution sum.
#include <vector>

#include "base/month.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/sources.h"
#include "incometax/ui/common.h"
#include "incometax/ui/month_screens.h"
#include "ledger/errors.h"
#include "ledger/months.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// The kind decides how draw() shows a line and what edit() lets the user type. Whatever its kind,
// a line takes exactly one screen row. A new kind needs a case in both switches.
enum class LineKind {
    Title,     // a section title
    Amount,    // one typed amount
    Pair,      // a typed amount and the month's sum beside it (SKLADKIW / SKLADKI)
    Named,     // an amount entered only when the owner's name for it is filled
    Labelled,  // an amount whose caption ends with the owner's name for it
    Pit5a,     // revenue and costs, with the income and loss they give
    Decision,  // H384 and H386 of the owner's row
};

// `field` and `second` name columns of DANE_MC, except that for Named and Labelled `second` is a
// column of the owner's row. caption_of() reads it for those two kinds, so it must not be left
// null there.
struct Line {
    LineKind kind;
    const char* caption;
    const char* field = nullptr;   // Amount, Named, the typed one of a Pair, the revenue of Pit5a
    const char* second = nullptr;  // the sum of a Pair, the costs of Pit5a, the owner's name field of Named
};

// Both pictures are twelve characters wide, so an entry field lies exactly over the value shown
// and a typed amount at column 53 ends before column 66. The entry picture has two leading blanks,
// which limits typing to 9999999.99, while sums may be shown with nine whole digits. Z leaves a
// zero blank.
constexpr int kAmountCol = 66, kTypedCol = 53, kFirstRow = 4;
constexpr std::string_view kEntry = "@ZE   9999999.99", kShown = "@ZE 999999999.99";

// The order here is the order on the screen. The 18 lines take rows 4 to 21, and the screen clears
// down to row 22, so there is room for one more.
const std::vector<Line> kWydatki = {
    {LineKind::Title, " D.  ODLICZENIA DOCHODU ZWOLNIONEGO i STRAT"},
    {LineKind::Amount, " Dochód zwolniony od podatku-na podstawie art.21 ust.1 pkt.63a ustawy..", "RENTALIM"},
    {LineKind::Amount, " Straty z lat ubiegłych z pozarolniczej działalności gospodarczej......", "STRATY"},
    {LineKind::Amount, " Straty z lat ubiegłych z najmu,podnajmu,dzierżawy i innych umow....", "STRATY_N"},
    {LineKind::Amount, " Straty poniesione w wyniku powodzi z lipca 1997roku................", "POWODZ"},
    {LineKind::Title, " E.1.ODLICZENIA OD DOCHODU - na podstawie art.26 ust.1"},
    {LineKind::Pair, " 1  Składki na ubezpieczenie społeczne podatnika.......", "SKLADKIW", "SKLADKI"},
    {LineKind::Amount, " 2a Składki na rzecz organizacji z obowiązkową przynależnością......", "ORGANY"},
    {LineKind::Amount, " 2b Zwrot nienależnie pobranych emerytur i rent oraz zasiłków z US..", "ZWROT_REN"},
    {LineKind::Amount, " 2c Zwrot nienależnie pobranych świadczeń,które uprzednio zw.doch...", "ZWROT_SWI"},
    {LineKind::Amount, " 2d Wydatki na cele rehabilitacyjne, ponoszone przez podatnika......", "REHAB"},
    {LineKind::Amount, " 2e Kwota wydatków,o którą została obniżona opłata za wydob.kopalin.", "KOPALINY"},
    {LineKind::Amount, " 2f Darowizny.......................................................", "DAROWIZ"},
    {LineKind::Amount, " 2g Fundusz wynagrodzen przyslugujacy osobom pozbawionym wolnosci...", "WYNAGRO"},
    {LineKind::Title, " E.2.ODLICZENIA OD DOCHODU WYDATKOW MIESZKANIOWYCH"},
    {LineKind::Named, "    Wydatki mieszkaniowe...", "BUDOWA", "ODLICZ2"},
    {LineKind::Title, " E.3.INNE ODLICZENIA NIE WYMIENIONE W CZESCIACH OD E.1 do E.2"},
    {LineKind::Named, "    Inne odliczenia-...", "INNE", "ODLICZ1"},
};

// None of these lines is a Pair, so this screen has no contribution sum to recompute.
const std::vector<Line> kWydatki2 = {
    {LineKind::Title, " F.  ODLICZENIA Z TYTULU WYDATKOW INWESTYCYJNYCH"},
    {LineKind::Amount, "    Dodatkowa obnizka...", "UBIEGINW"},
    {LineKind::Title, " G.  DOCHOD ZWOLNIONY OD PODATKU"},
    {LineKind::Amount, "    Dochod zwolniony od podatku na podstawie przepisow o SSE........", "DOCHZWOL"},
    {LineKind::Title, " I.  KWOTY ZWIEKSZAJACE PODSTAWE OPODATKOWANIA/ZMNIEJSZAJACE STRATE"},
    {LineKind::Amount, " Na podstawie przepisow wykonawczych do ustawy z dnia 20.10.1994....", "G21"},
};

// The extras both forms share after their own lines.
void add_extras(std::vector<Line>& l, bool with_rental) {
    // Adds seven lines with the rental row and six without it. They go after the caller's own
    // lines, so a list must be complete before this is called.
    l.push_back({LineKind::Title, "DANE Z ZALACZNIKA PIT-5/A"});
    l.push_back({LineKind::Pit5a, " Dział.gosp.(zał.PIT-5/A)....", "PIT5AGOSP", "PIT5AGOSK"});
    if (with_rental) l.push_back({LineKind::Pit5a, " Najem      (zał.PIT-5/A)....", "PIT5ANAJP", "PIT5ANAJK"});
    l.push_back({LineKind::Title, "DANE Z REMANENTU LIKWIDACYJNEGO"});
    l.push_back({LineKind::Amount, " Nalezny zryczaltowany podatek dochodowy od dochodu z reman.likwid..", "PIT5105"});
    l.push_back({LineKind::Title, " KWOTA ODSETEK NALICZONYCH OD DNIA ZALICZENIA DO KOSZTOW UZYSKANIA PRZYCHODOW   "});
    l.push_back(
        {LineKind::Amount, " wydatkow na nabycie lub wytworzenie we wlasnym zakresie sklad.maj..", "ODSEODMAJ"});
}

// Nine lines of its own and seven extras make 16, on rows 4 to 19.
std::vector<Line> odlicz_lines() {
    std::vector<Line> l = {
        {LineKind::Title, " J.2.ODLICZENIA OD PODATKU"},
        {LineKind::Pair, " Składka na ubezpieczenie zdrowotne (zapłacona)........", "ZDROWIEW", "ZDROWIE"},
        {LineKind::Amount, " Ulgi inwestycyjne przyznane przed 1.01.1992r.......................", "AAA"},
        {LineKind::Amount, " Ulgi za wyszkolenie ucznia.........................................", "BBB"},
        {LineKind::Labelled, " Inne odliczenia-...", "INNEODPOD", "S_RODZAJ"},
        {LineKind::Amount, " Zapłacona zaliczka za miesiąc poprzedni............................", "ZALICZKA"},
        {LineKind::Title, " J.4.OGRANICZENIE WYSOKOSCI ZALICZEK ALBO ZANIECHANIE POBORU PODATKU"},
        {LineKind::Decision, "     Numer decyzji..."},
        {LineKind::Amount, "Kwota.................", "H385"},
    };
    add_extras(l, true);
    return l;
}

// One screen for the linear rate, holding both contribution pairs that the scale divides between
// WYDATKI and ODLICZ. Eleven lines and six extras make 17, on rows 4 to 20.
std::vector<Line> dodat5l_lines() {
    // STRATY, POWODZ and G21 are the same DANE_MC fields the scale screens edit. POWODZ carries
    // another caption here, so the meaning of its amount depends on the owner's tax form.
    std::vector<Line> l = {
        {LineKind::Title, " D.  ODLICZENIA OD DOCHODU"},
        {LineKind::Amount, " Straty z lat ubiegłych z pozarolniczej działalności gospodarczej......", "STRATY"},
        {LineKind::Amount, " Inne odliczenia....................................................", "POWODZ"},
        {LineKind::Pair, " Składki na ubezpieczenie społeczne podatnika.......", "SKLADKIW", "SKLADKI"},
        {LineKind::Title, " F.  KWOTY ZWIEKSZAJACE PODSTAWE OPODATKOWANIA/ZMNIEJSZAJACE STRATE"},
        {LineKind::Amount, " Na podstawie przepisow wykonawczych do ustawy z dnia 20.10.1994....", "G21"},
        {LineKind::Title, " G.2.ODLICZENIE OD PODATKU"},
        {LineKind::Pair, " Składka na ubezpieczenie zdrowotne (zapłacona)........", "ZDROWIEW", "ZDROWIE"},
        {LineKind::Title, " G.4.OGRANICZENIE WYSOKOSCI ZALICZEK ALBO ZANIECHANIE POBORU PODATKU"},
        {LineKind::Decision, "     Numer decyzji..."},
        {LineKind::Amount, "Kwota.................", "H385"},
    };
    // The linear rate has no rental income, so its PIT-5/A part has the business row alone.
    add_extras(l, false);
    return l;
}

// What Ctrl+F10 recomputes on a screen.
enum class Sums { None, Social, Health, Both };

// The three parts must agree: `sums` has to name the Pair lines present in `lines`, and `decision`
// must be set when there is a Decision line, or what is typed there is not stored.
struct Screen_ {
    std::vector<Line> lines;
    Sums sums;
    bool decision;  // H384 / H386 are written into the owner's row
};

std::string caption_of(const Line& l, const dbf::Table& spolka, int width) {
    // A named line ends in the name the user gave it.
    const bool named = l.kind == LineKind::Named || l.kind == LineKind::Labelled;
    // Padding to the full width keeps the caption out of the amount column: a short one is filled
    // with blanks and one with a long user-given name is cut.
    return PADR(shell::line(shell::Words{l.caption}, named ? ALLTRIM(spolka.text(l.second)) : std::string()), width);
}

// SAY17 and its siblings: the stored values of the screen's lines.
void draw(const Screen_& sc, const dbf::Table& row, const dbf::Table& spolka) {
    // Reads both tables at their current records and moves neither; run() positions them first.
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::say(3, kAmountCol + 2, "Kwota zł.");
    // One row for each line, titles included. edit() and edit_sum() count in the same way, which
    // is what puts their fields over the right amounts.
    int r = kFirstRow;
    for (const Line& l : sc.lines) {
        switch (l.kind) {
            case LineKind::Title: shell::say(r, 0, LEFT(l.caption, kCols)); break;
            case LineKind::Amount:
            case LineKind::Named:
            case LineKind::Labelled:
                s.say(r, 0, caption_of(l, spolka, kAmountCol));
                s.say(r, kAmountCol, TRANSFORM(row.number(l.field), kShown));
                break;
            case LineKind::Pair:
                s.say(r, 0, caption_of(l, spolka, kTypedCol));
                s.say(r, kTypedCol, TRANSFORM(row.number(l.field), kShown));
                s.say(r, kAmountCol, TRANSFORM(row.number(l.second), kShown));
                break;
            case LineKind::Pit5a: {
                // Income and loss are not stored. They are worked out from the two amounts, here
                // and again in edit() while the user types. The first three columns start at 29,
                // 41 and 53, each twelve wide.
                const Decimal rev = row.number(l.field), cost = row.number(l.second);
                shell::say(r, 0, PADR(l.caption, 29));
                s.say(r, 29, TRANSFORM(rev, kShown));
                s.say(r, 41, TRANSFORM(cost, kShown));
                s.say(r, 53, TRANSFORM(income_of(rev, cost), kShown));
                s.say(r, kAmountCol, TRANSFORM(loss_of(rev, cost), kShown));
                break;
            }
            case LineKind::Decision:
                s.say(r, 0,
                      shell::line(shell::Words{l.caption}, " " + PADR(spolka.text("H384"), 20) + "  ",
                                  shell::Words{"Data decyzji.........."}, " " + DTOC(spolka.date("H386"))));
                break;
        }
        ++r;
    }
}

// Guards both ways of editing. In a closed month the user is told and the row stays as it is, but
// the screen can still be looked at.
bool month_locked(const MonthRow& r) {
    if (!ledger::month_closed(Month(r.month))) return false;
    shell::KOM(3, 0, ledger::kMsgClosedMonth);
    return true;
}

// M: every typed amount of the screen.
void edit(const Screen_& sc, const MonthRow& r) {
    // Fields work on copies of the stored values, and the tables are written only after the form
    // has been accepted.
    dbf::Table& row = *r.dane_mc;
    dbf::Table& spolka = *r.spolka;
    (void)row.go_to(r.recno);
    (void)spolka.go_to(r.owner);
    // The values live in a vector that never grows while the fields hold them.
    std::vector<std::pair<std::string, Value>> values;
    // A Pit5a line adds two values and no other kind adds more than one, so twice the number of
    // lines is enough. For the 18 lines of WYDATKI that is room for 36.
    values.reserve(sc.lines.size() * 2);
    // The decision number is padded to 20 characters to match its entry picture of twenty "!",
    // which also turns letters into capitals.
    Value number(PADR(spolka.text("H384"), 20)), date(spolka.date("H386"));
    GetList gets;
    int y = kFirstRow;
    for (const Line& l : sc.lines) {
        auto add = [&](const char* field, int col) -> Get& {
            // The field name is kept beside its value, so the accepted form can be written back
            // without going through the lines again.
            values.emplace_back(field, Value(row.number(field)));
            return gets.add(y, col, values.back().second, std::string(kEntry));
        };
        switch (l.kind) {
            case LineKind::Amount:
            case LineKind::Labelled: add(l.field, kAmountCol); break;
            case LineKind::Named: {
                // The name is looked up once, when the form is built. Without one the field is
                // passed over, yet its unchanged value is written back with the rest.
                const bool named = !ALLTRIM(spolka.text(l.second)).empty();
                add(l.field, kAmountCol).when([named](Get&) { return named; });
                break;
            }
            // Only the typed half of the pair is entered here; the sum beside it is changed
            // through edit_sum().
            case LineKind::Pair: add(l.field, kTypedCol); break;
            case LineKind::Pit5a: {
                // DOCHST / DOCHSTL: the income and loss follow the amounts as they are left.
                const int row_on = y;
                // Remembers where the revenue is about to be stored; the costs follow it at the
                // next index. Nothing may be added between the two, or the pair would be read
                // wrongly.
                const size_t revenue_at = values.size();
                // The index and the row are captured by value because both go on changing as later
                // lines are added. The check always passes; it serves only to redraw the row.
                auto redraw = [&values, revenue_at, row_on](Get& g) {
                    // Stores the text being typed into its value first; otherwise the income and
                    // loss would be worked out from the amount as it was before.
                    g.assign();
                    const Decimal rev = values[revenue_at].second.number(),
                                  cost = values[revenue_at + 1].second.number();
                    current().say(row_on, 53, TRANSFORM(income_of(rev, cost), kShown));
                    current().say(row_on, kAmountCol, TRANSFORM(loss_of(rev, cost), kShown));
                    return true;
                };
                add(l.field, 29).valid(redraw);
                add(l.second, 41).valid(redraw);
                break;
            }
            case LineKind::Decision:
                // These offsets repeat the layout of the line built in draw(): one blank after the
                // caption, twenty places for the number, then the date's caption. A change of
                // wording there has to be followed here.
                gets.add(y, static_cast<int>(LEN(l.caption)) + 1, number, std::string(20, '!'));
                gets.add(y, static_cast<int>(LEN(l.caption)) + 46, date);
                break;
            case LineKind::Title: break;
        }
        ++y;
    }
    caption(kChanging);
    // Leaving with Esc returns before either table is touched, so all changes are dropped
    // together.
    const bool escaped = shell::READ_(gets).escaped;
    caption("");
    if (escaped) return;
    Record fields;
    for (const auto& [name, value] : values) fields.set(name, value);
    Status st = write_fields(row, r.recno, fields, record_lock());
    // The owner's row is written only after the month's row has been stored, and only on screens
    // with a decision line. Its status replaces the first, so at most one failure is reported.
    if (st.ok() && sc.decision)
        st =
            write_fields(spolka, r.owner, Record{{"H384", Value(UPPER(number.text()))}, {"H386", date}}, record_lock());
    if (!st.ok()) report(st.error());
}

// Ctrl+F10: the month's contribution sum, recomputed on request, then edited.
void edit_sum(const Screen_& sc, const MonthRow& r) {
    caption(sc.sums == Sums::Health ? "M O D Y F I K A C J A   S U M Y   S K Ł A D E K   N A   Z D R O W O T N E"
                                    : "M O D Y F I K A C J A   S U M Y   S K Ł A D E K");
    dbf::Table& row = *r.dane_mc;
    (void)row.go_to(r.recno);
    // The stored sums are the starting point; if the user declines the recomputation, these are
    // the values offered for editing.
    Value social(row.number("SKLADKI")), health(row.number("ZDROWIE"));
    if (shell::TNESC("Czy przeliczyć sumę?")) {
        // Recomputing changes only the two local values. An error ends the edit before any field
        // is offered, and the stored sums stay.
        auto sums = contribution_sums(row, r.owner, r.month);
        if (!sums.ok()) {
            report(sums.error());
            caption("");
            return;
        }
        // Both sums are replaced whatever the screen, but below only those the screen owns are
        // offered and written.
        social = Value(sums->SKLADKI);
        health = Value(sums->ZDROWIE);
    }
    GetList gets;
    int y = kFirstRow;
    // Walks all lines, not just the pairs, so that `y` keeps step with draw(). On DODAT5L the
    // social sum comes out at row 7 and the health sum at row 11.
    for (const Line& l : sc.lines) {
        if (l.kind == LineKind::Pair) {
            // A pair is told apart by the name of its sum field; whatever is not SKLADKI is
            // treated as the health sum.
            const bool is_social = std::string_view(l.second) == "SKLADKI";
            if ((is_social && sc.sums != Sums::Health) || (!is_social && sc.sums != Sums::Social))
                gets.add(y, kAmountCol, is_social ? social : health, std::string(kEntry));
        }
        ++y;
    }
    const bool escaped = shell::READ_(gets).escaped;
    caption("");
    if (escaped) return;
    Record fields;
    // Each sum is written unless the screen is for the other one alone, so Both writes two fields.
    // Sums::None would write both as well, which is why run() must not call this for such a
    // screen.
    if (sc.sums != Sums::Health) fields.set("SKLADKI", social);
    if (sc.sums != Sums::Social) fields.set("ZDROWIE", health);
    if (Status st = write_fields(row, r.recno, fields, record_lock()); !st.ok()) report(st.error());
}

// Shared loop of the four screens: draw, wait for a key, act, draw again. Redrawing from the
// tables shows what was really stored, also after an edit that was dropped or failed.
void run(const Screen_& sc, const MonthRow& r) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    for (;;) {
        (void)r.dane_mc->go_to(r.recno);
        (void)r.spolka->go_to(r.owner);
        // Both tables have just been put back on their rows, since draw() takes whatever record is
        // current and contribution_sums() works on the same DANE_MC table.
        draw(sc, *r.dane_mc, *r.spolka);
        s.clear(23, 0, 23, kCols - 1);
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        if (key == K_F1) {
            std::vector<std::string> lines = {"[M].....................modyfikacja"};
            if (sc.sums == Sums::Social || sc.sums == Sums::Both)
                lines.push_back("[Control]+[F10].........modyfikacja sumy składek ZUS");
            lines.push_back("[Esc]...................wyjście");
            help(lines);
        } else if (key == 'M' || key == 'm') {
            // The lock is checked at each key press, not once on entry. Keys that are not handled
            // simply cause a redraw; only Esc leaves.
            if (!month_locked(r)) edit(sc, r);
        } else if (key == K_CTRL_F10 && sc.sums != Sums::None) {
            // Needs a screen with a sum of its own; on WYDATKI2 the key does nothing.
            if (!month_locked(r)) edit_sum(sc, r);
        }
    }
}

}  // namespace

// No decision line here, so the owner's row is read for the user's names but never written.
void WYDATKI(const MonthRow& r) { run({kWydatki, Sums::Social, false}, r); }
void WYDATKI2(const MonthRow& r) { run({kWydatki2, Sums::None, false}, r); }
// Holds the health contribution pair and the decision, so an accepted edit writes to DANE_MC and
// to the owner's row.
void ODLICZ(const MonthRow& r) { run({odlicz_lines(), Sums::Health, true}, r); }
// Both pairs are on this one screen, so Ctrl+F10 offers the two sums together.
void DODAT5L(const MonthRow& r) { run({dodat5l_lines(), Sums::Both, true}, r); }

}  // namespace tvx::incometax::ui
