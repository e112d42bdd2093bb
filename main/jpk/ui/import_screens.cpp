// The SAF-T import's screens: the run of JPKIMP_VATS, JPKIMP_VATZ and
// JPKIMP_PKPIR with its summary, bar, options, previews, progress box and
// report.  Reading, proposals and posting are main/jpk's (import.h).
#include <span>

#include "base/box_name.h"
#include "base/dialogs.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/dictionary.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/ui/store_screens.h"
#include "edecl/xml_values.h"
#include "jpk/import.h"
#include "jpk/ui/jpk_ui.h"
#include "jpk/writers.h"
#include "ledger/contractors.h"
#include "ledger/ledger.h"
#include "ledger/registers.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/import_options.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/register_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/array_editor.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/form_choices.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::jpk::ui {

using namespace screen;
namespace fs = std::filesystem;

namespace {

// Takes a chosen SAF-T file through an optional check, reading, a menu of summary, preview and
// options, and finally posting and its report. One Run holds the file, options and proposals and
// is passed by reference to each step, so a mark toggled in a preview or an option changed in the
// dialog is what post_all later posts. The mode is fixed at the start and decides the reader, the
// questions asked and the books opened: SalesRegister and Purchases go to the register books,
// SalesLedger and LedgerRows to the ledger. Options must be set before the proposals are built,
// and the proposals are built again whenever the options change.
enum class Mode { SalesRegister, SalesLedger, Purchases, LedgerRows };

bool purchases(Mode m) { return m == Mode::Purchases; }
bool ledger_rows(Mode m) { return m == Mode::LedgerRows; }

// Clears the bottom row first, so an empty text simply wipes the last message. Flushes at once
// because the callers go straight on to slow work such as verifying or reading the file.
void status(std::string_view text) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLSTA());
    s.clear(24, 0, 24, kCols - 1);
    if (!text.empty()) shell::CENTER(24, text);
    s.flush();
}

// Rounds to two places before formatting, then trims the blanks with which the picture pads a
// short amount. The picture has room for nine digits before the point.
std::string money(const Decimal& d) { return ALLTRIM(TRANSFORM(d.round(2), "999 999 999.99")); }

// ---- the run's state --------------------------------------------------------------

struct Run {
    Mode mode;
    // The rows live here together with their Importuj marks; previews change the marks in place.
    JpkFile file;
    Record options;
    // Stays empty for LedgerRows, whose rows are posted straight from the file.
    Proposals proposals;
    // Must be filled before the first rebuild(), which hands it to proposals_for.
    ProposalContext context;

    // Builds the proposals from the file under the current options, and carries the user's marks
    // over from the earlier build. Called once when the file has been read and again after each
    // accepted options dialog.
    void rebuild() {
        if (ledger_rows(mode)) return;
        // The user's choices survive a change of the options.
        std::vector<std::vector<bool>> kept;
        // The marks are kept by position, list by list, so the loop that puts them back must go
        // through the three lists in this same order.
        for (auto* list : {&file.Sprzedaz, &file.Zakup, &file.Faktura}) {
            std::vector<bool> marks;
            for (const FileRow& r : *list) marks.push_back(r.Importuj);
            kept.push_back(std::move(marks));
        }
        // With no proposals yet there are no user choices to keep, so the marks stand as
        // proposals_for leaves them.
        const bool first = proposals.empty();
        proposals = proposals_for(file, purchases(mode), options, context);
        if (first) return;
        size_t i = 0;
        for (auto* list : {&file.Sprzedaz, &file.Zakup, &file.Faktura}) {
            // Row r gets back the mark it had at index r, which relies on the rows keeping their
            // order. The double bound keeps the index inside both the list and the saved marks.
            for (size_t r = 0; r < list->size() && r < kept[i].size(); ++r) (*list)[r].Importuj = kept[i][r];
            ++i;
        }
    }
    // Counts what would be posted: ledger rows by their marks alone, the other modes through
    // chosen_count, which also looks at the proposals.
    int chosen() const {
        if (!ledger_rows(mode)) return chosen_count(file, proposals);
        int n = 0;
        for (const FileRow& r : file.Wiersze) n += r.Importuj ? 1 : 0;
        return n;
    }
};

// ---- the summary ------------------------------------------------------------------------

