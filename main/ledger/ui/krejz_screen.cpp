// The purchase register screen KREJZ.
#include <algorithm>

#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/register_common.h"
#include "ledger/ui/register_form.h"
#include "ledger/ui/register_screens.h"
#include "ledger/registers.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/month_routines.h"

namespace tvx::ledger {

using namespace screen;

namespace {

const TextVar PARAM_KSV7{"PARAM_KSV7"};
const TextVar PARAM_KS5V{"PARAM_KS5V"};
constexpr const char* kAmount = "99999999.99";

void keep(Get& g, const Value& v) {
    g.set_value(v);
    if (g.has_focus()) g.assign();
}

bool vehicle(std::string_view o) {
    const std::string v = ALLTRIM(o);
    return v == "2" || v == "5" || v == "7" || v == "P";
}

// Slots in screen order: A, B, C, 0 %, exempt, D.
struct SlotRef {
    const char* label;
    int rate;  // 0..3 for A..D, -1 none
};
constexpr SlotRef kSlots[6] = {{"A", 0}, {"B", 1}, {"C", 2}, {"0%", -1}, {"zw", -1}, {"D", 3}};

struct PurchaseForm {
    Value dzien = std::string("  "), symb = std::string("  ");
    form::ShownText numer, nip, nazwa, adres;
    Value tresc = SPACE(30), uwagi = SPACE(14);
    Value datas = Date(), datatran = Date(), dataks = Date();
    Value korekta = std::string("N"), rodzdow = SPACE(6), ue = std::string("N"), kraj = std::string("PL");
    Value trojstr = std::string("N"), opcje = std::string(" "), sek = SPACE(2);
    Value net[6], vat[6], gross[6], sp[6], zom[6];
    Value marza = Decimal(0), netto = Decimal(0), kol = SPACE(2), netto2 = Decimal(0), kol2 = SPACE(2);
    Value rozr = std::string("N"), ter = Decimal(0), zapdat = Date(), zapwart = Decimal(0);
    std::string k16opis;
    Decimal kol47, kol48, kol49, kol50;
    KrejzEntry stored;
    PurchaseForm() {
        for (int i = 0; i < 6; ++i) {
            net[i] = vat[i] = gross[i] = Decimal(0);
            sp[i] = std::string("P");
            zom[i] = std::string("O");
        }
    }
};

// Entry-record fields of a screen slot.
struct SlotFields {
    Decimal* net;
    Decimal* vat;
    std::string* sp;
    std::string* zom;
};
SlotFields slot_fields(KrejzEntry& e, int i) {
    switch (i) {
        case 0: return {&e.ZWART22, &e.ZVAT22, &e.ZSP22, &e.ZZOM22};
        case 1: return {&e.ZWART07, &e.ZVAT07, &e.ZSP07, &e.ZZOM07};
        case 2: return {&e.ZWART02, &e.ZVAT02, &e.ZSP02, &e.ZZOM02};
        case 3: return {&e.ZWART00, nullptr, &e.ZSP00, &e.ZZOM00};
        case 4: return {&e.ZWARTZW, nullptr, &e.ZSPZW, nullptr};
        default: return {&e.ZWART12, &e.ZVAT12, &e.ZSP12, &e.ZZOM12};
    }
}

void load(PurchaseForm& f, const KrejzEntry& src) {
    KrejzEntry e = src;
    f.dzien = PADL(ALLTRIM(e.ZDZIEN), 2);
    f.symb = PADR(e.ZSYMB_REJ, 2);
    f.numer.load(e.ZNUMER, 20);
    f.nip.load(e.ZNR_IDENT, 20);
    f.nazwa.load(e.ZNAZWA, 40);
    f.adres.load(e.ZADRES, 40);
    f.tresc = PADR(e.ZTRESC, 30);
    f.uwagi = PADR(e.ZUWAGI, 14);
    f.datas = e.ZDATAS;
    f.datatran = e.ZDATATRAN;
    f.dataks = e.ZDATAKS;
    f.korekta = PADR(e.ZKOREKTA, 1);
    f.rodzdow = PADR(e.ZRODZDOW, 6);
    f.ue = PADR(e.ZUE, 1);
    f.kraj = PADR(e.ZKRAJ, 2);
    f.trojstr = PADR(e.ZTROJSTR, 1);
    f.opcje = PADR(e.ZOPCJE, 1);
    f.sek = PADR(e.ZSEK_CV7, 2);
    for (int i = 0; i < 6; ++i) {
        const SlotFields s = slot_fields(e, i);
        f.net[i] = *s.net;
        f.vat[i] = s.vat ? *s.vat : Decimal(0);
        f.gross[i] = *s.net + (s.vat ? *s.vat : Decimal(0));
        f.sp[i] = PADR(s.sp->empty() ? "P" : *s.sp, 1);
        f.zom[i] = PADR(s.zom ? (s.zom->empty() ? "O" : *s.zom) : "O", 1);
    }
    f.marza = e.ZVATMARZA;
    f.netto = e.ZNETTO;
    f.kol = PADR(e.ZKOLUMNA, 2);
    f.netto2 = e.ZNETTO2;
    f.kol2 = PADR(e.ZKOLUMNA2, 2);
    f.k16opis = e.ZK16OPIS;
    f.rozr = PADR(e.ZROZRZAPZ, 1);
    f.ter = e.ZZAP_TER;
    f.zapdat = e.ZZAP_DAT;
    f.zapwart = e.ZZAP_WART;
    f.kol47 = e.ZKOL47;
    f.kol48 = e.ZKOL48;
    f.kol49 = e.ZKOL49;
    f.kol50 = e.ZKOL50;
    f.stored = src;
}

KrejzEntry entry_of(const PurchaseForm& f, bool ins) {
    KrejzEntry e = f.stored;
    e.INS = ins;
    e.ZDZIEN = f.dzien.text();
    e.ZSYMB_REJ = ALLTRIM(f.symb.text());
    e.ZNUMER = f.numer.result();
    e.ZNR_IDENT = f.nip.result();
    e.ZNAZWA = f.nazwa.result();
    e.ZADRES = f.adres.result();
    e.ZTRESC = RTRIM(f.tresc.text());
    e.ZUWAGI = RTRIM(f.uwagi.text());
    e.ZDATAS = f.datas.date();
    e.ZDATATRAN = f.datatran.date();
    e.ZDATAKS = f.dataks.date();
    e.ZKOREKTA = f.korekta.text();
    e.ZRODZDOW = ALLTRIM(f.rodzdow.text());
    e.ZUE = f.ue.text();
    e.ZKRAJ = f.kraj.text();
    e.ZTROJSTR = f.trojstr.text();
    e.ZOPCJE = PADR(f.opcje.text(), 1);
    e.ZSEK_CV7 = PADR(f.sek.text(), 2);
    for (int i = 0; i < 6; ++i) {
        const SlotFields s = slot_fields(e, i);
        *s.net = f.net[i].number();
        if (s.vat) *s.vat = f.vat[i].number();
        *s.sp = f.sp[i].text();
        if (s.zom) *s.zom = f.zom[i].text();
    }
    e.ZVATMARZA = f.marza.number();
    e.ZNETTO = f.netto.number();
    e.ZKOLUMNA = ALLTRIM(f.kol.text());
    e.ZNETTO2 = f.netto2.number();
    e.ZKOLUMNA2 = ALLTRIM(f.kol2.text());
    e.ZK16OPIS = f.k16opis;
    e.ZROZRZAPZ = f.rozr.text();
    e.ZZAP_TER = f.ter.number();
    e.ZZAP_DAT = f.zapdat.date();
    e.ZZAP_WART = f.zapwart.number();
    e.ZKOL47 = f.kol47;
    e.ZKOL48 = f.kol48;
    e.ZKOL49 = f.kol49;
    e.ZKOL50 = f.kol50;
    return e;
}

class PurchaseScreen {
public:
    PurchaseScreen(const RegisterScreenOptions& o, RegisterBooks& b) : m_o(o), m_b(b), m_gross(o.DETALISTA) {}
    Status run();

private:
    void draw_background();
    void show_rates(const Date& d);
    void show_totals(const PurchaseForm& f);
    void build(GetList& gets, PurchaseForm& f, bool ins);
    void show_row();
    bool edit(bool ins, const KrejzEntry* from);
    bool column_box(Get& g, PurchaseForm& f);
    bool corrections(PurchaseForm& f);
    void ift2();
    Decimal rate(int slot) const {
        switch (kSlots[slot].rate) {
            case 0: return m_rates.a;
            case 1: return m_rates.b;
            case 2: return m_rates.c;
            case 3: return m_rates.d;
            default: return Decimal(0);
        }
    }

