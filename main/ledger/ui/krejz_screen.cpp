// The purchase register screen KREJZ.
#include <algorithm>
#include <optional>

#include "base/helpers.h"
#include "base/month.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/register_common.h"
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

// Runs the purchase register screen: it draws the frame, shows the current document and lets the
// user enter, change, delete or mark one. An entry travels as a KrejzEntry, which load spreads
// into a PurchaseForm of editable values and entry_of gathers back, starting from the copy kept in
// stored. PurchaseScreen supplies the purchase parts to the common register form, and its field
// checks recompute tax, totals and book amounts as the user moves through them. The steps lean on
// each other: rates must be set before the slot fields compute tax, and the posting date must be
// accepted before the book amounts and columns open. The six VAT slots share one index from 0 to 5
// across the form arrays, the screen rows and the record fields.
const TextVar PARAM_KS5V{"PARAM_KS5V"};
using form::CommonForm;
using form::kAmount;
using form::keep;
using form::Start;

// Trims first, so the blank option " " counts as no vehicle. P counts as a vehicle here although
// show_totals applies no fraction for it.
bool vehicle(std::string_view o) {
    const std::string v = ALLTRIM(o);
    return v == "2" || v == "5" || v == "7" || v == "P";
}

// Slots in screen order: A, B, C, 0 %, exempt, D.
constexpr vat::SlotId kScreenSlots[6] = {vat::SlotId::A,    vat::SlotId::B,      vat::SlotId::C,
                                         vat::SlotId::Zero, vat::SlotId::Exempt, vat::SlotId::D};
// The index is the screen position from 0 to 5 and is not checked; a caller must stay inside
// kScreenSlots.
const vat::Slot& screen_slot(int i) { return vat::slot(kScreenSlots[i]); }

// Holds the values the fields edit. A new form starts with zero amounts, kind P and deduction O in
// each slot, so a slot the user never visits still passes the field checks. The gross array has no
// field of its own in the record; load derives it from net and tax.
struct PurchaseForm : form::CommonForm {
    Value dataks = Date();
    Value trojstr = std::string("N"), opcje = std::string(" ");
    Value net[6], vat[6], gross[6], sp[6], zom[6];
    std::string k16opis;
    Decimal kol47, kol48, kol49, kol50;
    // The entry as it was loaded. entry_of builds on it, so record fields the form does not edit
    // survive a save, and the tax and net fields compare against its amounts.
    KrejzEntry stored;
    PurchaseForm() {
        uwagi = SPACE(14);
        for (int i = 0; i < 6; ++i) {
            net[i] = vat[i] = gross[i] = Decimal(0);
            sp[i] = std::string("P");
            zom[i] = std::string("O");
        }
    }
};

// Entry-record fields of a screen slot.
struct SlotFields {
    // These point into the entry handed to slot_fields and are valid only as long as that entry
    // lives. The tax and deduction pointers are null where the slot has no such member, so test
    // them before use.
    Decimal* net;
    Decimal* vat;
    std::string* sp;
    std::string* zom;
};
SlotFields slot_fields(KrejzEntry& e, int i) {
    static constexpr auto members = vat::slot_members<KrejzEntry>();
    // Indexed by slot id, not by screen position: reordering kScreenSlots moves rows on the screen
    // without mixing up record fields.
    const vat::SlotMembers<KrejzEntry>& m = members[static_cast<size_t>(kScreenSlots[i])];
    return {&(e.*m.net), m.vat ? &(e.*m.vat) : nullptr, &(e.*m.kind), m.deduction ? &(e.*m.deduction) : nullptr};
}