Decimal sum_of(const Record& sums, std::initializer_list<std::string_view> keys) {
    Decimal d;
    for (std::string_view k : keys) d += sums.get(k).number();
    return d;
}

// Redraws the whole area on each turn of the menu, since previews and options change the last
// figure. With the currency line present the text runs from row 4 to row 14, which leaves row 18
// free for the menu that run() puts there.
void summary(const Run& r) {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    const std::string title = purchases(r.mode) ? "IMPORT ZAKUPÓW Z PLIKU JPK" : "IMPORT SPRZEDAŻY Z PLIKU JPK";
    shell::CENTER(2, title);
    int row = 4;
    // Writes the label at column 2 and the value right behind it in bright white: "Rodzaj pliku
    // JPK: " has 18 characters, so its value starts at column 20. Each call moves down one row, so
    // an omitted line leaves no gap.
    auto line = [&](std::string_view label, const std::string& value) {
        shell::say(row, 2, label);
        shell::ScopedColour old(shell::SETCOLOR("W+/N"));
        s.say(row, 2 + static_cast<int>(LEN(label)), value);
        old.restore();
        ++row;
    };
    const Record& h = r.file.Naglowek;
    line("Rodzaj pliku JPK: ", h.get("KodFormularza").text() + " (" + h.get("WariantFormularza").text() + ")");
    line("Data wytworzenia: ", h.get("DataWytworzeniaJPK").text());
    line("Data od: ", h.get("DataOd").text());
    line("Data do: ", h.get("DataDo").text());
    if (h.has("DomyslnyKodWaluty")) line("Kod waluty: ", h.get("DomyslnyKodWaluty").text());
    // The value starts at column 15, so 59 characters end at column 73 and a long name cannot run
    // over the edge of the screen.
    line("Nazwa firmy: ", LEFT(r.file.Podmiot.get("PelnaNazwa").text(), 59));
    line("NIP firmy: ", r.file.Podmiot.get("NIP").text());
    ++row;
    const FileKind k = r.file.kind;
    const Record& fa = r.file.FakturaSum;
    // An invoice file carries one set of tax totals whichever side it is imported for, so both
    // branches below use this sum.
    const Decimal fa_tax = sum_of(fa, {"P_14_1", "P_14_2", "P_14_3", "P_14_4", "P_14_5"});
    if (ledger_rows(r.mode)) {
        line("Liczba pozycji w pliku JPK: ", std::to_string(r.file.Wiersze.size()));
    } else if (purchases(r.mode)) {
        // Outside invoice files a purchase import counts the sales rows too, matching the two
        // lists that preview_menu offers in this mode.
        const size_t rows = k == FileKind::Fa ? r.file.Faktura.size() : r.file.Sprzedaz.size() + r.file.Zakup.size();
        line("Liczba pozycji zakupów w pliku JPK: ", std::to_string(rows));
        // The input tax boxes moved between the layouts: K_41 and K_43 in V7 are K_44 and K_46 in
        // the older one. It is the same shift of three as in columns_of, K_40 to K_47 against K_43
        // to K_50.
        const Decimal tax = k == FileKind::Fa   ? fa_tax
                            : k == FileKind::V7 ? sum_of(r.file.ZakupSum, {"K_41", "K_43"})
                                                : sum_of(r.file.ZakupSum, {"K_44", "K_46"});
        line("Suma podatku naliczonego w pliku JPK: ", money(tax));
    } else {
        const size_t rows = k == FileKind::Fa ? r.file.Faktura.size() : r.file.Sprzedaz.size();
        line("Liczba pozycji sprzedaży w pliku JPK: ", std::to_string(rows));
        const Decimal tax = k == FileKind::Fa ? fa_tax : sum_of(r.file.SprzedazSum, {"K_16", "K_18", "K_20"});
        line("Suma podatku należnego w pliku JPK: ", money(tax));
    }
    // Follows the marks, so it differs from the row count above as soon as a row is left out.
    line("Liczba importowanych pozycji: ", std::to_string(r.chosen()));
}

// ---- the options --------------------------------------------------------------------------

