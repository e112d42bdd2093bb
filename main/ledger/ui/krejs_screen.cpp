// The sales register screen KREJS and the multi-choice lists.
#include <algorithm>
#include <optional>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/register_common.h"
#include "ledger/catalogues.h"
#include "ledger/ui/catalogues.h"
#include "ledger/ui/register_form.h"
#include "ledger/ui/register_screens.h"
#include "ledger/registers.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "vat/vat_slots.h"

namespace tvx::ledger {

using namespace screen;

namespace {
// Ctrl+Del and Alt+Del as the run time codes them.
constexpr int K_CTRL_DEL_CODE = 403;
constexpr int K_ALT_DEL_CODE = 419;

// The rows under a multi-choice list that show the highlighted item's wording.
constexpr int kWordingTop = 20;

// The wording in words on the rows from kWordingTop to the last, the rest
// of those rows blank.
void show_wording(std::string_view wording) {
    // Words are gathered greedily into lines of at most kCols characters. Lengths are counted in
    // characters, not bytes, as a Polish letter takes two bytes in UTF-8 but one column.
    Screen& s = current();
    std::vector<std::string> lines(1);
    for (const std::string& word : QX_ATOKENS(wording, " ")) {
        // Doubled blanks give empty tokens, which would otherwise add stray spaces to the line.
        if (word.empty()) continue;
        std::string& last = lines.back();
        // The 1 is the blank between the words. A word is never moved off an empty line, so one
        // longer than the row does not leave a blank line before it.
        if (!last.empty() && utf8::length(last) + 1 + utf8::length(word) > static_cast<size_t>(kCols))
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    // Rows past the text are written too, so a short wording wipes the remains of a longer one.
    // Lines beyond the last row are not shown.
    for (int row = kWordingTop; row < kRows; ++row) {
        const size_t i = static_cast<size_t>(row - kWordingTop);
        shell::show(row, 0, PADR(i < lines.size() ? lines[i] : std::string(), kCols), s.standard());
    }
}

// Splits a comma list into trimmed marks without the blank ones: " 1,,12 " gives "1" and "12", and
// an empty list gives no marks.
std::vector<std::string> tokens(std::string_view list) {
    std::vector<std::string> out;
    for (const auto& t : QX_ATOKENS(ALLTRIM(list), ","))
        if (!ALLTRIM(t).empty()) out.push_back(ALLTRIM(t));
    return out;
}
}  // namespace

// The marks as the list shows them, each with its wording in the
// regulation on the SAF-T registers (the long one of GTU_03 with three
// usual shortenings, so that it fits the five rows under the list).
const std::vector<ChoiceItem>& gtu_items() {
    // An item is its hot key, its line, the value kept in the document and its wording. Key and
    // value differ from the tenth item on: '0' stands for "10", 'A' for "11". Each line must
    // contain "[ ]", because multi_choice replaces that text to show a mark and would throw if it
    // were not found.
    static const std::vector<ChoiceItem> items = {
        {'1', "1. [ ] - GTU_01 Dostawa napojów alkoholowych o zaw. alk. pow 1,2%...", "1",
         "Dostawa napojów alkoholowych - alkoholu etylowego, piwa, wina, napojów fermentowanych i "
         "wyrobów pośrednich, w rozumieniu przepisów o podatku akcyzowym"},
        {'2', "2. [ ] - GTU_02 Dostawa towarów, o których mowa w art. 103 ust. 5aa", "2",
         "Dostawa towarów, o których mowa w art. 103 ust. 5aa ustawy"},
        {'3', "3. [ ] - GTU_03 Dostawa oleju opałowego w rozumieniu przepisów o p.akc", "3",
         "Dostawa oleju opałowego w rozumieniu przepisów o podatku akcyzowym oraz olejów smarowych, "
         "pozostałych olejów o kodach CN od 2710 19 71 do 2710 19 99, z wył. wyrobów CN 2710 19 85 (oleje białe, "
         "parafina ciekła) oraz smarów plastycznych zaliczanych do kodu CN 2710 19 99, olejów smarowych "
         "CN 2710 20 90, preparatów smarowych objętych poz. CN 3403, z wył. smarów plastycznych objętych tą poz."},
        {'4', "4. [ ] - GTU_04 Dostawa wyrobów tytoniowych, suszu tytoniowego...", "4",
         "Dostawa wyrobów tytoniowych, suszu tytoniowego, płynu do papierosów elektronicznych i wyrobów "
         "nowatorskich, w rozumieniu przepisów o podatku akcyzowym"},
        {'5', "5. [ ] - GTU_05 Dostawa odpadów - wyłącznie określonych w poz. 79-91..", "5",
         "Dostawa odpadów - wyłącznie określonych w poz. 79-91 załącznika nr 15 do ustawy"},
        {'6', "6. [ ] - GTU_06 Dostawa urządzeń elektronicznych oraz części i mater..", "6",
         "Dostawa urządzeń elektronicznych oraz części i materiałów do nich, wyłącznie określonych w "
         "poz. 7-9, 59-63, 65, 66, 69 i 94-96 załącznika nr 15 do ustawy, a także folii typu stretch określonej "
         "w poz. 9 tego załącznika"},
        {'7', "7. [ ] - GTU_07 Dostawa pojazdów oraz części samochodowych o kodach...", "7",
         "Dostawa pojazdów oraz części samochodowych o kodach wyłącznie CN 8701 - 8708 oraz CN 8708 10"},
        {'8', "8. [ ] - GTU_08 Dostawa metali szlachetnych oraz nieszlachetnych...", "8",
         "Dostawa metali szlachetnych oraz nieszlachetnych - wyłącznie określonych w poz. 1-3 "
         "załącznika nr 12 do ustawy oraz w poz. 12-25, 33-40, 45, 46, 56 i 78 załącznika nr 15 do ustawy"},
        {'9', "9. [ ] - GTU_09 Dostawa leków oraz wyrobów medycznych...", "9",
         "Dostawa leków oraz wyrobów medycznych - produktów leczniczych, środków spożywczych specjalnego "
         "przeznaczenia żywieniowego oraz wyrobów medycznych, objętych obowiązkiem zgłoszenia, o którym mowa w "
         "art. 37av ust. 1 ustawy z dnia 6 września 2001 r. - Prawo farmaceutyczne"},
        {'0', "0. [ ] - GTU_10 Dostawa budynków, budowli i gruntów", "10",
         "Dostawa budynków, budowli i gruntów oraz ich części i udziałów w prawie własności, w tym również "
         "zbycia praw, o których mowa w art. 7 ust. 1 ustawy"},
        {'A', "A. [ ] - GTU_11 Świadczenie usług w zak.przen. uprawnień do emisji...", "11",
         "Świadczenie usług w zakresie przenoszenia uprawnień do emisji gazów cieplarnianych, o których "
         "mowa w ustawie z dnia 12 czerwca 2015 r. o systemie handlu uprawnieniami do emisji gazów cieplarnianych"},
        {'B', "B. [ ] - GTU_12 Świadczenie usług o charakterze niematerialnym...", "12",
         "Świadczenie usług o charakterze niematerialnym - wyłącznie: doradczych, księgowych, prawnych, "
         "zarządczych, szkoleniowych, marketingowych, firm centralnych (head offices), reklamowych, badania rynku "
         "i opinii publicznej, w zakresie badań naukowych i prac rozwojowych"},
        {'C', "C. [ ] - GTU_13 Świadczenie usług transportowych i gospodarki mag...", "13",
         "Świadczenie usług transportowych i gospodarki magazynowej - Sekcja H PKWiU 2015 symbol ex 49.4, "
         "ex 52.1"},
    };
    return items;
}

std::vector<ChoiceItem> procedure_items(bool with_mpp) {
    const char* codes[] = {"WSTO_EE", "IED",  "TP",   "TT_WNT", "TT_D",          "MR_T",
                           "MR_UZ",   "I_42", "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};
    // The keys pair with the codes by position, so the two arrays must keep the same order and
    // length: '0' belongs to B_SPV, the tenth, and 'B' to B_MPV_PROWIZJA, the twelfth.
    const char keys[] = "1234567890AB";
    std::vector<ChoiceItem> items;
    for (int i = 0; i < 12; ++i) items.push_back({keys[i], std::string(1, keys[i]) + ". [ ] - " + codes[i], codes[i]});
    // The line is numbered 13, but the key is the letter M, as a single key press cannot give two
    // digits.
    if (with_mpp) items.push_back({'M', "13 [ ] MPP - Mechanizm podzielonej płatności", "MPP"});
    return items;
}

// `chosen` carries the marks in and out as a comma list of item values. It is rewritten on every
// way out, Esc included, so Esc does not undo the marks made. The list comes back in the order of
// the items: "12,1" returns as "1,12", and a value matching no item is dropped.
ChoiceExit multi_choice(std::string_view title, const std::vector<ChoiceItem>& items, std::string& chosen) {
    auto& scr = current();
    std::vector<bool> marked(items.size());
    for (const auto& t : tokens(chosen))
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].value == t) marked[i] = true;
    // The frame holds one row more than the items, for " (brak)", and a blank row at its foot.
    // Thirteen items end at row 19, just above the wording rows; a fourteenth would reach row 20
    // and switch the wording off.
    const int top = 3, left = 2, right = 77, bottom = top + static_cast<int>(items.size()) + 3;
    const shell::ScopedRegion saved(top, left, bottom, right);
    // The full wording of the highlighted item under the list, where the
    // list has wordings and leaves the rows free.
    const bool worded = bottom < kWordingTop &&
                        std::any_of(items.begin(), items.end(), [](const ChoiceItem& i) { return !i.wording.empty(); });
    const shell::ScopedRegion under(kWordingTop, 0, kRows - 1, kCols - 1);
    const shell::ScopedColour colour(shell::COLDLG());
    scr.box(top, left, bottom, right, kBoxDouble);
    scr.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', scr.standard());
    shell::say(top, left + (right - left - static_cast<int>(LEN(title))) / 2, title);
    shell::say(bottom, left + 2, " Spacja - zaznacz, Enter/Esc - zakończ, ←/→ - powrót/dalej ");
    // 0: " (brak)", then the items; the bar starts on the first mark held,
    // so that Enter keeps the marks.
    int at = 0;
    for (size_t i = 0; i < marked.size() && at == 0; ++i)
        if (marked[i]) at = static_cast<int>(i) + 1;
    ChoiceExit exit = ChoiceExit::Done;
    for (bool done = false; !done;) {
        for (int i = 0; i <= static_cast<int>(items.size()); ++i) {
            std::string line = i == 0 ? " (brak)" : items[i - 1].line;
            // The mark is drawn into a copy of the line; the item itself is shared and stays as it
            // was.
            if (i > 0 && marked[i - 1]) line.replace(line.find("[ ]"), 3, "[X]");
            const Attr a = i == at ? scr.enhanced() : scr.standard();
            shell::show(top + 1 + i, left + 2, PADR(line, right - left - 3), a);
        }
        // The bar counts from 1 for the items, hence the minus one; on " (brak)" an empty wording
        // clears the rows.
        if (worded) show_wording(at == 0 ? std::string() : items[static_cast<size_t>(at - 1)].wording);
        const int key = scr.inkey(kWaitForever);
        // Position 0 is " (brak)" and clears all the marks at once; position i flips the mark of
        // item i - 1.
        const auto toggle = [&](int i) {
            if (i == 0) {
                std::fill(marked.begin(), marked.end(), false);
            } else {
                marked[i - 1] = !marked[i - 1];
            }
        };
        switch (key) {
            case K_UP: at = std::max(0, at - 1); break;
            case K_DOWN: at = std::min(static_cast<int>(items.size()), at + 1); break;
            case K_SPACE: toggle(at); break;
            case K_ENTER:
            case K_ESC:
                // Enter on " (brak)" means no marks and clears them, whereas Esc on the same row
                // keeps what is marked.
                if (key == K_ENTER && at == 0) toggle(0);
                done = true;
                break;
            case K_LEFT:
                // Left and right also finish the list with its marks kept; they differ from Enter
                // in the exit value alone, which tells the caller which way to move on.
                exit = ChoiceExit::Previous;
                done = true;
                break;
            case K_RIGHT:
                exit = ChoiceExit::Next;
                done = true;
                break;
            default:
                // A hot key moves the bar to its item and flips the mark in one press, and small
                // letters work as capitals do: "a" reaches the eleventh GTU item.
                for (size_t i = 0; i < items.size(); ++i)
                    if (std::toupper(key) == items[i].key) {
                        at = static_cast<int>(i) + 1;
                        toggle(at);
                    }
        }
    }
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        if (marked[i]) out += (out.empty() ? "" : ",") + items[i].value;
    chosen = out;
    return exit;
}

namespace {

using form::CommonForm;
using form::kAmount;
using form::keep;
using form::Start;

// The screen copies of a sales document.
struct SalesForm : form::CommonForm {
    Value exp = std::string("N");
    // The full comma lists. The two values below are their copies padded or cut to 32 for the
    // screen, so whoever changes a list must renew its copy.
    std::string opcje, procedur;
    Value opcje_shown = SPACE(32), procedur_shown = SPACE(32);
    // The arrays are indexed by screen row. The first four slots are the taxed ones, so `vat` has
    // four elements and must not be indexed with a slot of 4 or more.
    Value net[7] = {Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0)};
    Value vat[4] = {Decimal(0), Decimal(0), Decimal(0), Decimal(0)};
    Value gross[7] = {Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0)};
    Date data_zap;
    Decimal kol36, kol37, kol38, kol39;
    KrejsEntry stored;  // the row being changed
    SalesForm() { uwagi = SPACE(20); }
};