void load(PurchaseForm& f, const KrejzEntry& src) {
    // A copy is needed because slot_fields hands out writable pointers and src is const.
    KrejzEntry e = src;
    form::load_common(f, e, 14);
    f.dataks = e.ZDATAKS;
    f.trojstr = PADR(e.ZTROJSTR, 1);
    f.opcje = PADR(e.ZOPCJE, 1);
    for (int i = 0; i < 6; ++i) {
        const SlotFields s = slot_fields(e, i);
        f.net[i] = *s.net;
        f.vat[i] = s.vat ? *s.vat : Decimal(0);
        // Gross is rebuilt as net plus tax, for example 100.00 and 23.00 give 123.00; a slot
        // without a tax member has gross equal to net.
        f.gross[i] = *s.net + (s.vat ? *s.vat : Decimal(0));
        // Older or blank marks are filled with the same defaults a new form has, since the field
        // checks refuse a blank.
        f.sp[i] = PADR(s.sp->empty() ? "P" : *s.sp, 1);
        f.zom[i] = PADR(s.zom ? (s.zom->empty() ? "O" : *s.zom) : "O", 1);
    }
    f.k16opis = e.ZK16OPIS;
    f.rozr = PADR(e.ZROZRZAPZ, 1);
    f.kol47 = e.ZKOL47;
    f.kol48 = e.ZKOL48;
    f.kol49 = e.ZKOL49;
    f.kol50 = e.ZKOL50;
    f.stored = src;
}

// The reverse of load, called both for the final entry and in the middle of editing, where the
// amount fields need a whole entry to compute from. It changes nothing in the form.
KrejzEntry entry_of(const PurchaseForm& f, bool ins) {
    KrejzEntry e = f.stored;
    form::store_common(f, e, ins);
    e.ZDATAKS = f.dataks.date();
    e.ZTROJSTR = f.trojstr.text();
    e.ZOPCJE = PADR(f.opcje.text(), 1);
    for (int i = 0; i < 6; ++i) {
        const SlotFields s = slot_fields(e, i);
        *s.net = f.net[i].number();
        // Slots without a tax or deduction member drop the form's value, which is just the
        // placeholder load or the constructor put there.
        if (s.vat) *s.vat = f.vat[i].number();
        *s.sp = f.sp[i].text();
        if (s.zom) *s.zom = f.zom[i].text();
    }
    e.ZK16OPIS = f.k16opis;
    e.ZROZRZAPZ = f.rozr.text();
    e.ZKOL47 = f.kol47;
    e.ZKOL48 = f.kol48;
    e.ZKOL49 = f.kol49;
    e.ZKOL50 = f.kol50;
    return e;
}

class PurchaseScreen : public form::RegisterScreen {
public:
    using RegisterScreen::RegisterScreen;

private:
    std::string_view kind() const override { return "rejz"; }
    std::string_view catalogue() const override { return "KAT_ZAK"; }
    void draw_background() override;
    void show_document() override;
    void show_rates(const Date& d) override;
    bool enter(Start start, const Record* document) override;
    bool own_key(int key, bool on_row) override;
    void remove() override;
    void help() override;
    Record document() override { return REJZ_POBIERZDOK(m_b.doc()); }

    void show_totals(const PurchaseForm& f);

    // The purchase parts of the entry form.
    static PurchaseForm& own(CommonForm& f) { return static_cast<PurchaseForm&>(f); }
    const form::FormLayout& layout() const override;
    void register_defaults(CommonForm& f, bool ins, const Record& r) override;
    void description_defaults(CommonForm& f, bool ins, const Record& d) override;
    void remarks_checks(Get& g, CommonForm& f, bool ins) override;
    void correction_checks(Get& g, CommonForm& f) override;
    void date_accepted(CommonForm& f, bool ins, const Date& d) override;
    void add_marks(GetList& gets, CommonForm& f, bool v7) override;
    void add_slots(GetList& gets, CommonForm& f) override;
    void add_posting(GetList& gets, CommonForm& f, bool ins) override;
    bool column_box(Get& g, PurchaseForm& f);
    bool corrections(PurchaseForm& f);
    void ift2();
    // Reads the rates that show_rates put in m_rates, so a change of date has to go through
    // show_rates before any tax is computed.
    Decimal rate(int slot) const { return vat::rate_of(m_rates, kScreenSlots[slot]); }
};

