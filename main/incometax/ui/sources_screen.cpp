// INNE: the names of the owners' other income sources; ZRODLA: a month's
// figures of each named source.
#include "base/month.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "incometax/owners.h"
#include "incometax/shares.h"
#include "incometax/sources.h"
#include "incometax/ui/advance_internal.h"
#include "incometax/ui/common.h"
#include "incometax/ui/incometax_ui.h"
#include "incometax/ui/month_screens.h"
#include "incometax/ui/pickers.h"
#include "ledger/errors.h"
#include "ledger/months.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// Two screens over an owner's other income sources: one edits their names, stored in the owner's
// SPOLKA row, the other a month's revenue, costs and share, stored in a DANE_MC row. Both loop the
// same way: read the stored values, draw them, wait for a key, and on M edit copies that are saved
// only if the edit was not left with Esc. The second screen lists just the sources that have a
// name, so the names come first. The Up key passes the pair and share checks, which lets the user
// go back to an earlier field.
bool went_up() { return current().last_key() == K_UP; }

void keys_help() { help({"[M].....................modyfikacja", "[Esc]...................wyjście"}); }

// ---- INNE_ -----------------------------------------------------------------------

constexpr int kValueCol = 27;

struct NameRows {
    int business[5] = {};
    int rental[2] = {};
};

// Callers must pass at most 5 businesses and 2 rentals, the sizes of the arrays. Two businesses
// and one rental give rows 4 and 7, then 11.
NameRows layout(int businesses, int rentals) {
    NameRows r;
    int row = 4;
    for (int i = 0; i < businesses; ++i, row += 3) r.business[i] = row;
    // The row stepped over holds the rentals' heading, which SAY18 draws at r.rental[0] - 1.
    row += 1;
    for (int i = 0; i < rentals; ++i, row += 2) r.rental[i] = row;
    return r;
}

// SAY18: the stored names.
void SAY18(const SourceNames& n, int businesses, int rentals, std::string_view owner_name) {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, ALLTRIM(LEFT(owner_name, 30)), shell::Words{" - INNE ŹRÓDŁA PRZYCHODÓW OD POCZĄTKU ROKU"});
    const NameRows r = layout(businesses, rentals);
    shell::say(3, 0, "Pozarolnicza działalność gospodarcza");
    for (int i = 0; i < businesses; ++i) {
        const size_t k = static_cast<size_t>(i);
        s.say(r.business[i], 1,
              shell::line(std::to_string(i + 1), shell::Words{".Rodzaj................ "}, PADR(n.G_RODZAJ[k], 40)));
        // Twenty cells of REGON and the six of the label put the NIP 26 columns further on, where
        // INNE_ places its field.
        s.say(r.business[i] + 1, 1,
              shell::line(shell::Words{"   Nr regon.............. "}, PADR(n.G_REGON[k], 20), shell::Words{" NIP: "},
                          PADR(n.G_NIP[k], 13)));
        s.say(r.business[i] + 2, 1, shell::line(shell::Words{"   Miejsce prowadzenia... "}, PADR(n.G_MIEJSC[k], 40)));
    }
    // Without rentals r.rental[0] stays 0 and the heading would land on row -1.
    if (rentals > 0) shell::say(r.rental[0] - 1, 0, "Najem lub dzierżawa");
    for (int i = 0; i < rentals; ++i) {
        const size_t k = static_cast<size_t>(i);
        s.say(r.rental[i], 1,
              shell::line(std::to_string(i + 1), shell::Words{".Przedmiot najmu....... "}, PADR(n.N_PRZEDM[k], 40)));
        s.say(r.rental[i] + 1, 1, shell::line(shell::Words{"   Miejsce położenia..... "}, PADR(n.N_MIEJSC[k], 40)));
    }
}

