/*
 * Fills the global variable store with the values the program starts from. Two passes do it: one
 * sets the version, its text form and the e-declaration flags, the other the company, printing,
 * picture, calculator and ledger variables. Some values go in by name, others through typed
 * handles owned by the subsystems that use them. Nothing is returned or reported, so other
 * routines meet these values only through the shared variables.
 */
#include "prog/globals.h"

#include "base/helpers.h"
#include "data/company.h"
#include "print/drukuj.h"
#include "print/printer_codes.h"
#include "shell/hot_keys.h"
#include "shell/table_access.h"

namespace tvx::prog {

namespace {

VarStore& vars() { return VarStore::global(); }

// The count must not be negative, since the cast to size_t would turn it into a huge length.
List repeated(const Value& v, int n) { return List(static_cast<size_t>(n), v); }

}  // namespace

void USTAWWERSJE() { WERSJAPROGRAMU.set(Decimal(kProgramVersion)); }

// The number has to be set first, because the text in WERSPROG is made from WERSJAPROGRAMU read
// back as an integer.
void set_version_variables() {
    USTAWWERSJE();
    WERSPROG.set(WERSJA2STR(WERSJAPROGRAMU.get_int()));
    for (const char* flag : {"CZY_EDEKLARACJA", "ROB_EDEKLARACJA", "WYS_EDEKLARACJA"}) vars().set(flag, false);
    vars().set("EDEKLARACJA_PLIK", "");
    EDEK_TRANSPORT.set(Decimal(1));
    print::TRYBSERWISOWY.set(false);
}

void set_program_variables() {
    VarStore& v = vars();
    v.set("ALISTARAPORTOW", List{});
    data::IDENT_FIR.set("  0");
    for (const char* name : {"ZVAT", "ZVATOKRES", "ZVATOKRESDR", "ZVATFORDR", "ZUEOKRES", "ZRYCZALT", "DETALISTA"})
        v.define(name, Value());
    v.set("FIRMA_RODZNRKS", "R");
    v.set("FIRMA_RODZAJDRFV", "G");
    for (const char* name : {"PZROZRZAPK", "PZROZRZAPS", "PZROZRZAPZ", "PZROZRZAPF"}) v.define(name, "N");
    v.define("BUFOR_DOK", Value());
    v.define("AWARIA", Value());
    v.set("ZPODATKI", false);

    // Print engine and pre-printed forms.
    v.set("NAZFORM", repeated(Value(""), 10));
    // Ten entries, matching the ten names in NAZFORM.
    v.set("STRFORM", repeated(Value(0), 10));
    v.set("STRL", 1);
    v.set("STRONAP", 1);
    v.set("STRONAK", 99999);
    v.set("CZESC", 0);
    v.set("BUFORDRUKU", "");
    v.set("KODSTARTDRUKU", "");
    v.set("APROFILEDRUKAREK", List{});
    v.set("ADOMPROFILDRUKARKI", Record{});
    v.set("NDOMPROFILDRUKARKIIDX", 0);
    v.set("NWYBPROFILDRUKARKIIDX", 0);
    v.set("HPROFILUZYTKOWNIKA", Record{});
    print::clear_printer_codes();
    v.set("KOD_EJECT", "\f\r");

    // Display pictures of amounts.
    v.set("RPIC", "@ZE 999999999.99");
    v.set("RPICOLD", "@ZE 9 999 999.99");
    v.set("RPICE", "@ZE 999 999 999.99");
    v.set("FPIC", "@ZE  99999999.99");
    v.set("RVPIC", "@Z  99999999");
    v.set("FVPIC", "@Z   9999999");
    // The DR pictures leave out the Z function, so a zero amount is shown instead of being
    // blanked.
    v.set("DRPIC", "@E 9 999 999.99");
    v.set("DRPICE", "@E 999 999 999.99");
    v.set("DRVPIC", " 99999999");
    v.set("FPICOLD", "@ZE   9999999.99");
    // These two start as an empty Value, not as picture text.
    v.set("DFPIC", Value());
    v.set("DFVPIC", Value());
    v.set("_DEKLINW_", "T");

    // Calculator.
    for (const char* m : {"MEMKALK1", "MEMKALK2", "MEMKALK3", "MEMKALK4"}) v.set(m, 0);
    v.set("KALKDESK", "");
    v.set("POPOP", "+");
    // The tape starts with one line, a zero amount after two spaces, and LPTASMY is 1 to match.
    v.set("TASMA", List{Value("  " + shell::tape_amount(Decimal(0)))});
    v.set("LPTASMY", 1);

    Record certificate;
    certificate.set("wybrany", false);
    // The record is moved into the variable, so the local must not be used after this.
    AWYBRANYCERTYFIKAT.set(Value(std::move(certificate)));

    // Ledger settings before their file is read.
    v.define("PARAM_KS5V", "1");
    v.define("PARAM_KS5D", "1");
    v.define("PARAM_KSLP", "");
    v.define("PARAM_KSND", "N");
    v.define("PARAM_KSKW", "N");
    v.define("PARAM_KSV7", "T");
    shell::WERSJA4.set(true);
    v.define("VAT_A", 23);
    v.define("VAT_B", 8);
    v.define("VAT_C", 5);
    v.define("VAT_D", 7);
}

}  // namespace tvx::prog