// The screen's rows are the slots in their order: A, B, C, D, 0 %, exempt,
// not subject.
constexpr auto kSlotMembers = vat::slot_members<KrejsEntry>();

Decimal rate_of(const vat::Rates& r, int slot) { return vat::rate_of(r, vat::kSlots[static_cast<size_t>(slot)].id); }

// Fills the form from a register row; entry_of is the way back, so a field added to one belongs in
// the other as well.
void load(SalesForm& f, const KrejsEntry& e) {
    form::load_common(f, e, 20);
    f.data_zap = e.ZDATA_ZAP;
    f.exp = PADR(e.ZEXPORT, 1);
    f.opcje = ALLTRIM(e.ZOPCJE);
    f.procedur = ALLTRIM(e.ZPROCEDUR);
    f.opcje_shown = PADR(f.opcje, 32);
    f.procedur_shown = PADR(f.procedur, 32);
    for (size_t i = 0; i < kSlotMembers.size(); ++i) {
        const vat::SlotMembers<KrejsEntry>& m = kSlotMembers[i];
        f.net[i] = e.*m.net;
        // The row keeps net and VAT, so the gross is worked out here: 100.00 and 23.00 give
        // 123.00. A slot without a VAT member has a gross equal to its net.
        f.gross[i] = e.*m.net + (m.vat ? e.*m.vat : Decimal(0));
        if (m.vat) f.vat[i] = e.*m.vat;
    }
    f.rozr = PADR(e.ZROZRZAPS, 1);
    f.kol36 = e.ZKOL36;
    f.kol37 = e.ZKOL37;
    f.kol38 = e.ZKOL38;
    f.kol39 = e.ZKOL39;
    // The whole row is kept: entry_of builds on it, and the VAT fields compare against its
    // amounts.
    f.stored = e;
}

