// The PPK files: PPK_ZGLOS, PPK_DEKLARACJA, PPK_ZWOLNIENIE ("K - Generowanie
// pliku PPK") and PPK_SKLADKA, PPK_KORSKLADKA (the working month's
// declarations): the participants in the array editor, the declaration
// editor of kind 4, the save dialog and the file.
#include "base/dialogs.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "incometax/ui/common.h"
#include "payroll/ppk.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/array_editor.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::payroll::ui {
namespace {

using namespace screen;

// Accepts only the two capital letters that tn() produces, so the code that reads the answers back
// can compare with "T" and treat anything else as no.
bool tn_valid(Get& g) { return g.value().text() == "T" || g.value().text() == "N"; }
Value tn(bool v) { return Value(std::string(v ? "T" : "N")); }

// The declarations of one participant; true when confirmed.
void edit_declarations(PpkPerson& p) {
    Screen& s = current();
    // Holds the part of the screen under the box. It is put back by restore() straight after the
    // read, before the Esc check, so both ways out leave the list uncovered.
    shell::ScopedRegion under(8, 12, 18, 68);
    s.box(8, 12, 18, 68, kBoxDouble);
    s.clear(9, 13, 17, 67);
    s.say(9, 14, shell::line(shell::Words{"Pracownik: "}, p.nazwisko + " " + p.imie));
    const char* labels[] = {"Data deklaracji",
                            "Rezygnacja",
                            "Wznowienie",
                            "Wznowienie po 4 latach",
                            "Zmiana stawki podstawowej",
                            "Stawka podstawowa",
                            "Zmiana stawki dodatkowej",
                            "Stawka dodatkowa"};
    for (int i = 0; i < 8; ++i) shell::say(10 + i, 14, labels[i]);
    // A participant without a date is offered today's. This is a working copy: p keeps its empty
    // date unless the form is confirmed.
    Value date(p.data_dek.empty() ? Date::today() : p.data_dek);
    Value resign = tn(p.rezygnacja), resume = tn(p.wznowienie), resume4 = tn(p.wznowienie4);
    Value basic = tn(p.zmiana_pod), extra = tn(p.zmiana_dod);
    Value basic_rate(p.zmiana_pod_stawka), extra_rate(p.zmiana_dod_stawka);
    GetList gets;
    gets.add(10, 42, date);
    gets.add(11, 42, resign, "!").valid(tn_valid);
    gets.add(12, 42, resume, "!").valid(tn_valid);
    gets.add(13, 42, resume4, "!").valid(tn_valid);
    gets.add(14, 42, basic, "!").valid(tn_valid);
    // The rate can be entered only while its flag reads T. The lambda captures the flag by
    // reference, so it sees the answer typed a moment earlier in this same form rather than the
    // value the form opened with.
    gets.add(15, 42, basic_rate, "99.99").when([&](Get&) { return basic.text() == "T"; });
    gets.add(16, 42, extra, "!").valid(tn_valid);
    gets.add(17, 42, extra_rate, "99.99").when([&](Get&) { return extra.text() == "T"; });
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    // Up to here only the local values have changed, so Esc leaves p exactly as it was.
    if (escaped) return;
    p.data_dek = date.date();
    p.rezygnacja = resign.text() == "T";
    p.wznowienie = resume.text() == "T";
    p.wznowienie4 = resume4.text() == "T";
    p.zmiana_pod = basic.text() == "T";
    p.zmiana_dod = extra.text() == "T";
    // Both rates are stored whatever their flags say, so code using a rate has to look at its flag
    // first.
    p.zmiana_pod_stawka = basic_rate.number();
    p.zmiana_dod_stawka = extra_rate.number();
    // This only ever sets the mark: confirming a form without declarations leaves an earlier
    // choice as it stands.
    if (p.any_declaration()) p.wybrany = true;
}

// The save dialog, then the file; false when the user cancelled.
void write_file(const TPPK& ppk, PpkKind kind, int month, int year) {
    // Checked before the dialog opens, so nobody is asked for a path when there is nothing to
    // write.
    if (!ppk.any_chosen()) return shell::KOMUN("Wybierz pracowników");
    Dialogs* d = dialogs();
    if (!d) return;
    SaveFileRequest request;
    request.title = "Zapisz jako...";
    request.filters = {{"Pliki XML", "*.xml"}, {"Wszystkie pliki", "*.*"}};
    request.default_name = ppk_file_name(data::SYMBOL_FIR.get(), kind, month, year);
    request.default_extension = "xml";
    const SaveFileAnswer answer = d->save_file(request);
    // An empty path is how a cancelled dialog shows itself; nothing has been generated yet at this
    // point.
    if (answer.path.empty()) return;
    // Generated after the path is known, so the date and time handed over are those of the save
    // and not of the moment the dialog was opened.
    const std::string text = ppk.XMLGeneruj(kind, Date::today(), DateTime::now());
    if (Status st = ppk_write(answer.path, text); !st.ok()) return report(st.error());
    shell::KOMUN("  Utworzono plik XML PPK  ");
}

// Shows the participants and serves the keys. The array editor works on a list of indices into
// aPracownicy, not on the people themselves, so every callback goes from row to index to person.
// Changes land directly in ppk, which is what write_file later reads.
void Pokaz(TPPK& ppk, PpkKind kind, int month, int year) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    s.clear(1, 0, 23, kCols - 1);
    shell::say(1, 0, PADC("GENEROWANIE PLIKU PPK - " + ppk_kind_title(kind), kCols));
    List list;
    for (size_t i = 0; i < ppk.aPracownicy.size(); ++i) list.push_back(Value(static_cast<long long>(i)));
    // Editor rows count from 1 and both containers from 0: row 3 reads l[2], which holds 2, and so
    // yields aPracownicy[2]. The lambda refers to ppk but is itself copied into each column, so it
    // can outlive this scope's name but not ppk.
    auto at = [&ppk](const List& l, int e) -> PpkPerson& {
        return ppk.aPracownicy[static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int())];
    };
    std::vector<shell::AreditColumn> grid;
    grid.push_back({"Wybrany", [at](const List& l, int e) { return std::string(at(l, e).wybrany ? "Tak" : "Nie"); }});
    grid.push_back({"Nr.Ident.", [at](const List& l, int e) { return PADR(at(l, e).id, 9); }});
    grid.push_back(
        {"Nazwisko i imie", [at](const List& l, int e) { return PADR(at(l, e).nazwisko + " " + at(l, e).imie, 25); }});
    // The two declaration columns exist for this kind alone; the other kinds show just the choice,
    // the number and the name.
    if (kind == PpkKind::Declarations) {
        grid.push_back({"Data deklaracji", [at](const List& l, int e) { return PADR(DTOC(at(l, e).data_dek), 15); }});
        // As wide as all five declarations' words, which is the list's
        // inside: scrolled to it, the column shows every flag set.
        grid.push_back({"Deklaracje", [at](const List& l, int e) {
                            return PADR(shell::line(shell::Words{ppk_declarations_text(at(l, e))}), kCols - 2);
                        }});
    }
    shell::AreditOptions o;
    const std::string colours = shell::CCOLSTD.get();
    // Takes the first colour of a comma-separated list: the position of the comma equals the
    // number of characters before it, so "AB,CD" gives "AB".
    const std::string chosen = LEFT(colours, static_cast<int64_t>(colours.find(',')));
    // One callback per column, all testing the same person, so a chosen row is coloured over its
    // whole width. The loop must run after the last column has been added to grid.
    for (size_t i = 0; i < grid.size(); ++i)
        o.colour_callbacks.push_back(
            [at, chosen](const List& l, int e) { return at(l, e).wybrany ? chosen : std::string(); });
    auto index = [](const List& l, int e) {
        return static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int());
    };
    // The choice goes through wybierz() with the kind instead of writing the field here, as it
    // also does for W and N, so one routine decides what choosing means.
    auto toggle = [&, index](int& e, List& l, shell::AreditGrid&, bool&) {
        const size_t i = index(l, e);
        ppk.wybierz(i, !ppk.aPracownicy[i].wybrany, kind);
    };
    o.keys.push_back({{'Z', 'z', ' '}, toggle});
    // Enter opens the declaration form for that kind and otherwise acts like Z or the space bar.
    // The help under F1 makes the same distinction, so keep the two in step.
    o.keys.push_back({{K_ENTER}, [&, toggle, index](int& e, List& l, shell::AreditGrid& g, bool& exit) {
                          if (kind == PpkKind::Declarations) edit_declarations(ppk.aPracownicy[index(l, e)]);
                          else toggle(e, l, g, exit);
                      }});
    o.keys.push_back({{'W', 'w'}, [&](int&, List&, shell::AreditGrid&, bool&) {
                          for (size_t i = 0; i < ppk.aPracownicy.size(); ++i) ppk.wybierz(i, true, kind);
                      }});
    o.keys.push_back({{'N', 'n'}, [&](int&, List&, shell::AreditGrid&, bool&) {
                          for (size_t i = 0; i < ppk.aPracownicy.size(); ++i) ppk.wybierz(i, false, kind);
                      }});
    // The exit flag is left alone, so the list stays open after writing and another file can be
    // made from a changed choice.
    o.keys.push_back({{'E', 'e'}, [&](int&, List&, shell::AreditGrid&, bool&) { write_file(ppk, kind, month, year); }});
    o.keys.push_back({{K_F1}, [kind](int&, List&, shell::AreditGrid&, bool&) {
                          std::vector<std::string> lines{"[Z/Spacja]..........zaznaczenie/odznaczenie pracownika",
                                                         "[W].................zaznaczenie wszystkich",
                                                         "[N].................odznaczenie wszystkich",
                                                         "[E].................generowanie pliku XML"};
                          if (kind == PpkKind::Declarations)
                              lines.push_back("[Enter].............deklaracje pracownika");
                          lines.push_back("[Esc]...............wyjście");
                          help(lines);
                      }});
    // The list is the company's participants: nothing is removed from it.
    o.keys.push_back({{K_DEL, K_INS}, [](int&, List&, shell::AreditGrid&, bool&) {}});
    (void)shell::QX_AREDIT(2, 0, 22, kCols - 1, list, 1, grid, o);
}

