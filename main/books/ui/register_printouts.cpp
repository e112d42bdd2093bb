// The VAT register printouts of the monthly menu: the choice of form (text,
// graphic A4 landscape, spreadsheet file), the column-variant grid of the
// other purchases (REJVAT_ZAK_FILTR) and the sales filter (REJVAT_SP_FILTR).

#include "base/dialogs.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/registers.h"
#include "books/report_text.h"
#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "ledger/ui/register_screens.h"
#include "print/graphic_report.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::books::ui {
namespace {

using namespace screen;

constexpr std::string_view kFileCreated = "Plik został utworzony";

std::filesystem::path data_file(std::string_view name) {
    const std::filesystem::path folder =
        shell::session().folder.empty() ? std::filesystem::path(".") : shell::session().folder;
    return data::find_file(folder, name).value_or(folder / std::string(name));
}

// The form of output, starting on the company's remembered choice: 1 text,
// 2 graphic, 3 file; 0 after Esc.
int choose_form(std::string_view identifier, const std::vector<std::string>& items) {
    print::GraphicReports* reports = graphic_reports();
    // Remembering needs both PARAM_ZGT set to "T" and a store of choices; with either missing the
    // menu starts on 1 and nothing is written.
    const bool remember = data::PARAM_ZGT.get() == "T" && reports && reports->choices;
    const std::string company = data::IDENT_FIR.get();
    int first = remember ? reports->choices->read(company, identifier, 1) : 1;
    // A stored number can lie outside the menu offered here: with three items a stored 4 starts on
    // the first.
    if (first < 1 || first > static_cast<int>(items.size())) first = 1;
    const int c = shell::MENUEX(12, 24, items, first);
    // Esc gives 0 and is not stored, so the last real choice survives. The result of the write is
    // ignored: a choice that cannot be stored does not hold up the printout.
    if (c > 0 && remember) (void)reports->choices->write(company, identifier, c);
    return c;
}

// The template's printout of data with rows; "b r a k   d a n y c h" for 3 seconds without.
void graphic(std::string_view template_file, const Record& data) {
    if (data.get("pozycje").list().empty()) {
        shell::KOM(3, 0, kNoData);
        return;
    }
    print_graphic(template_file, data);
}

// An empty pozycje list ends the call before a file is written. Otherwise the layout is worked out
// from the same data and options, and kFileCreated appears only once the writer has reported
// success.
void spreadsheet(const std::filesystem::path& file, int item, const Record& data, const RegisterOptions& o) {
    if (data.get("pozycje").list().empty()) return;
    // The writer's refusal (a ".xls" name) is longer than a row: the box wraps it.
    if (Status s = write_sheet(sheet_layout(item, data, o), data, file); !s.ok())
        return shell::KOMUNIKAT(s.error().message);
    shell::KOMUN(kFileCreated);
}

// The company is the current record and the year is PARAM_ROK; only the month comes from the
// caller, so the right company must be current before a printout starts.
Result<RegisterHeader> header_of(ledger::Books& books, Month month) {
    return register_header(books, data::current_recno(), month, data::PARAM_ROK.get(), CODE());
}

}  // namespace

// ---- the variant grid -----------------------------------------------------

