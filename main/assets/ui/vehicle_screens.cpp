// The private cars' screens: the catalogues SAMOCHOD, RELACJE and TAB_POJ
// with their pickers, the month's trips EWIDPOJ and bills RACHPOJ, and the
// cumulative settlement ROZPOJ, over the operations of assets/vehicles.h.
#include <algorithm>

#include "assets/ui/assets_ui.h"
#include "assets/ui/list_editor.h"
#include "assets/ui/print_common.h"
#include "assets/ui/screen_common.h"
#include "assets/vehicles.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "print/profile_screens.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::assets::ui {
namespace {

using namespace screen;

// The year setting is kept as text, which ROZPOJ also puts straight into its title, so VAL makes
// the number that the calendar checks need.
int working_year() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }

// Moves the table's own cursor to recno and builds the row from the record found there. The alias
// must name the table whose fields Row::of reads. A failed open or a failed move comes back as the
// error, and callers choose their own substitute.
template <class Row>
Result<Row> row_of(ledger::Books& books, std::string_view alias, uint32_t recno) {
    dbf::Table* t = TRY(books.table(alias));
    TRYV(t->go_to(recno));
    return Row::of(*t);
}

// The list editor and the pickers know rows by record number, not by position, so this keeps the
// order of the rows and drops everything else.
template <class Row>
std::vector<uint32_t> recnos_of(const std::vector<Row>& rows) {
    std::vector<uint32_t> out;
    for (const Row& r : rows) out.push_back(r.recno);
    return out;
}

// A screen kept as it was, in the standard colours while it runs.
class Kept {
private:
    // Members are built in this order and destroyed in reverse: the screen is captured before the
    // colours change, and the colours are given back before the picture. Swapping the two lines
    // would swap both steps.
    shell::ScopedRegion m_saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour m_colour{shell::COLSTD()};
};

// One text serves all five list screens, so a key reworded here is reworded on each of them.
const std::vector<std::string> kHelp = {"[PgUp/PgDn].........poprzednia/następna strona",
                                        "[Home/End]..........pierwsza/ostatnia pozycja",
                                        "[Ins]...............wpisywanie",
                                        "[M].................modyfikacja pozycji",
                                        "[Del]...............kasowanie pozycji",
                                        "[F10]...............szukanie",
                                        "[Enter].............wydruk",
                                        "[Esc]...............wyjście"};

// The refusal of a save, shown; true when it was written.
bool saved(const Result<uint32_t>& r) {
    if (!r.ok()) refuse(r.error());
    return r.ok();
}

// A text asked on row 24 under the search caption; nothing after Esc.
std::optional<std::string> ask(std::string_view label, int width, std::string_view picture = "@!") {
    hint("");
    say(24, 20, label);
    Value v = SPACE(width);
    GetList gets;
    // The label starts in column 20 and the field one blank after its end: "Relacja:" takes
    // columns 20 to 27, so the field starts at 29.
    gets.add(24, 21 + static_cast<int>(LEN(label)), v, std::string(picture));
    const bool escaped = shell::READ_(gets).escaped;
    hint("");
    // Esc and an empty answer differ. Enter on an untouched field gives an empty text, and the >=
    // tests of the searches then stop at the first row they can read.
    if (escaped) return std::nullopt;
    return ALLTRIM(v.text());
}

// The widths repeat the edit columns of SAMOCHOD. Counted from the editor's left column 1, the
// number starts at 2, the make at 13, the capacity at 36 and the owner at 43, so the fields open
// exactly over the text. Change a width here and the column there together.
std::string car_line(const Vehicle& v) {
    return " " + PADR(v.NRREJ, 8) + " │ " + PADR(v.MARKA, 20) + " │ " + STR(Decimal(v.POJEMNOSC), 4) + " │ " +
           PADR(v.WLASCIC, 30);
}
// Adds up to 78 columns, the full width between left 1 and right 78. The route starts at 1, the km
// at 38 and the purpose at 44, where RELACJE puts its fields.
std::string route_line(const Route& r) {
    return PADR(r.TRASA, 35) + "│ " + STR(Decimal(r.KM), 4) + " │" + PADR(r.CEL, 35);
}