// The symbol of the register catalogue with its picker.
bool pick_register(Get& g, bool sales) {
    const std::string table = sales ? "KAT_SPR" : "KAT_ZAK";
    auto opened = shell::open_in_new_area(table, "JPKIMP_" + table, std::string_view(), table);
    // The picker is only a help: if the catalogue cannot be opened, the field keeps what was
    // typed.
    if (!opened.ok() || !*opened) return true;
    dbf::Table& t = **opened;
    // The seeks below go through an index, so one has to be active.
    if (t.index_count() > 0) (void)t.set_order(1);
    // The keys begin with the company, so this first seek tells whether it has any register at
    // all; without one the list is not shown.
    const std::string company = "+" + data::IDENT_FIR.get();
    if (!t.seek(company).ok() || !t.found()) return true;
    (void)t.seek(company + ALLTRIM(g.value().text()), true);
    const int key = shell::KAT_REJ_(t);
    // Leaving the list with another key changes nothing. The symbol is padded to the two
    // characters of the field, so "A" becomes "A ".
    if (key == K_ENTER || key == K_LDBLCLK) g.set_value(Value(PADR(ALLTRIM(t.text("SYMB_REJ")), 2)));
    g.display();
    return true;
}

// The options dialog of the mode; Esc discards the changes.
void options_dialog(Run& r, bool lookup_on) {
    const Record& o = r.options;
    // True for both sales modes, the register and the ledger; the questions that only the register
    // needs test the mode again below.
    const bool sales = !purchases(r.mode) && !ledger_rows(r.mode);
    const bool flat = data::ZRYCZALT.get() == "T";
    std::vector<ledger::ui::OptionField> fields;
    fields.push_back(ledger::ui::yes_no_option("Zezwól na import dokumentów z istniejącym nr", "ZezwolNaDuplikaty", o));
    if (!ledger_rows(r.mode))
        fields.push_back({"Domyślny symbol rejestru",
                          "Rejestr",
                          Value(PADR(o.get("Rejestr").text(), 2)),
                          "!!",
                          [sales](Get& g) { return pick_register(g, sales); },
                          {}});
    // The description option is told the target by a letter: Z for purchases, S for the sales
    // register, and R for both modes that post to the ledger.
    fields.push_back(
        ledger::ui::description_option(o, purchases(r.mode) ? "Z" : (r.mode == Mode::SalesRegister ? "S" : "R")));
    if (sales) {
        fields.push_back(ledger::ui::column_option(o, flat));
        fields.push_back(ledger::ui::letter_option("Do rejestru na dzień (S-sprzed., W-wystaw.)", "DataRej",
                                                   o.get("DataRej").text(), "SW"));
        if (r.mode == Mode::SalesRegister) {
            fields.push_back(ledger::ui::marks_option(o, 32));
            fields.push_back(ledger::ui::procedures_option(o));
            fields.push_back(ledger::ui::document_kind_option(o));
        }
    }
    if (purchases(r.mode)) {
        fields.push_back(ledger::ui::purchase_rate_option(o));
        // Purchases share the DataRej option with sales, where "S" is the stored value. It is
        // shown here as "Z", and the answer "Z" is turned back into "S" after the dialog, so a
        // stored "S" makes the round trip unchanged.
        fields.push_back(ledger::ui::letter_option(
            "Do rejestru na dzień (Z-zakupu, W-wystaw.)", "DataRej",
            o.get("DataRej").text() == "S" ? std::string("Z") : o.get("DataRej").text(), "ZW"));
    }
    if (!ledger_rows(r.mode) && lookup_on)
        fields.push_back(ledger::ui::yes_no_option("Pobieraj dane kontrahenta z bazy REGON", "SprawdzRegon", o));
    if (sales) fields.push_back(ledger::ui::yes_no_option("Oznacz kraje UE jako eksport", "Export", o));
    fields.push_back(ledger::ui::yes_no_option("Zezwól na import nieaktywnych dokumentów", "ZezwolNaPuste", o));
    // A discarded dialog returns before rebuild(), so proposals and marks stay as they were.
    if (!ledger::ui::options_box(fields, r.options, flat)) return;
    // The purchase date stands where the sale date does.
    if (r.options.get("DataRej").text() == "Z") r.options.set("DataRej", Value("S"));
    // The proposals were made under the old options, so they are built anew; rebuild() keeps the
    // marks.
    r.rebuild();
}

// ---- the previews ----------------------------------------------------------------------------

