// VAT_720: the inputs of the return, the further data, the computation over
// the registers and the work of its mode.
#include <vector>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/declarations.h"
#include "edecl/ui/store_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/working_month.h"
#include "vat/ui/return_internal.h"
#include "vat/ui/vat_ui.h"

namespace tvx::vat::ui {

using namespace screen;

// ---- shared pieces ------------------------------------------------------------------

bool open_table(std::string_view table, std::string_view index, shell::OpenTable& into, std::string_view index_set) {
    // There are two ways to fail: an error, whose message is shown, or a successful answer that
    // holds no table and so has no message to add. `into` is assigned only on success.
    auto t = shell::open_in_new_area(table, table, index, index_set);
    if (!t.ok() || !*t) {
        shell::KOMUN(" Zbiór " + std::string(table) + " nie został otwarty " +
                     (t.ok() ? std::string() : t.error().message));
        return false;
    }
    into = std::move(*t);
    return true;
}

RecordLock record_lock() {
    // The storing functions of the return take their lock as a callable; this one hands each
    // request on to BLOKADAR, so they follow the same locking as the dialogs.
    return [](dbf::Table& t) { return shell::BLOKADAR(t); };
}

void report(const Error& e) { shell::KOMUNIKAT(e.message); }

int year_number() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }
std::string year_text() { return ALLTRIM(data::PARAM_ROK.get()); }

Record row_of(const dbf::Table& t) {
    Record r;
    // The record is a copy of the current row under its field names and does not follow later
    // writes to the table, which is why run reads the FIRMA row a second time.
    for (const auto& f : t.structure()) r.set(f.name, t.get(f.name));
    return r;
}

void hint(std::string_view text) {
    Screen& s = current();
    s.clear(24, 0, 24, kCols - 1);
    shell::say(24, 0, PADC(text, kCols));
}

