// EWID_DR16ROB: the flat-rate record's printouts of the working month, and
// the text printout EWID_DR through the print engine.
#include <filesystem>

#include "base/codec.h"
#include "base/dialogs.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "ledger/record_printouts.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/oper_internal.h"
#include "ledger/ui/record_ui.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "shell/routine_registry.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"

namespace tvx::ledger::ui {

// Entry i of the result belongs to entry i of kRecordColumns, which names the variables holding
// its rate and label. The column table must therefore have at least as many entries as
// RecordRates.
RecordRates program_rates() {
    RecordRates rates;
    for (size_t i = 0; i < rates.size(); ++i) {
        const data::RecordColumn& c = data::kRecordColumns[i];
        rates[i] = {NumVar(c.rate.data()).get(), ALLTRIM(TextVar(c.label.data()).get())};
    }
    return rates;
}

namespace {

using namespace screen;

constexpr std::string_view kChoiceId = "EwidDr16";

// EWID_DR: the text printout, both halves or one of them.
void text_printout(Books& books, const Record& data, const RecordRates& rates) {
    Screen& s = current();
    // The answer is 0 for leaving, 1 for both halves, 2 for the left and 3 for the right; the
    // widths and the cutting below depend on this order.
    const int halves = shell::MENU({{24, 20, "[ Wszystke ]"}, {24, 35, "[ Lewe ]"}, {24, 46, "[ Prawe ]"}});
    s.clear(24, 0, 24, kCols - 1);
    if (halves == 0) return;
    auto company = record_company(books);
    if (!company.ok()) {
        shell::KOMUN(company.error().message);
        return;
    }
    print::ReportVars v;
    v.LEWA = 1;
    // A full line is 260 columns wide and each half takes 130 of them.
    v.PRAWA = v.SZEROKOSC = halves == 1 ? 260 : 130;
    v.PAPSZ = 2;
    // The lambda works on v and the other locals by reference, so changes to the column limits
    // between passes reach the later MON_DRK calls.
    Status printed = print::print_block([&]() -> Status {
        TRYV(print::MON_DRK(v, "\u00f7EWID_DR"));
        print::PrintState& st = print::print_state();
        // Eighteen rows of the page are kept back from the record's lines: a setting of 72 leaves
        // 54.
        const int page_rows = static_cast<int>(print::DRUK_2.get_int()) - 18;
        const RecordText text = EWID_DR_LINES(data, *company, rates, page_rows, ALLTRIM(CODE()));
        // For 0 the line passes whole; 1 takes 130 characters from offset 0, and 2 takes 130 from
        // offset 130.
        auto half = [&](std::string_view line, int which) -> std::string {
            if (which == 0) return std::string(line);
            return utf8::substr(line, which == 1 ? 0 : 130, 130);
        };
        // Both passes send the same full lines; only the limits in LEWA and PRAWA differ, 1 to 130
        // and then 131 to 260.
        if (halves == 1 && st.MON_DRK == print::kPrinter) {
            // On the printer each half is a pass of its own.
            v.PRAWA = 130;
            for (const std::string& line : text.lines) TRYV(print::MON_DRK(v, line));
            // Declining the paper change ends the printout after the left half, with the same
            // closing mark as a full run.
            if (!shell::ENTESC(" Teraz będzie drukowana prawa część księgi - zmień papier i naciśnij [Enter] "))
                return print::MON_DRK(v, "\u25a0");
            st.CZESC = 2;
            // The floor of 1 keeps the rounding below from dividing by zero.
            const int64_t lines = std::max<int64_t>(1, print::DRUK_2.get_int());
            // Rounds the row counter up to a whole page, so the right half starts on a page
            // boundary: with 72 rows, 100 becomes 144, while 144 stays 144.
            st.WIERSZ = (st.WIERSZ + lines - 1) / lines * lines;
            v.LEWA = 131;
            v.PRAWA = 260;
            for (const std::string& line : text.lines) TRYV(print::MON_DRK(v, line));
        } else {
            // Turns the menu answer into the argument of half: 1 gives 0, 2 gives 1 and 3 gives 2.
            // Both halves come here as whole lines when the output is not the printer.
            const int which = halves == 1 ? 0 : halves == 2 ? 1 : 2;
            for (const std::string& line : text.lines) TRYV(print::MON_DRK(v, half(line, which)));
        }
        // st refers to the print state itself, not a copy, so the part number set for the second
        // pass is put back before the closing mark.
        st.CZESC = 0;
        return print::MON_DRK(v, "\u25a0");
    });
    if (!printed.ok()) shell::KOMUN(printed.error().message);
}

// The orientation only selects the template; both layouts get the same data. Without a report
// engine the user is told and nothing is printed.
void graphic_printout(const Record& data, const RecordRates& rates, bool landscape) {
    print::GraphicReports* reports = print::program_reports();
    if (!reports) {
        shell::not_available("FRDRUKUJ");
        return;
    }
    Status s = reports->FRDRUKUJ(landscape ? "frf/ewidp.frf" : "frf/ewid.frf",
                                 ewid_graphic_data(data, rates, ALLTRIM(CODE())));
    if (!s.ok()) shell::KOMUN(s.error().message);
}

void spreadsheet(const Record& data, const RecordRates& rates) {
    const std::string file = FPSFILESAVEDIALOG();
    // An empty name ends the export without a file or a message.
    if (file.empty()) return;
    Status s = EWID_ARKUSZ(data, rates, file);
    // The writer's refusal (a ".xls" name) is longer than a row: the box wraps it.
    if (!s.ok()) return shell::KOMUNIKAT(s.error().message);
    shell::KOMUN("Plik został utworzony");
}

}  // namespace

void EWID_DR16ROB(data::Session& session) {
    // Declared before books so that it is destroyed after it: tables opened for this screen are
    // closed only once books is gone, on every return path.
    ScreenTables tables(session.workspace);
    Books books(session.workspace, session.folder, program_context());
    const RecordRates rates = program_rates();
    // There are three outcomes: an error, success with no record, and success with one. Both
    // checks must pass before the double dereference used further down.
    auto data = EWID_DR16LICZ(books, rates);
    if (!data.ok()) {
        shell::KOMUN(data.error().message);
        return;
    }
    if (!*data) {
        shell::KOM(3, 0, "b r a k   d a n y c h");
        return;
    }
    print::GraphicReports* reports = print::program_reports();
    // Without reports or their choice store the pointer is null; the menu then starts at 1 and
    // nothing is remembered.
    print::ChoiceMemory* memory = reports ? reports->choices.get() : nullptr;
    const std::string company = books.context().IDENT_FIR;
    int start = memory ? memory->read(company, kChoiceId, 1) : 1;
    // A remembered number outside the menu falls back to the first entry, so 7 becomes 1. The
    // upper limit must follow the number of entries.
    if (start < 1 || start > 5) start = 1;
    const int choice =
        shell::MENUEX(16, 20,
                      {" T - Druk tekstowy", " G - Druk graficzny A4 (pionowo)", " G - Druk graficzny A4 (poziomo)",
                       " J - Jednolity Plik Kontrolny JPK_EWP", " Z - Zapisz do pliku..."},
                      start);
    // Leaving the menu keeps the choice remembered earlier.
    if (choice == 0) return;
    if (memory) {
        // A failed write is only reported; the chosen printout still runs.
        if (Status stored = memory->write(company, kChoiceId, choice); !stored.ok())
            shell::KOMUN(stored.error().message);
    }
    // The cases follow the menu order, and the same numbers are stored per company, so inserting
    // an entry in the middle would change what a remembered choice means.
    switch (choice) {
        case 1: text_printout(books, **data, rates); break;
        case 2: graphic_printout(**data, rates, false); break;
        case 3: graphic_printout(**data, rates, true); break;
        // The SAF-T writers' room plugs the hand-over in.
        case 4: shell::call_routine("JPK_EWP_ROB", {Value(**data)}); break;
        case 5: spreadsheet(**data, rates); break;
        default: break;
    }
}

}  // namespace tvx::ledger::ui