    const RegisterScreenOptions& m_o;
    RegisterBooks& m_b;
    bool m_gross;
    vat::Rates m_rates;
    std::vector<uint32_t> m_rows;
    size_t m_at = 0;
};

void PurchaseScreen::draw_background() {
    auto& s = current();
    s.clear(2, 0, 24, 79);
    s.say(2, 0, "REJESTR ZAKUPU VAT  miesiąc: " + MIESIAC(VAL(m_b.state().MIESIAC).to_int()));
    s.say(2, 70, m_gross ? " brutto " : " netto  ");
    s.say(3, 0, "Dzień:");
    s.say(3, 10, "Rejestr:");
    s.say(3, 24, "Nr dokumentu:");
    s.say(4, 0, "NIP:");
    s.say(5, 0, "Nazwa:");
    s.say(6, 0, "Adres:");
    s.say(7, 0, "Opis:");
    s.say(7, 46, "Uwagi:");
    s.say(8, 0, "Data zakupu:");
    s.say(8, 30, "Data wpływu:");
    s.say(9, 0, "Korekta:");
    s.say(9, 14, "Rodzaj dowodu:");
    s.say(9, 38, "UE:");
    s.say(9, 46, "Kraj:");
    s.say(9, 56, "Trójstronna:");
    s.say(10, 0, "Opcje:");
    s.say(10, 14, "Sekcje VAT-7:");
    s.say(11, 0, "Stawka        netto           VAT   rodzaj sprz.");
    s.say(19, 0, "Zakup marża:");
    s.say(20, 0, "Data księgowania:");
    s.say(21, 0, "Zaksięgować:");
    s.say(21, 28, "kol.");
    s.say(21, 40, "oraz:");
    s.say(21, 62, "kol.");
    s.say(22, 0, "Kontrola zapłat:");
    s.say(22, 20, "Termin:");
    s.say(22, 32, "Płatność do:");
    s.say(22, 56, "Zapłacono:");
}

void PurchaseScreen::show_rates(const Date& d) {
    m_rates = form::rates_on(m_o.folder, d);
    for (int i = 0; i < 6; ++i) {
        const std::string label =
            kSlots[i].rate >= 0 ? std::string(kSlots[i].label) + " " + STR(rate(i), 2) + "%" : kSlots[i].label;
        current().say(12 + i, 0, PADR(label, 7));
    }
}

void PurchaseScreen::show_totals(const PurchaseForm& f) {
    Decimal net, vat;
    for (const auto& v : f.net) net += v.number();
    for (const auto& v : f.vat) vat += v.number();
    // With a vehicle option the deductible half is stored; the gross holds the whole tax.
    const bool car = vehicle(f.opcje.text());
    Decimal gross = net + vat + (car ? vat : Decimal(0));
    const std::string o = ALLTRIM(f.opcje.text());
    if (o == "2") gross = (gross * "0.2"_dec).round(2);
    if (o == "5") gross = (gross * "0.5"_dec).round(2);
    if (o == "7") gross = (gross * "0.75"_dec).round(2);
    current().say(18, 0, "RAZEM   " + STR(net, 11, 2) + "   " + STR(vat, 11, 2) + "   brutto " + STR(gross, 12, 2));
}

bool PurchaseScreen::column_box(Get& g, PurchaseForm& f) {
    std::string v = ALLTRIM(g.value().text());
    if (!form::code_box("Wpisz kolumne ksiegi:",
                        {"10 - zakup towarow i materialow", "11 - koszty uboczne zakupu",
                         "12 - wynagrodzenia w gotowce i naturze", "13 - pozostale koszty", "15 - (kolumna wolna)",
                         "16 - koszty działalności badawczej"},
                        {"10", "11", "12", "13", "15", "16"}, v, 2))
        return false;
    keep(g, PADR(v, 2));
    if (v == "16") {
        Value opis = PADR(f.k16opis, 30);
        auto& scr = current();
        const Region saved = scr.save(10, 10, 12, 70);
        scr.box(10, 10, 12, 70, kBoxSingle);
        scr.say(11, 12, "Opis kosztu działal. badawczej");
        GetList box;
        box.add(11, 43, opis, "@!");
        if (!read(box).escaped) f.k16opis = RTRIM(opis.text());
        scr.restore(saved);
    }
    return true;
}

bool PurchaseScreen::corrections(PurchaseForm& f) {
    Value a = f.kol47, b = f.kol48, c = f.kol49, d = f.kol50;
    auto& scr = current();
    const Region saved = scr.save(8, 20, 14, 62);
    scr.box(8, 20, 14, 62, kBoxSingle);
    scr.say(8, 22, "Korekta podatku naliczonego");
    scr.say(9, 22, "K.44 - od nabyć śr.t.");
    scr.say(10, 22, "K.45 - pozost. nabyć");
    scr.say(11, 22, "K.46 - art. 89b ust. 1");
    scr.say(12, 22, "K.47 - art. 89b ust. 4");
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
    scr.restore(saved);
    return ok;
}

void PurchaseScreen::build(GetList& gets, PurchaseForm& f, bool ins) {
    const bool v7 = PARAM_KSV7.get() == "T";
    const bool book = !m_b.state().ZRYCZALT;
    const PostingState& st = m_b.state();
    auto register_date = [&f, &st] { return detail::document_date(st, st.MIESIAC, f.dzien.text()); };
    gets.add(3, 7, f.dzien, "99")
        .when([ins](Get&) { return ins; })
        .valid([this, &st](Get& g) {
            if (ALLTRIM(g.value().text()).empty()) keep(g, PADL(std::to_string(Date::today().day()), 2));
            const int d = static_cast<int>(VAL(g.value().text()).to_int());
            const int days = Date::days_in_month(static_cast<int>(VAL(st.PARAM_ROK).to_int()),
                                                 static_cast<int>(VAL(st.MIESIAC).to_int()));
            if (d < 1 || d > days) return false;
            show_rates(detail::document_date(st, st.MIESIAC, std::to_string(d)));
            return true;
        });
    gets.add(3, 19, f.symb, "!!").valid([&f, this, &st, ins](Get& g) {
        const Record r = form::register_defaults(m_o.folder, "KAT_ZAK", st, g.value().text());
        const std::string rodz = ALLTRIM(r.get("RODZDOW").text()), opc = LEFT(ALLTRIM(r.get("OPCJE").text()), 1),
                          sek = ALLTRIM(r.get("SEK_CV7").text());
        if (!rodz.empty() && (ins || ALLTRIM(f.rodzdow.text()).empty())) f.rodzdow = PADR(rodz, 6);
        if (!opc.empty() && (ins || ALLTRIM(f.opcje.text()).empty())) f.opcje = PADR(opc, 1);
        if (!sek.empty() && (ins || ALLTRIM(f.sek.text()).empty())) f.sek = PADR(sek, 2);
        return true;
    });
    const uint32_t own = ins || m_rows.empty() ? 0 : m_rows[m_at];
    gets.add(3, 38, f.numer.shown, "@!").valid([&st, own](Get& g) {
        const std::string refusal = purchase_number_refusal(g.value().text());
        if (refusal.empty()) {
            // A number already in the books is only a warning.
            shell::EWIDSPRAWDZNRDOK("REJZ", st.IDENT_FIR, st.MIESIAC, ALLTRIM(g.value().text()), own);
            return true;
        }
        shell::KOM(4, 0, refusal);
        return false;
    });
    gets.add(4, 5, f.nip.shown, "@!").valid([&f, this, &st](Get& g) {
        if (!g.changed() && !ALLTRIM(g.value().text()).empty()) return true;
        const Record k = form::contractor_by_nip(m_b.contractors(), st, g.value().text());
        if (!k.empty()) {
            f.nazwa.load(k.get("NAZWA").text(), 40);
            f.adres.load(k.get("ADRES").text(), 40);
            f.ue = PADR(k.get("UE").text().empty() ? "N" : k.get("UE").text(), 1);
            f.kraj = PADR(k.get("KRAJ").text().empty() ? "PL" : k.get("KRAJ").text(), 2);
        }
        return true;
    });
    gets.add(5, 7, f.nazwa.shown);
    gets.add(6, 7, f.adres.shown);
    gets.add(7, 6, f.tresc);
    gets.add(7, 53, f.uwagi).valid([ins, register_date](Get& g) {
        if (ins && ALLTRIM(g.value().text()).empty()) {
            const Date d = register_date();
            char text[16];
            std::snprintf(text, sizeof text, "datRZ:%02d.%02d.%02d", d.year() % 100, d.month(), d.day());
            keep(g, PADR(text, 14));
        }
        return true;
    });
    gets.add(8, 13, f.datas, "@D 9999.99.99").valid([&f, this, ins, register_date](Get& g) {
        if (g.value().date().empty()) keep(g, register_date());
        if (ins) f.dataks = m_o.PARADATAKS == "W" ? register_date() : g.value().date();
        show_rates(g.value().date());
        return true;
    });
    gets.add(8, 43, f.datatran, "@D 9999.99.99").valid([register_date](Get& g) {
        if (g.value().date().empty()) keep(g, register_date());
        return true;
    });
    gets.add(9, 9, f.korekta, "!").valid([](Get& g) {
        current().say(9, 10, g.value().text() == "T" ? "ak" : "ie");
        return true;
    });
    gets.add(9, 29, f.rodzdow, "@!").when([&f, v7](Get&) {
        if (!v7) return false;
        std::string v = ALLTRIM(f.rodzdow.text());
        if (form::code_box("Podaj rodzaj dowodu sprzedaży:",
                           {"    - spacje - żadne z poniższych", "MK  - Metoda kasowa rozliczeń art. 21",
                            "VAT_RR - Faktura VAT RR, art. 116", "WEW - Dokument wewnętrzny"},
                           {"", "MK", "VAT_RR", "WEW"}, v, 6))
            f.rodzdow = PADR(v, 6);
        return false;
    });
    gets.add(9, 42, f.ue, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(9, 52, f.kraj, "@!");
    gets.add(9, 69, f.trojstr, "!")
        .when([&f](Get&) { return f.ue.text() == "T"; })
        .valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(10, 7, f.opcje, "!")
        .when([](Get&) {
            form::hint("Opcje:  P - pojazdy 100%, 7 - poj.75%, 5 - poj.50%, 2 - poj.20% lub puste - inne");
            return true;
        })
        .valid([](Get& g) {
            const std::string o = g.value().text();
            return o == " " || o.empty() || o == "2" || o == "5" || o == "7" || o == "P";
        });
    gets.add(10, 28, f.sek, "@!").when([&f](Get&) {
        std::string v = ALLTRIM(f.sek.text());
        if (form::code_box("Podaj sekcje deklaracji VAT-7:",
                           {"   - dwie spacje - zadne z ponizszych ", "WT - wewnatrzwspolnotowe nabycie tow. ",
                            "WZ - WNT tylko podatek naliczony      ", "WS - WNT tylko podatek należny        ",
                            "IT - import towarow (art.33a ustawy)  ", "IZ - import tow.(tylko pod. naliczony)",
                            "IS - import tow.(tylko pod. należny)  ", "IU - import uslug                     ",
                            "UZ - import usl.(tylko pod. naliczony)", "US - import usl.(tylko pod. należny)  ",
                            "PN - dostawa tow.(podatnikiem nabywca)", "PZ - podat.nab. (tylko pod. naliczony)",
                            "PS - podat.nab. (tylko pod. należny)  ", "SP - mechanizm podzielonej płatności  "},
                           {"", "WT", "WZ", "WS", "IT", "IZ", "IS", "IU", "UZ", "US", "PN", "PZ", "PS", "SP"}, v, 2))
            f.sek = PADR(v, 2);
        return false;
    });
    for (int i = 0; i < 6; ++i) {
        const int row = 12 + i;
        const bool taxed = kSlots[i].rate >= 0;
        if (!m_gross || !taxed) {
            gets.add(row, 8, f.net[i], kAmount).valid([this, &f](Get&) {
                show_totals(f);
                return true;
            });
            if (taxed)
                gets.add(row, 22, f.vat[i], kAmount).when([this, &f, i](Get& g) {
                    KrejzEntry stored = f.stored;
                    const Decimal stored_net = *slot_fields(stored, i).net;
                    keep(g, SUMPOWZ(f.net[i].number(), rate(i), f.vat[i].number(), f.stored.INS ? nullptr : &stored_net,
                                    f.opcje.text()));
                    return true;
                });
        } else {
            gets.add(row, 8, f.gross[i], kAmount).valid([this, &f, i](Get&) {
                const NetVat nv = SUMPOWZB(f.gross[i].number(), rate(i), f.opcje.text());
                f.net[i] = nv.net;
                f.vat[i] = nv.vat;
                show_totals(f);
                return true;
            });
            gets.add(row, 22, f.vat[i], kAmount).valid([this, &f, i](Get& g) {
                f.net[i] = f.gross[i].number() - g.value().number();  // SUMPODZB
                show_totals(f);
                return true;
            });
        }
        gets.add(row, 38, f.sp[i], "!").valid([](Get& g) {
            if (g.value().text() == "S" || g.value().text() == "P") return true;
            form::hint("Wprowadź:   S-zakup środka trwałego   lub   P-pozostałe zakupy");
            return false;
        });
        if (i != 4)
            gets.add(row, 44, f.zom[i], "!").valid([](Get& g) {
                const std::string v = g.value().text();
                if (v == "Z" || v == "O" || v == "M") return true;
                form::hint("ZAKUPY   Z-bez odliczeń,  O-do sprzedaży opodatkowanej  lub  M-mieszanej");
                return false;
            });
    }
    gets.add(19, 13, f.marza, kAmount).when([v7](Get&) { return v7; });
    gets.add(20, 18, f.dataks, "@D 9999.99.99")
        .when([this, &f, book](Get&) {
            if (!book) return false;
            if (f.korekta.text() == "T") corrections(f);  // W1_6KZ
            return true;
        })
        .valid([&f, &st](Get& g) {
            const Date d = g.value().date();
            if (d.empty() || std::to_string(d.year()) != st.PARAM_ROK) {
                shell::KOM(3, 0, d.empty() ? "Dokument nie będzie zaksięgowany do księgi"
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
            keep(g, SUMNETZ(entry_of(f, ins), PARAM_KS5V.get(), ins ? nullptr : &stored, m_b.state()));
            return true;
        })
        .valid([&f](Get& g) {
            if (g.value().number().is_zero()) f.kol = SPACE(2);
            return true;
        });
    gets.add(21, 33, f.kol)
        .when([this, &f, book](Get& g) {
            if (!book || f.netto.number().is_zero()) return false;
            return column_box(g, f) && false;
        });
    gets.add(21, 46, f.netto2, kAmount).when([this, &f, ins, book](Get& g) {
        if (!book || f.dataks.date().empty()) return false;
        const Decimal reference = purchase_reference(entry_of(f, ins), PARAM_KS5V.get());
        if (g.value().number().is_zero() && reference != f.netto.number())
            keep(g, reference - f.netto.number());
        return true;
    });
    gets.add(21, 67, f.kol2).when([this, &f, book](Get& g) {
        if (!book || f.netto2.number().is_zero()) {
            f.kol2 = SPACE(2);
            return false;
        }
        for (;;) {
            if (!column_box(g, f)) return false;
            if (ALLTRIM(f.kol2.text()) != ALLTRIM(f.kol.text())) return false;
        }
    });
    gets.add(22, 17, f.rozr, "!")
        .when([this, &f](Get&) {
            if (m_b.state().ZRYCZALT && f.korekta.text() == "T") corrections(f);
            form::hint("Wpisz: T-kontroluj stan zapłat, N-nie kontroluj stanu zapłat");
            return true;
        })
        .valid([](Get& g) {
            if (g.value().text() != "T" && g.value().text() != "N") return false;
            current().say(22, 18, g.value().text() == "T" ? "ak" : "ie");
            return true;
        });
    gets.add(22, 28, f.ter, "999").when([&f](Get&) { return f.rozr.text() == "T"; });
    gets.add(22, 45, f.zapdat, "@D 9999.99.99")
        .when([&f](Get& g) {
            if (f.rozr.text() != "T") return false;
            // The due date runs from the purchase date.
            g.set_value(f.datas.date().add_days(static_cast<int>(f.ter.number().to_int())));
            return true;
        })
        .valid([&f](Get& g) {
            f.ter = Decimal(g.value().date() - f.datas.date());
            return true;
        });
    gets.add(22, 67, f.zapwart, kAmount)
        .when([&f](Get&) { return f.rozr.text() == "T"; })
        .valid([&f, ins](Get& g) {
            KrejzEntry e = entry_of(f, ins);
            const Decimal gross = e.ZWART22 + e.ZWART07 + e.ZWART02 + e.ZWART12 + e.ZWART00 + e.ZWARTZW + e.ZVAT22 +
                                  e.ZVAT07 + e.ZVAT02 + e.ZVAT12;
            return g.value().number() <= gross.abs();
        });
}

void PurchaseScreen::show_row() {
    draw_background();
    if (m_rows.empty()) {
        show_rates(detail::document_date(m_b.state(), m_b.state().MIESIAC, "1"));
        current().say(14, 30, "Brak dokumentów w miesiącu");
        return;
    }
    (void)m_b.doc().go_to(m_rows[m_at]);
    PurchaseForm f;
    load(f, KREJZ_WCZYTAJ(m_b.doc(), m_b.state()));
    show_rates(f.datas.date());
    GetList gets;
    build(gets, f, false);
    gets.display_all();
    show_totals(f);
    if (m_b.doc().text("IFT2") == "T") current().say(2, 50, "IFT-2 (" + ALLTRIM(m_b.doc().text("IFT2SEK")) + ")");
}

bool PurchaseScreen::edit(bool ins, const KrejzEntry* from) {
    const PostingState& st = m_b.state();
    PurchaseForm f;
    if (from) {
        load(f, *from);
    } else {
        KrejzEntry blank;
        blank.ZROZRZAPZ = m_o.PZROZRZAPZ.empty() ? "N" : m_o.PZROZRZAPZ;
        blank.ZZAP_DAT = Date::today();
        load(f, blank);
    }
    f.stored.INS = ins;
    if (ins) f.dzien = std::string("  ");
    draw_background();
    form::caption(ins ? " W P I S Y W A N I E " : " M O D Y F I K A C J A ");
    show_rates(ins ? detail::document_date(st, st.MIESIAC, "1") : f.datas.date());
    GetList gets;
    build(gets, f, ins);
    const ReadResult r = read(gets);
    form::caption("");
    if (r.escaped) return false;
    if (!ins) (void)m_b.doc().go_to(m_rows[m_at]);
    const Status posted = KREJZ_KSIEGUJ(m_b, entry_of(f, ins));
    if (!posted.ok()) {
        shell::KOMUN(posted.error().message);
        return false;
    }
    const uint32_t recno = m_b.doc().recno();
    m_rows = form::month_rows(m_b.doc(), st);
    const auto it = std::find(m_rows.begin(), m_rows.end(), recno);
    m_at = it == m_rows.end() ? 0 : static_cast<size_t>(it - m_rows.begin());
    return true;
}

void PurchaseScreen::ift2() {
    dbf::Table& t = m_b.doc();
    auto& scr = current();
    Value flag = PADR(t.text("IFT2").empty() ? "N" : t.text("IFT2"), 1);
    Value section = PADR(ALLTRIM(t.text("IFT2SEK")), 1);
    Value amount = t.number("IFT2KWOT");
    if (amount.number().is_zero()) amount = (t.number("NETTO") + t.number("NETTO2")).round(0);
    const Region saved = scr.save(8, 14, 13, 66);
    scr.box(8, 14, 13, 66, kBoxDouble);
    scr.say(8, 24, "WYKAZYWANIE W DEKLARACJI IFT-2R");
    scr.say(9, 16, "Wykaż w deklaracji IFT-2R (Tak/Nie)");
    scr.say(10, 16, "Rodzaj przychodu (sekcja D, 1-9)");
    scr.say(11, 16, "Wykazana kwota");
    GetList box;
    box.add(9, 54, flag, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    box.add(10, 54, section, "9").valid([](Get& g) {
        const int v = static_cast<int>(VAL(g.value().text()).to_int());
        return v >= 1 && v <= 9;
    });
    box.add(11, 50, amount, "99999999999")
        .when([&flag](Get&) { return flag.text() == "T"; })
        .valid([](Get& g) { return g.value().number() > Decimal(0); });
    const bool ok = !read(box).escaped;
    scr.restore(saved);
    if (!ok) return;
    const Status st = KREJZIFT2_ZAPISZ(m_b, flag.text(), section.text(), amount.number());
    if (!st.ok()) shell::KOMUN(st.error().message);
}

Status PurchaseScreen::run() {
    auto& s = current();
    const PostingState& st = m_b.state();
    if (TRY(m_b.month_closed(st.MIESIAC))) {
        shell::KOM(3, 0, " Miesiąc jest zamknięty ");
        return {};
    }
    m_rows = form::month_rows(m_b.doc(), st);
    m_at = m_rows.empty() ? 0 : m_rows.size() - 1;
    for (;;) {
        show_row();
        int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        if (m_rows.empty() && key != K_F1 && key != 'B' && key != 'b') key = K_INS;
        const bool have_row = !m_rows.empty();
        if (have_row) (void)m_b.doc().go_to(m_rows[m_at]);
        const bool reserved = have_row && reserved_number(m_b.doc().text("NUMER"));
        switch (key) {
            case K_INS:
            case '0':
                while (edit(true, nullptr)) {
                }
                break;
            case 'M':
            case 'm':
                if (!have_row) break;
                if (reserved) {
                    shell::KOM(4, 0, " Symbole S-,F-,R-,KR- i KF- można modyfikować tylko w modyfikacji faktury ");
                    break;
                }
                {
                    const KrejzEntry e = KREJZ_WCZYTAJ(m_b.doc(), st);
                    edit(false, &e);
                }
                break;
            case 'K':
            case 'k':
                if (!have_row || reserved) break;
                {
                    KrejzEntry e = KREJZ_WCZYTAJ(m_b.doc(), st);
                    e.INS = true;
                    edit(true, &e);
                }
                break;
            case 'F':
            case 'f':
                if (have_row) ift2();
                break;
            case 'B':
            case 'b':
                m_gross = !m_gross;
                shell::KOM(2, 0, std::string("Zmieniono metodę wprowadzania kwot na ") + (m_gross ? "BRUTTO" : "NETTO"));
                break;
            case K_DEL:
            case '.':
                if (!have_row) break;
                if (invoice_number(m_b.doc().text("NUMER"))) {
                    shell::KOM(4, 0, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
                    break;
                }
                if (!shell::TNESC("   Czy skasować? (T/N)   ")) break;
                if (Status d = KREJZ_USUN(m_b); !d.ok()) shell::KOMUN(d.error().message);
                m_rows = form::month_rows(m_b.doc(), st);
                if (m_at >= m_rows.size() && m_at > 0) m_at = m_rows.size() - 1;
                break;
            case K_PGUP:
                if (m_at > 0) --m_at;
                break;
            case K_PGDN:
                if (m_at + 1 < m_rows.size()) ++m_at;
                break;
            case K_HOME: m_at = 0; break;
            case K_END: m_at = m_rows.empty() ? 0 : m_rows.size() - 1; break;
            case 'I':
            case 'i':
            case 'W':
            case 'w': form::not_available_yet(); break;
            case K_F1:
                shell::WYSWIETLPOMOC(
                    {"[PgUp/PgDn].......poprzednia/następna strona", "[Home/End]........pierwsza/ostatnia pozycja",
                     "[Ins].............wpisywanie", "[M]...............modyfikacja pozycji",
                     "[I]...............import z pliku JPK / SaldeoSMART", "[W]...............grupowa weryf. stat. VAT",
                     "[B]...............przełącz wprowadzanie nettem/bruttem",
                     "[F]...............wykazywanie dokumentu w dek. IFT-2R", "[K]...............kopiowanie dokumentu",
                     "[Del].............kasowanie pozycji", "[F5 ].............kopiowanie dokumentu do bufora",
                     "[Shift+F5]........kopiowanie wsystkich dok. do bufora",
                     "[F6 ].............wstawianie dokumentu z bufora", "[F9 ].............szukanie złożone",
                     "[F10].............szukanie dnia", "[Esc].............wyjście"});
                break;
            default: break;
        }
    }
    return {};
}

}  // namespace

Status KREJZ(const RegisterScreenOptions& options) {
    dbf::Workspace ws;
    auto books = RegisterBooks::OPENOPER(ws, options.folder, "REJZ", options.state);
    if (!books.ok()) {
        shell::KOMUN(books.error().message);
        return std::move(books).error();
    }
    auto& s = current();
    const Region saved = s.save_all();
    const std::string colour = shell::COLSTD();
    PurchaseScreen screen(options, **books);
    Status st = screen.run();
    shell::SETCOLOR(colour);
    s.restore(saved);
    ws.close_all();
    return st;
}

}  // namespace tvx::ledger