namespace {

// The return's kind as the current company has it, two characters.
std::string return_kind() { return PADR(data::ZVATFORDR.get(), 2); }
// Expects the two-character form that return_kind gives: kind 8 is compared with its trailing
// blank, so a trimmed "8" would not match.
bool vat8_or_9(std::string_view kind) { return kind == "8 " || kind == "9M"; }

// ---- step 2: the inputs --------------------------------------------------------------

struct Inputs {
    // dialog_values does not set this field, so each call of the return starts as a declaration
    // and a correction has to be chosen anew.
    Value KORDEK = std::string("D");
    Value VATZALMIE = Decimal(), VATART129 = Decimal(), VAT760 = Decimal(), VAT740 = Decimal(), KASA_ODL = Decimal(),
          VAT762 = Decimal(), VATNADKWA = Decimal(), KASA_ZWR = Decimal(), VAT759 = Decimal(), ZWRRAVAT = Decimal(),
          ZWR25DNI = Decimal(), ZWR60DNI = Decimal(), ZWR180DNI = Decimal(), ZWRPODKW = Decimal();
    Value ZWRKONTO = std::string(" "), ZWRPODAT = std::string("N"), ZWRPODRD = std::string(120, ' ');
};

Inputs dialog_values(const MonthInputs& m) {
    Inputs v;
    v.VATZALMIE = m.VATZALMIE;
    v.VATART129 = m.VATART129;
    v.VAT760 = m.VAT760;
    v.VAT740 = m.VAT740;
    v.KASA_ODL = m.KASA_ODL;
    v.VAT762 = m.VAT762;
    v.VATNADKWA = m.VATNADKWA;
    v.KASA_ZWR = m.KASA_ZWR;
    v.VAT759 = m.VAT759;
    v.ZWRRAVAT = m.ZWRRAVAT;
    v.ZWR25DNI = m.ZWR25DNI;
    v.ZWR60DNI = m.ZWR60DNI;
    v.ZWR180DNI = m.ZWR180DNI;
    // An empty stored term becomes one blank, because the GET needs a character to edit;
    // take_inputs trims it back to empty.
    v.ZWRKONTO = PADR(m.ZWRKONTO, 1);
    // Anything but "T" becomes "N", so the field starts with a value its own check accepts. The
    // amount and the kind of liability are shown only together with "T".
    v.ZWRPODAT = m.ZWRPODAT == "T" ? "T" : "N";
    v.ZWRPODKW = m.ZWRPODAT == "T" ? m.ZWRPODKW : Decimal();
    v.ZWRPODRD = PADR(m.ZWRPODAT == "T" ? m.ZWRPODRD : std::string(), 120);
    return v;
}

void take_inputs(const Inputs& v, MonthInputs& m) {
    m.VATZALMIE = v.VATZALMIE.number();
    m.VATART129 = v.VATART129.number();
    m.VAT760 = v.VAT760.number();
    m.VAT740 = v.VAT740.number();
    m.KASA_ODL = v.KASA_ODL.number();
    m.VAT762 = v.VAT762.number();
    m.VATNADKWA = v.VATNADKWA.number();
    m.KASA_ZWR = v.KASA_ZWR.number();
    m.VAT759 = v.VAT759.number();
    m.ZWRRAVAT = v.ZWRRAVAT.number();
    m.ZWR25DNI = v.ZWR25DNI.number();
    m.ZWR60DNI = v.ZWR60DNI.number();
    m.ZWR180DNI = v.ZWR180DNI.number();
    m.ZWRKONTO = RTRIM(v.ZWRKONTO.text());
    m.ZWRPODAT = v.ZWRPODAT.text();
    // Changing the answer back to "N" skips the two fields that depend on it but does not empty
    // them. So they are emptied here: 500 entered under "T" and then refused is stored as zero
    // with no description.
    const bool credited = m.ZWRPODAT == "T";
    m.ZWRPODKW = credited ? v.ZWRPODKW.number() : Decimal();
    m.ZWRPODRD = credited ? RTRIM(v.ZWRPODRD.text()) : std::string();
}

// A seven-digit field at column 72 ends at column 78, the last one inside the frame.
constexpr int kLabel = 39, kField = 72, kLeft = 37;
// Z shows a zero amount as blanks, and the picture has no decimal places, so these inputs are
// whole numbers.
constexpr const char* kAmount = "@Z 9999999";

// The list is for display only: the GET takes the digit itself, so the range tested in its valid
// clause must be kept in step with these lines.
const std::vector<std::string> kRefundTerms = {" 1 - Zwrot na rachunek rozliczeniowy w terminie 15 dni",
                                               " 2 - Zwrot na rachunek VAT w terminie 25 dni",
                                               " 3 - Zwrot na rachunek rozliczeniowy w terminie 25 dni",
                                               " 4 - Zwrot na rachunek rozliczeniowy w terminie 40 dni",
                                               " 5 - Zwrot na rachunek rozliczeniowy w terminie 60 dni",
                                               " 6 - Zwrot na rachunek rozliczeniowy w terminie 180 dni",
                                               "   - Żadne z powyższych"};

// The dialog of step 2; false after Esc.
bool inputs_dialog(Inputs& v, std::string_view kind, bool jpk) {
    Screen& s = current();
    s.clear(2, kLeft, 23, kCols - 1);
    s.box(2, kLeft, 23, kCols - 1, kBoxSingle);
    GetList gets;
    // `r` is the next free row, moved on by each helper, so a line left out for some kind leaves
    // no gap. The longest form, "7D" in mode "J", runs from row 3 to row 21; row 22 is the last
    // before the frame.
    int r = 3;
    auto heading = [&](std::string_view text) { shell::say(r++, kLabel, text); };
    auto amount = [&](std::string_view label, Value& var) {
        shell::say(r, kLabel, label);
        Get& g = gets.add(r++, kField, var, kAmount);
        // Entering a plain amount clears row 24, so the hint of a field left earlier does not stay
        // beside one it does not belong to.
        g.when([](Get&) {
            current().clear(24, 0, 24, kCols - 1);
            return true;
        });
        return &g;
    };
    shell::say(r, kLabel, "Deklaracja czy korekta ?");
    gets.add(r, 64, v.KORDEK, "!")
        .when([](Get&) {
            hint("Cel zlozenia formularza: D-deklaracja   lub   K-korekta");
            return true;
        })
        .valid([r](Get& g) {
            // The row is captured by value because `r` has moved on by the time READ_ runs this
            // check. The word is padded to 11 characters so that "Korekta" covers all of
            // "Deklaracja".
            const std::string k = g.value().text();
            if (k != "D" && k != "K") return false;
            current().say(r, 66, PADR(k == "D" ? "Deklaracja" : "Korekta", 11));
            return true;
        });
    // Written once by hand, since the valid clause puts the word on the screen only when the field
    // is left.
    s.say(r, 66, PADR(v.KORDEK.text() == "K" ? "Korekta" : "Deklaracja", 11));
    ++r;
    if (kind == "7D") amount("Wplacono VAT za ten miesi.", v.VATZALMIE);
    // The kind decides how much is asked: "9M" gets only the choice between declaration and
    // correction, "8 " adds the excess from the previous return, and other kinds get the full
    // form.
    if (!vat8_or_9(kind)) {
        heading("C.ROZLICZENIE PODATKU NALEŻNEGO");
        amount("Dostawa 0% z art.129", v.VATART129);
    }
    if (kind != "9M") {
        heading("D.ROZLICZENIE PODATKU NALICZONEGO");
        amount("Kwota nadw.pop.deklaracji", v.VAT760);
    }
    if (!vat8_or_9(kind)) {
        amount("Podatek od spisu z natury", v.VAT740);
        heading("E.OBLICZENIE WYSOKOŚCI ZOBOWIĄZ.");
        amount("Do odliczenia za kasy", v.KASA_ODL);
        amount("Kwota objeta zaniechaniem", v.VAT762);
        if (kind == "7D") amount("Nadplata z poprz.kwartalu", v.VATNADKWA);
        heading("(gdy nadwyżka podatku naliczonego)");
        amount("Do zwrotu za kasy w okresie", v.KASA_ZWR);
        amount("Do zwrotu na rachunek bank.", v.VAT759);
        if (jpk) {
            shell::say(r, kLabel, "Do zwrotu w terminie (wybór 1-6)");
            // The when clause saves the area under the list and the valid clause restores it. Both
            // run inside READ_, after this block has ended, so the saved region is owned jointly
            // by the two lambdas. When the dialog ends with Esc, run restores the whole screen.
            auto terms = std::make_shared<Region>();
            gets.add(r++, kField, v.ZWRKONTO, "9")
                .when([terms](Get&) {
                    Screen& sc = current();
                    *terms = sc.save(13, 0, 21, kLeft - 1);
                    sc.clear(13, 0, 21, kLeft - 1);
                    sc.box(13, 0, 21, kLeft - 1, kBoxSingle);
                    for (size_t i = 0; i < kRefundTerms.size(); ++i)
                        shell::say(14 + static_cast<int>(i), 1, LEFT(kRefundTerms[i], kLeft - 2));
                    sc.clear(24, 0, 24, kCols - 1);
                    return true;
                })
                .valid([terms](Get& g) {
                    const std::string t = g.value().text();
                    // A blank or empty entry means that no term is chosen. Comparing as text is
                    // enough because the field holds one character: "0" sorts before "1" and "7"
                    // after "6", so both are refused.
                    if (t != " " && t != "" && (t < "1" || t > "6")) return false;
                    if (!terms->empty()) current().restore(*terms);
                    return true;
                });
            shell::say(r, kLabel, "Zwrot pod.na poczet przysz.zob.");
            gets.add(r++, kField, v.ZWRPODAT, "!")
                .when([](Get&) {
                    hint("Podatnik wnosi o zalicz. zwrotu pod. na poczet przyszłych zobowiązań podat.");
                    return true;
                })
                .valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
            shell::say(r, kLabel, "Wysokość do zwrotu przy.zob.");
            // Three columns further left than the other amounts, the ten characters of this
            // picture end at the same column 78. The when clause reads the answer just given in
            // the field above; under "T" the amount must be greater than zero.
            gets.add(r++, kField - 3, v.ZWRPODKW, "@Z 9999999.99")
                .when([&v](Get&) { return v.ZWRPODAT.text() == "T"; })
                .valid([](Get& g) { return g.value().number().sign() > 0; });
            shell::say(r++, kLabel, "Rodzaj przyszl.zob.podat.");
            // The 120 characters scroll through 39 columns. The field is skipped unless the credit
            // was answered with "T", and then it may not be left blank.
            gets.add(r++, kLabel, v.ZWRPODRD, "@S39")
                .when([&v](Get&) {
                    if (v.ZWRPODAT.text() != "T") return false;
                    hint("Rodzaj przyszłego zobowiązania podatkowego");
                    return true;
                })
                .valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
        } else {
            amount("r. VAT", v.ZWRRAVAT);
            amount("25 dni", v.ZWR25DNI);
            amount("60 dni", v.ZWR60DNI);
            amount("180 dni", v.ZWR180DNI);
        }
    }
    // The when and valid clauses run in here, while `v`, which some of them hold by reference, is
    // still alive. The GETs edit `v` directly, so after Esc it may hold part of an entry and the
    // caller must drop it.
    const ReadResult result = shell::READ_(gets);
    s.clear(24, 0, 24, kCols - 1);
    return !result.escaped;
}

// ---- step 3: further data ----------------------------------------------------------------

// The section F flags; false after Esc.
bool flags_dialog(MonthInputs& m) {
    Screen& s = current();
    shell::ScopedRegion under(9, 30, 17, 70);
    s.clear(9, 30, 17, 70);
    s.box(9, 30, 17, 70, kBoxDouble);
    shell::say(10, 32, "CZYNNOSCI WYKONYWANE W OKRESIE (sek.F)");
    // The flags are edited in one-character copies, so Esc leaves `m` unchanged. An empty flag is
    // shown as a blank and trimmed to empty again on the way back.
    Value f2(PADR(m.F2, 1)), f3(PADR(m.F3, 1)), f4(PADR(m.F4, 1)), f5(PADR(m.F5, 1)), f1(PADR(m.F1, 1));
    // The numbers on the screen do not follow the field names: items 1 to 4 are F2 to F5, and item
    // 5 is F1.
    const std::pair<const char*, Value*> items[] = {{" 1.art.119 ustawy", &f2},
                                                    {" 2.art.120 ust.4 ustawy", &f3},
                                                    {" 3.art.122 ustawy", &f4},
                                                    {" 4.art.136 ustawy", &f5},
                                                    {" 5.art.109b ust. 4 ustawy", &f1}};
    GetList gets;
    int r = 11;
    for (const auto& [label, var] : items) {
        s.say(r, 32, label);
        gets.add(r++, 66, *var, "!").valid([](Get& g) {
            const std::string t = g.value().text();
            return t == "T" || t == "N" || t == " " || t.empty();
        });
    }
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return false;
    m.F2 = RTRIM(f2.text());
    m.F3 = RTRIM(f3.text());
    m.F4 = RTRIM(f4.text());
    m.F5 = RTRIM(f5.text());
    m.F1 = RTRIM(f1.text());
    return true;
}

// The deduction ratio; false after Esc.
bool ratio_dialog(Decimal& ratio) {
    Screen& s = current();
    shell::ScopedRegion under(11, 20, 13, 62);
    s.clear(11, 20, 13, 62);
    s.box(11, 20, 13, 62, kBoxDouble);
    shell::say(12, 22, "Przyjety  wskazn.odliczenia       %");
    Value v(ratio);
    GetList gets;
    // The three digits at columns 51 to 53 fall in the gap that the label leaves before its
    // percent sign at column 56.
    gets.add(12, 51, v, "999");
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return false;
    ratio = v.number();
    return true;
}

// ---- the run -------------------------------------------------------------------------------

struct Tables {
    // Opened in two stages: the first three before the inputs are shown, the other four only once
    // the menu has been left by its first item.
    shell::OpenTable firma, suma_mc, vat7zd, spolka, urzedy, rejz, rejs;
};

// Mode "J" alone answers with a record, for its caller to use; every other way out gives an empty
// Value, whether the work was done, given up or failed. Mode "I" shows the information screen, and
// the remaining modes print a declaration or make its XML.
Value run(std::string_view mode) {
    const std::string kind = return_kind();
    const int month = shell::working_month_number();
    const ReturnPeriod period = return_period(kind, month);
    const std::string key = data::IDENT_FIR.get();
    const uint32_t recno = data::current_recno();
    const bool jpk = mode == "J";
    Tables t;
    // Step 1: the company, the month's inputs and the VAT-ZD rows.
    if (!open_table("FIRMA", {}, t.firma) || !open_table("SUMA_MC", "suma_mc", t.suma_mc) ||
        !open_table("VAT7ZD", "vat7zd", t.vat7zd))
        return {};
    // Record numbers start at 1, so 0 means that no company is selected. That case, or a number
    // past the end of the table, ends the run without a message.
    if (recno == 0 || recno > t.firma->reccount() || !t.firma->go_to(recno).ok()) return {};
    Record firma = row_of(*t.firma);
    Decimal ratio = firma.get("STRUSPROB").number();
    Attachments att;
    // A failed read is not told; the attachments then start with an empty VAT-ZD record.
    if (auto zd = VAT_ZD_WCZYTAJ(*t.vat7zd, key, month); zd.ok()) att.vatzd = *zd;
    auto inputs = read_return_inputs(*t.suma_mc, key, month, period);
    if (!inputs.ok()) return report(inputs.error()), Value();
    MonthInputs current_month = std::move(*inputs);
    Screen& s = current();
    // Taken before anything is drawn. The exits above return directly, while those below go
    // through `leave` or restore the screen themselves.
    const Region saved = s.save_all();
    const std::string colour = shell::COLSTD();
    auto leave = [&](Value result) {
        s.restore(saved);
        shell::SETCOLOR(colour);
        return result;
    };
    // Step 2: the inputs, stored unless the dialog was left with Esc.
    Inputs in = dialog_values(current_month);
    if (!inputs_dialog(in, kind, jpk)) return leave({});
    take_inputs(in, current_month);
    const std::string KORDEK = in.KORDEK.text();
    // The inputs must be in SUMA_MC before step 5: compute_return is given the table and not
    // current_month, so without this step it would work from the old values. A failure therefore
    // ends the run.
    if (Status st = store_month_inputs(*t.suma_mc, key, month, period.first, current_month, jpk, record_lock());
        !st.ok()) {
        report(st.error());
        return leave({});
    }
    // Step 3: the further data, until the first item is chosen.
    const std::string previous_year = std::to_string(VAL(year_text()).to_int() - 1);
    std::vector<std::string> items{"      INFORMACJA O PODATKU VAT        "};
    if (!vat8_or_9(kind)) {
        items.push_back("CZYNNOSCI WYKONYWANE W OKRESIE (sek.F)");
        items.push_back(" WYLICZENIE STRUKTURY SPRZEDAZY " + previous_year + "r.");
    }
    items.push_back("             ZAŁĄCZNIKI               ");
    for (int choice = 1;;) {
        s.clear(2, kLeft, 23, kCols - 1);
        // The last choice is passed back in, so the menu opens again on the item just used.
        choice = shell::MENUEX(8, 40, items, choice);
        // Leaving the menu without a choice ends the run, but the inputs stored in step 2 stay in
        // the table.
        if (choice == 0) return leave({});
        if (choice == 1) break;
        const std::string& item = items[static_cast<size_t>(choice - 1)];
        // Items are told apart by their text, since their positions vary: the attachments are item
        // 4 in the full menu and item 2 for kinds "8 " and "9M". A change of wording must keep the
        // words tested here and below.
        if (item.rfind("CZYNNOSCI", 0) == 0) {
            if (flags_dialog(current_month)) {
                if (Status st = store_flags(*t.suma_mc, key, month, current_month, record_lock()); !st.ok())
                    report(st.error());
            }
        } else if (item.find("STRUKTURY") != std::string::npos) {
            if (ratio_dialog(ratio)) {
                // A failed store is told and the menu goes on. The computation takes its ratio
                // from the local variable, not from the FIRMA row.
                if (Status st = store_ratio(*t.firma, recno, ratio, record_lock()); !st.ok()) report(st.error());
            }
        } else {
            att.correction = KORDEK == "K";
            VAT_ZALACZNIKI19(att, !vat8_or_9(kind), *t.vat7zd, static_cast<int>(recno), month);
            // The rows may have been edited in the dialog, so the record is taken from the table
            // once more.
            if (auto zd = VAT_ZD_WCZYTAJ(*t.vat7zd, key, month); zd.ok()) att.vatzd = *zd;
        }
    }
    // Step 4: the owners and the registers.
    shell::CZEKAJ();
    if (!open_table("SPOLKA", {}, t.spolka, "SPOLKA")) return leave({});
    auto owner = has_owner(*t.spolka, key);
    if (!owner.ok()) return report(owner.error()), leave({});
    // Without an owner row for the company the run stops here, before the registers are opened and
    // summed.
    if (!*owner) {
        shell::KOMUN(kMsgNoOwners);
        return leave({});
    }
    if (!open_table("URZEDY", {}, t.urzedy) || !open_table("REJZ", "rejz", t.rejz) ||
        !open_table("REJS", "rejs", t.rejs))
        return leave({});
    // Steps 5 to 8: the sums and the boxes.
    ReturnSettings settings;
    settings.kind = kind;
    settings.ratio = ratio;
    settings.vehicle_halves = data::PARAM_KS5D.get() == "2";
    auto figures = compute_return(settings, *t.suma_mc, *t.rejs, *t.rejz, key, period);
    if (!figures.ok()) return report(figures.error()), leave({});
    const ReturnFigures f = std::move(*figures);
    // Step 9: the identity.
    (void)t.firma->go_to(recno);
    // The ratio dialog may have written to this row since step 1, so the identity and the signer
    // are taken from a new copy.
    firma = row_of(*t.firma);
    auto id = return_identity(firma, *t.spolka, *t.urzedy, key);
    if (!id.ok()) return report(id.error()), leave({});
    s.clear(24, 0, 24, kCols - 1);
    // Nothing is carried or handed on from a refund the excess does not cover.
    if (Status st = check_refund(f); !st.ok()) return report(st.error()), leave({});
    // Step 10: the overpayment of a "7D" quarter.
    std::string P98TAKNIE;
    Decimal P98DOPRZE;
    if (kind == "7D" && f.P98ROZN.sign() > 0) {
        // The whole overpayment, credited, is the starting answer and also the one that stands
        // when DEKLVKWA is left with Esc. For other kinds, or with no overpayment, the answer
        // stays empty and the amount zero.
        P98TAKNIE = "T";
        P98DOPRZE = f.P98ROZN;
        DEKLVKWA(P98DOPRZE, P98TAKNIE);
    }
    // Step 11: the carry-over, by the modes that make a return.
    if (mode != "I") {
        // A failure here is told but does not stop the run, unlike the failed store of the inputs
        // in step 2.
        if (Status st = store_carry_over(*t.suma_mc, key, period, f, record_lock()); !st.ok()) report(st.error());
    }
    // Step 12: the mode's work.
    ReturnChoices choices;
    choices.KORDEK = KORDEK;
    choices.inputs = current_month;
    // The working values get the justification only for a correction whose ORD-ZU box is ticked;
    // otherwise an empty text goes in, even if one was typed.
    const bool justified = KORDEK == "K" && att.ordzu;
    Signer signer{RTRIM(firma.get("DEKLNAZWI").text()), RTRIM(firma.get("DEKLIMIE").text()),
                  RTRIM(firma.get("DEKLTEL").text()), RTRIM(firma.get("EMAIL").text())};
    Record values = working_values(f, *id, choices, period, year_text(), signer,
                                   justified ? att.justification : std::string(), P98TAKNIE, P98DOPRZE);
    // The values are also set as global variables, because DEKLPODP looks for the signer's name
    // and telephone there before it turns to the FIRMA row.
    for (const auto& [name, value] : values) VarStore::global().set(name, value);
    if (mode == "I") {
        INFOV716(values, kind, period);
        return leave({});
    }
    if (jpk) {
        Record r = JPK_V7_DANEDEK(f, *id, choices, kind, period, year_text());
        const bool ordzu = KORDEK == "K" || att.ordzu;
        r.set("ORDZUrob", Value(ordzu));
        if (ordzu) r.set("ORDZU", Value(att.justification));
        s.restore(saved);
        shell::SETCOLOR(colour);
        return Value(std::move(r));
    }
    // The information and "J" modes have returned by now. A first character '8' picks the VAT-8
    // form and any other the VAT-9M form.
    const bool vat8 = mode[0] == '8';
    const std::string code = vat8 ? "VAT8-11" : "VAT9M-10";
    const Record declaration = vat8 ? VAT8_DANEDEK(f) : VAT9M_DANEDEK(f);
    // A second character 'D' means printing, after the signer has been confirmed; without it the
    // XML is built and saved. The size is tested first so that a one-character mode is not read
    // past its end.
    if (mode.size() > 1 && mode[1] == 'D') {
        s.restore(saved);
        if (DEKLPODP()) {
            // `values` was built before the dialog, so what the user changed or blanked there has
            // to be copied in before printing.
            for (const char* name : {"ZDEKLNAZWI", "ZDEKLIMIE", "ZDEKLTEL"})
                values.set(name, VarStore::global().get(name));
            (void)shell::call_routine("DEKLARDRUKUJ", {Value(code), Value(declaration), Value(values)});
        }
        return leave({});
    }
    auto xml = vat8 ? edecl::EDEK_VAT8_11(declaration, values) : edecl::EDEK_VAT9M_10(declaration, values);
    if (!xml.ok()) return report(xml.error()), leave({});
    // For kind "8 ", a normalised company symbol ABC, the year 2024 and period 3 the name is
    // "VAT_8_ABC_2024_3"; the trim keeps the blank of the kind out of it.
    const std::string base = "VAT_" + ALLTRIM(kind) + "_" + NORMALIZUJNAZWE(ALLTRIM(data::SYMBOL_FIR.get())) + "_" +
                             year_text() + "_" + std::to_string(period.number);
    s.restore(saved);
    (void)edecl::ui::EDEKZAPISZXML(*xml, base, edecl::ui::WYS_EDEKLARACJA.get(), code, KORDEK == "K", month);
    return leave({});
}

}  // namespace