std::string cell(const Value& v) {
    switch (v.type()) {
        // The @Z picture leaves a zero blank, so in a wide grid only the boxes that hold an amount
        // stand out.
        case ValueType::Number: return TRANSFORM(v.number().round(2), "@Z 999999999.99");
        case ValueType::Date: return DTOC(v.date());
        // False is left blank as well, unlike the Import column of the preview, which writes
        // "Nie".
        case ValueType::Logical: return v.logical() ? "Tak" : "";
        default: return v.text();
    }
}

// One preview column; the key is looked up in the row's values, and the heading is only what the
// user sees.
struct Column {
    std::string heading;
    std::string key;  // "" the row number
    // Makes preview() put the sum of the column in its footer.
    bool amount = false;
};

// Picks the columns by mode first, then by file kind, and only then by list: sales_list has no
// effect for ledger rows and invoices, which have a single layout each.
std::vector<Column> columns_of(FileKind k, Mode m, bool sales_list) {
    std::vector<Column> c;
    // Both ends are included: amounts(10, 36) adds the 27 columns K_10 to K_36.
    auto amounts = [&](int from, int to) {
        for (int i = from; i <= to; ++i) c.push_back({box_name("K_", i), box_name("K_", i), true});
    };
    if (ledger_rows(m)) {
        // K_1 to K_6 are shown as they stand, while K_7 to K_15 are amounts and get a footer sum.
        for (int i = 1; i <= 15; ++i) c.push_back({box_name("K_", i), box_name("K_", i), i >= 7});
        c.push_back({"K_16A", "K_16A", false});
        c.push_back({"K_16B", "K_16B", true});
        c.push_back({"K_17", "K_17", false});
        return c;
    }
    if (k == FileKind::Fa) {
        c.push_back({"KodWaluty", "KodWaluty"});
        for (const char* p : {"P_1", "P_2A", "P_3A", "P_3B", "P_3C", "P_3D", "P_4A", "P_4B", "P_5A", "P_5B", "P_6"})
            c.push_back({p, p});
        for (int i = 1; i <= 7; ++i) c.push_back({"P_13_" + std::to_string(i), "P_13_" + std::to_string(i), true});
        // There are seven net columns but only five tax columns, so P_13_6 and P_13_7 have no tax
        // beside them.
        for (int i = 1; i <= 5; ++i) c.push_back({"P_14_" + std::to_string(i), "P_14_" + std::to_string(i), true});
        c.push_back({"P_15", "P_15", true});
        for (const char* p : {"P_16", "P_17", "P_18", "P_18A", "P_19", "P_20", "P_21", "P_22", "P_23", "P_106E_2",
                              "P_106E_3", "RodzajFaktury", "PrzyczynaKorekty", "NrFaKorygowanej"})
            c.push_back({p, p});
        return c;
    }
    const bool v7 = k == FileKind::V7;
    c.push_back({"Lp", ""});
    if (sales_list) {
        c.push_back({"NIP", "NrKontrahenta"});
        c.push_back({"Nazwa", "NazwaKontrahenta"});
        // The address column is shown only for the older layout; V7 gets its markings at the end
        // of the row instead.
        if (!v7) c.push_back({"Adres", "AdresKontrahenta"});
        c.push_back({"Nr dow. sprzedaży", "DowodSprzedazy"});
        c.push_back({"Data wyst.", "DataWystawienia"});
        c.push_back({"Data sprz.", "DataSprzedazy"});
        amounts(10, v7 ? 36 : 39);
        if (v7) {
            c.push_back({"Marża", "SprzedazVAT_Marza", true});
            c.push_back({"Typ dok.", "TypDokumentu"});
            c.push_back({"Oznaczenie", "Oznaczenie"});
            c.push_back({"Procedura", "Procedura"});
            c.push_back({"MPP", "MPP"});
        }
    } else {
        c.push_back({"NIP", "NrDostawcy"});
        c.push_back({"Nazwa", "NazwaDostawcy"});
        if (!v7) c.push_back({"Adres", "AdresDostawcy"});
        c.push_back({"Nr dow. sprzedaży", "DowodZakupu"});
        c.push_back({"Data wyst.", "DataZakupu"});
        c.push_back({"Data sprz.", "DataWplywu"});
        if (v7) c.push_back({"Rodz.dok", "DokumentZakupu"});
        amounts(v7 ? 40 : 43, v7 ? 47 : 50);
        if (v7) {
            c.push_back({"Marża", "ZakupVAT_Marza", true});
            c.push_back({"MPP", "MPP"});
            c.push_back({"IMP", "IMP"});
        }
    }
    return c;
}

