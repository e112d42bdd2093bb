// The printouts of the fixed-asset screens and the VAT correction as
// routines: SRODKI (Enter in KARTST), TABAMW and UMORZ (Enter in TABAM) and
// KORVATST (company menu).  Each asks graphic or text and prints.
#include "assets/ui/assets_ui.h"
#include "assets/ui/print_common.h"
#include "assets/ui/screen_common.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "shell/messages.h"

namespace tvx::assets::ui {
namespace {

// A value that is no record, or an empty record, becomes null, which stands for no filter; TABAM
// sends an empty record when its filter is off. The pointer looks into the caller's value, so that
// value has to outlive the printing.
const Record* filter_of(const Value& v) { return v.is_record() && !v.record().empty() ? &v.record() : nullptr; }

template <class Make>
LineMaker fixed(Make make) {
    // The number that a LineMaker receives is dropped, so the report gets the same lines whatever
    // is passed.
    return [make](int) { return make(); };
}

}  // namespace

// Only the text branch returns true. The graphic branch returns false even after it has printed,
// as do a missing header and a menu left without a choice.
bool SRODKI(const Value& filter) {
    const auto header = company_header();
    if (!header) return false;
    ScreenBooks b;
    const Record* f = filter_of(filter);
    switch (graphic_or_text("Srodki")) {
        case 1: {
            auto data = SRODKIGR(*b, *header, f);
            if (!data.ok()) refuse(data.error());
            else if (data->get("pozycje").list().empty()) shell::KOMUN(kNoDataGraphic);
            else print_graphic("frf/stsrodki.frf", *data);
            return false;
        }
        case 2: print_text("SRODKITXT", 129, true, fixed([&] { return SRODKITXT(*b, *header, f); })); return true;
        default: return false;
    }
}

void TABAMW(uint32_t card) {
    const auto header = company_header();
    if (!header || card == 0) return;
    ScreenBooks b;
    switch (graphic_or_text("TabAmW")) {
        case 1: {
            auto data = TABAMWGR(*b, *header, card);
            if (!data.ok()) refuse(data.error());
            else print_graphic("frf/sttabam.frf", *data);
            break;
        }
        case 2: print_text("TABAMWTXT", 128, true, fixed([&] { return TABAMWTXT(*b, *header, card); })); break;
        default: break;
    }
}

void UMORZ(Month month, const Value& filter) {
    const auto header = company_header();
    if (!header) return;
    ScreenBooks b;
    const Record* f = filter_of(filter);
    // The month comes from the caller but the year from the PARAM_ROK setting, so the list is for
    // that month of the working year.
    const int year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    switch (graphic_or_text("Umorz")) {
        case 1: {
            auto data = UMORZGR(*b, *header, month, year, f);
            if (!data.ok()) refuse(data.error());
            else if (data->get("pozycje").list().empty()) shell::KOMUN(kNoDataGraphic);
            else print_graphic("frf/stumorz.frf", *data);
            break;
        }
        case 2: print_text("UMORZTXT", 104, true, fixed([&] { return UMORZTXT(*b, *header, month, year, f); })); break;
        default: break;
    }
}

void KORVATST() {
    Record firma;
    // Besides building the header, the call fills firma with the extra field STRUSPROB, which is
    // read below as the share; without it in the list there would be no share to pass on.
    const auto header = company_header(&firma, {"STRUSPROB"});
    if (!header) return;
    ScreenBooks b;
    if (!b->table("KARTST").ok()) return;
    const int year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    const Decimal share = firma.get("STRUSPROB").number();
    // The assets:: prefix is needed: inside this namespace the plain name finds this routine
    // itself, not the maker of the lines.
    print_text("KORVATST", 130, true, fixed([&] { return assets::KORVATST(*b, *header, year, share); }));
}

}  // namespace tvx::assets::ui