std::optional<Variant> REJVAT_ZAK_FILTR(const std::filesystem::path& file) {
    auto variants = read_variants(file);
    if (!variants.ok()) {
        refuse(variants.error());
        return std::nullopt;
    }
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLSTD());
    // Variant v, counted from 0, has its cell at column left + label_width + v * cell + 1: the
    // first at 26, the tenth at 71. The frame ends at column 76. The heading, the menu prompts and
    // the edit fields all use these numbers, so they move together.
    constexpr int top = 5, left = 8, label_width = 17, cell = 5;
    auto draw = [&] {
        s.box(top, left, top + 12, left + label_width + 10 * cell + 1, std::string(kBoxDouble) + " ");
        center(top, " WARIANTY ");
        for (int v = 0; v < 10; ++v)
            s.say(top + 1, left + label_width + v * cell + 1, PADC(std::to_string(v + 1), cell));
        for (int r = 0; r < 9; ++r) {
            say(top + 2 + r, left + 1, PADR(kVariantLabels[r], label_width - 1));
            for (int v = 0; v < 10; ++v)
                s.say(top + 2 + r, left + label_width + v * cell + 1,
                      PADC((*variants)[static_cast<size_t>(v)].rows[static_cast<size_t>(r)] ? "T" : "N", cell));
        }
    };
    std::optional<Variant> chosen;
    int at = 1;
    for (;;) {
        draw();
        std::vector<shell::Prompt> columns;
        for (int v = 0; v < 10; ++v)
            columns.push_back({top + 1, left + label_width + v * cell + 1, PADC(std::to_string(v + 1), cell)});
        at = shell::MENU(columns, at);
        if (at == 0) break;
        const int what =
            shell::MENUEX(top + 13, left + 10, {"DRUKOWANIE REJESTRU wg PARAMETROW", "MODYFIKACJA PARAMETROW"});
        if (what == 1) {
            // Columns count from 1 and the variants from 0: column 3 is element 2. The variant is
            // copied out, since the list it comes from ends with this function.
            chosen = (*variants)[static_cast<size_t>(at - 1)];
            break;
        }
        if (what != 2) continue;
        Variant& v = (*variants)[static_cast<size_t>(at - 1)];
        // The letters are edited in these separate cells and not in v, which is what lets Esc drop
        // the changes.
        Value cells[9];
        GetList gets;
        for (int r = 0; r < 9; ++r) {
            cells[r] = Value(v.rows[static_cast<size_t>(r)] ? "T" : "N");
            // PADC centres a letter two places into its cell of five, hence + 3 where the cell
            // starts at + 1. For variant 3 the cell starts at column 36 and the field sits on 38.
            gets.add(top + 2 + r, left + label_width + (at - 1) * cell + 3, cells[r], "!").valid([](Get& g) {
                const std::string x = UPPER(g.value().text());
                return x == "T" || x == "N";
            });
        }
        if (shell::READ_(gets).escaped) continue;
        for (int r = 0; r < 9; ++r) v.rows[static_cast<size_t>(r)] = UPPER(cells[r].text()) == "T";
        // The whole set goes back to the file after each accepted edit. If that fails, the loop
        // goes on with the edited flags still in memory.
        if (Status st = write_variants(file, *variants); !st.ok()) refuse(st.error());
    }
    return chosen;
}

// ---- the sales filter -----------------------------------------------------------

std::optional<SalesFilter> REJVAT_SP_FILTR() {
    const Box box(8, 14, 15, 65, "-- Parametry --");
    say(9, 16, "Rodzaj dowodu");
    say(10, 16, "Oznaczenie");
    say(11, 16, "Procedura");
    say(12, 16, "Dołącz dokumenty FP");
    say(13, 16, "Sumuj dokumenty FP");
    Value kind(PADR("*", 3)), codes(PADR("", 16)), procedures(PADR("", 16)), include(std::string("T")),
        sum(std::string("N"));
    GetList gets;
    gets.add(9, 40, kind, "@!")
        .when([](Get&) {
            hint("* - wszystk, RO - Dok.z kas rej., WEW - Dok.wewn, FP - fa.do parag, puste - inne");
            return true;
        })
        .valid([](Get& g) {
            const std::string k = ALLTRIM(g.value().text());
            // A blank is an answer of its own and is let through beside the named kinds. On a
            // refusal the hint stays up, as it is cleared only after an accepted value.
            if (k != "*" && k != "RO" && k != "WEW" && k != "FP" && !k.empty()) return false;
            hint("");
            return true;
        });
    // The code and procedure pickers of the sales register's entry.
    auto picker = [&gets](Value& field, size_t index, std::string title, std::vector<ledger::ChoiceItem> items) {
        // A when-clause that does the field's work: it opens the list with the codes already
        // chosen, writes the result back and returns false, so the cursor passes on without
        // typing. After the Up arrow it returns true instead and the list stays closed. The
        // references to field and gets hold because both live until READ_ below has finished.
        return [&field, &gets, index, title = std::move(title), items = std::move(items)](Get&) {
            if (current().last_key() == K_UP) return true;
            std::string chosen = ALLTRIM(field.text());
            (void)ledger::multi_choice(title, items, chosen);
            field = Value(PADR(LEFT(chosen, 16), 16));
            // index is the field's place in gets: kind is 0, codes 1, procedures 2. A field
            // inserted before these means changing the numbers passed to picker().
            gets[index].display();
            return false;
        };
    };
    gets.add(10, 40, codes, "@!").when(picker(codes, 1, "Oznaczenia GTU", ledger::gtu_items()));
    gets.add(11, 40, procedures, "@!").when(picker(procedures, 2, "Procedury", ledger::procedure_items(true)));
    gets.add(12, 40, include, "!").valid([](Get& g) {
        const std::string x = UPPER(g.value().text());
        return x == "T" || x == "N";
    });
    gets.add(13, 40, sum, "!").when([&include](Get&) { return UPPER(include.text()) == "T"; }).valid([](Get& g) {
        const std::string x = UPPER(g.value().text());
        return x == "T" || x == "N";
    });
    const bool escaped = shell::READ_(gets).escaped;
    // Esc inside the kind field leaves its hint up, as the valid-clause that clears it has not
    // accepted a value; it is taken down here before the return.
    hint("");
    if (escaped) return std::nullopt;
    SalesFilter f;
    f.rodzaj = ALLTRIM(kind.text());
    f.opcje = code_list(codes.text());
    f.procedura = code_list(procedures.text());
    f.dolaczFP = UPPER(include.text()) == "T";
    // The sum letter alone is not enough: after T and T, going back to change the first to N skips
    // the second field with its T still in it, and the result must be false.
    f.sumujFP = f.dolaczFP && UPPER(sum.text()) == "T";
    return f;
}