// Builds the row from what the form holds at this moment. It starts from the stored row, so
// members the form does not touch keep their values. The gross amounts are left out, as net and
// VAT already give them. The checks and proposals of the posting fields call it in the middle of
// the entry too, so it must not depend on a finished form.
KrejsEntry entry_of(const SalesForm& f, bool ins) {
    KrejsEntry e = f.stored;
    form::store_common(f, e, ins);
    e.ZDATA_ZAP = f.data_zap;
    e.ZEXPORT = f.exp.text();
    e.ZOPCJE = f.opcje;
    e.ZPROCEDUR = f.procedur;
    for (size_t i = 0; i < kSlotMembers.size(); ++i) {
        const vat::SlotMembers<KrejsEntry>& m = kSlotMembers[i];
        e.*m.net = f.net[i].number();
        // The VAT member pointer is null for the untaxed slots and must be tested before use.
        if (m.vat) e.*m.vat = f.vat[i].number();
    }
    e.ZROZRZAPS = f.rozr.text();
    e.ZKOL36 = f.kol36;
    e.ZKOL37 = f.kol37;
    e.ZKOL38 = f.kol38;
    e.ZKOL39 = f.kol39;
    return e;
}

// The amounts to post never exceed the document's net (a correction's
// negative net bounds them from below); refused with a message naming it.
bool within_net(const SalesForm& f, bool ins, const Decimal& posted) {
    // The limit is computed anew from the form, so it follows amounts changed a moment ago. With a
    // reference of 100.00, 120.00 is refused; with -100.00, -50.00 passes and -120.00 is refused.
    // The document kind "FP" has no limit.
    const Decimal reference = sales_reference(entry_of(f, ins));
    if (ALLTRIM(f.rodzdow.text()) == "FP" || (reference >= Decimal(0) ? posted <= reference : posted >= reference))
        return true;
    shell::KOM(4, 0,
               " Kwoty do zaksięgowania przekraczają wartość netto dokumentu: " + ALLTRIM(STR(reference, 12, 2)) + " ");
    return false;
}

