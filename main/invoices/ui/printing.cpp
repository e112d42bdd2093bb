// The printouts of the invoicing screens: the print dialog of an invoice,
// the text printouts through the print engine and the graphic ones through
// the report bridge, and the routines the screens call by name.
#include <memory>

#include "base/xbase.h"
#include "data/company.h"
#include "invoices/internal.h"
#include "invoices/printouts.h"
#include "invoices/ui/printing.h"
#include "print/graphic_report.h"
#include "print/screen_printouts.h"
#include "print/text_print.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/error_handler.h"
#include "shell/form_choices.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

using namespace screen;

namespace {

// Prints the invoice named in one shared context, as text or through the report engine, and runs
// the dialog that asks for the recipient and the duplicate. print_document fills the context,
// calls a routine by name and clears the context again. The routine loads the record, the company
// row and, from the right date, the VAT rates through document(), then hands the finished lines or
// data to the print layer. The graphic routines fall back on their text counterparts. The names
// work only after register_print_routines has plugged them in.
constexpr std::string_view kNoData = print::kNoDataNotice;

// The lines through the print engine; none: the invoicing screens' short
// notice on the bottom row.
void print_text(std::string_view routine, int width, const std::vector<std::string>& lines) {
    if (lines.empty()) {
        shell::KOM(3, 0, kNoData);
        return;
    }
    print::print_text(routine, width, false, lines);
}

using print::print_graphic;

struct Document {
    Record record;
    Record firma;
    vat::Rates rates;
};

// The context's document read for a printout; nothing (after the notice)
// when there is none.
std::optional<Document> document(bool internal = false) {
    PrintContext& c = print_context();
    // The context holds books only while print_document runs, so a routine called by name at
    // another time ends here with the notice.
    if (!c.books) {
        shell::KOM(3, 0, kNoData);
        return std::nullopt;
    }
    std::optional<Record> r;
    // rec_no does not tell its table: only FAKT2W passes true, and the same number then means a
    // row of the internal invoices.
    if (internal) {
        r = internal_record(*c.books, c.rec_no);
    } else {
        auto read = FAKTURYN_DOKREFPOBIERZ(*c.books, c.rec_no);
        if (!read.ok()) {
            shell::report_read_error(read.error());
            return std::nullopt;
        }
        r = std::move(*read);
    }
    // A read can succeed and still find no record; a failed read has already left above with its
    // own message.
    if (!r) {
        shell::KOM(3, 0, kNoData);
        return std::nullopt;
    }
    Document d{*r, company_record(*c.books), {}};
    const Date datas = r->get("DATAS").date();
    // With DATAS blank the issue date decides: an invoice issued on 5 March without a sale date
    // gets the rates of 5 March.
    d.rates = c.books->rates_on(datas.empty() ? issue_date(*r, c.info.PARAM_ROK) : datas);
    return d;
}

void fakt2new() {
    if (auto d = document()) print_text("FAKT2NEW", 129, FAKT2NEW(d->record, d->firma, d->rates, print_context().info));
}

void fakturyn_drukgraf() {
    auto d = document();
    if (!d) return;
    PrintContext& c = print_context();
    std::optional<Record> corrected;
    vat::Rates corrected_rates = d->rates;
    const int ref = static_cast<int>(d->record.get("DOKKORID").number().to_int());
    // Both conditions are needed: "T" with a DOKKORID of 0 goes on without a corrected invoice,
    // and so does a reference whose read succeeds but finds nothing.
    if (RTRIM(d->record.get("KOREKTA").text()) == "T" && ref) {
        auto read = FAKTURYN_DOKREFPOBIERZ(*c.books, ref);
        // A correction is not printed without what it corrects.
        if (!read.ok()) {
            shell::report_read_error(read.error());
            return;
        }
        corrected = std::move(*read);
        if (corrected) {
            const Date datas = corrected->get("DATAS").date();
            // The corrected invoice is valued at the rates of its own date, which may differ from
            // those of the correction.
            corrected_rates = c.books->rates_on(datas.empty() ? issue_date(*corrected, c.info.PARAM_ROK) : datas);
        }
    }
    const Record data = FAKTURYN_DRUKGRAF_DANE(d->record, corrected ? &*corrected : nullptr, d->firma, d->rates,
                                               corrected_rates, c.info);
    // Without the report engine the invoice is printed as text.
    if (!print::graphic_reports()) return fakt2new();
    print_graphic(invoice_template(d->record), data);
}

void fakt3() {
    if (auto d = document()) print_text("FAKT3", 122, FAKT3(d->record, d->firma, print_context().info));
}

void faktury3_drukgraf() {
    auto d = document();
    if (!d) return;
    const Record data = FAKTURY3_DRUKGRAF_DANE(d->record, d->firma, print_context().info);
    // Without the report engine the invoice is printed as text.
    if (!print::graphic_reports()) return fakt3();
    print_graphic("frf/fr.frf", data);
}

void fakt2w() {
    if (auto d = document(true)) print_text("FAKT2W", 129, FAKT2W(d->record, d->firma, d->rates, print_context().info));
}

}  // namespace

