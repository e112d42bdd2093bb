// KARTST_FILTR: the filter box of the card list and the write-off tables.
#include "assets/ui/assets_ui.h"
#include "assets/ui/screen_common.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::assets::ui {

// Edits the filter through local copies and writes them back only after a normal exit, so false
// means Esc and an unchanged record.
bool KARTST_FILTR(Record& APOLAFILTRU) {
    auto& scr = screen::current();
    shell::ScopedRegion saved(10, 10, 19, 69);
    shell::ScopedColour old(shell::COLDLG());
    scr.box(10, 10, 19, 69, screen::kBoxDouble);
    scr.fill(11, 11, 18, 68, U' ', scr.standard());
    const char* labels[] = {"Przyjęto data od",
                            "Przyjęto data do",
                            "Nr ewidencyjny",
                            "Nazwa",
                            "KST",
                            "Rodzaj",
                            "Data likwidacji / zbycia od",
                            "Data likwidacji / zbycia do"};
    // Label i belongs to the field on row 11 + i: "Rodzaj" is i = 5, and its entry stands on row
    // 16.
    for (int i = 0; i < 8; ++i) say(11 + i, 12, labels[i]);
    constexpr int kField = 40;
    Value od = APOLAFILTRU.get("DataPrzyOd").date(), doo = APOLAFILTRU.get("DataPrzyDo").date();
    Value nrewid = PADR(APOLAFILTRU.get("NrEwid").text(), 10), kst = PADR(APOLAFILTRU.get("KST").text(), 10);
    std::string nazwa = RTRIM(APOLAFILTRU.get("Nazwa").text());
    Value rodzaj = PADR(APOLAFILTRU.get("Rodzaj").text(), 1);
    Value lik_od = APOLAFILTRU.get("DataLikOd").date(), lik_do = APOLAFILTRU.get("DataLikDo").date();
    auto word = [&](std::string_view letter) {
        // Writes the rest of the word beside its letter: W in column 40, "szystkie" from 41. The
        // padding to 11, the length of "likwidowane", wipes what a longer word left: A after Z
        // writes "ktywne" and five blanks.
        const std::string l = ALLTRIM(letter);
        scr.say(16, kField + 1, PADR(l == "W" ? "szystkie" : l == "A" ? "ktywne" : l == "Z" ? "likwidowane" : "", 11));
    };
    word(rodzaj.text());
    screen::GetList gets;
    gets.add(11, kField, od);
    gets.add(12, kField, doo);
    gets.add(13, kField, nrewid, "@!");
    add_shown(gets, 14, kField, nazwa, 27);
    gets.add(15, kField, kst, "@!");
    gets.add(16, kField, rodzaj, "!")
        .when([](screen::Get&) {
            hint("W - wszystkie pozycje,  A - tylko aktywne,  Z - tylko zlikwidowane/zbyte");
            return true;
        })
        .valid([&](screen::Get& g) {
            const std::string l = ALLTRIM(g.value().text());
            // A blank is refused as well, so a confirmed filter carries one of the three letters.
            if (l != "W" && l != "A" && l != "Z") return false;
            word(l);
            hint("");
            return true;
        });
    gets.add(17, kField, lik_od);
    gets.add(18, kField, lik_do);
    const auto r = shell::READ_(gets);
    hint("");
    old.restore();
    saved.restore();
    if (r.escaped) return false;
    APOLAFILTRU.set("DataPrzyOd", od.date());
    APOLAFILTRU.set("DataPrzyDo", doo.date());
    APOLAFILTRU.set("NrEwid", PADR(UPPER(nrewid.text()), 10));
    APOLAFILTRU.set("Nazwa", PADR(UPPER(nazwa), 40));
    // Typed in 10 columns but stored in 8; trimming first keeps leading blanks from using up that
    // width.
    APOLAFILTRU.set("KST", PADR(UPPER(ALLTRIM(kst.text())), 8));
    APOLAFILTRU.set("Rodzaj", ALLTRIM(rodzaj.text()));
    APOLAFILTRU.set("DataLikOd", lik_od.date());
    APOLAFILTRU.set("DataLikDo", lik_do.date());
    return true;
}

// True means the box was confirmed, even when no card matched. After Esc both filter and filtered
// stay as they were.
bool edit_filter(ledger::Books& books, Record& filter, bool& filtered) {
    Record edited = filter;
    if (!KARTST_FILTR(edited)) return false;
    filter = edited;
    auto rows = card_list(books, &filter);
    // A list that cannot be read counts as filtered, so the reload in CardScreen::filter meets the
    // error and reports it. When no card matches, the filter is off but its values stay for the
    // next opening of the box.
    filtered = !rows.ok() || !rows->empty();
    if (!filtered) shell::KOMUN("Brak danych w zadanym zakresie");
    return true;
}

}  // namespace tvx::assets::ui