// Supplies the sales parts of the common register screen: the base class runs the list and the
// entry and calls these overrides for the labels, fields, defaults and deletions. The books, the
// options, the rates and the net or gross mode are inherited members. The cast in own() relies on
// enter and show_document both naming SalesForm as their form type; another form type there would
// make it invalid.
class SalesScreen : public form::RegisterScreen {
public:
    using RegisterScreen::RegisterScreen;

private:
    std::string_view kind() const override { return "rejs"; }
    std::string_view catalogue() const override { return "KAT_SPR"; }
    void draw_background() override;
    void show_document() override;
    void show_rates(const Date& d) override;
    bool enter(Start start, const Record* document) override;
    bool own_key(int key, bool on_row) override;
    // The base class's deletion goes the strict way; the lenient one is reached through own_key
    // alone.
    void remove() override { remove_row(InvoiceRows::Refuse); }
    void help() override;
    Record document() override { return REJS_POBIERZDOK(m_b.doc()); }

    // Del refuses the rows of the invoices; Alt+Del deletes them too.
    void remove_row(InvoiceRows invoices);
    void show_totals(const SalesForm& f);

    // The sales parts of the entry form.
    static SalesForm& own(CommonForm& f) { return static_cast<SalesForm&>(f); }
    const form::FormLayout& layout() const override;
    Value* export_flag(CommonForm& f) override { return &own(f).exp; }
    void register_defaults(CommonForm& f, bool ins, const Record& r) override;
    void description_defaults(CommonForm& f, bool ins, const Record& d) override;
    void correction_checks(Get& g, CommonForm& f) override;
    void add_marks(GetList& gets, CommonForm& f, bool v7) override;
    void add_slots(GetList& gets, CommonForm& f) override;
    void add_posting(GetList& gets, CommonForm& f, bool ins) override;
};

