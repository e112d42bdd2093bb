/*
 * Runs the SAF-T dialogs and filings for the working month or an asked period. A run collects a
 * keyed record from the books, puts the operator's answers into it under the keys the writers
 * read, then writes, checks and stores the document. Large row sets stay packed beside the record
 * and are handed over as row sources, so their holder must live until the store call returns.
 * Leaving a menu or dialog ends the run without a file, and failures are shown here rather than
 * returned, except by the VAT summary. The last function publishes the runs under names, so that
 * menus and other modules can call them with loose values.
 */
#include <span>

#include "base/helpers.h"
#include "base/xbase.h"
#include "company/company.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "edecl/ui/store_screens.h"
#include "edecl/xml_values.h"
#include "jpk/books_saft.h"
#include "jpk/collector.h"
#include "jpk/ui/jpk_ui.h"
#include "jpk/writers.h"
#include "ledger/record_printouts.h"
#include "ledger/ui/register_screens.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/record_ui.h"
#include "print/graphic_report.h"
#include "dbf/dbf.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "xsdcheck/xsdcheck.h"

namespace tvx::jpk::ui {

using namespace screen;

// Chooses the window by error code: company errors keep their own text in the message window,
// table errors lose theirs to the general data notice, and every other code shows its text as a
// short notice.
void report(const Error& e) {
    if (e.code == kErrJpkCompany) shell::KOMUNIKAT(e.message);
    else if (e.code == kErrJpkTables) shell::KOMUN(kMsgDataError);
    else shell::KOMUN(e.message);
}

namespace {

// Kept as trimmed text because it goes straight into file names; where a number is needed the
// caller applies VAL.
std::string tax_year() { return ALLTRIM(data::PARAM_ROK.get()); }

// On a shared key the value in `from` wins, so the order of merging and setting decides what the
// writer sees.
void merge(Record& into, const Record& from) {
    for (const auto& [key, value] : from) into.set(key, value);
}

// "JPK_V7M_" + short name + "_" + year + "_" + the month's name, file-name safe.
std::string file_name(std::string_view prefix, const Record& hash, int month) {
    // The short name is read from the hash, so the collected data or the company keys must be
    // merged in before the name is built.
    return NORMALIZUJNAZWE(std::string(prefix) + ALLTRIM(hash.get("NazwaSkr").text()) + "_" + tax_year() + "_" +
                           ALLTRIM(MIESIAC(month)));
}

// The document written as it is made into a staged file of the data folder
// (a year of register rows runs to hundreds of megabytes), then checked and
// stored, or saved, from there as the settings say.
bool store_file(std::string_view code, const Record& hash, const RowSources& rows, std::string_view name,
                bool correction, int month) {
    // With no data folder set, the staged file goes to the current directory.
    const std::filesystem::path folder =
        shell::data_folder().empty() ? std::filesystem::path(".") : shell::data_folder();
    // The file's check reads it while it is written, so the wait for the
    // check is mostly spent already when the file is done.
    const auto early = edecl::ui::early_check(code);
    // The same early check goes to the writer and then to the store call, so it has to stay alive
    // across both.
    auto file = write_document_file(code, hash, rows, folder, early.get());
    if (!file.ok()) {
        report(file.error());
        return false;
    }
    // False therefore means either that the file was not written or that the store call turned it
    // down; callers that count filings rely on this.
    return edecl::ui::EDEKZAPISZXML(*file, name, edecl::ui::WYS_EDEKLARACJA.get(), code, correction, month, 0,
                                    early.get());
}

// A framed dialog of one-line fields; the screen and colours come back after it.
class Dialog {
public:
    // The region is saved in the initialiser list, before the body draws the frame over it.
    Dialog(int top, int left, int bottom, int right) : m_saved(top, left, bottom, right), m_colour(shell::COLDLG()) {
        current().box(top, left, bottom, right, std::string(kBoxSingle) + " ");
    }
    // A copy would put the saved screen and colours back a second time, so copying is ruled out.
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

private:
    // Members are destroyed in reverse order, so the colour is restored first and the screen
    // region after it.
    shell::ScopedRegion m_saved;
    shell::ScopedColour m_colour;
};

}  // namespace

// The record is padded into edit buffers, edited, and trimmed on the way out. A company record
// that can't be read gives blank fields instead of stopping the dialog.
bool JPK_V7_POBIERZDANEAUT(int top, int left, std::string& email, std::string& phone, bool* correction) {
    Record company = company::FIRMA_WCZYTAJ({"TEL", "EMAIL"}).value_or(Record{});
    // Padding sets the width of the field: 10 characters for the telephone, 60 for the e-mail
    // below.
    Value tel{PADR(ALLTRIM(company.get("TEL").text()), 10)};
    Value mail{PADR(ALLTRIM(company.get("EMAIL").text()), 60)};
    Value fix{std::string(correction != nullptr && *correction ? "T" : "N")};
    // The frame is drawn to bottom + 1. With top 15 and the correction question, bottom is 19, the
    // frame spans rows 15 to 20 and the fields take rows 16 to 18.
    const int bottom = top + (correction != nullptr ? 4 : 3);
    const int right = std::min(left + 70, kCols - 1);
    // Keys pressed before the dialog opened must not land in its fields.
    current().clear_typeahead();
    ReadResult r;
    {
        Dialog box(top, left, bottom + 1, right);
        say(top + 1, left + 2, "Numer telefonu:");
        say(top + 2, left + 2, "Adres e-mail:");
        GetList gets;
        gets.add(top + 1, left + 18, tel, "9999999999");
        // The visible width follows the frame: with left 4 and right 74 it is 74 - 4 - 20 = 50
        // columns, and the 60-character address scrolls inside them.
        gets.add(top + 2, left + 18, mail, "@S" + std::to_string(right - left - 20)).valid([](Get& g) {
            return !ALLTRIM(g.value().text()).empty();
        });
        if (correction != nullptr) {
            say(top + 3, left + 2, "Korekta deklaracji (Tak/Nie):");
            gets.add(top + 3, left + 32, fix, "@!").valid([&](Get& g) {
                return shell::VALIDTAKNIE(g.value().text(), g.row(), g.col());
            });
        }
        r = shell::READ_(gets);
    }
    // Esc leaves before the outputs and the company record are touched.
    if (r.escaped) return false;
    phone = ALLTRIM(tel.text());
    email = ALLTRIM(mail.text());
    // A failed save is shown, but the run goes on with the values just typed.
    if (Status s = company::FIRMA_ZAPISZ(Record{{"TEL", Value(phone)}, {"EMAIL", Value(email)}}); !s.ok())
        shell::KOMUN(s.error().message);
    if (correction != nullptr) *correction = fix.text() == "T";
    return true;
}

// The number and the address are edited together; unlike the JPK_V7 dialog, this one accepts a
// blank e-mail.
int JPK_VAT_POBIERZNRWER(int top, int left, int proposed, std::string& email) {
    const std::string stored = company::FIRMA_WCZYTAJEMAIL().value_or("");
    Value number{Decimal(proposed)};
    Value mail{PADR(stored, 60)};
    current().clear_typeahead();
    ReadResult r;
    {
        Dialog box(top, left, top + 3, std::min(left + 74, kCols - 1));
        const std::string q = "Numer kolejnej wersji ( 0 - pierwsze złożenie ):";
        say(top + 1, left + 2, q);
        say(top + 2, left + 2, "Adres e-mail:");
        GetList gets;
        // The question starts at left + 2, so left + 3 + its length leaves one blank column before
        // the field.
        gets.add(top + 1, left + 3 + static_cast<int>(LEN(q)), number, "999").valid([](Get& g) {
            const Decimal n = g.value().number();
            return n >= Decimal(0) && n <= Decimal(999);
        });
        gets.add(top + 2, left + 16, mail, "@S54");
        r = shell::READ_(gets);
    }
    // -1 lies outside the accepted 0 to 999, so the caller can tell Esc from a number.
    if (r.escaped) return -1;
    email = ALLTRIM(mail.text());
    if (Status s = company::FIRMA_ZAPISZEMAIL(email); !s.ok()) shell::KOMUN(s.error().message);
    return static_cast<int>(number.number().to_int());
}

// The order matters: output and scope are chosen first, then the VAT return supplies the
// declaration, then the registers are collected, and the contact data is asked last, for a file
// alone. Later merges may replace keys set earlier.
void JPK_V7_ROB(int row, int col) {
    const bool quarterly = data::ZVATFORDR.get() == "7K";
    const int month = shell::working_month().month.number();
    const uint32_t company = data::current_recno();
    Record hash;
    hash.set("Kwartalnie", Value(quarterly));
    hash.set("Miesiac", Value(month));
    hash.set("Rok", Value(VAL(tax_year())));
    hash.set("Korekta", Value(false));
    hash.set("DataWytworzeniaJPK", Value(edecl::DATETIME2STRXML(Date::today())));

    const int output = shell::MENUEX(row, col, {" D - Wydruk      ", " E - eDeklaracja "});
    if (output == 0) return;
    const bool print = output == 1;
    // What the file's header needs of the company is said before anything
    // is asked, the VAT return's dialog included; the file takes the keys
    // read for it.
    Record subject;
    // The company keys wait in their own record and are merged into the hash after the rows.
    if (!print) {
        if (Status s = JPK_DANE_FIRMY(company, subject); !s.ok()) return report(s.error());
        if (Status s = v7_subject_complete(subject); !s.ok()) return report(s.error());
    }

    // The values equal the positions in the scope menu below, whose answer is assigned directly;
    // reordering one means reordering the other.
    enum Scope { Both = 1, DeclarationOnly = 2, RegistersOnly = 3 };
    int scope = RegistersOnly;
    // A quarterly filer's file carries a declaration in the last month of a quarter alone. In
    // February 2 % 3 is 2, so the scope stays at the registers, nothing is asked and Kwartal is
    // not set; a printout offers the choice in any month.
    if (!quarterly || month % 3 == 0 || print) {
        // Integer division gives the quarter: May is (5 + 2) / 3 = 2, December (12 + 2) / 3 = 4.
        hash.set("Kwartal", Value((month + 2) / 3));
        scope = shell::MENUEX(
            row, col, {" J - Deklaracja + rejestry ", " D - Tylko deklaracja      ", " R - Tylko rejestry        "});
        if (scope == 0) return;
    }

    Value declaration;
    if (scope != RegistersOnly) {
        // The VAT return in its SAF-T mode hands back the declaration record.
        const Value args[] = {Value(0), Value(0), Value(1), Value("J")};
        declaration = shell::call_routine("VAT_720", std::span<const Value>(args));
        // An answer that is not a record means there is no declaration to file, and the run ends
        // without a message.
        if (!declaration.is_record()) return;
        // When a declaration is included, the return itself says whether this is a correction, so
        // the later dialog does not ask again.
        hash.set("Korekta", Value(declaration.record().get("Korekta").logical()));
    }
    // The printout takes the rows in the hash; the file is written from
    // them packed.
    PackedCollection packed;
    if (scope != DeclarationOnly && print) {
        auto rows = JPK_VAT_DANE(company, month, 0, true);
        if (!rows.ok()) return report(rows.error());
        merge(hash, *rows);
    } else if (scope != DeclarationOnly) {
        auto rows = JPK_VAT_DANE_PACKED(company, month, 0, true);
        if (!rows.ok()) return report(rows.error());
        // `packed` is declared outside this block because store_file reads its rows at the very
        // end; with a declaration alone it stays empty.
        packed = std::move(*rows);
        merge(hash, packed.hash);
    }
    // Set after the rows are merged, so that no collected key can replace these three.
    hash.set("DekV7", declaration);
    hash.set("Deklaracja", Value(scope != RegistersOnly));
    hash.set("Rejestry", Value(scope != DeclarationOnly));
    // The file reuses the company keys read before the questions; the printout reads them here for
    // the first time.
    if (!print) merge(hash, subject);
    else if (Status s = JPK_DANE_FIRMY(company, hash); !s.ok()) return report(s.error());

    const std::string code = quarterly ? "JPKV7K-2" : "JPKV7M-2";
    if (print) {
        const Value args[] = {Value(code), Value(hash)};
        shell::call_routine("DEKLARDRUKUJ", std::span<const Value>(args));
        return;
    }
    std::string email, phone;
    bool correction = hash.get("Korekta").logical();
    // The correction question appears when the file holds registers alone, since no VAT return has
    // answered it then.
    if (!JPK_V7_POBIERZDANEAUT(row, col, email, phone, scope == RegistersOnly ? &correction : nullptr)) return;
    hash.set("Korekta", Value(correction));
    // The purpose code and the flag must agree: "2" goes with a correction, "1" with a first
    // filing.
    hash.set("CelZlozenia", Value(correction ? "2" : "1"));
    hash.set("Tel", Value(phone));
    hash.set("EMail", Value(email));
    (void)store_file(code, hash, packed.sources(), file_name(quarterly ? "JPK_V7K_" : "JPK_V7M_", hash, month),
                     correction, month);
}

// Collects before asking anything, so unreadable data is reported at once. Version 3 numbers its
// filings and remembers the next number; version 2 asks just for first filing or correction.
void JPK_VAT_ROB() {
    const int month = shell::working_month().month.number();
    const uint32_t company = data::current_recno();
    auto collected = JPK_VAT_DANE_PACKED(company, month);
    if (!collected.ok()) return report(collected.error());
    // A reference into `collected`: the answers are added to the same record the rows came with,
    // and `collected` must outlive the store call.
    Record& hash = collected->hash;
    const RowSources rows = collected->sources();

    const int version = shell::MENUEX(17, 2, {"JPK_VAT wersja 3 (od 2018)", "JPK_VAT wersja 2 (do 2017)"}, 1);
    if (version == 0) return;
    const std::string company_key = data::IDENT_FIR.get();
    const std::string name = file_name("JPK_VAT_", hash, month);
    if (version == 1) {
        // The counter is kept per company key and month, and its value is proposed in the dialog.
        auto stored = JPK_VAT_WCZYTAJWERJPKVAT(company_key, shell::working_month().month);
        if (!stored.ok()) return shell::KOMUN(stored.error().message);
        std::string email;
        const int number = JPK_VAT_POBIERZNRWER(12, 2, *stored, email);
        if (number < 0) return;
        hash.set("CelZlozenia", Value(std::to_string(number)));
        hash.set("Email", Value(email));
        // Any number above 0 marks a correction. A failed store returns here, so the number is not
        // used up.
        if (!store_file("JPKVAT-3", hash, rows, name, number > 0, month)) return;
        // After a first filing under 0 the next run proposes 1, after 1 it proposes 2.
        if (Status s = JPK_VAT_ZAPISZWERJPKVAT(company_key, shell::working_month().month, number + 1); !s.ok())
            shell::KOMUN(s.error().message);
        return;
    }
    const int purpose = edecl::ui::EDEKCZYKOREKTA();
    if (purpose == 0) return;
    hash.set("CelZlozenia", Value(purpose == 2 ? "2" : "1"));
    (void)store_file("JPKVAT-2", hash, rows, name, purpose == 2, month);
}

// Edits local values and copies them into `q` after the Esc check, so a cancelled dialog leaves
// the caller's period as it was.
bool JPKPKPIRPARAM(PkpirPeriod& q, bool with_period) {
    const int year = static_cast<int>(VAL(tax_year()).to_int());
    const int month = shell::working_month().month.number();
    const auto first = Date::from_ymd(year, month, 1);
    // The proposal is the whole working month, for February 2024 the 1st to the 29th; a year that
    // makes no date gives empty fields.
    Value from{first ? *first : Date()}, to{first ? first->end_of_month() : Date()};
    Value purpose{std::string("D")}, stock{std::string("N")};
    Value p1{Decimal()}, p2{Decimal()}, p3{Decimal()}, p4{Decimal()}, p5a{Date()}, p5b{Decimal()};
    // Each field takes one row inside the frame: ten with the period (rows 7 to 16), eight without
    // it (rows 9 to 16). Both frames end at row 17, so a new field needs both numbers changed.
    const int top = with_period ? 6 : 8;
    const int rows = with_period ? 10 : 8;
    const char* kAmount = "999 999 999.99";
    current().clear_typeahead();
    ReadResult r;
    {
        Dialog box(top, 0, top + rows + 1, kCols - 1);
        GetList gets;
        int row = top + 1;
        // Writes on the current row without moving on; the row++ in the following gets.add does
        // that, so the caption must come first.
        auto caption = [&](std::string_view text) { say(row, 1, PADL(std::string(text), 63)); };
        // Both ends of the period must be filled in and lie in the tax year.
        auto in_year = [year](Get& g) {
            const Date d = g.value().date();
            return !d.empty() && d.year() == year;
        };
        if (with_period) {
            caption("Dane za okres od");
            gets.add(row++, 65, from).valid(in_year);
            caption("do");
            // `from` is captured by reference, so the end date is compared with the start as it
            // stands in the dialog, not with the proposal.
            gets.add(row++, 65, to).valid([&, in_year](Get& g) {
                return in_year(g) && !(g.value().date() < from.date());
            });
        }
        caption("Deklaracja czy Korekta (D/K)");
        gets.add(row++, 65, purpose, "!").valid([](Get& g) {
            return g.value().text() == "D" || g.value().text() == "K";
        });
        caption("Wartość spisu z natury na początek roku podatkowego");
        gets.add(row++, 65, p1, kAmount);
        caption("Wartość spisu z natury na koniec roku podatkowego");
        gets.add(row++, 65, p2, kAmount);
        caption("Koszty uzysk. przych.,wg obj.do podatk. księgi przych. i rozch.");
        gets.add(row++, 65, p3, kAmount);
        caption("Dochód osiągnięty w roku podatkowym, wg objaśnień do PKPiR");
        gets.add(row++, 65, p4, kAmount);
        caption("Spis z natury dokonany w ciągu roku podatkowego (T/N)");
        gets.add(row++, 65, stock, "!").valid([](Get& g) {
            return g.value().text() == "T" || g.value().text() == "N";
        });
        caption("Data spisu z natury sporządzonego w ciągu roku podatkowego");
        // The date and value of a mid-year stocktaking can be entered only while the answer above
        // is T.
        gets.add(row++, 65, p5a).when([&](Get&) { return stock.text() == "T"; });
        caption("Wartość spisu z natury sporządzonego w ciągu roku podatkowego");
        gets.add(row++, 65, p5b, kAmount).when([&](Get&) { return stock.text() == "T"; });
        r = shell::READ_(gets);
    }
    if (r.escaped) return false;
    q.DataOd = from.date();
    q.DataDo = to.date();
    q.correction = purpose.text() == "K";
    q.P_1 = p1.number();
    q.P_2 = p2.number();
    q.P_3 = p3.number();
    q.P_4 = p4.number();
    q.P_5 = stock.text() == "T";
    // A date or amount typed before the answer went back to N is still in its field, so both are
    // blanked unless P_5 holds.
    q.P_5A = q.P_5 ? p5a.date() : Date();
    q.P_5B = q.P_5 ? p5b.number() : Decimal();
    return true;
}

// Shows the reason itself, so a caller that gets nothing just returns.
std::optional<ledger::RecordCompany> saft_company(ledger::Books& books) {
    auto company = ledger::record_company(books);
    if (!company.ok()) {
        shell::KOMUN(company.error().message);
        return std::nullopt;
    }
    if (ALLTRIM(company->KODURZEDU).empty()) {
        shell::KOMUNIKAT(kMsgNoTaxOffice);
        return std::nullopt;
    }
    return *company;
}

// The ledger is opened after the dialog is accepted, so Esc costs no table access.
void JPKPKPIRROB() {
    PkpirPeriod q;
    if (!JPKPKPIRPARAM(q, true)) return;
    // The books work through this workspace, so it is declared first and destroyed last.
    dbf::Workspace ws;
    ledger::Books books(ws, shell::data_folder(), ledger::ui::program_context());
    const auto company = saft_company(books);
    if (!company) return;
    // Filled by the collector and passed on by address as the "pozycje" source; it must stay in
    // scope until store_file returns.
    PackedRows rows;
    auto hash = JPKPKPIR_DANE(books, *company, q, edecl::DATETIME2STRXML(Date::today()), &rows);
    if (!hash.ok()) return shell::KOMUN(hash.error().message);
    // The file is named and stored under the month the period starts in: January to March goes
    // under January.
    const int month = q.DataOd.month();
    (void)store_file("JPKKPR-2", *hash, {{"pozycje", &rows}}, saft_file_name("JPK_PKPIR_", *company, tax_year(), month),
                     q.correction, month);
}

// The flat-rate record's month, as its printouts menu worked it out,
// completed for the writer; the document goes to the store (or the outside
// file) as the e-declaration settings say.
void JPK_EWP_ROB(const Record& data) {
    // Checked first, so a missing schema is told before the operator answers anything.
    if (Status schema = saft_schema_at_hand(*saft_kind("JPKEWP-3")); !schema.ok()) {
        shell::KOMUNIKAT(schema.error().message);
        return;
    }
    const int purpose = edecl::ui::EDEKCZYKOREKTA(17, 2);
    // Any answer other than 1 or 2 ends the run; 2 becomes the correction flag below.
    if (purpose != 1 && purpose != 2) return;
    dbf::Workspace ws;
    ledger::Books books(ws, shell::data_folder(), ledger::ui::program_context());
    auto company = ledger::record_company(books);
    if (!company.ok()) return shell::KOMUN(company.error().message);
    auto handed = ledger::EWP_DANE(books, data, *company, ledger::ui::program_rates(), purpose == 2,
                                   edecl::DATETIME2STRXML(Date::today()));
    if (!handed.ok()) return shell::KOMUN(handed.error().message);
    // This document is built whole as text and goes directly to the store call, without the staged
    // file the other runs use.
    auto xml = JPK_EWP_3(*handed);
    if (!xml.ok()) return shell::KOMUN(xml.error().message);
    // Month and year for the name come from the books' context, the same books the data was
    // completed from.
    const Month month = books.context().MIESIAC;
    (void)edecl::ui::EDEKZAPISZXML(*xml, ledger::ewp_file_name(*company, books.context().PARAM_ROK, month), false,
                                   "JPKEWP-3", purpose == 2, month.number());
}

// A collecting failure goes back to the caller; no summary data, or no report engine, counts as
// success with nothing printed.
Status VAT_INFOSUM(int report_number, uint32_t company, int month) {
    auto collected = JPK_VAT_DANE(company, month, 0, true);
    if (!collected.ok()) return collected.error();
    std::optional<Record> data = vat_summary_data(std::move(*collected));
    if (!data) return {};
    print::GraphicReports* reports = print::program_reports();
    if (!reports) {
        shell::not_available("FRDRUKUJ");
        return {};
    }
    // These keys are added for the report form on top of the summary; the company line joins the
    // full name and the NIP already in it.
    data->set("uzytkownik", Value(ALLTRIM(CODE())));
    data->set("miesiac", Value(ALLTRIM(MIESIAC(month))));
    data->set("rok", Value(tax_year()));
    data->set("firma", Value(ALLTRIM(data->get("PelnaNazwa").text()) + " - " + ALLTRIM(data->get("NIP").text())));
    // Any number other than 1 selects the second form.
    return reports->FRDRUKUJ(report_number == 1 ? "frf/infovats.frf" : "frf/infovat.frf", *data);
}

void register_import_routines();

// Each wrapper turns loose call arguments into typed ones and answers an empty value, except
// JPK_DANE_FIRMY, which returns a record.
void register_jpk_routines() {
    register_import_routines();
    using Args = std::span<const Value>;
    shell::register_routine("JPK_V7_ROB", [](Args a) {
        // A missing or non-numeric argument takes its default: a call with just 10 opens the menu
        // at row 10, column 4.
        auto at = [&](size_t i, int fallback) {
            return i < a.size() && a[i].is_number() ? static_cast<int>(a[i].number().to_int()) : fallback;
        };
        JPK_V7_ROB(at(0, 15), at(1, 4));
        return Value();
    });
    shell::register_routine("JPK_VAT_ROB", [](Args) {
        JPK_VAT_ROB();
        return Value();
    });
    shell::register_routine("JPKPKPIRROB", [](Args) {
        JPKPKPIRROB();
        return Value();
    });
    shell::register_routine("JPK_EWP_ROB", [](Args a) {
        // Without a record as first argument the call does nothing, as the run has no month's
        // figures to work from.
        if (!a.empty() && a[0].is_record()) JPK_EWP_ROB(a[0].record());
        return Value();
    });
    // The company keys of the SAF-T files for the declarations that share
    // them (VIU-DO, IFT-2): the company's FIRMA record number in, the keyed
    // record out; a failure is shown here and answers no record.
    shell::register_routine("JPK_DANE_FIRMY", [](Args a) {
        // Without a number the current company's record is used.
        const uint32_t company =
            !a.empty() && a[0].is_number() ? static_cast<uint32_t>(a[0].number().to_int()) : data::current_recno();
        Record hash;
        if (Status s = JPK_DANE_FIRMY(company, hash); !s.ok()) {
            report(s.error());
            return Value();
        }
        return Value(std::move(hash));
    });
}

}  // namespace tvx::jpk::ui
