// The entry records the imports fill alike for the registers' postings.
#include "base/xbase.h"
#include "ledger/registers.h"
#include "vat/vat_slots.h"

namespace tvx::ledger {

namespace {

template <class Entry>
void fill_common(Entry& e, const ImportedDocument& d) {
    e.INS = true;
    e.ZDZIEN = d.ZDZIEN;
    e.ZNAZWA = d.ZNAZWA;
    e.ZNR_IDENT = d.ZNR_IDENT;
    e.ZNUMER = d.ZNUMER;
    e.ZADRES = d.ZADRES;
    e.ZTRESC = d.ZTRESC;
    e.ZDATAS = d.ZDATAS;
    e.ZDATATRAN = d.ZDATATRAN;
    e.ZWART22 = d.ZWART22, e.ZVAT22 = d.ZVAT22;
    e.ZWART07 = d.ZWART07, e.ZVAT07 = d.ZVAT07;
    e.ZWART02 = d.ZWART02, e.ZVAT02 = d.ZVAT02;
    e.ZWART00 = d.ZWART00, e.ZWARTZW = d.ZWARTZW;
    e.ZRODZDOW = d.ZRODZDOW;
    e.ZVATMARZA = d.ZVATMARZA;
    e.ZEXPORT = d.ZEXPORT;
    e.ZUE = d.ZUE;
    e.ZKRAJ = d.ZKRAJ;
    e.ZSEK_CV7 = PADR(d.ZSEK_CV7, 2);
    e.ZKOREKTA = d.ZKOREKTA;
    e.ZRACH = "F";
    e.ZDETAL = d.retail ? "T" : "N";
    e.ZTROJSTR = "N";
    e.ZZAP_DAT = Date::today();
    e.ZSYMB_REJ = d.ZSYMB_REJ;
}

}  // namespace

KrejsEntry imported_sale(const ImportedDocument& d) {
    KrejsEntry e;
    fill_common(e, d);
    e.ZKOLUMNA = d.ZKOLUMNA;
    e.ZWART08 = d.ZWART08;
    if (e.ZRODZDOW == "FP") e.ZNETTO = Decimal();
    else if (!d.ZVATMARZA.is_zero()) e.ZNETTO = (d.ZVATMARZA - vat::vat_sum(e)).round(2);
    else e.ZNETTO = vat::net_sum(e).round(2);
    e.ZROZRZAPS = d.settlements ? "T" : "N";
    e.ZOPCJE = d.ZOPCJE;
    e.ZPROCEDUR = d.ZPROCEDUR;
    return e;
}

KrejzEntry imported_purchase(const ImportedDocument& d) {
    KrejzEntry e;
    fill_common(e, d);
    e.ZDATAKS = d.ZDATAS;
    e.ZKOLUMNA = "10";
    e.ZNETTO = vat::net_sum(e).round(2);
    vat::set_purchase_kind(e, d.fixed_asset ? "S" : "P");
    e.ZOPCJE = " ";
    e.ZUSLUGAUE = "N";
    e.ZWEWDOS = "N";
    e.ZROZRZAPZ = d.settlements ? "T" : "N";
    return e;
}

}  // namespace tvx::ledger