// Draws the fixed labels. The rows between the heading on row 12 and row 20 are left to
// show_rates, since their labels change with the date.
void SalesScreen::draw_background() {
    draw_frame("REJESTR SPRZEDAŻY VAT");
    shell::say(8, 0, "Data sprzedaży:");
    shell::say(8, 30, "Data wystawienia:");
    shell::say(9, 0, "Korekta:");
    shell::say(9, 14, "Rodzaj dowodu:");
    shell::say(9, 40, "Eksport:");
    shell::say(9, 52, "UE:");
    shell::say(9, 60, "Kraj:");
    shell::say(10, 0, "GTU:");
    shell::say(10, 40, "Procedury:");
    shell::say(11, 0, "Sekcje VAT-7:");
    shell::say(12, 0, "Stawka        netto           VAT          brutto");
    shell::say(20, 0, "Sprzedaż marża:");
}

void SalesScreen::show_rates(const Date& d) {
    // The rates are kept in m_rates as well as shown, and the VAT fields calculate with them. A
    // changed date must therefore come through here before the VAT is worked out again.
    m_rates = form::rates_on(m_o.folder, d);
    for (int i = 0; i < 7; ++i) {
        const vat::Slot& slot = vat::kSlots[static_cast<size_t>(i)];
        const std::string label =
            slot.taxed() ? std::string(slot.label) + " " + STR(rate_of(m_rates, i), 2) + "%" : std::string(slot.label);
        // Held to 7 columns, so that a label ends before the net field at column 8.
        shell::say(13 + i, 0, PADR(label, 7));
    }
}

// Sums the amounts as the form holds them, so a caller must store a new amount first. Nets of
// 100.00 and 50.00 with a VAT of 23.00 show 150.00, 23.00 and 173.00.
void SalesScreen::show_totals(const SalesForm& f) {
    Decimal net, vat;
    for (const auto& v : f.net) net += v.number();
    for (const auto& v : f.vat) vat += v.number();
    // On a row of its own (row 19 holds the last slot's fields), wide enough
    // for the largest sums the slots hold: seven nets of 99999999.99.
    shell::say(20, 28, "RAZEM " + STR(net, 13, 2) + " " + STR(vat, 13, 2) + " " + STR(net + vat, 13, 2));
}

// A register or a sales description gives its defaults to a new document
// and to the fields still empty.
void take_defaults(SalesForm& f, bool ins, const Record& defaults) {
    // An empty default is skipped, so it never erases what the form already has.
    auto take = [&](const char* field, auto apply) {
        const std::string v = ALLTRIM(defaults.get(field).text());
        if (!v.empty()) apply(v);
    };
    take("RODZDOW", [&](const std::string& v) {
        // For a new document the default replaces even a filled field; for a changed one it enters
        // an empty field only. The three defaults below follow the same rule.
        if (ins || ALLTRIM(f.rodzdow.text()).empty()) f.rodzdow = PADR(v, 6);
    });
    take("OPCJE", [&](const std::string& v) {
        if (ins || f.opcje.empty()) f.opcje = v;
    });
    take("PROCEDUR", [&](const std::string& v) {
        if (ins || f.procedur.empty()) f.procedur = v;
    });
    take("SEK_CV7", [&](const std::string& v) {
        if (ins || ALLTRIM(f.sek.text()).empty()) f.sek = PADR(v, 2);
    });
    // Renewed after both lists may have changed, or the screen would go on showing the old marks.
    f.opcje_shown = PADR(f.opcje, 32);
    f.procedur_shown = PADR(f.procedur, 32);
}

const form::FormLayout& SalesScreen::layout() const {
    // Static because the caller receives a reference, which has to outlive this call.
    static const form::FormLayout kLayout{"S", sales_number_refusal, 16, 48, 11, 14, 20, 16};
    return kLayout;
}

void SalesScreen::register_defaults(CommonForm& f, bool ins, const Record& r) { take_defaults(own(f), ins, r); }

void SalesScreen::description_defaults(CommonForm& common, bool ins, const Record& d) {
    SalesForm& f = own(common);
    const std::string column = ALLTRIM(d.get("KOLUMNA").text());
    // The permitted columns depend on the ZRYCZALT setting, so a description naming a column
    // outside the current set gives none.
    const auto allowed = WV14_4_KOL("S", m_b.state().ZRYCZALT);
    // The column is taken for a new document or where none is set yet, so a column already chosen
    // in a changed document stays.
    if (!column.empty() && (ins || column_number(f.kol.text()) == 0) &&
        std::find(allowed.begin(), allowed.end(), column) != allowed.end())
        f.kol = PADR(column, 2);
    // The marks and the document kind are taken from descriptions of kind "S" alone; the column
    // above does not depend on the kind.
    if (ALLTRIM(d.get("RODZAJ").text()) == "S") take_defaults(f, ins, d);
}