// The common road of the five entries: open the tables, settle the period, load the participants,
// then hand over to Pokaz. Each step that fails ends the run, and an empty list is announced
// instead of being shown as an empty grid.
void Wykonaj(PpkKind kind) {
    PersonTableSet t;
    if (!t.open({"PRAC", "ETATY", "UMOWY"})) return;
    int month = shell::working_month().month.number();
    // A working month outside the calendar, such as 0 or 13, is replaced by January.
    if (month < 1 || month > 12) month = 1;
    const int year = tax_year();
    TPPK ppk;
    ppk.aFirma = ppk_company(incometax::ui::company_row());
    if (Status st = ppk.WczytajDane(*t.get("PRAC"), *t.get("ETATY"), *t.get("UMOWY"), company(), kind, month, year,
                                    Date::today());
        !st.ok())
        return report(st.error());
    if (ppk.aPracownicy.empty()) return shell::KOMUN("Brak pracowników uczestniczących w PPK");
    Pokaz(ppk, kind, month, year);
}

}  // namespace

void PPK_ZGLOS() { Wykonaj(PpkKind::Registration); }
void PPK_SKLADKA() { Wykonaj(PpkKind::Contribution); }
void PPK_KORSKLADKA() { Wykonaj(PpkKind::Correction); }
void PPK_DEKLARACJA() { Wykonaj(PpkKind::Declarations); }
void PPK_ZWOLNIENIE() { Wykonaj(PpkKind::Leaving); }

}  // namespace tvx::payroll::ui