// ---- the printouts ------------------------------------------------------------

void REJVAT_ZAK_DRUKUJ(int printout, Month month, const RegisterOptions& o) {
    // Form, file and variant are asked first, so giving up on one of them ends the call before the
    // books are opened.
    const int form =
        choose_form("RejVATZak", {"T - Druk tekstowy", "P - Druk graficzny A4 (poziomo)", "Z - Zapisz do pliku..."});
    if (form == 0) return;
    std::filesystem::path file;
    if (form == 3) {
        file = FPSFILESAVEDIALOG();
        if (file.empty()) return;
    }
    PurchaseRequest rq;
    rq.printout = printout;
    // 1 takes the assets, 2 the other purchases and the remaining numbers all purchases; among
    // those, 3 adds the settlements and 7 narrows the list to the EU.
    rq.kind = printout == 1 ? PurchaseKind::Assets : printout == 2 ? PurchaseKind::Other : PurchaseKind::All;
    rq.options = o;
    rq.settlements = printout == 3;
    rq.only_eu = printout == 7;
    if (printout == 2) {
        rq.variant = REJVAT_ZAK_FILTR(data_file("rejzpzze.mem"));
        if (!rq.variant) return;
        rq.list_zero_rows = rq.variant->list_zero_rows();
    }
    ScreenBooks books;
    auto header = header_of(*books, month);
    if (!header.ok()) return refuse(header.error());
    shell::CZEKAJ();
    auto data = REJVAT_ZAK_DANE(*books, rq, *header);
    hint("");
    if (!data.ok()) return refuse(data.error());
    if (form == 1) return text_register(printout, *data, o, month);
    if (form == 3) return spreadsheet(file, printout, *data, o);
    graphic(printout == 3 ? "frf/rejzv.frf" : printout == 7 ? "frf/rejzu.frf" : "frf/rejz.frf", *data);
}

// Unlike the other two printouts, this one collects the data first and asks for the form only when
// there are rows. The menu has two items, no text form, and its choice is not remembered. In the
// sheet layouts this register is item 4.
void REJVAT_ZAK_MARZA(Month month) {
    ScreenBooks books;
    auto header = header_of(*books, month);
    if (!header.ok()) return refuse(header.error());
    auto data = REJVAT_ZAK_MARZA_DANE(*books, *header);
    if (!data.ok()) return refuse(data.error());
    if (data->get("pozycje").list().empty()) {
        shell::KOMUN(kNoData);
        return;
    }
    const int form = shell::MENUEX(12, 24, {"D - Wydruk graficzny", "Z - Zapis do pliku..."});
    if (form == 1) print_graphic("frf/rejzm.frf", *data);
    if (form == 2) {
        const std::filesystem::path file = FPSFILESAVEDIALOG();
        if (!file.empty()) spreadsheet(file, 4, *data, RegisterOptions{});
    }
}

// Form, filter and file are asked in this order before the books are opened; Esc or an empty file
// name ends the call. Printout 1 becomes item 5 and any other number item 6 in the text and sheet
// forms, because the purchases use the lower numbers.
void REJVAT_SP_DRUKUJ(int printout, Month month, const RegisterOptions& o) {
    const int form =
        choose_form("RejVATSp", {"T - Druk tekstowy", "P - Druk graficzny A4 (poziomo)", "Z - Zapisz do pliku..."});
    if (form == 0) return;
    const auto filter = REJVAT_SP_FILTR();
    if (!filter) return;
    std::filesystem::path file;
    if (form == 3) {
        file = FPSFILESAVEDIALOG();
        if (file.empty()) return;
    }
    SalesRequest rq;
    rq.printout = printout;
    rq.options = o;
    rq.filter = *filter;
    ScreenBooks books;
    auto header = header_of(*books, month);
    if (!header.ok()) return refuse(header.error());
    shell::CZEKAJ();
    auto data = REJVAT_SP_DANE(*books, rq, *header);
    hint("");
    if (!data.ok()) return refuse(data.error());
    if (form == 1) return text_register(printout == 1 ? 5 : 6, *data, o, month);
    if (form == 3) return spreadsheet(file, printout == 1 ? 5 : 6, *data, o);
    graphic(printout == 1 ? "frf/rejs.frf" : "frf/rejsk.frf", *data);
}

}  // namespace tvx::books::ui