// Shows the rows in a grid where Enter toggles the import mark. The callbacks keep a reference to
// rows, which belongs to the Run, so the list must not be resized while the grid is open.
void preview(Run& r, std::vector<FileRow>& rows, bool sales_list) {
    if (rows.empty()) {
        shell::KOMUN("Brak danych", 15);
        return;
    }
    const std::vector<Column> cols = columns_of(r.file.kind, r.mode, sales_list);
    List list;
    list.reserve(rows.size());
    // The grid gets only the row indexes, and each callback reads the real row through them.
    // Elements are counted from 1 and rows from 0: element e = 1 holds the index 0.
    for (size_t i = 0; i < rows.size(); ++i) list.push_back(Value(static_cast<long long>(i)));
    std::vector<shell::AreditColumn> grid;
    grid.push_back(
        {"Import", [&rows](const List& l, int e) {
             return std::string(
                 rows[static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int())].Importuj ? "Tak" : "Nie");
         }});
    // Footers are matched to columns by position; this first empty one belongs to the Import
    // column, and each column below adds exactly one, blank or summed.
    std::vector<std::string> footers{""};
    for (const Column& c : cols) {
        grid.push_back({c.heading, [&rows, c](const List& l, int e) {
                            const size_t i = static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int());
                            // The number comes from the index in the file, not from a value the
                            // file carries.
                            if (c.key.empty()) return std::to_string(i + 1);
                            return cell(rows[i].values.get(c.key));
                        }});
        if (c.amount) {
            Decimal sum;
            // Adds up all rows, marked or not, so it can be held against the totals of the file.
            for (const FileRow& fr : rows) sum += fr.values.get(c.key).number();
            footers.push_back(TRANSFORM(sum.round(2), "@Z 999999999.99"));
        } else {
            footers.push_back("");
        }
    }
    shell::AreditOptions o;
    const std::string chosen_colour = shell::CCOLSTD.get();
    // A colour setting lists its pairs separated by commas, and the first is taken: in "W/B,N/W"
    // the comma is at position 3, and LEFT by 3 gives "W/B".
    const std::string pair = LEFT(chosen_colour, static_cast<int64_t>(chosen_colour.find(',')));
    // The grid asks for a colour per column, so the same callback is added for each one to
    // highlight a marked row across its full width. An empty string leaves the colour as it is.
    for (size_t i = 0; i < grid.size(); ++i)
        o.colour_callbacks.push_back([&rows, pair](const List& l, int e) {
            const size_t i2 = static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int());
            return rows[i2].Importuj ? pair : std::string();
        });
    o.footers = footers;
    // Read once, as the options cannot be changed while the preview is open.
    const bool inactive_allowed = r.options.get("ZezwolNaPuste").text() == "T";
    o.keys.push_back({{K_ENTER}, [&rows, inactive_allowed](int& e, List& l, shell::AreditGrid&, bool&) {
                          FileRow& fr = rows[static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int())];
                          // An inactive row can be toggled only when the option ZezwolNaPuste is
                          // "T"; otherwise the key just gives a message.
                          if (!fr.Aktywny && !inactive_allowed) {
                              shell::KOMUN("Nie można importować tej pozycji");
                              return;
                          }
                          // Written straight into the Run's file, so the summary's count and the
                          // posting see it without any step of confirmation.
                          fr.Importuj = !fr.Importuj;
                      }});
    auto saved = shell::ScopedRegion::whole_screen();
    shell::QX_AREDIT(2, 0, 22, kCols - 1, list, 1, grid, o);
}