Value VAT_720(std::string_view mode) { return run(mode); }

// ---- DEKLPODP ------------------------------------------------------------------------------

bool DEKLPODP(std::string_view ask_correction) {
    Screen& s = current();
    shell::ScopedRegion under(8, 18, 16, 62);
    VarStore& g = VarStore::global();
    // The company's row is read through a table opened just for this lambda, so the dialog does
    // not depend on what the caller has open. If the table or the row cannot be reached, the
    // record stays empty and nothing is told.
    const Record firma = [] {
        Record r;
        const uint32_t recno = data::current_recno();
        auto opened = shell::open_in_new_area("FIRMA", "FIRMA_PODP");
        if (opened.ok() && *opened && recno > 0 && recno <= (*opened)->reccount() && (*opened)->go_to(recno).ok())
            r = row_of(**opened);
        return r;
    }();
    Value kor(PADR(g.get("ZDEKLKOR").text().empty() ? "D" : g.get("ZDEKLKOR").text(), 1));
    // The test is whether the variable exists, not whether it has text. A name blanked by an
    // earlier "N" therefore stays blank and is not filled from FIRMA again.
    Value name(PADR(g.has("ZDEKLNAZWI") ? g.get("ZDEKLNAZWI").text() : firma.get("DEKLNAZWI").text(), 20));
    Value first(PADR(g.has("ZDEKLIMIE") ? g.get("ZDEKLIMIE").text() : firma.get("DEKLIMIE").text(), 15));
    Value phone(PADR(g.has("ZDEKLTEL") ? g.get("ZDEKLTEL").text() : firma.get("DEKLTEL").text(), 25));
    Value print("T");
    s.clear(8, 18, 16, 62);
    s.box(8, 18, 16, 62, kBoxDouble);
    GetList gets;
    int r = 9;
    // The question comes up only on request. Without it the value from the global variable, or
    // "D", is kept and written back unchanged, and the other fields move up a row.
    if (ask_correction == "T") {
        shell::say(r, 20, "Deklaracja czy korekta (D/K) ?");
        gets.add(r++, 52, kor, "!").valid([](Get& x) { return x.value().text() == "D" || x.value().text() == "K"; });
    }
    shell::say(r, 20, "Nazwisko:");
    gets.add(r++, 30, name, "@!");
    shell::say(r, 20, "Imie....:");
    gets.add(r++, 30, first, "@!");
    shell::say(r, 20, "Telefony:");
    // An X accepts any character as typed, while the names above are turned to upper case by "@!".
    gets.add(r++, 30, phone, std::string(25, 'X'));
    shell::say(r, 20, "Drukowac na deklar.? (Tak/Nie):");
    gets.add(r++, 52, print, "!").valid([](Get& x) { return x.value().text() == "T" || x.value().text() == "N"; });
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    // Nothing has been written to the global variables yet, so Esc leaves the earlier signer in
    // force.
    if (escaped) return false;
    // "N" stores empty texts in place of the signer's data, so a caller that copies the variables,
    // as run does, passes on blanks without testing the answer itself.
    const bool blank = print.text() == "N";
    g.set("ZDEKLKOR", Value(kor.text()));
    g.set("ZDEKLNAZWI", Value(blank ? std::string() : RTRIM(name.text())));
    g.set("ZDEKLIMIE", Value(blank ? std::string() : RTRIM(first.text())));
    g.set("ZDEKLTEL", Value(blank ? std::string() : RTRIM(phone.text())));
    g.set("ZDRUKDEKL", Value(print.text()));
    return true;
}

}  // namespace tvx::vat::ui