void SalesScreen::correction_checks(Get& mark, CommonForm& common) {
    SalesForm& f = own(common);
    mark.when([](Get&) {
            form::hint(" T - Korekta       Z - Ulga na złe długi       N - żadne z powyższych ");
            // True lets the cursor into the field; the hint stays until a valid mark clears it.
            return true;
        })
        .valid([&f](Get& g) {
            const std::string k = g.value().text();
            if (k != "T" && k != "Z" && k != "N") return false;
            if (k == "Z") {
                // The date is edited in a copy, so Esc leaves the form's date alone.
                Value d = f.data_zap;
                auto& scr = current();
                const shell::ScopedRegion saved(10, 20, 12, 60);
                scr.box(10, 20, 12, 60, kBoxSingle);
                shell::say(11, 22, "Termin płatności lub data zapłaty:");
                GetList box;
                box.add(11, 50, d, "@D 9999.99.99");
                const auto r = read(box);
                // The mark "Z" cannot stand without a date: Esc or an empty date refuses it and
                // keeps the cursor on the mark.
                if (r.escaped || d.date().empty()) return false;
                f.data_zap = d.date();
            }
            // Completes the typed letter to a word on the screen: T becomes "Tak", N becomes "Nie"
            // and Z becomes "Z.D". The text is not stored.
            shell::say(9, 10, k == "T" ? "ak" : k == "Z" ? ".D" : "ie");
            form::hint("");
            return true;
        });
}