// Draws just the fixed labels. Rows 12 to 17 are left to show_rates and row 18 to show_totals, so
// moving a row here means moving it there and in the field positions too.
void PurchaseScreen::draw_background() {
    draw_frame("REJESTR ZAKUPU VAT");
    shell::say(8, 0, "Data zakupu:");
    shell::say(8, 30, "Data wpływu:");
    shell::say(9, 0, "Korekta:");
    shell::say(9, 14, "Rodzaj dowodu:");
    shell::say(9, 38, "UE:");
    shell::say(9, 46, "Kraj:");
    shell::say(9, 56, "Trójstronna:");
    shell::say(10, 0, "Opcje:");
    shell::say(10, 14, "Sekcje VAT-7:");
    shell::say(11, 0, "Stawka        netto           VAT   rodzaj sprz.");
    shell::say(19, 0, "Zakup marża:");
    shell::say(20, 0, "Data księgowania:");
}

void PurchaseScreen::show_rates(const Date& d) {
    // Must come before the loop, because rate reads m_rates for the labels.
    m_rates = form::rates_on(m_o.folder, d);
    for (int i = 0; i < 6; ++i) {
        const vat::Slot& slot = screen_slot(i);
        const std::string label =
            slot.taxed() ? std::string(slot.label) + " " + STR(rate(i), 2) + "%" : std::string(slot.label);
        // Padding to 7 wipes a longer label left from an earlier date and stops just short of the
        // net column at 8.
        shell::say(12 + i, 0, PADR(label, 7));
    }
}

// Sums the form's current values, not the stored entry, so the field checks call it after each
// amount they accept or compute.
void PurchaseScreen::show_totals(const PurchaseForm& f) {
    Decimal net, vat;
    for (const auto& v : f.net) net += v.number();
    for (const auto& v : f.vat) vat += v.number();
    // With a vehicle option the deductible half is stored; the gross holds the whole tax.
    const bool car = vehicle(f.opcje.text());
    // Tax is added a second time for a vehicle: net 1000.00 with tax 115.00 gives 1230.00, where
    // 1115.00 would be the sum of the columns.
    Decimal gross = net + vat + (car ? vat : Decimal(0));
    const std::string o = ALLTRIM(f.opcje.text());
    // Options 2, 5 and 7 then show a fraction of that gross: with option 5 the 1230.00 becomes
    // 615.00. The net and tax sums on the same line stay unscaled.
    if (o == "2") gross = (gross * "0.2"_dec).round(2);
    if (o == "5") gross = (gross * "0.5"_dec).round(2);
    if (o == "7") gross = (gross * "0.75"_dec).round(2);
    // The sums end under their columns, wide enough for the largest the
    // slots hold (six nets of 99999999.99, and the gross with a vehicle's
    // whole tax).
    shell::say(18, 0, "RAZEM " + STR(net, 13, 2) + " " + STR(vat, 13, 2) + "   brutto " + STR(gross, 14, 2));
}

// Lets the user pick a book column and writes it to the given field, so one box serves both kol
// and kol2. Returns false when no column was picked, leaving the field as it was.
bool PurchaseScreen::column_box(Get& g, PurchaseForm& f) {
    std::string v = ALLTRIM(g.value().text());
    if (!form::code_box(
            "Wpisz kolumne ksiegi:",
            {"10 - zakup towarow i materialow", "11 - koszty uboczne zakupu", "12 - wynagrodzenia w gotowce i naturze",
             "13 - pozostale koszty", "15 - (kolumna wolna)", "16 - koszty działalności badawczej"},
            {"10", "11", "12", "13", "15", "16"}, v, 2))
        return false;
    keep(g, PADR(v, 2));
    if (v == "16") {
        // Padding gives the input field its width of 30; the padding is trimmed off again before
        // the text is kept.
        Value opis = PADR(f.k16opis, 30);
        auto& scr = current();
        const shell::ScopedRegion saved(10, 10, 12, 70);
        scr.box(10, 10, 12, 70, kBoxSingle);
        shell::say(11, 12, "Opis kosztu działal. badawczej");
        GetList box;
        box.add(11, 43, opis, "@!");
        // Escape here drops just the new description: column 16 stays chosen and the function
        // still returns true.
        if (!read(box).escaped) f.k16opis = RTRIM(opis.text());
    }
    return true;
}