// SAMOCHO_ and RELACJE_: the company's cars or routes in a shaded window.
std::optional<Vehicle> SAMOCHO_(ledger::Books& books, std::string_view from) {
    // An empty result stands for a failed read, an empty catalogue or no choice made; only the
    // empty catalogue shows a notice. Callers treat all three as nothing picked.
    auto cars = vehicles(books);
    if (!cars.ok()) return std::nullopt;
    if (cars->empty()) {
        shell::KOMUN(" Brak pojazdow w katalogu ");
        return std::nullopt;
    }
    // Zero means no starting row, as dbf records are numbered from 1.
    uint32_t start = 0;
    // Finds the first car in list order whose number is not below the given one: with KR1 and KR5
    // in the catalogue, "KR2" opens the window on KR5. A blank number leaves start at zero.
    for (const Vehicle& v : *cars)
        if (!start && ALLTRIM(v.NRREJ) >= UPPER(ALLTRIM(from)) && !ALLTRIM(from).empty()) start = v.recno;
    const auto chosen = pick(
        recnos_of(*cars),
        [&](uint32_t r) {
            // The text comes from the list already loaded, so drawing the window does not move the
            // table's cursor.
            for (const Vehicle& v : *cars)
                if (v.recno == r) return car_line(v);
            return std::string();
        },
        8, 4, 17, 75, start);
    if (!chosen) return std::nullopt;
    // The picker answers with a record number, which is turned back into the row from the same
    // loaded list.
    for (const Vehicle& v : *cars)
        if (v.recno == *chosen) return v;
    return std::nullopt;
}

// Works as SAMOCHO_ does, but an empty catalogue passes without a notice, because a trip's route
// can also be typed by hand.
std::optional<Route> RELACJE_(ledger::Books& books) {
    auto all = routes(books);
    if (!all.ok() || all->empty()) return std::nullopt;
    const auto chosen = pick(
        recnos_of(*all),
        [&](uint32_t r) {
            for (const Route& x : *all)
                if (x.recno == r) return route_line(x);
            return std::string();
        },
        8, 1, 17, 78);
    if (!chosen) return std::nullopt;
    for (const Route& x : *all)
        if (x.recno == *chosen) return x;
    return std::nullopt;
}

// The registration field of the trips and bills: the picker opens on
// entering it, and again (from the first car) when the number left names no
// car of the company.
void add_registration(GetList& gets, ledger::Books& books, int row, int col, Value& nrrej) {
    // Both handlers hold nrrej and books by reference, so the caller's Value must live until READ_
    // has returned.
    gets.add(row, col, nrrej, "@!")
        .when([&books, &nrrej](Get& g) {
            // The present number is passed on, so that changing an old trip or bill opens the
            // picker at its own car.
            if (auto v = SAMOCHO_(books, nrrej.text())) {
                // The variable and the field's buffer are set together; with only one of them set,
                // the screen and the value saved after READ_ could differ.
                nrrej = PADR(v->NRREJ, 8);
                g.set_value(nrrej);
                g.display();
                // A when that gives false skips the field, so a picked number is not opened for
                // typing. Leaving the picker without a choice gives true, and the number can then
                // be typed.
                return false;
            }
            return true;
        })
        .valid([&books, &nrrej](Get& g) {
            // The catalogue is read again at each check. If that read fails the number counts as
            // unknown, and the picker, when it gives nothing either, keeps the user in the field.
            auto cars = vehicles(books);
            if (cars.ok() && vehicle_of(*cars, g.value().text())) return true;
            if (auto v = SAMOCHO_(books, "")) {
                nrrej = PADR(v->NRREJ, 8);
                g.set_value(nrrej);
                return true;
            }
            return false;
        });
}

