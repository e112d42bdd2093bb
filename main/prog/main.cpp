// prog: the main accounting program.  Links the rooms, registers the
// routines of the rooms that are linked in, and runs MAIN.
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <string_view>

#include "assets/ui/assets_ui.h"
#include "books/ui/books_ui.h"
#include "company/ui/catalogue_screens.h"
#include "company/ui/company_list.h"
#include "declprint/declprint.h"
#include "docservice/ui/docservice_ui.h"
#include "edecl/ui/edecl_routines.h"
#include "incometax/ui/incometax_ui.h"
#include "invoices/ui/invoices_ui.h"
#include "jpk/ui/jpk_ui.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/month_screens.h"
#include "ledger/ui/register_screens.h"
#include "payroll/ui/payroll_ui.h"
#include "print/profile_screens.h"
#include "print/profiles.h"
#include "print/drukuj.h"
#include "print/graphic_report.h"
#include "prog/libraries.h"
#include "prog/month_menu.h"
#include "prog/program.h"
#include "prog/test_screen.h"
#include "shell/error_handler.h"
#include "shell/hot_keys.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "vat/ui/vat_check_ui.h"
#include "vat/ui/vat_ui.h"
#include "xmlprint/xmlprint.h"
#include "zus/ui/zus_ui.h"

namespace {

using Args = std::span<const tvx::Value>;

// The routines of the linked rooms that the menu tree calls by name.
void register_linked_routines() {
    using tvx::shell::register_routine;
    // The company list and the settings screens.
    tvx::company::ui::register_company_routines();
    // The calculator, the notes and the hot keys of every screen.
    tvx::shell::register_hot_key_routines();
    tvx::shell::set_tape_printer(tvx::print::print_tape);
    register_routine("ZAMROK", [](Args) {
        tvx::prog::ZAMROK();
        return tvx::Value();
    });
    register_routine("KASOW", [](Args) {
        tvx::prog::KASOW();
        return tvx::Value();
    });
    register_routine("ODTW", [](Args) {
        tvx::prog::ODTW();
        return tvx::Value();
    });
    tvx::company::ui::register_office_routines();
    register_routine("INFOFIRMA", [](Args) {
        tvx::ledger::ui::INFOFIRMA();
        return tvx::Value();
    });
    register_routine("EWID", [](Args) {
        tvx::prog::EWID();
        return tvx::Value();
    });
    register_routine("KSIEG", [](Args) {
        tvx::ledger::ui::KSIEG(tvx::shell::session());
        return tvx::Value();
    });
    // This workstation's printer profiles, loaded at start-up.
    register_routine("WCZYTAJPROFILEDRUKAREK", [](Args) {
        if (auto r = tvx::print::WCZYTAJPROFILEDRUKAREK(); !r.ok()) tvx::shell::KOMUN(r.error().message);
        return tvx::Value();
    });
    // "D - Parametry drukarki": the text printer profiles of this workstation.
    register_routine("MENUKONFIGDRUK2", [](Args) {
        tvx::print::MENUKONFIGDRUK2();
        return tvx::Value();
    });
    // The VAT registers behind the booking menu, the rate editors and the
    // company conversion.
    tvx::ledger::register_register_routines();
    // The ledger ordinals renumbered by the reindex, the crash rebuild and
    // the parameters screens.
    tvx::ledger::ui::register_ordinal_routines();
    // The company's catalogues and the flat-rate record.
    tvx::ledger::ui::register_ledger_routines();
    tvx::assets::ui::register_assets_routines(tvx::prog::graphic_reports);
    // The document store, its dialogs and the document manager.
    tvx::edecl::ui::register_edecl_routines();
    // The SAF-T runs of the declarations and register printouts.
    tvx::jpk::ui::register_jpk_routines();
    // The document service: the company link, the senders and the imports.
    tvx::docservice::ui::register_docservice_routines();
    // The owners, their income-tax advances and the income-tax tables.
    tvx::incometax::ui::register_incometax_routines();
    // The graphic-or-text choice for the rooms that print through the
    // report engine the program loaded.
    register_routine("GRAFICZNYCZYTEKST", [](Args a) {
        tvx::print::GraphicReports* reports = tvx::prog::graphic_reports();
        const std::string id = a.empty() ? std::string() : a[0].text();
        return tvx::Value(reports != nullptr ? reports->GRAFICZNYCZYTEKST(id) : 2);
    });
    // The VAT status checks (white list, VIES, the register batch) and their hot keys.
    tvx::vat::ui::register_vat_check_routines();
    // The persons, their pay cards and the payroll and posting settings.
    tvx::payroll::ui::register_payroll_routines(tvx::prog::graphic_reports);
    // The VAT return and the VAT information screens.
    tvx::vat::ui::register_vat_routines();
    // A graphic printout of a template of the data folder with its data
    // hash, for the rooms that print through the report engine by name.
    register_routine("FRDRUKUJ", [](Args a) {
        tvx::print::GraphicReports* reports = tvx::prog::graphic_reports();
        if (reports == nullptr || a.size() < 2) {
            tvx::shell::not_available("FRDRUKUJ");
            return tvx::Value();
        }
        if (auto st = reports->FRDRUKUJ(a[0].text(), a[1].record()); !st.ok()) tvx::shell::KOMUN(st.error().message);
        return tvx::Value();
    });
    // The invoices of the invoicing menu.
    tvx::invoices::ui::register_invoice_routines(tvx::prog::graphic_reports);
    // The settlements, the statements with contractors, the transfers and
    // the payment forms.
    tvx::books::ui::register_books_routines(tvx::prog::graphic_reports);
    // The declarations printed on their forms from computed values.
    tvx::declprint::register_declprint_routines(tvx::prog::graphic_reports);
    // Stored documents and receipts printed again from their XML.
    tvx::xmlprint::register_xmlprint_routines(tvx::prog::graphic_reports);
    // The transfer files for the payer program.
    tvx::zus::ui::register_zus_routines();
}

// "--help": how the program is started, without opening the screen.
constexpr const char* kUsage =
    "Użycie: prog [//GTWVT] [//PELNYEKRAN] [//OPENSSL] [stanowisko]\n"
    "Program księgowy Talvorex. Folder bieżący jest folderem danych roku; program\n"
    "działa tylko wtedy, gdy leży w nim znacznik \"start\", który zostawia launcher\n"
    "rizuzi (uruchomienie ręczne: touch start; prog). Bez znacznika kończy się\n"
    "komunikatem \"wywołanie programu - RIZUZI.BAT\".\n"
    "  //GTWVT       ekran w oknie graficznym zamiast w terminalu\n"
    "  //PELNYEKRAN  okno na pełnym ekranie\n"
    "  //OPENSSL     e-Deklaracje wysyłane przez OpenSSL\n"
    "  stanowisko    nazwa stanowiska (domyślnie nazwa komputera)\n";

}  // namespace