void SalesScreen::add_marks(GetList& gets, CommonForm& common, bool v7) {
    SalesForm& f = own(common);
    gets.add(9, 49, f.exp, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(9, 56, f.ue, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(9, 66, f.kraj, "@!");
    // The list opens on arrival and the answer is false either way, so the padded copy is never
    // typed into. Without v7 the field is passed by and no list opens.
    gets.add(10, 5, f.opcje_shown).when([&f, v7](Get&) {
        if (!v7) return false;
        multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", gtu_items(), f.opcje);
        f.opcje_shown = PADR(f.opcje, 32);
        return false;
    });
    gets.add(10, 51, f.procedur_shown).when([&f, v7](Get&) {
        if (!v7) return false;
        // The list works on a copy, which is then stored and shown again in its padded form.
        std::string chosen = f.procedur;
        ui::W14_PROCEDUR("S", chosen);
        f.procedur = chosen;
        f.procedur_shown = PADR(f.procedur, 32);
        return false;
    });
}

// In net mode the user enters the net and the VAT is proposed from it; in gross mode the gross is
// entered and both net and VAT come from it. The VAT can be corrected in either mode, and each
// step shows the totals again. The hooks keep references to the form, which must outlive the list
// of fields.
void SalesScreen::add_slots(GetList& gets, CommonForm& common) {
    SalesForm& f = own(common);
    for (int i = 0; i < 7; ++i) {
        const int row = 13 + i;
        if (!m_gross) {
            gets.add(row, 8, f.net[i], kAmount).valid([this, &f](Get&) {
                show_totals(f);
                return true;
            });
            if (i < 4)
                gets.add(row, 22, f.vat[i], kAmount)
                    .when([this, &f, i](Get& g) {
                        // A new row has no earlier net and passes null; a changed one passes the
                        // net it was stored with, next to the VAT now in the field.
                        const Decimal* stored = f.stored.INS ? nullptr : &(f.stored.*kSlotMembers[i].net);
                        // The VAT is set before the totals are drawn, because the field writes
                        // into f.vat, which show_totals adds up.
                        g.set_value(SUMPOWS(f.net[i].number(), rate_of(m_rates, i), f.vat[i].number(), stored));
                        show_totals(f);
                        return true;
                    })
                    .valid([this, &f](Get&) {
                        show_totals(f);
                        return true;
                    });
        } else {
            gets.add(row, 36, f.gross[i], kAmount).valid([this, &f, i](Get&) {
                // Without VAT the net is the gross itself. The taxed slots wait for the VAT field,
                // which splits the amount.
                if (i >= 4) f.net[i] = f.gross[i].number();
                show_totals(f);
                return true;
            });
            if (i < 4)
                gets.add(row, 22, f.vat[i], kAmount)
                    .when([this, &f, i](Get& g) {
                        const vat::SlotMembers<KrejsEntry>& m = kSlotMembers[i];
                        // The row holds no gross of its own, so the earlier one is rebuilt from
                        // net and VAT. The calculation then compares gross with gross, not with a
                        // net.
                        const Decimal stored_gross = f.stored.*m.net + f.stored.*m.vat;
                        const Decimal* stored = f.stored.INS ? nullptr : &stored_gross;
                        const NetVat nv = SUMPOWD(f.gross[i].number(), rate_of(m_rates, i), f.vat[i].number(), stored);
                        // Both halves of the split are stored before the totals, so that net and
                        // VAT add up from the same gross.
                        f.net[i] = nv.net;
                        g.set_value(nv.vat);
                        show_totals(f);
                        return true;
                    })
                    .valid([this, &f, i](Get& g) {
                        // The gross stays fixed when the VAT is corrected, and the net takes the
                        // difference: 123.00 with the VAT changed to 22.00 leaves a net of 101.00.
                        f.net[i] = f.gross[i].number() - g.value().number();  // SUMPODD
                        // In this mode the net has no entry field to redraw it, so it is written
                        // by hand in the place where net mode has its field.
                        shell::say(13 + i, 8, STR(f.net[i].number(), 11, 2));
                        show_totals(f);
                        return true;
                    });
        }
    }
}

// The fields depend on one another in order: the first amount opens its column, a second amount
// opens the second column, and a first amount of zero skips them. Changing the order would let a
// hook read a value not entered yet.
void SalesScreen::add_posting(GetList& gets, CommonForm& common, bool ins) {
    SalesForm& f = own(common);
    gets.add(21, 13, f.netto, kAmount)
        .when([this, &f, ins](Get& g) {
            // Taken from the form, so the posting follows the slots and the section just entered
            // and not the stored row.
            KrejsEntry e = entry_of(f, ins);
            if (ALLTRIM(e.ZSEK_CV7) == "DP") {
                // K.33 to K.36 of the return.
                Value a = f.kol36, b = f.kol37, c = f.kol38, d = f.kol39;
                auto& scr = current();
                const shell::ScopedRegion saved(8, 20, 14, 62);
                scr.box(8, 20, 14, 62, kBoxSingle);
                shell::say(8, 22, "Pola dodatkowe");
                shell::say(9, 22, "K.33 - spis z natury");
                shell::say(10, 22, "K.34 - zakup kas");
                shell::say(11, 22, "K.35 - nab.sr.transp.");
                shell::say(12, 22, "K.36 - nab.paliw siln.");
                GetList box;
                box.add(9, 46, a, kAmount);
                box.add(10, 46, b, kAmount);
                box.add(11, 46, c, kAmount);
                box.add(12, 46, d, kAmount);
                // The four amounts are edited in copies and go to the form together; Esc keeps the
                // earlier ones.
                if (!read(box).escaped) {
                    f.kol36 = a.number();
                    f.kol37 = b.number();
                    f.kol38 = c.number();
                    f.kol39 = d.number();
                }
            }
            // Proposed afresh whenever the cursor reaches the field, so amounts typed here earlier
            // are replaced by the calculated ones.
            const PostedAmounts amounts = SUMNETS(e, m_b.state().ZRYCZALT);
            f.netto2 = amounts.ZNETTO2;
            g.set_value(amounts.ZNETTO);
            return true;
        })
        .valid([this, &f, ins](Get& g) {
            // The first amount alone must keep within the net; the second is later checked
            // together with it.
            if (!within_net(f, ins, g.value().number())) return false;
            // Nothing to post: the column is set to its zero form, two characters wide in both
            // cases, and the second amount is cleared, so the hooks below pass over the remaining
            // posting fields.
            if (g.value().number().is_zero()) {  // VSUMNETS
                f.kol = m_b.state().ZRYCZALT ? std::string("00") : std::string("0 ");
                f.kol2 = f.kol;
                f.netto2 = Decimal(0);
            }
            return true;
        });
    gets.add(21, 33, f.kol)
        .when([this, &f](Get&) {
            // Without a first amount there is nothing to put in a column, so the field is skipped.
            if (f.netto.number().is_zero()) return false;
            form::hint(m_b.state().ZRYCZALT ? "Kolumna ewidencji: 5 - 13" : "Kolumna: 7 lub 8");
            return true;
        })
        .valid([this](Get& g) {
            // With ZRYCZALT, 5 to 13 are accepted, otherwise 7 or 8. A refused column keeps the
            // hint on the screen.
            const int c = column_number(g.value().text());
            const bool valid = m_b.state().ZRYCZALT ? (c >= 5 && c <= 13) : (c == 7 || c == 8);
            if (valid) form::hint("");
            return valid;
        });
    gets.add(21, 46, f.netto2, kAmount)
        .when([&f, ins](Get& g) {
            // The second amount is skipped when the first is zero, since it holds the part the
            // first leaves over.
            if (f.netto.number().is_zero()) return false;
            const Decimal reference = sales_reference(entry_of(f, ins));
            // Proposes the rest while no second amount is set: a reference of 100.00 with 60.00
            // posted gives 40.00. A negative rest gives 0. On leaving, both amounts count
            // together, so 60.00 and 50.00 against 100.00 are refused.
            if (reference != f.netto.number() && g.value().number().is_zero())
                g.set_value(std::max(Decimal(0), reference - f.netto.number()));
            return true;
        })
        .valid([&f, ins](Get& g) { return within_net(f, ins, f.netto.number() + g.value().number()); });
    gets.add(21, 67, f.kol2)
        .when([this, &f](Get&) {
            // A column without an amount has no meaning, so it is blanked and passed by.
            if (f.netto2.number().is_zero()) {
                f.kol2 = SPACE(2);
                return false;
            }
            // Outside ZRYCZALT there are two columns to choose from, so the proposal is the one
            // not taken: 7 gives "8 ", and 8 gives "7 ". A column already filled in is kept.
            if (!m_b.state().ZRYCZALT && ALLTRIM(f.kol2.text()).empty())
                f.kol2 = column_number(f.kol.text()) == 7 ? std::string("8 ") : std::string("7 ");
            return true;
        })
        .valid([this, &f](Get& g) {
            const int c = column_number(g.value().text());
            const bool valid = m_b.state().ZRYCZALT ? (c >= 5 && c <= 13) : (c == 7 || c == 8);
            // The two amounts must go to different columns, so repeating the first one is refused
            // even when it is in range.
            return valid && c != column_number(f.kol.text());
        });
    // The date and the total are passed as functions, so they are worked out from the form when
    // asked for and include amounts entered after this call. The total is the net and the VAT of
    // all the slots together.
    add_payment(
        gets, f, {}, [this, &f] { return register_date(f); },
        [&f, ins] {
            const KrejsEntry e = entry_of(f, ins);
            return vat::net_sum(e) + vat::vat_sum(e);
        });
}

// The row under the cursor is loaded into a fresh form and shown by the base class; the totals
// come last, from that same form.
void SalesScreen::show_document() { show_totals(show_form<SalesForm>(KREJS_WCZYTAJ(m_b.doc(), m_b.state()))); }

bool SalesScreen::enter(Start start, const Record* document) {
    KrejsEntry blank;
    // A blank document takes the setting from the options, or "N" where they leave it empty, and
    // today as its payment date.
    blank.ZROZRZAPS = m_o.PZROZRZAPS.empty() ? "N" : m_o.PZROZRZAPS;
    blank.ZZAP_DAT = Date::today();
    // The common entry is given the sales way to load a row and to post one. The loading function
    // is generic, so it accepts whichever source enter_form hands it.
    return enter_form<SalesForm>(
        start, document, blank, [this](const auto& from) { return KREJS_WCZYTAJ(from, m_b.state()); },
        [this](const KrejsEntry& e) { return KREJS_KSIEGUJ(m_b, e); });
}

void SalesScreen::help() {
    shell::WYSWIETLPOMOC(
        {"[PgUp/PgDn].......poprzednia/następna strona", "[Home/End]........pierwsza/ostatnia pozycja",
         "[Ins].............wpisywanie", "[M]...............modyfikacja pozycji",
         "[I]...............import z pliku JPK / SaldeoSMART", "[W]...............grupowa weryf. stat. VAT",
         "[B]...............przełącz wprowadzanie nettem/bruttem", "[K]...............kopiowanie dokumentu",
         "[Del].............kasowanie pozycji", "[Ctrl+Del]........kasowanie wszystkich pozycji miesiąca",
         "[F5 ].............kopiowanie dokumentu do bufora", "[Shift+F5]........kopiowanie wsystkich dok. do bufora",
         "[F6 ].............wstawianie dokumentu z bufora", "[F9 ].............szukanie złożone",
         "[F10].............szukanie dnia", "[Esc].............wyjście"});
}

// Handles the keys peculiar to sales and passes the rest to the base class. True reports the key
// as dealt with, even where the user declined or no row was under the cursor.
bool SalesScreen::own_key(int key, bool on_row) {
    switch (key) {
        case K_CTRL_F10:
            // The question is asked only on a row, as there is no document to change elsewhere.
            if (on_row && shell::TNESC("Czy chcesz edytować ten dokument? (T/N)")) edit(Start::Change, nullptr);
            return true;
        case K_ALT_DEL_CODE:
            if (on_row) remove_row(InvoiceRows::Allow);
            return true;
        case K_CTRL_DEL_CODE: {
            // Two questions must both be answered with yes before a whole month goes; the second
            // is not asked after a refusal of the first.
            if (!shell::TNESC("   Czy skasować wszystkie pozycje w miesiącu? (T/N)   ") ||
                !shell::TNESC("   Czy na pewno skasować wszystkie pozycje w miesiącu? (T/N)   "))
                return true;
            form::hint("Kasowanie. Proszę czekać.");
            auto n = KREJS_USUNMIESIAC(m_b);
            if (!n.ok()) shell::KOMUN(n.error().message);
            // The rows are read again and the list returns to the first one after a failure too,
            // so the screen does not rest on rows held from before the deletion.
            month_rows();
            m_list.step(shell::Step::First);
            return true;
        }
        default: return RegisterScreen::own_key(key, on_row);
    }
}

void SalesScreen::remove_row(InvoiceRows invoices) {
    // The strict way stops at an invoice's row before the deletion begins. The same choice is
    // passed on to KREJS_USUN, so both places follow one rule.
    if (invoices == InvoiceRows::Refuse && invoice_row_refused()) return;
    delete_row([this, invoices] { return KREJS_USUN(m_b, invoices); });
}

}  // namespace

// The common runner supplies the books and the screen is built on them inside the call. The form,
// the rates and the entry mode held by the screen object therefore last no longer than this one
// run.
Status KREJS(const RegisterScreenOptions& options) {
    return form::run_register_screen(options, "REJS", [&](RegisterBooks& b) { return SalesScreen(options, b).run(); });
}

}  // namespace tvx::ledger