// A day of the working month: blank is today's, and it is stored right-aligned.
Get& add_day(GetList& gets, int row, int col, Value& dzien) {
    // The handler writes to dzien itself as well as to the field, so dzien must outlive the read.
    // The same limits are checked again by month_day when the row is saved.
    return gets.add(row, col, dzien, "99").valid([&dzien](Get& g) {
        std::string typed = ALLTRIM(g.value().text());
        // Today's day comes from the computer's date while the limit comes from the working month.
        // On the 31st, a blank day in a working month of April becomes 31 and is refused.
        if (typed.empty()) typed = std::to_string(Date::today().day());
        const int day = static_cast<int>(VAL(typed).to_int());
        const int month = shell::working_month().month.number();
        // The month is tested first, so days_in_month is called only with 1 to 12. The year
        // decides February: 29 passes in 2024 and is refused in 2023. Text without digits counts
        // as 0 and is refused too.
        if (month < 1 || month > 12 || day < 1 || day > Date::days_in_month(working_year(), month)) {
            // With no valid working month the message falls back to 31 as the upper limit.
            hint("Dzień musi wynosić od 1 do " +
                 std::to_string(month >= 1 && month <= 12 ? Date::days_in_month(working_year(), month) : 31));
            // The refused day is wiped, so leaving the field again without typing asks for today's
            // day.
            dzien = std::string("  ");
            g.set_value(dzien);
            return false;
        }
        hint("");
        // Day 5 is stored as " 5", the same two-column form that month_day writes and Trip::of
        // reads.
        dzien = STR(Decimal(day), 2);
        g.set_value(dzien);
        return true;
    });
}

// The notices before the month's screens open; false when one was shown.
bool have_rates(ledger::Books& books) {
    // Trips are valued by these rates, and rate_for gives 0 when there are none, so the screens
    // that need them do not open on an empty table. A failed read shows the same notice.
    auto r = mileage_rates(books);
    if (r.ok() && !r->empty()) return true;
    shell::KOMUN(kMsgNoRates);
    return false;
}
// Trips and bills are refused on saving unless they name a catalogue car, so with no cars there
// would be nothing to enter.
bool have_vehicles(ledger::Books& books) {
    auto r = vehicles(books);
    if (r.ok() && !r->empty()) return true;
    shell::KOMUN(kMsgNoVehicles);
    return false;
}

}  // namespace

void SAMOCHOD() {
    ScreenBooks b;
    // The table is opened before Kept and the frame, so a refusal is shown over the caller's
    // screen with nothing drawn yet.
    if (auto t = b->table("SAMOCHOD"); !t.ok()) return refuse(t.error());
    Kept kept;
    frame("SAMOCHODY  PRYWATNE  DO  UŻYTKU  SŁUŻBOWEGO",
          {{4, 1, "Nr rejestr."}, {4, 13, "Marka"}, {4, 35, "cm3"}, {4, 41, "Nazwisko i imię właściciela"}});
    // The handlers below capture the books and one another's locals by reference; this holds
    // because run() ends before this function's locals are destroyed.
    ListEditor e;
    e.top = 5;
    e.bottom = 20;
    e.left = 1;
    e.right = 78;
    // The explicit return type is needed: TRY returns the error from inside the lambda, which a
    // deduced plain vector could not carry.
    e.rows = [&]() -> Result<std::vector<uint32_t>> { return recnos_of(TRY(vehicles(*b))); };
    e.line = [&](uint32_t r) {
        auto v = row_of<Vehicle>(*b, "SAMOCHOD", r);
        return v.ok() ? car_line(*v) : std::string();
    };
    // Record number 0 means a new car. The result is true only when the row was written, so both
    // Esc and a refused save give false.
    e.edit = [&](uint32_t r, int row) {
        Vehicle v;
        if (r) v = row_of<Vehicle>(*b, "SAMOCHOD", r).value_or(Vehicle{});
        // Set again after the read, because a row that could not be read is replaced by an empty
        // Vehicle whose recno would turn the change into a new row.
        v.recno = r;
        Value nrrej = PADR(v.NRREJ, 8), marka = PADR(v.MARKA, 20), poj = Decimal(v.POJEMNOSC),
              wlascic = PADR(v.WLASCIC, 30);
        GetList gets;
        gets.add(row, 2, nrrej, "@!").valid([&](Get& g) {
            const std::string n = ALLTRIM(g.value().text());
            auto cars = vehicles(*b);
            if (n.empty()) return false;
            // The row being edited is left out, so a car can keep its own number; for a new car r
            // is 0 and all stored rows are compared. vehicle_save repeats the check, which here
            // only spares the user from filling in the rest first.
            if (cars.ok())
                for (const Vehicle& o : *cars)
                    if (o.recno != r && ALLTRIM(o.NRREJ) == n) {
                        hint(kMsgVehicleExists);
                        return false;
                    }
            hint("");
            return true;
        });
        gets.add(row, 13, marka).valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
        // The picture limits the entry to four digits but lets 0 through, which the range check
        // stops. vehicle_save keeps the same limits.
        gets.add(row, 36, poj, "9999").valid([](Get& g) {
            const auto n = g.value().number();
            return n >= Decimal(1) && n <= Decimal(9999);
        });
        gets.add(row, 43, wlascic).valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
        if (shell::READ_(gets).escaped) return false;
        // The texts still carry the padding of their fields here; vehicle_save trims them and puts
        // the number in capitals.
        v.NRREJ = nrrej.text();
        v.MARKA = marka.text();
        v.POJEMNOSC = static_cast<int>(poj.number().to_int());
        v.WLASCIC = wlascic.text();
        return saved(vehicle_save(*b, v));
    };
    e.remove = [&](uint32_t r) { return vehicle_row_delete(*b, "SAMOCHOD", r); };
    e.search = [&](const std::vector<uint32_t>& rows) -> std::optional<uint32_t> {
        const auto wanted = ask("Nr rejestracyjny:", 8);
        if (!wanted) return std::nullopt;
        // Takes the first row in list order that is not below the text, so a part of a number is
        // enough: "KR" stops at KR1. Finding nothing and pressing Esc give the same empty result.
        for (uint32_t r : rows) {
            auto v = row_of<Vehicle>(*b, "SAMOCHOD", r);
            if (v.ok() && ALLTRIM(v->NRREJ) >= *wanted) return r;
        }
        return std::nullopt;
    };
    e.help = kHelp;
    e.run();
}