// Edits copies of the four correction amounts and writes them back together, so Esc leaves the
// form untouched. The labels K.44 to K.47 stand in order for the members kol47 to kol50.
bool PurchaseScreen::corrections(PurchaseForm& f) {
    Value a = f.kol47, b = f.kol48, c = f.kol49, d = f.kol50;
    auto& scr = current();
    const shell::ScopedRegion saved(8, 20, 14, 62);
    // The box is filled: the form's fields below must not show through.
    scr.box(8, 20, 14, 62, std::string(kBoxSingle) + " ");
    shell::say(8, 22, "Korekta podatku naliczonego");
    shell::say(9, 22, "K.44 - od nabyć śr.t.");
    shell::say(10, 22, "K.45 - pozost. nabyć");
    shell::say(11, 22, "K.46 - art. 89b ust. 1");
    shell::say(12, 22, "K.47 - art. 89b ust. 4");
    GetList box;
    box.add(9, 46, a, kAmount);
    box.add(10, 46, b, kAmount);
    box.add(11, 46, c, kAmount);
    box.add(12, 46, d, kAmount);
    const bool ok = !read(box).escaped;
    if (ok) {
        f.kol47 = a.number();
        f.kol48 = b.number();
        f.kol49 = c.number();
        f.kol50 = d.number();
    }
    return ok;
}

// A register or a purchase description gives its kind of document, its
// option and its VAT-return marks to a new document and to the fields still
// empty.
void take_defaults(PurchaseForm& f, bool ins, const Record& r) {
    const std::string rodz = ALLTRIM(r.get("RODZDOW").text()), opc = LEFT(ALLTRIM(r.get("OPCJE").text()), 1),
                      sek = ALLTRIM(r.get("SEK_CV7").text());
    // An empty source field gives nothing, even to a new document, so a description without a
    // value does not wipe what the register supplied.
    if (!rodz.empty() && (ins || ALLTRIM(f.rodzdow.text()).empty())) f.rodzdow = PADR(rodz, 6);
    if (!opc.empty() && (ins || ALLTRIM(f.opcje.text()).empty())) f.opcje = PADR(opc, 1);
    if (!sek.empty() && (ins || ALLTRIM(f.sek.text()).empty())) f.sek = PADR(sek, 2);
}

const form::FormLayout& PurchaseScreen::layout() const {
    static const form::FormLayout kLayout{"Z", purchase_number_refusal, 13, 43, 10, 28, 19, 13};
    return kLayout;
}

void PurchaseScreen::register_defaults(CommonForm& f, bool ins, const Record& r) { take_defaults(own(f), ins, r); }

void PurchaseScreen::description_defaults(CommonForm& common, bool ins, const Record& d) {
    PurchaseForm& f = own(common);
    const std::string column = ALLTRIM(d.get("KOLUMNA").text());
    // A description's column outside this list is ignored. Column 15 can be picked in the box but
    // is not taken over from a description.
    static const std::vector<std::string> kColumns = {"10", "11", "12", "13", "16"};
    if (!column.empty() && (ins || ALLTRIM(f.kol.text()).empty()) &&
        std::find(kColumns.begin(), kColumns.end(), column) != kColumns.end())
        f.kol = PADR(column, 2);
    // The column above is taken from a description of any kind; the document kind, option and VAT
    // marks come just from one marked Z.
    if (ALLTRIM(d.get("RODZAJ").text()) != "Z") return;
    take_defaults(f, ins, d);
}