// owner is a record number in SPOLKA; both tables stay open in the caller for the whole visit.
void INNE_(dbf::Table& spolka, dbf::Table& dane_mc, uint32_t owner) {
    Screen& s = current();
    (void)spolka.go_to(owner);
    const std::string sposob = spolka.text("SPOSOB");
    const std::string name = spolka.text("NAZ_IMIE");
    const int businesses = business_count(sposob), rentals = rental_count(sposob);
    for (;;) {
        (void)spolka.go_to(owner);
        // Read afresh on each pass, so after Esc or a failed save the stored names are shown
        // again. n also carries the slots that have no field here through to the save.
        SourceNames n = read_source_names(spolka);
        SAY18(n, businesses, rentals, name);
        caption("");
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) return;
        if (key == K_F1) {
            keys_help();
            continue;
        }
        if (key != 'M' && key != 'm') continue;
        caption(kChanging);
        const NameRows r = layout(businesses, rentals);
        // The fields write into these Values and pair_check refers to them, so they must stay in
        // place for as long as gets is in use.
        std::array<Value, 5> kind, regon, nip, place;
        std::array<Value, 2> object, where;
        GetList gets;
        // The kind and the place (the object and its place) go together.
        auto pair_check = [](Value& first) {
            // first is the Value behind the earlier field, so the check sees the text just typed
            // there. went_up is asked first, or a half-filled pair would hold the cursor.
            return [&first](Get& g) { return went_up() || kind_and_place_agree(first.text(), g.value().text()); };
        };
        for (size_t i = 0; i < static_cast<size_t>(businesses); ++i) {
            kind[i] = Value(PADR(n.G_RODZAJ[i], 40));
            // PADR to 35 keeps stored characters beyond the 20 that the screen shows.
            regon[i] = Value(PADR(n.G_REGON[i], 35));
            nip[i] = Value(PADR(n.G_NIP[i], 13));
            place[i] = Value(PADR(n.G_MIEJSC[i], 40));
            const int row = r.business[i];
            gets.add(row, kValueCol, kind[i], "@!");
            gets.add(row + 1, kValueCol, regon[i], std::string(20, '!'));
            gets.add(row + 1, kValueCol + 26, nip[i], std::string(13, '!'));
            // The check hangs on the last field of the block, when both halves have been passed.
            gets.add(row + 2, kValueCol, place[i], "@!").valid(pair_check(kind[i]));
        }
        for (size_t i = 0; i < static_cast<size_t>(rentals); ++i) {
            object[i] = Value(PADR(n.N_PRZEDM[i], 40));
            where[i] = Value(PADR(n.N_MIEJSC[i], 40));
            gets.add(r.rental[i], kValueCol, object[i], "@!");
            gets.add(r.rental[i] + 1, kValueCol, where[i], "@!").valid(pair_check(object[i]));
        }
        const bool escaped = shell::READ_(gets).escaped;
        caption("");
        if (escaped) continue;
        // Sources not on this screen keep what they hold.
        for (size_t i = 0; i < static_cast<size_t>(businesses); ++i) {
            // RTRIM takes off the padding the fields needed, so a field left blank is saved as an
            // empty string.
            n.G_RODZAJ[i] = RTRIM(kind[i].text());
            n.G_REGON[i] = RTRIM(regon[i].text());
            n.G_NIP[i] = RTRIM(nip[i].text());
            n.G_MIEJSC[i] = RTRIM(place[i].text());
        }
        for (size_t i = 0; i < static_cast<size_t>(rentals); ++i) {
            n.N_PRZEDM[i] = RTRIM(object[i].text());
            n.N_MIEJSC[i] = RTRIM(where[i].text());
        }
        if (Status st = save_source_names(spolka, dane_mc, owner, n, record_lock()); !st.ok()) report(st.error());
    }
}

// ---- ZRODLA ------------------------------------------------------------------------

struct SourceLine {
    bool rental;
    // Slot in the business or rental array, not the line on the screen: with only the first and
    // third businesses named, the slots are 0 and 2.
    size_t index;
    std::string kind;
};

// spolka must already stand on the owner's row. Businesses come before rentals, and this order
// sets the screen rows.
std::vector<SourceLine> shown_sources(const dbf::Table& spolka) {
    const SourceNames n = read_source_names(spolka);
    const std::string sposob = spolka.text("SPOSOB");
    std::vector<SourceLine> out;
    // The count taken from SPOSOB is the limit, so a name left in a slot beyond it is not listed.
    for (size_t i = 0; i < static_cast<size_t>(business_count(sposob)); ++i)
        if (!ALLTRIM(n.G_RODZAJ[i]).empty()) out.push_back({false, i, n.G_RODZAJ[i]});
    for (size_t i = 0; i < static_cast<size_t>(rental_count(sposob)); ++i)
        if (!ALLTRIM(n.N_PRZEDM[i]).empty()) out.push_back({true, i, n.N_PRZEDM[i]});
    return out;
}

// Returns a reference into s, so writing through it changes s, which must outlive it.
MonthSource& of(MonthSources& s, const SourceLine& l) { return l.rental ? s.rental[l.index] : s.business[l.index]; }

constexpr int kRevenueCol = 34, kCostCol = 50, kShareCol = 68;