void RELACJE() {
    ScreenBooks b;
    if (auto t = b->table("RELACJE"); !t.ok()) return refuse(t.error());
    Kept kept;
    frame("T R A S Y   W Y J A Z D Ó W", {{4, 1, "Relacja (skąd-dokąd)"}, {4, 37, "Il.km"}, {4, 44, "Cel wyjazdu"}});
    ListEditor e;
    e.top = 5;
    e.bottom = 20;
    e.left = 1;
    e.right = 78;
    e.rows = [&]() -> Result<std::vector<uint32_t>> { return recnos_of(TRY(routes(*b))); };
    e.line = [&](uint32_t r) {
        auto x = row_of<Route>(*b, "RELACJE", r);
        return x.ok() ? route_line(*x) : std::string();
    };
    e.edit = [&](uint32_t r, int row) {
        Route x;
        if (r) x = row_of<Route>(*b, "RELACJE", r).value_or(Route{});
        x.recno = r;
        Value trasa = PADR(x.TRASA, 35), km = Decimal(x.KM), cel = PADR(x.CEL, 35);
        GetList gets;
        // Route and purpose have no check here or in route_save, so they may stay blank; only the
        // km are required.
        gets.add(row, 1, trasa);
        // A catalogue route needs at least 1 km, while a trip may be saved with 0.
        gets.add(row, 38, km, "9999").valid([](Get& g) {
            const auto n = g.value().number();
            return n >= Decimal(1) && n <= Decimal(9999);
        });
        gets.add(row, 44, cel);
        if (shell::READ_(gets).escaped) return false;
        x.TRASA = trasa.text();
        x.KM = static_cast<int>(km.number().to_int());
        x.CEL = cel.text();
        return saved(route_save(*b, x));
    };
    e.remove = [&](uint32_t r) { return vehicle_row_delete(*b, "RELACJE", r); };
    e.search = [&](const std::vector<uint32_t>& rows) -> std::optional<uint32_t> {
        // The empty picture replaces the default "@!", so letters stay as typed. The comparison
        // below therefore raises both sides to capitals.
        const auto wanted = ask("Relacja:", 35, "");
        if (!wanted) return std::nullopt;
        for (uint32_t r : rows) {
            auto x = row_of<Route>(*b, "RELACJE", r);
            if (x.ok() && UPPER(ALLTRIM(x->TRASA)) >= UPPER(*wanted)) return r;
        }
        return std::nullopt;
    };
    e.help = kHelp;
    e.run();
}