// A library the program (or the online library) loads at its first use
// that cannot be had: the run-time error dialog names it and the package
// to install, and may have it loaded again.  Exported, so that the online
// library's own stubs find it too.
extern "C" __attribute__((visibility("default"))) bool tvx_lazy_library_failed(const char* soname, const char* package,
                                                                               const char* symbol, const char* version,
                                                                               const char* why, bool can_retry) {
    return tvx::prog::library_missing({soname, package, symbol, version, why, can_retry});
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    tvx::prog::ProgramOptions options;
    for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
    auto test_screen = tvx::prog::test_screen_from_env();
    if (!test_screen) {
        std::fprintf(stderr, "%s\n", test_screen.error().message.c_str());
        return 1;
    }
    options.backend = std::move(*test_screen);
    if (options.backend) {
        // Under the tests' screen the mail client is a file beside the log.
        tvx::shell::ErrorHandlerConfig config;
        config.send_mail = [](const std::string& to, const std::string& subject, const std::string& body) {
            const char* log = std::getenv("TVX_TEST_SCREEN_LOG");
            std::ofstream out(std::string(log != nullptr ? log : "/dev/null") + ".mail", std::ios::app);
            out << "To: " << to << "\nSubject: " << subject << "\n\n" << body << "\n.\n";
            return static_cast<bool>(out);
        };
        tvx::shell::set_error_config(std::move(config));
    }
    register_linked_routines();
    return tvx::prog::MAIN(std::move(options));
}