// Fills blank remarks with the register date, for new documents only, so remarks cleared in an
// existing document stay blank. The check keeps a reference to the form, which must outlive the
// field list.
void PurchaseScreen::remarks_checks(Get& remarks, CommonForm& common, bool ins) {
    remarks.valid([this, &common, ins](Get& g) {
        if (ins && ALLTRIM(g.value().text()).empty()) {
            const Date d = register_date(common);
            char text[16];
            // 7 March 2024 becomes "datRZ:24.03.07", which is 14 characters: exactly the width of
            // the remarks field, and it fits the 16-byte buffer with its terminator.
            std::snprintf(text, sizeof text, "datRZ:%02d.%02d.%02d", d.year() % 100, d.month(), d.day());
            keep(g, PADR(text, 14));
        }
        return true;
    });
}

void PurchaseScreen::correction_checks(Get& mark, CommonForm&) {
    mark.valid([](Get& g) {
        // Completes the typed letter on screen to "Tak" or "Nie"; the answer itself stays one
        // letter and is not refused here.
        shell::say(9, 10, g.value().text() == "T" ? "ak" : "ie");
        return true;
    });
}

void PurchaseScreen::date_accepted(CommonForm& common, bool ins, const Date& d) {
    // The posting date is proposed for new documents alone: the register date when the setting is
    // W, otherwise the date just accepted. In an existing document a changed date leaves the
    // stored posting date alone.
    if (ins) own(common).dataks = m_o.PARADATAKS == "W" ? register_date(common) : d;
}