void TAB_POJ() {
    ScreenBooks b;
    if (auto t = b->table("TAB_POJ"); !t.ok()) return refuse(t.error());
    Kept kept;
    auto& s = current();
    s.clear(2, 0, 24, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    s.box(3, 24, 21, 55, kBoxDouble);
    say(4, 27, "Stawka");
    say(5, 26, "od dnia");
    say(4, 40, "do");
    say(5, 38, "900cm3");
    say(4, 49, "od");
    say(5, 47, "901cm3");
    // The rule is 30 columns wide, from 25 to 54, the same span as the editor's left and right
    // below.
    s.say(6, 25, REPLICATE("─", 30));
    // Fills those 30 columns: a blank, ten for the date, three for the divider, six for a rate,
    // three, six and a blank. That puts the values at columns 26, 39 and 48, where the edit fields
    // open.
    auto line = [](const MileageRate& r) {
        return " " + DTOC(r.ODDNIA) + " │ " + STR(r.POJ_900, 6, 4) + " │ " + STR(r.POJ_901, 6, 4) + " ";
    };
    ListEditor e;
    e.top = 7;
    e.bottom = 20;
    e.left = 25;
    e.right = 54;
    e.rows = [&]() -> Result<std::vector<uint32_t>> { return recnos_of(TRY(mileage_rates(*b))); };
    e.line = [&](uint32_t r) {
        auto x = row_of<MileageRate>(*b, "TAB_POJ", r);
        return x.ok() ? line(*x) : std::string();
    };
    e.edit = [&](uint32_t r, int row) {
        // A new rate starts from today with both amounts at zero, which the check on the amounts
        // refuses, so they have to be typed.
        MileageRate x{0, Date::today(), Decimal(0), Decimal(0)};
        if (r) x = row_of<MileageRate>(*b, "TAB_POJ", r).value_or(x);
        x.recno = r;
        Value od = x.ODDNIA, p900 = x.POJ_900, p901 = x.POJ_901;
        GetList gets;
        gets.add(row, 26, od).valid([&](Get& g) {
            auto all = mileage_rates(*b);
            if (g.value().date().empty()) return false;
            // Start dates must differ, because rate_for takes the last fitting row of the list:
            // with two rows on one date the rate would hang on their order.
            if (all.ok())
                for (const MileageRate& o : *all)
                    if (o.recno != r && o.ODDNIA == g.value().date()) {
                        hint(kMsgRateExists);
                        return false;
                    }
            hint("");
            return true;
        });
        // Captures nothing, so one check can be handed to both amount fields.
        auto positive = [](Get& g) { return g.value().number() > Decimal(0); };
        gets.add(row, 39, p900, "9.9999").valid(positive);
        gets.add(row, 48, p901, "9.9999").valid(positive);
        if (shell::READ_(gets).escaped) return false;
        x.ODDNIA = od.date();
        x.POJ_900 = p900.number();
        x.POJ_901 = p901.number();
        return saved(rate_save(*b, x));
    };
    e.remove = [&](uint32_t r) { return vehicle_row_delete(*b, "TAB_POJ", r); };
    e.help = kHelp;
    e.run();
}

void EWIDPOJ() {
    ScreenBooks b;
    // All four tables are opened first, since the handlers reach for them later, in the middle of
    // editing and printing.
    for (std::string_view alias : {"TAB_POJ", "SAMOCHOD", "RELACJE", "EWIDPOJ"})
        if (auto t = b->table(alias); !t.ok()) return refuse(t.error());
    // The second test runs only if the first passes, so at most one notice appears before the
    // screen is given up.
    if (!have_rates(*b) || !have_vehicles(*b)) return;
    Kept kept;
    frame("E W I D E N C J A   P R Z E B I E G U   P O J A Z D Ó W", {{3, 0, "Dzień"},
                                                                      {3, 6, "Nr"},
                                                                      {3, 15, "Nr"},
                                                                      {3, 19, "Trasa wyjazdu (skąd-dokąd)"},
                                                                      {3, 48, "Cel wyjazdu"},
                                                                      {3, 75, "km"},
                                                                      {4, 0, "wyj."},
                                                                      {4, 6, "rej."},
                                                                      {4, 15, "kol."}});
    // Read once on opening: the list, the month given to a new trip and the printout all use this
    // value for as long as the screen is open.
    const Month month = shell::working_month().month;
    ListEditor e;
    e.top = 5;
    e.bottom = 18;
    e.left = 1;
    e.right = 78;
    e.rows = [&]() -> Result<std::vector<uint32_t>> { return recnos_of(TRY(trips(*b, month))); };
    e.line = [&](uint32_t r) {
        auto t = row_of<Trip>(*b, "EWIDPOJ", r);
        if (!t.ok()) return std::string();
        // The parts and their dividers add up to 78 and put the texts at columns 1, 4, 13, 16, 45
        // and 75, as the fields in the edit handler expect. Route and purpose are cut for display
        // only.
        return t->DZIEN + "│" + PADR(t->NRREJ, 8) + "│" + PADR(t->NRKOL, 2) + "│" + PADR(LEFT(t->TRASA, 28), 28) + "│" +
               PADR(LEFT(t->CEL, 29), 29) + "│" + STR(Decimal(t->KM), 4);
    };
    e.edit = [&](uint32_t r, int row) {
        // A new trip takes its month from the screen; no field edits it, so an existing trip keeps
        // its own month.
        Trip t{0, month.key(), "  ", "", "", "", "", 0};
        if (r) t = row_of<Trip>(*b, "EWIDPOJ", r).value_or(t);
        t.recno = r;
        Value dzien = PADL(ALLTRIM(t.DZIEN), 2), nrrej = PADR(t.NRREJ, 8), nrkol = PADR(t.NRKOL, 2);
        Value km = Decimal(t.KM);
        // An empty route offers the catalogue's routes, on entering and on
        // leaving; a choice fills route, purpose and km.
        auto offer_routes = [&](Get& g) {
            // A route already filled in is left alone, so passing through the field on an old trip
            // changes nothing. Clearing it offers the catalogue once more on leaving.
            if (!ALLTRIM(g.value().text()).empty()) return true;
            if (auto x = RELACJE_(*b)) {
                // The trip takes the catalogue's route uncut, while the field is handed only its
                // first 28 columns.
                t.TRASA = x->TRASA;
                t.CEL = x->CEL;
                km = Decimal(x->KM);
                g.set_value(Value(PADR(LEFT(t.TRASA, 28), 28)));
            }
            // True even when nothing was picked, so the route can be typed, or left empty.
            return true;
        };
        GetList gets;
        add_day(gets, row, 1, dzien);
        add_registration(gets, *b, row, 4, nrrej);
        gets.add(row, 13, nrkol);
        // The route stands before purpose and km on purpose: a choice here fills both, and the
        // user then passes through them and can correct them.
        add_shown(gets, row, 16, t.TRASA, 28).when(offer_routes).valid(offer_routes);
        add_shown(gets, row, 45, t.CEL, 29);
        gets.add(row, 75, km, "9999");
        if (shell::READ_(gets).escaped) return false;
        t.DZIEN = dzien.text();
        t.NRREJ = nrrej.text();
        t.NRKOL = nrkol.text();
        t.KM = static_cast<int>(km.number().to_int());
        // The year goes along because the trip holds only month and day, and the length of
        // February depends on it.
        return saved(trip_save(*b, t, working_year()));
    };
    e.remove = [&](uint32_t r) { return vehicle_row_delete(*b, "EWIDPOJ", r); };
    e.search = [&](const std::vector<uint32_t>& rows) -> std::optional<uint32_t> {
        const auto wanted = ask("Dzień:", 2, "99");
        if (!wanted) return std::nullopt;
        for (uint32_t r : rows) {
            auto t = row_of<Trip>(*b, "EWIDPOJ", r);
            // Days are compared as numbers, so the padding of " 5" plays no part. Looking for 10
            // in a list of 5, 12 and 20 stops at 12.
            if (t.ok() && VAL(t->DZIEN) >= VAL(*wanted)) return r;
        }
        return std::nullopt;
    };
    e.print = [&](uint32_t r) {
        auto current_trip = row_of<Trip>(*b, "EWIDPOJ", r);
        const auto header = company_header();
        if (!current_trip.ok() || !header) return;
        // The marked row serves only to name the car: the printout covers all of that car's trips
        // in the month.
        const std::string nrrej = ALLTRIM(current_trip->NRREJ);
        // The width of 130 equals the closing rule that EWIDPOJW draws. The rows are read inside
        // the callback, which can pass a failed read on as its own error.
        print_text("EWIDPOJW", 130, false, [&](int lines) -> Result<std::vector<std::string>> {
            std::vector<Trip> own;
            for (const Trip& t : TRY(trips(*b, month)))
                if (ALLTRIM(t.NRREJ) == nrrej) own.push_back(t);
            return assets::EWIDPOJW(vehicle_of(TRY(vehicles(*b)), nrrej), own, TRY(mileage_rates(*b)), month,
                                    working_year(), lines, *header);
        });
    };
    e.help = kHelp;
    e.run();
}

void RACHPOJ() {
    ScreenBooks b;
    // The rates table is not needed here: bills carry their own amounts, and no km are valued.
    for (std::string_view alias : {"SAMOCHOD", "RACHPOJ"})
        if (auto t = b->table(alias); !t.ok()) return refuse(t.error());
    if (!have_vehicles(*b)) return;
    Kept kept;
    frame("E W I D E N C J A   R A C H U N K Ó W", {{4, 0, "Dzień"},
                                                    {4, 6, "Nr rej."},
                                                    {4, 14, "Nr rach."},
                                                    {4, 25, "Rodzaj poniesionego wydatku"},
                                                    {4, 59, "Wart.Netto"},
                                                    {4, 69, "Wart. VAT"}});
    const Month month = shell::working_month().month;
    ListEditor e;
    e.top = 5;
    e.bottom = 21;
    e.left = 1;
    e.right = 78;
    e.rows = [&]() -> Result<std::vector<uint32_t>> { return recnos_of(TRY(bills(*b, month))); };
    e.line = [&](uint32_t r) {
        auto x = row_of<Bill>(*b, "RACHPOJ", r);
        if (!x.ok()) return std::string();
        // Adds up to 78 columns and starts the texts at 1, 4, 13, 24, 60 and 70, matching the
        // fields of the edit handler.
        return x->DZIEN + "│" + PADR(x->NRREJ, 8) + "│" + PADR(x->NUMER, 10) + "│" + PADR(LEFT(x->RODZAJ, 35), 35) +
               "│" + shell::screen_amount(x->NETTO, 9) + "│" + shell::screen_amount(x->WARTVAT, 9);
    };
    e.edit = [&](uint32_t r, int row) {
        Bill x;
        x.MC = month.key();
        x.DZIEN = "  ";
        if (r) x = row_of<Bill>(*b, "RACHPOJ", r).value_or(x);
        x.recno = r;
        Value dzien = PADL(ALLTRIM(x.DZIEN), 2), nrrej = PADR(x.NRREJ, 8), numer = PADR(x.NUMER, 10);
        Value netto = x.NETTO, vat = x.WARTVAT;
        GetList gets;
        add_day(gets, row, 1, dzien);
        add_registration(gets, *b, row, 4, nrrej);
        gets.add(row, 13, numer);
        add_shown(gets, row, 24, x.RODZAJ, 35);
        // The picture is the only limit on the amounts, at most 999999.99; bill_save stores them
        // as given.
        gets.add(row, 60, netto, "999999.99");
        gets.add(row, 70, vat, "999999.99");
        if (shell::READ_(gets).escaped) return false;
        x.DZIEN = dzien.text();
        x.NRREJ = nrrej.text();
        x.NUMER = numer.text();
        x.NETTO = netto.number();
        x.WARTVAT = vat.number();
        return saved(bill_save(*b, x, working_year()));
    };
    e.remove = [&](uint32_t r) { return vehicle_row_delete(*b, "RACHPOJ", r); };
    e.search = [&](const std::vector<uint32_t>& rows) -> std::optional<uint32_t> {
        const auto wanted = ask("Dzień:", 2, "99");
        if (!wanted) return std::nullopt;
        for (uint32_t r : rows) {
            auto x = row_of<Bill>(*b, "RACHPOJ", r);
            if (x.ok() && VAL(x->DZIEN) >= VAL(*wanted)) return r;
        }
        return std::nullopt;
    };
    e.print = [&](uint32_t r) {
        auto current_bill = row_of<Bill>(*b, "RACHPOJ", r);
        const auto header = company_header();
        if (!current_bill.ok() || !header) return;
        const std::string nrrej = ALLTRIM(current_bill->NRREJ);
        print_text("RACHPOJW", 92, false, [&](int lines) -> Result<std::vector<std::string>> {
            std::vector<Bill> own;
            for (const Bill& x : TRY(bills(*b, month)))
                if (ALLTRIM(x.NRREJ) == nrrej) own.push_back(x);
            return assets::RACHPOJW(vehicle_of(TRY(vehicles(*b)), nrrej), own, month, working_year(), lines, *header);
        });
    };
    e.help = kHelp;
    e.run();
}

void ROZPOJ() {
    ScreenBooks b;
    for (std::string_view alias : {"TAB_POJ", "SAMOCHOD", "EWIDPOJ", "RACHPOJ"})
        if (auto t = b->table(alias); !t.ok()) return refuse(t.error());
    if (!have_rates(*b) || !have_vehicles(*b)) return;
    Kept kept;
    auto& s = current();
    const Month month = shell::working_month().month;
    // Declared outside the loop, so the next round offers the number entered last.
    Value nrrej = SPACE(8);
    for (;;) {
        s.clear(2, 0, 24, kCols - 1);
        say(2, 2, "ROZLICZENIE  UŻYWANIA  PRYWATNEGO  SAMOCHODU  NR REJ. ");
        say(3, 2, "[ESC]-wyjscie");
        say(3, 60, "[D]-wydruk ekranu");
        say(6, 1, "M-C");
        say(6, 7, "LIMIT KM w ZŁ.");
        say(6, 28, "WYDATKI UDOKUMENTOWANE");
        say(6, 51, "KSIĘGOWANO");
        say(6, 65, "DO KSIĘGOW.");
        // Six headings of 11 columns stand 12 apart, from column 5 to column 65. Which ones are
        // monthly and which cumulative must follow the order in which the amounts are joined
        // below: the fifth, the sum already booked, is cumulative and the sixth is the month's
        // own.
        for (int c = 0; c < 6; ++c)
            say(7, 5 + c * 12, PADL(c == 0 || c == 2 || c == 5 ? "w miesiącu" : "narastająco", 11));
        // Month m stands on row 7 + m, so January is on row 8. All twelve are listed, and those
        // after the working month stay without amounts.
        for (int m = 1; m <= 12; ++m) s.say(7 + m, 1, STR(Decimal(m), 3));
        GetList gets;
        gets.add(2, 56, nrrej, "@!");
        if (shell::READ_(gets).escaped) return;
        auto cars = vehicles(*b);
        const auto car = cars.ok() ? vehicle_of(*cars, nrrej.text()) : std::nullopt;
        // An unknown number ends the screen after the notice rather than asking again; a catalogue
        // that cannot be read ends the same way.
        if (!car) return shell::KOMUN(kMsgNoSuchVehicle);
        // The car's make is shown as stored; the words and the month follow the letter setting.
        const std::string period = UPPER(ALLTRIM(month.name()));
        const std::string make = ALLTRIM(car->MARKA), year = "." + data::PARAM_ROK.get();
        shell::CENTER(5, make, shell::Words{" do celów służbowych za miesiąc "}, shell::Words{period}, year);
        // Read without a month, because the running totals start from January whatever the working
        // month is.
        auto all_trips = trips(*b);
        auto all_bills = bills(*b);
        auto rates = mileage_rates(*b);
        if (!all_trips.ok() || !all_bills.ok() || !rates.ok()) return;
        const auto values = assets::ROZPOJ(*car, *all_trips, *all_bills, *rates, working_year(), month);
        auto money = [](const Decimal& v) { return PADL(TRANSFORM(v, "999 999.99"), 11); };
        // Entry i belongs to month i + 1, which is why its row is 8 + i. This relies on ROZPOJ
        // giving an entry for months without trips or bills too.
        for (size_t i = 0; i < values.size(); ++i) {
            const SettlementMonth& v = values[i];
            s.say(8 + static_cast<int>(i), 5,
                  money(v.allowance) + " " + money(v.allowances) + " " + money(v.costs) + " " + money(v.costs_total) +
                      " " + money(v.booked) + " " + money(v.to_book));
        }
        say(22, 0, "[D lub PrintScreen]-drukowanie ekranu    [Inny klawisz]-wpisanie nowych wartosci");
        // D prints first, and then, as with the other keys, the loop goes back to the number
        // field. Leaving the screen is done by Esc in that field.
        const int key = s.inkey(kWaitForever);
        if (key == 'D' || key == 'd') print::DRUKUJEKRAN({}, {}, 4, 20);
    }
}

}  // namespace tvx::assets::ui