// Chooses the list that fits the mode and the file. Ledger rows and invoices have only one; a
// purchase import from a register file asks which of two, and any other answer of the menu shows
// nothing.
void preview_menu(Run& r) {
    if (ledger_rows(r.mode)) return preview(r, r.file.Wiersze, false);
    if (r.file.kind == FileKind::Fa) return preview(r, r.file.Faktura, true);
    if (!purchases(r.mode)) return preview(r, r.file.Sprzedaz, true);
    const int n = shell::MENUEX(19, 22, {"SprzedazPoz (podatek należny)", "ZakupPoz (podatek naliczony)"});
    if (n == 1) preview(r, r.file.Sprzedaz, true);
    if (n == 2) preview(r, r.file.Zakup, false);
}

// ---- the import ---------------------------------------------------------------------------

// The box "Import sprzedaży" with the running number and a bar of 46.
class ProgressBox {
public:
    // The region is saved before the box is drawn over it. The members are destroyed in reverse
    // order, so the colour goes back first and then the screen beneath the box.
    ProgressBox() : m_saved(9, 14, 14, 65), m_colour(shell::COLDLG()) {
        current().box(9, 14, 14, 65, std::string(kBoxSingle) + " ");
        shell::CENTER(10, "Import sprzedaży");
    }
    ProgressBox(const ProgressBox&) = delete;
    ProgressBox& operator=(const ProgressBox&) = delete;
    // Called for each document but draws only the 1st, 51st, 101st and so on, and the last: with
    // 120 documents the box shows 1, 51, 101 and 120.
    void show(int done, int count) {
        // A screen update per document would cost more than the posting.
        if (done != count && done % 50 != 1) return;
        Screen& s = current();
        s.say(11, 16, PADC(std::to_string(done) + " / " + std::to_string(count), 48));
        s.say(12, 17, shell::PROGRESSBAR(Decimal(done), Decimal(count), 46));
        s.flush();
    }

private:
    shell::ScopedRegion m_saved;
    shell::ScopedColour m_colour;
};

// Turns a record of the lookup into the form the proposals use, with the name trimmed and in
// capitals. The whole record is kept as source because the picker needs it again.
RegisterEntity entity_of(const Record& e) {
    RegisterEntity r;
    r.nazwa = UPPER(ALLTRIM(e.get("name").text()));
    r.adres = ledger::KONTRAHGENERUJADRES(e);
    r.source = e;
    return r;
}

// JPKIMP_VATS_KONTRAH / JPKIMP_VATZ_KONTRAH with the program's lookup.
std::string register_lookup(Run& r) {
    // Returns the note for the report, empty when the lookup went through. No failure here stops
    // the import: the names and addresses of the file are then used.
    const ledger::RegisterLookup lookup = ledger::ui::program_lookup();
    if (!lookup.OLPARAM_RA || !lookup.request)
        return "Dane kontrahentów nie zostały pobrane z bazy REGON - pozostawiono nazwy i adresy z pliku.";
    shell::ScopedRegion saved(10, 10, 12, 70);
    current().box(10, 10, 12, 70, std::string(kBoxSingle) + " ");
    current().say(11, 11, "          ...Pobieranie danych z bazy REGON...");
    current().flush();
    // Set by the callback, so that a refused request gives the note even if fill_from_register
    // itself reports success.
    bool failed = false;
    RegisterAsk ask =
        [&](const std::vector<std::string>& nips) -> Result<std::vector<std::pair<std::string, RegisterEntity>>> {
        const std::vector<Record> entities = ledger::KONTRAHZNAJDZREGONNIP(lookup, nips);
        // An empty answer is treated as a failed request, not as contractors unknown to the
        // register.
        if (entities.empty()) {
            failed = true;
            return Error(kErrJpkData, "REGON");
        }
        // A vector of pairs rather than a map, as one NIP may bring several entities; choosing
        // among them is left to the picker.
        std::vector<std::pair<std::string, RegisterEntity>> out;
        for (const Record& e : entities) out.push_back({NORMALIZUJNIPPL(e.get("nip").text()), entity_of(e)});
        return out;
    };
    RegisterChoose pick = [](const std::vector<RegisterEntity>& found, const Proposal& p) {
        std::vector<Record> records;
        for (const RegisterEntity& e : found) records.push_back(e.source);
        // The document's number and date go along, so that the user can tell which document the
        // choice is for.
        const Record document{{"nr", p.znumer}, {"data", p.zdatatran}};
        return ledger::ui::KONTRAHENTWYBIERZREGONNIP(records, &document);
    };
    const bool asked = fill_from_register(r.file, r.proposals, ask, pick);
    saved.restore();
    if (!asked || failed)
        return "Dane kontrahentów nie zostały pobrane z bazy REGON - pozostawiono nazwy i adresy z pliku.";
    return {};
}