void PurchaseScreen::add_marks(GetList& gets, CommonForm& common, bool) {
    PurchaseForm& f = own(common);
    gets.add(9, 42, f.ue, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(9, 52, f.kraj, "@!");
    // Reached only when the UE mark is T; otherwise the field is skipped and keeps the value it
    // has.
    gets.add(9, 69, f.trojstr, "!").when([&f](Get&) { return f.ue.text() == "T"; }).valid([](Get& g) {
        return g.value().text() == "T" || g.value().text() == "N";
    });
    // The option feeds the tax calculation of the slot fields, which come after it, and the gross
    // in show_totals.
    gets.add(10, 7, f.opcje, "!")
        .when([](Get&) {
            form::hint("Opcje:  P - pojazdy 100%, 7 - poj.75%, 5 - poj.50%, 2 - poj.20% lub puste - inne");
            return true;
        })
        .valid([](Get& g) {
            const std::string o = g.value().text();
            const bool valid = o == " " || o.empty() || o == "2" || o == "5" || o == "7" || o == "P";
            if (valid) form::hint("");
            return valid;
        });
}

// Lays out one row per slot in one of two ways. In net mode the user types the net and the tax is
// proposed from it; in gross mode the typed gross is split into net and tax. Untaxed slots use the
// net field in both modes, as there is nothing to split.
void PurchaseScreen::add_slots(GetList& gets, CommonForm& common) {
    PurchaseForm& f = own(common);
    for (int i = 0; i < 6; ++i) {
        const int row = 12 + i;
        const bool taxed = screen_slot(i).taxed();
        if (!m_gross || !taxed) {
            gets.add(row, 8, f.net[i], kAmount).valid([this, &f](Get&) {
                show_totals(f);
                return true;
            });
            if (taxed)
                gets.add(row, 22, f.vat[i], kAmount)
                    .when([this, &f, i](Get& g) {
                        // Copied because slot_fields needs a writable entry while stored must not
                        // change.
                        KrejzEntry stored = f.stored;
                        const Decimal stored_net = *slot_fields(stored, i).net;
                        // The tax is worked out on entering the field, so it follows the net just
                        // typed. The tax already there and the stored net are passed along; a new
                        // document has no stored net and passes null.
                        keep(g, SUMPOWZ(f.net[i].number(), rate(i), f.vat[i].number(),
                                        f.stored.INS ? nullptr : &stored_net, f.opcje.text()));
                        show_totals(f);
                        return true;
                    })
                    .valid([this, &f](Get&) {
                        show_totals(f);
                        return true;
                    });
        } else {
            gets.add(row, 8, f.gross[i], kAmount).valid([this, &f, i](Get&) {
                // Both halves are set from one result, so net and tax stay a matching pair before
                // the user reaches the tax field.
                const NetVat nv = SUMPOWZB(f.gross[i].number(), rate(i), f.opcje.text());
                f.net[i] = nv.net;
                f.vat[i] = nv.vat;
                show_totals(f);
                return true;
            });
            gets.add(row, 22, f.vat[i], kAmount).valid([this, &f, i](Get& g) {
                // In gross mode the gross stays fixed and a corrected tax moves the net: gross
                // 123.00 with the tax changed from 23.00 to 22.99 turns net 100.00 into 100.01.
                f.net[i] = f.gross[i].number() - g.value().number();  // SUMPODZB
                show_totals(f);
                return true;
            });
        }
        gets.add(row, 38, f.sp[i], "!").valid([](Get& g) {
            if (g.value().text() == "S" || g.value().text() == "P") {
                form::hint("");
                return true;
            }
            form::hint("Wprowadź:   S-zakup środka trwałego   lub   P-pozostałe zakupy");
            return false;
        });
        // Position 4 is the exempt slot in kScreenSlots, which has no deduction field; this number
        // has to follow if the order changes.
        if (i != 4)
            gets.add(row, 44, f.zom[i], "!").valid([](Get& g) {
                const std::string v = g.value().text();
                if (v == "Z" || v == "O" || v == "M") {
                    form::hint("");
                    return true;
                }
                form::hint("ZAKUPY   Z-bez odliczeń,  O-do sprzedaży opodatkowanej  lub  M-mieszanej");
                return false;
            });
    }
}

// Adds the book fields and the payment part. With ZRYCZALT set, book is false and the date,
// amounts and columns are skipped. The fields depend on each other in order: an empty date closes
// both amounts, and a zero amount closes its column.
void PurchaseScreen::add_posting(GetList& gets, CommonForm& common, bool ins) {
    PurchaseForm& f = own(common);
    const bool book = !m_b.state().ZRYCZALT;
    const PostingState& st = m_b.state();
    gets.add(20, 18, f.dataks, "@D 9999.99.99")
        .when([this, &f, book](Get&) {
            if (!book) return false;
            // The correction box opens on the way into the posting date. With ZRYCZALT this field
            // is skipped, and the payment part opens the box instead.
            if (f.korekta.text() == "T") corrections(f);  // W1_6KZ
            return true;
        })
        .valid([this, &f, &st](Get& g) {
            const Date d = g.value().date();
            if (!d.empty() && std::to_string(d.year()) == st.PARAM_ROK) {
                // A booking month closed is refused here, before the rest is typed.
                auto closed = m_b.month_closed(Month(d.month()));
                // Refuses only when the query succeeded and says the month is closed; a failed
                // query lets the date through at this point.
                if (closed.ok() && *closed) {
                    shell::KOM(3, 0, closed_month_text(Month(d.month()), "księgowania "));
                    return false;
                }
            }
            // An empty date or one from another year is accepted after a message, but as a
            // document that is not posted: the date, first amount and its column are cleared, and
            // the amount fields that follow then skip themselves.
            if (d.empty() || std::to_string(d.year()) != st.PARAM_ROK) {
                shell::KOM(3, 0,
                           d.empty() ? "Dokument nie będzie zaksięgowany do księgi"
                                     : "Księgowanie do księgi z innych lat musisz wykonać jako niezależne księgowania");
                keep(g, Date());
                f.netto = Decimal(0);
                f.kol = SPACE(2);
            }
            return true;
        });
    gets.add(21, 13, f.netto, kAmount)
        .when([this, &f, ins, book](Get& g) {
            if (!book || f.dataks.date().empty()) return false;
            const Decimal stored = f.stored.ZNETTO;
            // Recomputed from the whole form on each entry into the field, so changes in the
            // slots, options or corrections are picked up. The stored amount is passed only for an
            // existing document.
            keep(g, SUMNETZ(entry_of(f, ins), PARAM_KS5V.get(), ins ? nullptr : &stored, m_b.state()));
            return true;
        })
        .valid([&f](Get& g) {
            // No amount means no column, and the blank column also keeps the column box from
            // opening.
            if (g.value().number().is_zero()) f.kol = SPACE(2);
            return true;
        });
    gets.add(21, 33, f.kol).when([this, &f, book](Get& g) {
        if (!book || f.netto.number().is_zero()) return false;
        // The box does all the input, so the result is forced to false and the field itself is
        // never edited by hand.
        return column_box(g, f) && false;
    });
    gets.add(21, 46, f.netto2, kAmount).when([this, &f, ins, book](Get& g) {
        if (!book || f.dataks.date().empty()) return false;
        const Decimal reference = purchase_reference(entry_of(f, ins), PARAM_KS5V.get());
        // Proposes the part not covered by the first amount, and only while the second is zero: a
        // reference of 1000.00 with 600.00 in the first gives 400.00. An amount already there is
        // kept.
        if (g.value().number().is_zero() && reference != f.netto.number()) keep(g, reference - f.netto.number());
        return true;
    });
    gets.add(21, 67, f.kol2).when([this, &f, book](Get& g) {
        if (!book || f.netto2.number().is_zero()) {
            f.kol2 = SPACE(2);
            return false;
        }
        // Asks again while the second column equals the first, so one document does not post both
        // amounts to the same column. Escaping the box ends the loop.
        for (;;) {
            if (!column_box(g, f)) return false;
            if (ALLTRIM(f.kol2.text()) != ALLTRIM(f.kol.text())) return false;
        }
    });
    add_payment(
        gets, f,
        [this, &f] {
            if (m_b.state().ZRYCZALT && f.korekta.text() == "T") corrections(f);
        },
        // The due date runs from the purchase date.
        [&f] { return f.datas.date(); }, [&f, ins] { return purchase_gross(entry_of(f, ins)); });
}

void PurchaseScreen::show_document() {
    // The form built for display is passed straight on, so the totals come from the same values
    // that were just shown.
    show_totals(show_form<PurchaseForm>(KREJZ_WCZYTAJ(m_b.doc(), m_b.state())));
    if (m_b.doc().text("IFT2") == "T") current().say(2, 50, "IFT-2 (" + ALLTRIM(m_b.doc().text("IFT2SEK")) + ")");
}

bool PurchaseScreen::enter(Start start, const Record* document) {
    KrejzEntry blank;
    // Defaults for an entry begun from nothing: the settlement mark falls back to N when the
    // setting is empty, and the payment date is today.
    blank.ZROZRZAPZ = m_o.PZROZRZAPZ.empty() ? "N" : m_o.PZROZRZAPZ;
    blank.ZZAP_DAT = Date::today();
    // The shared routine gets two steps: one reads an entry from whatever record it is given, the
    // other posts the finished entry to the books.
    return enter_form<PurchaseForm>(
        start, document, blank, [this](const auto& from) { return KREJZ_WCZYTAJ(from, m_b.state()); },
        [this](const KrejzEntry& e) { return KREJZ_KSIEGUJ(m_b, e); });
}

void PurchaseScreen::ift2() {
    dbf::Table& t = m_b.doc();
    auto& scr = current();
    Value flag = PADR(t.text("IFT2").empty() ? "N" : t.text("IFT2"), 1);
    Value section = PADR(ALLTRIM(t.text("IFT2SEK")), 1);
    Value amount = t.number("IFT2KWOT");
    // With no amount stored, both book amounts together are proposed, rounded to whole units:
    // 1200.40 and 300.30 give 1501.
    if (amount.number().is_zero()) amount = (t.number("NETTO") + t.number("NETTO2")).round(0);
    shell::ScopedRegion saved(8, 14, 13, 66);
    scr.box(8, 14, 13, 66, kBoxDouble);
    shell::say(8, 24, "WYKAZYWANIE W DEKLARACJI IFT-2R");
    shell::say(9, 16, "Wykaż w deklaracji IFT-2R (Tak/Nie)");
    shell::say(10, 16, "Rodzaj przychodu (sekcja D, 1-9)");
    shell::say(11, 16, "Wykazana kwota");
    GetList box;
    box.add(9, 54, flag, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    box.add(10, 54, section, "9").valid([](Get& g) {
        // A blank section converts to 0 and is refused by the range check.
        const int v = static_cast<int>(VAL(g.value().text()).to_int());
        return v >= 1 && v <= 9;
    });
    // With the mark N the amount is skipped, so its check for a positive value does not apply
    // then.
    box.add(11, 50, amount, "99999999999").when([&flag](Get&) { return flag.text() == "T"; }).valid([](Get& g) {
        return g.value().number() > Decimal(0);
    });
    const bool ok = !read(box).escaped;
    // The covered region is put back before the save, so an error message appears over the
    // register and not over the box.
    saved.restore();
    if (!ok) return;
    const Status st = KREJZIFT2_ZAPISZ(m_b, flag.text(), section.text(), amount.number());
    if (!st.ok()) shell::KOMUN(st.error().message);
}

bool PurchaseScreen::own_key(int key, bool on_row) {
    if (key != 'F' && key != 'f') return RegisterScreen::own_key(key, on_row);
    // Off a row the key is still reported as handled, so it does not go on to the common keys.
    if (!on_row) return true;
    // The claim on the row is held for as long as the box is open and through the save; without it
    // the key does nothing.
    shell::EditClaim lock(m_b.doc());
    if (lock.held()) ift2();
    return true;
}

void PurchaseScreen::remove() {
    // The refusal test comes first, so a refused row never reaches the deletion. The deletion is
    // passed as a callback for delete_row to run.
    if (!invoice_row_refused()) delete_row([this] { return KREJZ_USUN(m_b); });
}

void PurchaseScreen::help() {
    shell::WYSWIETLPOMOC(
        {"[PgUp/PgDn].......poprzednia/następna strona", "[Home/End]........pierwsza/ostatnia pozycja",
         "[Ins].............wpisywanie", "[M]...............modyfikacja pozycji",
         "[I]...............import z pliku JPK / SaldeoSMART", "[W]...............grupowa weryf. stat. VAT",
         "[B]...............przełącz wprowadzanie nettem/bruttem",
         "[F]...............wykazywanie dokumentu w dek. IFT-2R", "[K]...............kopiowanie dokumentu",
         "[Del].............kasowanie pozycji", "[F5 ].............kopiowanie dokumentu do bufora",
         "[Shift+F5]........kopiowanie wsystkich dok. do bufora", "[F6 ].............wstawianie dokumentu z bufora",
         "[F9 ].............szukanie złożone", "[F10].............szukanie dnia", "[Esc].............wyjście"});
}

}  // namespace

// The screen is built over the books that run_register_screen hands in and lives just for the one
// run; the references it holds must stay valid until run returns.
Status KREJZ(const RegisterScreenOptions& options) {
    return form::run_register_screen(options, "REJZ",
                                     [&](RegisterBooks& b) { return PurchaseScreen(options, b).run(); });
}

}  // namespace tvx::ledger