// SAY19: the stored figures.
void SAY19(const std::vector<SourceLine>& lines, const MonthSources& m) {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(3, "I N N E    Z R Ó D Ł A    P R Z Y C H O D Ó W");
    shell::say(5, kRevenueCol + 5, "przychód");
    shell::say(5, kCostCol + 2, "koszty uzysk.");
    shell::say(5, kShareCol, "udział");
    // ZRODLA places its fields from the same row with the same step; five businesses and two
    // rentals would end on row 19.
    int row = 7;
    for (const SourceLine& l : lines) {
        // of() needs a non-const MonthSources; the copy leaves m untouched.
        MonthSources copy = m;
        const MonthSource& x = of(copy, l);
        s.say(row, 1, PADR(l.kind, 32));
        s.say(row, kRevenueCol, TRANSFORM(x.revenue, "999 999 999.99"));
        s.say(row, kCostCol, TRANSFORM(x.costs, "999 999 999.99"));
        s.say(row, kShareCol, PADR(x.share, 6));
        row += 2;
    }
}

}  // namespace

void INNE() {
    auto dm = shell::open_in_new_area("DANE_MC", "DANE_MC", "dane_mc");
    if (!dm.ok()) return report(dm.error());
    // An open can succeed yet bring no table; the screen is then left without a message from here.
    if (!*dm) return;
    shell::OpenTable dane_mc = std::move(*dm);
    auto sp = shell::open_in_new_area("SPOLKA", "SPOLKA", {}, "SPOLKA");
    if (!sp.ok()) return report(sp.error());
    if (!*sp) return;
    shell::OpenTable spolka = std::move(*sp);
    auto owners = company_owners(*spolka, firma_key());
    if (!owners.ok()) return report(owners.error());
    if (owners->empty()) return shell::KOMUN(" Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
    if (owners->size() == 1) {
        auto saved = shell::ScopedRegion::whole_screen();
        INNE_(*spolka, *dane_mc, owners->front());
        return;
    }
    int row = 9;
    for (;;) {
        const uint32_t chosen = pick_owner(*spolka, firma_key(), row);
        // 0 stands for no choice, as record numbers start at 1.
        if (chosen == 0) break;
        auto saved = shell::ScopedRegion::whole_screen();
        INNE_(*spolka, *dane_mc, chosen);
    }
}

// r supplies both open tables: r.owner is the row in SPOLKA, r.recno the month's row in DANE_MC.
void ZRODLA(const MonthRow& r) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    (void)r.spolka->go_to(r.owner);
    // The names are not changed on this screen, so one reading serves the whole visit.
    const std::vector<SourceLine> lines = shown_sources(*r.spolka);
    for (;;) {
        (void)r.dane_mc->go_to(r.recno);
        MonthSources m = read_month_sources(*r.dane_mc);
        SAY19(lines, m);
        caption("");
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        if (key == K_F1) {
            keys_help();
            continue;
        }
        if (key != 'M' && key != 'm') continue;
        // A closed month can be looked at but not changed, so the test waits until M is pressed.
        if (ledger::month_closed(Month(r.month))) {
            shell::KOM(3, 0, ledger::kMsgClosedMonth);
            continue;
        }
        caption(kChanging);
        std::vector<Value> revenue, costs, share;
        // The fields refer to the elements given by back(), so the vectors must not grow past the
        // reserved size: a reallocation would move the Values from under them.
        revenue.reserve(lines.size());
        costs.reserve(lines.size());
        share.reserve(lines.size());
        GetList gets;
        int row = 7;
        for (const SourceLine& l : lines) {
            const MonthSource& x = of(m, l);
            revenue.emplace_back(x.revenue);
            costs.emplace_back(x.costs);
            share.emplace_back(PADR(x.share, 6));
            gets.add(row, kRevenueCol, revenue.back(), "   99999999.99");
            gets.add(row, kCostCol, costs.back(), "   99999999.99");
            // A share over 100 % is refused with a message, any other result short of Accepted
            // without one here.
            gets.add(row, kShareCol, share.back(), "99/999").valid([](Get& g) {
                if (went_up()) return true;
                const ShareCheck check = check_source_share(g.value().text());
                if (check == ShareCheck::Over100) shell::KOM(3, 0, kShareOver100);
                return check == ShareCheck::Accepted;
            });
            row += 2;
        }
        const bool escaped = shell::READ_(gets).escaped;
        caption("");
        if (escaped) continue;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only the listed sources are overwritten; the others go back to the table as m read
            // them.
            MonthSource& x = of(m, lines[i]);
            x.revenue = revenue[i].number();
            x.costs = costs[i].number();
            x.share = share[i].text();
        }
        if (Status st = save_month_sources(*r.dane_mc, r.recno, m, record_lock()); !st.ok()) report(st.error());
    }
}

}  // namespace tvx::incometax::ui