// Opens the books of the mode and hands the file, options and proposals to the matching posting
// routine. If the books cannot be opened, the error becomes the note of an otherwise empty report,
// so execute() shows it the same way as a finished import.
ImportReport post_all(Run& r) {
    const fs::path folder = shell::data_folder();
    ProgressBox box;
    const Progress progress = [&box](int done, int count) { box.show(done, count); };
    if (r.mode == Mode::SalesRegister || r.mode == Mode::Purchases) {
        const ledger::RegisterScreenOptions o = ledger::options_from_program(folder);
        // Declared before the books that are opened in it, so it is destroyed after them; the
        // ledger branch below keeps the same order.
        dbf::Workspace ws;
        auto books = ledger::RegisterBooks::OPENOPER(ws, folder, purchases(r.mode) ? "REJZ" : "REJS", o.state);
        if (!books.ok()) {
            ImportReport failed;
            failed.register_note = books.error().message;
            return failed;
        }
        PostingContext c;
        c.retail = o.DETALISTA;
        // Purchases and sales have separate settings for settlements, so the one of the side being
        // posted is taken.
        c.settlements = purchases(r.mode) ? o.PZROZRZAPZ : o.PZROZRZAPS;
        c.flat_rate = o.state.ZRYCZALT;
        return purchases(r.mode) ? JPKIMP_VATZ_IMPORTUJ(**books, r.file, r.proposals, r.options, c, progress)
                                 : JPKIMP_VATS_IMPORTUJ(**books, r.file, r.proposals, r.options, c, progress);
    }
    // Reached only by SalesLedger and LedgerRows, which post to the ledger table OPER.
    ledger::Context ctx = ledger::ui::program_context();
    dbf::Workspace ws;
    auto books = ledger::OPENOPER(ws, folder, "OPER", ctx);
    if (!books.ok()) {
        ImportReport failed;
        failed.register_note = books.error().message;
        return failed;
    }
    if (ledger_rows(r.mode)) return JPKIMP_PKPIR_IMPORTUJ(*books, r.file, r.options, progress);
    return JPKIMP_OPERS_IMPORTUJ(*books, r.file, r.proposals, r.options, progress);
}

// Returns false only when the user declines the question, which keeps the menu open. Once the
// posting has been tried the result is true, even if the report tells of an error, so the same
// file is not offered for posting again.
bool execute(Run& r) {
    const std::string question = purchases(r.mode) ? "Czy wykonać import danych zakupów? ( T / N )"
                                                   : "Czy wykonać import danych sprzedaży? ( T / N )";
    if (!shell::TNESC(question)) return false;
    std::string note;
    // Has to come before post_all, because the lookup changes names and addresses in the proposals
    // that are then posted. Ledger rows have no proposals, so they are left out.
    if (!ledger_rows(r.mode) && r.options.get("SprawdzRegon").text() == "T") note = register_lookup(r);
    ImportReport report = post_all(r);
    // The lookup's note goes first and the posting's own note, if there is one, on the next line,
    // so neither overwrites the other.
    if (!note.empty()) report.register_note = note + (report.register_note.empty() ? "" : "\n" + report.register_note);
    const ReportKind kind = purchases(r.mode)     ? ReportKind::Purchases
                            : ledger_rows(r.mode) ? ReportKind::LedgerRows
                                                  : ReportKind::Sales;
    shell::WYSWIETLTEKST(report_text(report, kind));
    return true;
}

// Collects the company and period the import is meant for. If the company's record cannot be
// reached, the NIP keeps its default, while year and month are still set.
ImportTarget target() {
    ImportTarget t;
    auto firma = shell::open_in_new_area("FIRMA", "JPKIMP_FIRMA", {}, {}, true);
    if (firma.ok() && *firma && (*firma)->go_to(data::current_recno()).ok()) t.nip = ALLTRIM((*firma)->text("NIP"));
    t.year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    t.month = shell::working_month().month.number();
    return t;
}