PrintContext& print_context() {
    // One instance serves the whole program, so printouts cannot be nested: the inner
    // print_document would clear the outer one's document.
    static PrintContext c;
    return c;
}

PrintInfo print_info(const ledger::PostingState& state) {
    PrintInfo i;
    i.PARAM_ROK = state.PARAM_ROK;
    i.EWID_WYST = RTRIM(shell::EWID_WYST.get());
    i.today = Date::today();
    i.duplicate_date = i.today;
    return i;
}

void print_document(InvoiceBooks& books, int rec_no, const PrintInfo& info, std::string_view routine) {
    // Only the address of the books is kept; they must stay open until the routine returns.
    print_context() = PrintContext{&books, rec_no, info};
    shell::call_routine(routine);
    print_context() = PrintContext{};
}

bool print_dialog(InvoiceBooks& books, PrintInfo& info) {
    dbf::Table& f = books.faktury();
    const int rec_no = static_cast<int>(f.number("REC_NO").to_int());
    const std::string buyer = RTRIM(f.text("NAZWA")), address = RTRIM(f.text("ADRES"));
    const std::string stored_name = RTRIM(f.text("ODBNAZWA")), stored_address = RTRIM(f.text("ODBADRES"));
    const std::string person = RTRIM(f.text("ODBOSOBA"));
    // Proposes the stored recipient, else the buyer. The padding to 200 gives the field room to
    // type in, while "@S30" shows 30 characters at a time and scrolls.
    Value name = PADR(stored_name.empty() ? buyer : stored_name, 200);
    Value where = PADR(stored_address.empty() ? address : stored_address, 200);
    Value duplicate = std::string("N");
    Value when = Date::today();

    auto& s = current();
    shell::ScopedRegion saved(18, 0, 22, 79);
    shell::ScopedColour colour(shell::COLDLG());
    s.box(18, 0, 22, 79, kBoxSingle);
    s.fill(19, 1, 21, 78, U' ', s.standard());
    shell::say(18, 2, " Wydruk faktury ");
    shell::say(19, 2, "Odbiorca:");
    shell::say(20, 2, "Adres...:");
    shell::say(21, 2, "Duplikat (T/N) ?");
    shell::say(21, 24, "z dnia");
    GetList gets;
    gets.add(19, 12, name, "@S30");
    gets.add(20, 12, where, "@S30");
    gets.add(21, 19, duplicate, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    // The date is reached only once the field before it holds "T"; the condition looks at the
    // variable itself, so it sees what has just been typed.
    gets.add(21, 31, when, "@D 9999.99.99").when([&duplicate](Get&) { return duplicate.text() == "T"; });
    const bool escaped = shell::READ_(gets).escaped;
    // The colour and the covered rows come back before anything else, so an error message below
    // appears over the caller's screen and not over the dialog.
    colour.restore();
    saved.restore();
    if (escaped) return false;
    // The contact person is not asked for, so the value read from the row is passed back
    // unchanged.
    const Status st = write_recipient(books, rec_no, RTRIM(name.text()), RTRIM(where.text()), person);
    if (!st.ok()) {
        shell::KOMUN(st.error().message);
        return false;
    }
    info.duplicate = duplicate.text() == "T";
    // A typed date counts only for a duplicate: "T" with 2024.03.20 gives that day, while "T" with
    // a blank date, or "N", gives today.
    info.duplicate_date = info.duplicate && !when.date().empty() ? when.date() : Date::today();
    return true;
}

void register_print_routines() {
    // Adapts a plain function to the table's signature: the arguments are ignored and an empty
    // Value is returned, since the routines take their input from the context.
    const auto plug = [](const char* name, void (*routine)()) {
        shell::register_routine(name, [routine](std::span<const Value>) {
            routine();
            return Value();
        });
    };
    plug("FAKT2NEW", fakt2new);
    plug("FAKTURYN_DRUKGRAF", fakturyn_drukgraf);
    plug("FAKT3", fakt3);
    plug("FAKTURY3_DRUKGRAF", faktury3_drukgraf);
    plug("FAKT2W", fakt2w);
}

}  // namespace tvx::invoices::ui