// Guides one import from the file dialog to the report. Leaving the file dialog, stopping after
// the check or a file that cannot be read ends it before anything is posted.
void run(Mode mode) {
    auto screen_before = shell::ScopedRegion::whole_screen();
    status("Wybierz plik do importu");
    std::string path;
    // Without a dialog provider the path stays empty, and the run ends just as when the user
    // cancels.
    if (Dialogs* d = dialogs()) {
        OpenFileRequest request;
        request.title = "Wybierz plik do importu";
        request.filters = {{"Pliki XML", "*.xml"}, {"Wszystkie pliki", "*.*"}};
        path = d->open_file(request);
    }
    status("");
    if (path.empty()) return;

    if (shell::TNESC("Czy weryfikować plik przed importem? (T/N)")) {
        status("...weryfikacja dokumentu...");
        const int checked =
            edecl::ui::EDEKWERYFIKUJ(path, "", edecl::ui::Content::File, "Ignoruj i importuj (niezalecane)", false);
        status("");
        // Only the results 0 and 4 let the import go on; any other one ends it here.
        if (checked != 0 && checked != 4) return;
    }

    status("Wczytywanie danych... Proszę czekać...");
    // Needed before reading, since both readers take it, and used again for the proposals'
    // context.
    const ImportTarget t = target();
    auto read = ledger_rows(mode) ? JPKIMP_PKPIR_WCZYTAJ(path, t) : JPKIMP_VATS_WCZYTAJ(path, purchases(mode), t);
    status("");
    if (!read.ok()) {
        shell::KOMUN(read.error().message);
        return;
    }
    // The values follow the order of the members: mode, file, options, proposals, context.
    // Reordering the members of Run means changing this line too.
    Run r{mode, std::move(*read), {}, {}, {}};
    // Whether the lookup is enabled affects both the default options and whether the dialog offers
    // the question about it.
    const ledger::RegisterLookup lookup = ledger::ui::program_lookup();
    r.options = default_options(data::ZRYCZALT.get() == "T", lookup.OLPARAM_RA);
    r.context.target = t;
    r.context.outside_month = data::ZVATOKRESDR.get() == "T";
    // The first build, so the marks come from proposals_for; options and context above must be
    // complete by now.
    r.rebuild();

    // Kept outside the loop so that the menu opens again on the item used last.
    int choice = 1;
    for (;;) {
        summary(r);
        choice = shell::MENU({{18, 2, "[ Wykonaj import ]"},
                              {18, 22, "[ Podgląd zawartości ]"},
                              {18, 46, "[ Opcje ]"},
                              {18, 57, "[ Anuluj ]"}},
                             choice);
        // 0 is the menu left with Esc and 4 is "[ Anuluj ]"; both drop the Run with its marks and
        // options.
        if (choice == 0 || choice == 4) break;
        if (choice == 1 && execute(r)) break;
        if (choice == 2) preview_menu(r);
        if (choice == 3) options_dialog(r, lookup.OLPARAM_RA);
    }
}

}  // namespace

void register_import_routines();

// Only purpose 2 posts sales to the ledger; any other value means the sales register.
void JPKIMP_VATS(int purpose) { run(purpose == 2 ? Mode::SalesLedger : Mode::SalesRegister); }
void JPKIMP_VATZ() { run(Mode::Purchases); }
void JPKIMP_PKPIR() { run(Mode::LedgerRows); }

void register_import_routines() {
    using Args = std::span<const Value>;
    shell::register_routine("JPKIMP_VATS", [](Args a) {
        // A missing or non-numeric argument counts as 1, the sales register.
        JPKIMP_VATS(!a.empty() && a[0].is_number() ? static_cast<int>(a[0].number().to_int()) : 1);
        return Value();
    });
    shell::register_routine("JPKIMP_VATZ", [](Args) {
        JPKIMP_VATZ();
        return Value();
    });
    shell::register_routine("JPKIMP_PKPIR", [](Args) {
        JPKIMP_PKPIR();
        return Value();
    });
    // The ledger's own screen for this import is the sales import with purpose 2, so both ways in
    // share the same run().
    ledger::ui::register_screen("JPKIMP_OPERS", [](data::Session&) { JPKIMP_VATS(2); });
    ledger::ui::register_screen("JPKIMP_PKPIR", [](data::Session&) { JPKIMP_PKPIR(); });
}

}  // namespace tvx::jpk::ui
