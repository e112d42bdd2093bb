// The sales register screen KREJS and the multi-choice lists.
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
// Ctrl+Del and Alt+Del as the run time codes them.
constexpr int K_CTRL_DEL_CODE = 403;
constexpr int K_ALT_DEL_CODE = 419;

std::vector<std::string> tokens(std::string_view list) {
    std::vector<std::string> out;
    for (const auto& t : QX_ATOKENS(ALLTRIM(list), ","))
        if (!ALLTRIM(t).empty()) out.push_back(ALLTRIM(t));
    return out;
}
}  // namespace

const std::vector<ChoiceItem>& gtu_items() {
    static const std::vector<ChoiceItem> items = {
        {'1', "1. [ ] - GTU_01 Dostawa napojów alkoholowych o zaw. alk. pow 1,2%...", "1"},
        {'2', "2. [ ] - GTU_02 Dostawa towarów, o których mowa w art. 103 ust. 5aa", "2"},
        {'3', "3. [ ] - GTU_03 Dostawa oleju opałowego w rozumieniu przepisów o p.akc", "3"},
        {'4', "4. [ ] - GTU_04 Dostawa wyrobów tytoniowych, suszu tytoniowego...", "4"},
        {'5', "5. [ ] - GTU_05 Dostawa odpadów - wyłącznie określonych w poz. 79-91..", "5"},
        {'6', "6. [ ] - GTU_06 Dostawa urządzeń elektronicznych oraz części i mater..", "6"},
        {'7', "7. [ ] - GTU_07 Dostawa pojazdów oraz części samochodowych o kodach...", "7"},
        {'8', "8. [ ] - GTU_08 Dostawa metali szlachetnych oraz nieszlachetnych...", "8"},
        {'9', "9. [ ] - GTU_09 Dostawa leków oraz wyrobów medycznych...", "9"},
        {'0', "0. [ ] - GTU_10 Dostawa budynków, budowli i gruntów", "10"},
        {'A', "A. [ ] - GTU_11 Świadczenie usług w zak.przen. uprawnień do emisji...", "11"},
        {'B', "B. [ ] - GTU_12 Świadczenie usług o charakterze niematerialnym...", "12"},
        {'C', "C. [ ] - GTU_13 Świadczenie usług transportowych i gospodarki mag...", "13"},
    };
    return items;
}

std::vector<ChoiceItem> procedure_items(bool with_mpp) {
    const char* codes[] = {"WSTO_EE", "IED",  "TP",   "TT_WNT", "TT_D",  "MR_T",
                           "MR_UZ",   "I_42", "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};
    const char keys[] = "1234567890AB";
    std::vector<ChoiceItem> items;
    for (int i = 0; i < 12; ++i)
        items.push_back({keys[i], std::string(1, keys[i]) + ". [ ] - " + codes[i], codes[i]});
    if (with_mpp) items.push_back({'M', "13 [ ] MPP - Mechanizm podzielonej płatności", "MPP"});
    return items;
}

ChoiceExit multi_choice(std::string_view title, const std::vector<ChoiceItem>& items, std::string& chosen) {
    auto& scr = current();
    std::vector<bool> marked(items.size());
    for (const auto& t : tokens(chosen))
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].value == t) marked[i] = true;
    const int top = 3, left = 2, right = 77, bottom = top + static_cast<int>(items.size()) + 3;
    const Region saved = scr.save(top, left, bottom, right);
    const std::string old = shell::COLDLG();
    scr.box(top, left, bottom, right, kBoxDouble);
    scr.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', scr.standard());
    scr.say(top, left + (right - left - static_cast<int>(LEN(title))) / 2, title);
    scr.say(bottom, left + 2, " Spacja - zaznacz, Enter/Esc - zakończ, ←/→ - powrót/dalej ");
    int at = 0;  // 0: " (brak)", then the items
    ChoiceExit exit = ChoiceExit::Done;
    for (bool done = false; !done;) {
        for (int i = 0; i <= static_cast<int>(items.size()); ++i) {
            std::string line = i == 0 ? " (brak)" : items[i - 1].line;
            if (i > 0 && marked[i - 1]) line.replace(line.find("[ ]"), 3, "[X]");
            const Attr a = i == at ? scr.enhanced() : scr.standard();
            scr.write(top + 1 + i, left + 2, PADR(line, right - left - 3), a);
        }
        const int key = scr.inkey(kWaitForever);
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
                if (key == K_ENTER && at == 0) toggle(0);
                done = true;
                break;
            case K_LEFT: exit = ChoiceExit::Previous; done = true; break;
            case K_RIGHT: exit = ChoiceExit::Next; done = true; break;
            default:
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
    shell::SETCOLOR(old);
    scr.restore(saved);
    return exit;
}

namespace {

// The screen copies of a sales document.
struct SalesForm {
    Value dzien = std::string("  "), symb = std::string("  ");
    form::ShownText numer, nip, nazwa, adres;
    Value tresc = SPACE(30), uwagi = SPACE(20);
    Value datas = Date(), datatran = Date();
    Value korekta = std::string("N"), rodzdow = SPACE(6);
    Value exp = std::string("N"), ue = std::string("N"), kraj = std::string("PL");
    std::string opcje, procedur;
    Value opcje_shown = SPACE(32), procedur_shown = SPACE(32), sek = SPACE(2);
    Value net[7] = {Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0)};
    Value vat[4] = {Decimal(0), Decimal(0), Decimal(0), Decimal(0)};
    Value gross[7] = {Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0), Decimal(0)};
    Value marza = Decimal(0), netto = Decimal(0), kol = SPACE(2), netto2 = Decimal(0), kol2 = SPACE(2);
    Value rozr = std::string("N"), ter = Decimal(0), zapdat = Date(), zapwart = Decimal(0);
    Date data_zap;
    Decimal kol36, kol37, kol38, kol39;
    KrejsEntry stored;  // the row being changed
};

// Slots in entry order: A, B, C, D, 0 %, exempt, not subject.
constexpr const char* kSlotLabels[7] = {"A", "B", "C", "D", "0%", "zw", "np"};

Decimal rate_of(const vat::Rates& r, int slot) {
    switch (slot) {
        case 0: return r.a;
        case 1: return r.b;
        case 2: return r.c;
        case 3: return r.d;
        default: return Decimal(0);
    }
}

void load(SalesForm& f, const KrejsEntry& e) {
    f.dzien = PADL(ALLTRIM(e.ZDZIEN), 2);
    f.symb = PADR(e.ZSYMB_REJ, 2);
    f.numer.load(e.ZNUMER, 20);
    f.nip.load(e.ZNR_IDENT, 20);
    f.nazwa.load(e.ZNAZWA, 40);
    f.adres.load(e.ZADRES, 40);
    f.tresc = PADR(e.ZTRESC, 30);
    f.uwagi = PADR(e.ZUWAGI, 20);
    f.datas = e.ZDATAS;
    f.datatran = e.ZDATATRAN;
    f.korekta = PADR(e.ZKOREKTA, 1);
    f.data_zap = e.ZDATA_ZAP;
    f.rodzdow = PADR(e.ZRODZDOW, 6);
    f.exp = PADR(e.ZEXPORT, 1);
    f.ue = PADR(e.ZUE, 1);
    f.kraj = PADR(e.ZKRAJ, 2);
    f.opcje = ALLTRIM(e.ZOPCJE);
    f.procedur = ALLTRIM(e.ZPROCEDUR);
    f.opcje_shown = PADR(f.opcje, 32);
    f.procedur_shown = PADR(f.procedur, 32);
    f.sek = PADR(e.ZSEK_CV7, 2);
    const Decimal nets[7] = {e.ZWART22, e.ZWART07, e.ZWART02, e.ZWART12, e.ZWART00, e.ZWARTZW, e.ZWART08};
    const Decimal vats[4] = {e.ZVAT22, e.ZVAT07, e.ZVAT02, e.ZVAT12};
    for (int i = 0; i < 7; ++i) {
        f.net[i] = nets[i];
        f.gross[i] = nets[i] + (i < 4 ? vats[i] : Decimal(0));
    }
    for (int i = 0; i < 4; ++i) f.vat[i] = vats[i];
    f.marza = e.ZVATMARZA;
    f.netto = e.ZNETTO;
    f.kol = PADR(e.ZKOLUMNA, 2);
    f.netto2 = e.ZNETTO2;
    f.kol2 = PADR(e.ZKOLUMNA2, 2);
    f.rozr = PADR(e.ZROZRZAPS, 1);
    f.ter = e.ZZAP_TER;
    f.zapdat = e.ZZAP_DAT;
    f.zapwart = e.ZZAP_WART;
    f.kol36 = e.ZKOL36;
    f.kol37 = e.ZKOL37;
    f.kol38 = e.ZKOL38;
    f.kol39 = e.ZKOL39;
    f.stored = e;
}

KrejsEntry entry_of(const SalesForm& f, bool ins) {
    KrejsEntry e = f.stored;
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
    e.ZKOREKTA = f.korekta.text();
    e.ZDATA_ZAP = f.data_zap;
    e.ZRODZDOW = ALLTRIM(f.rodzdow.text());
    e.ZEXPORT = f.exp.text();
    e.ZUE = f.ue.text();
    e.ZKRAJ = f.kraj.text();
    e.ZOPCJE = f.opcje;
    e.ZPROCEDUR = f.procedur;
    e.ZSEK_CV7 = PADR(f.sek.text(), 2);
    Decimal* nets[7] = {&e.ZWART22, &e.ZWART07, &e.ZWART02, &e.ZWART12, &e.ZWART00, &e.ZWARTZW, &e.ZWART08};
    Decimal* vats[4] = {&e.ZVAT22, &e.ZVAT07, &e.ZVAT02, &e.ZVAT12};
    for (int i = 0; i < 7; ++i) *nets[i] = f.net[i].number();
    for (int i = 0; i < 4; ++i) *vats[i] = f.vat[i].number();
    e.ZVATMARZA = f.marza.number();
    e.ZNETTO = f.netto.number();
    e.ZKOLUMNA = ALLTRIM(f.kol.text());
    e.ZNETTO2 = f.netto2.number();
    e.ZKOLUMNA2 = ALLTRIM(f.kol2.text());
    e.ZROZRZAPS = f.rozr.text();
    e.ZZAP_TER = f.ter.number();
    e.ZZAP_DAT = f.zapdat.date();
    e.ZZAP_WART = f.zapwart.number();
    e.ZKOL36 = f.kol36;
    e.ZKOL37 = f.kol37;
    e.ZKOL38 = f.kol38;
    e.ZKOL39 = f.kol39;
    return e;
}

constexpr const char* kAmount = "99999999.99";

// A value a field check puts into the field being left.
void keep(Get& g, const Value& v) {
    g.set_value(v);
    if (g.has_focus()) g.assign();
}

class SalesScreen {
public:
    SalesScreen(const RegisterScreenOptions& o, RegisterBooks& b) : m_o(o), m_b(b), m_gross(o.DETALISTA) {}

    Status run();

private:
    void draw_background();
    void show_rates(const Date& d);
    void show_row();
    void show_totals(const SalesForm& f);
    void build(GetList& gets, SalesForm& f, bool ins);
    bool edit(bool ins, const KrejsEntry* from);
    void help();
    int document_month_days() const {
        return Date::days_in_month(static_cast<int>(VAL(m_b.state().PARAM_ROK).to_int()),
                                   static_cast<int>(VAL(m_b.state().MIESIAC).to_int()));
    }

    const RegisterScreenOptions& m_o;
    RegisterBooks& m_b;
    bool m_gross;
    vat::Rates m_rates;
    std::vector<uint32_t> m_rows;
    size_t m_at = 0;
};

void SalesScreen::draw_background() {
    auto& s = current();
    s.clear(2, 0, 24, 79);
    s.say(2, 0, "REJESTR SPRZEDAŻY VAT  miesiąc: " + MIESIAC(VAL(m_b.state().MIESIAC).to_int()));
    s.say(2, 70, m_gross ? " brutto " : " netto  ");
    s.say(3, 0, "Dzień:");
    s.say(3, 10, "Rejestr:");
    s.say(3, 24, "Nr dokumentu:");
    s.say(4, 0, "NIP:");
    s.say(5, 0, "Nazwa:");
    s.say(6, 0, "Adres:");
    s.say(7, 0, "Opis:");
    s.say(7, 46, "Uwagi:");
    s.say(8, 0, "Data sprzedaży:");
    s.say(8, 30, "Data wystawienia:");
    s.say(9, 0, "Korekta:");
    s.say(9, 14, "Rodzaj dowodu:");
    s.say(9, 40, "Eksport:");
    s.say(9, 52, "UE:");
    s.say(9, 60, "Kraj:");
    s.say(10, 0, "GTU:");
    s.say(10, 40, "Procedury:");
    s.say(11, 0, "Sekcje VAT-7:");
    s.say(12, 0, "Stawka        netto           VAT          brutto");
    s.say(20, 0, "Sprzedaż marża:");
    s.say(21, 0, "Zaksięgować:");
    s.say(21, 28, "kol.");
    s.say(21, 40, "oraz:");
    s.say(21, 62, "kol.");
    s.say(22, 0, "Kontrola zapłat:");
    s.say(22, 20, "Termin:");
    s.say(22, 32, "Płatność do:");
    s.say(22, 56, "Zapłacono:");
}

void SalesScreen::show_rates(const Date& d) {
    m_rates = form::rates_on(m_o.folder, d);
    auto& s = current();
    for (int i = 0; i < 7; ++i) {
        const std::string label = i < 4 ? std::string(kSlotLabels[i]) + " " + STR(rate_of(m_rates, i), 2) + "%"
                                        : std::string(kSlotLabels[i]);
        s.say(13 + i, 0, PADR(label, 7));
    }
    s.say(19 + 1 - 1, 0, "");
}

void SalesScreen::show_totals(const SalesForm& f) {
    Decimal net, vat;
    for (const auto& v : f.net) net += v.number();
    for (const auto& v : f.vat) vat += v.number();
    current().say(19, 40, "RAZEM " + STR(net, 12, 2) + " " + STR(vat, 11, 2) + " " + STR(net + vat, 12, 2));
}

void SalesScreen::build(GetList& gets, SalesForm& f, bool ins) {
    auto& s = current();
    const bool v7 = PARAM_KSV7.get() == "T";
    const PostingState& st = m_b.state();
    gets.add(3, 7, f.dzien, "99")
        .when([ins](Get&) { return ins; })
        .valid([&f, this, &st](Get& g) {
            if (ALLTRIM(g.value().text()).empty()) keep(g, PADL(std::to_string(Date::today().day()), 2));
            const int d = static_cast<int>(VAL(g.value().text()).to_int());
            if (d < 1 || d > document_month_days()) return false;
            show_rates(detail::document_date(st, st.MIESIAC, std::to_string(d)));
            (void)f;
            return true;
        });
    gets.add(3, 19, f.symb, "!!").valid([&f, this, &st, ins](Get& g) {
        const Record defaults = form::register_defaults(m_o.folder, "KAT_SPR", st, g.value().text());
        auto take = [&](const char* field, auto apply) {
            const std::string v = ALLTRIM(defaults.get(field).text());
            if (!v.empty()) apply(v);
        };
        take("RODZDOW", [&](const std::string& v) { if (ins || ALLTRIM(f.rodzdow.text()).empty()) f.rodzdow = PADR(v, 6); });
        take("OPCJE", [&](const std::string& v) { if (ins || f.opcje.empty()) f.opcje = v; });
        take("PROCEDUR", [&](const std::string& v) { if (ins || f.procedur.empty()) f.procedur = v; });
        take("SEK_CV7", [&](const std::string& v) { if (ins || ALLTRIM(f.sek.text()).empty()) f.sek = PADR(v, 2); });
        f.opcje_shown = PADR(f.opcje, 32);
        f.procedur_shown = PADR(f.procedur, 32);
        return true;
    });
    const uint32_t own = ins || m_rows.empty() ? 0 : m_rows[m_at];
    gets.add(3, 38, f.numer.shown, "@!").valid([&st, own](Get& g) {
        const std::string refusal = sales_number_refusal(g.value().text());
        if (refusal.empty()) {
            // A number already in the books is only a warning.
            shell::EWIDSPRAWDZNRDOK("REJS", st.IDENT_FIR, st.MIESIAC, ALLTRIM(g.value().text()), own);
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
            f.exp = PADR(k.get("EXPORT").text().empty() ? "N" : k.get("EXPORT").text(), 1);
            f.ue = PADR(k.get("UE").text().empty() ? "N" : k.get("UE").text(), 1);
            f.kraj = PADR(k.get("KRAJ").text().empty() ? "PL" : k.get("KRAJ").text(), 2);
        }
        return true;
    });
    gets.add(5, 7, f.nazwa.shown);
    gets.add(6, 7, f.adres.shown);
    gets.add(7, 6, f.tresc);
    gets.add(7, 53, f.uwagi);
    gets.add(8, 16, f.datas, "@D 9999.99.99").valid([&f, this, &st](Get& g) {
        if (g.value().date().empty()) keep(g, detail::document_date(st, st.MIESIAC, f.dzien.text()));
        show_rates(g.value().date());
        return true;
    });
    gets.add(8, 48, f.datatran, "@D 9999.99.99").valid([&f, &st](Get& g) {
        if (g.value().date().empty()) keep(g, detail::document_date(st, st.MIESIAC, f.dzien.text()));
        return true;
    });
    gets.add(9, 9, f.korekta, "!")
        .when([](Get&) {
            form::hint(" T - Korekta       Z - Ulga na złe długi       N - żadne z powyższych ");
            return true;
        })
        .valid([&f](Get& g) {
            const std::string k = g.value().text();
            if (k != "T" && k != "Z" && k != "N") return false;
            if (k == "Z") {
                Value d = f.data_zap;
                auto& scr = current();
                const Region saved = scr.save(10, 20, 12, 60);
                scr.box(10, 20, 12, 60, kBoxSingle);
                scr.say(11, 22, "Termin płatności lub data zapłaty:");
                GetList box;
                box.add(11, 50, d, "@D 9999.99.99");
                const auto r = read(box);
                scr.restore(saved);
                if (r.escaped || d.date().empty()) return false;
                f.data_zap = d.date();
            }
            current().say(9, 10, k == "T" ? "ak" : k == "Z" ? ".D" : "ie");
            return true;
        });
    gets.add(9, 29, f.rodzdow, "@!").when([&f, v7](Get&) {
        if (!v7) return false;
        std::string v = ALLTRIM(f.rodzdow.text());
        if (form::code_box("Podaj rodzaj dowodu sprzedaży:",
                           {"    - spacje - żadne z poniższych", "RO  - Dokument zbiorczy z kas rejestr.",
                            "WEW - Dokument wewnętrzny", "FP  - Faktura,zg.z art.109 ust.3d ust."},
                           {"", "RO", "WEW", "FP"}, v, 3))
            f.rodzdow = PADR(v, 6);
        return false;
    });
    gets.add(9, 49, f.exp, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(9, 56, f.ue, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(9, 66, f.kraj, "@!");
    gets.add(10, 5, f.opcje_shown).when([&f, v7](Get&) {
        if (!v7) return false;
        multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", gtu_items(), f.opcje);
        f.opcje_shown = PADR(f.opcje, 32);
        return false;
    });
    gets.add(10, 51, f.procedur_shown).when([&f, v7](Get&) {
        if (!v7) return false;
        std::string chosen = f.procedur;
        multi_choice("Oznaczenia dotyczące procedur", procedure_items(false), chosen);
        // A list that does not fit the field is refused, never cut.
        if (LEN(chosen) > 32) {
            shell::KOMUN("Wybrane oznaczenia procedur nie mieszczą się w polu (32 znaki) - wybierz mniej oznaczeń");
            return false;
        }
        f.procedur = chosen;
        f.procedur_shown = PADR(f.procedur, 32);
        return false;
    });
    gets.add(11, 14, f.sek, "@!").when([&f](Get&) {
        std::string v = ALLTRIM(f.sek.text());
        if (form::code_box("Podaj sekcje deklaracji VAT-7:",
                           {"   - dwie spacje - zadne z ponizszych ", "PN - podatnikiem nabywca (towar)",
                            "PU - podatnikiem nabywca (usługa)", "SP - mechanizm podzielonej płatności",
                            "DP - dodatowe pola (K_36, K_46)"},
                           {"", "PN", "PU", "SP", "DP"}, v, 2))
            f.sek = PADR(v, 2);
        return false;
    });
    // The slots.
    for (int i = 0; i < 7; ++i) {
        const int row = 13 + i;
        if (!m_gross) {
            gets.add(row, 8, f.net[i], kAmount).valid([this, &f](Get&) {
                show_totals(f);
                return true;
            });
            if (i < 4)
                gets.add(row, 22, f.vat[i], kAmount).when([this, &f, i](Get& g) {
                    const Decimal stored_nets[4] = {f.stored.ZWART22, f.stored.ZWART07, f.stored.ZWART02,
                                                    f.stored.ZWART12};
                    const Decimal* stored = f.stored.INS ? nullptr : &stored_nets[i];
                    g.set_value(SUMPOWS(f.net[i].number(), rate_of(m_rates, i), f.vat[i].number(), stored));
                    return true;
                });
        } else {
            gets.add(row, 36, f.gross[i], kAmount).valid([this, &f, i](Get&) {
                if (i >= 4) f.net[i] = f.gross[i].number();
                show_totals(f);
                return true;
            });
            if (i < 4)
                gets.add(row, 22, f.vat[i], kAmount)
                    .when([this, &f, i](Get& g) {
                        const Decimal stored_gross[4] = {f.stored.ZWART22 + f.stored.ZVAT22,
                                                         f.stored.ZWART07 + f.stored.ZVAT07,
                                                         f.stored.ZWART02 + f.stored.ZVAT02,
                                                         f.stored.ZWART12 + f.stored.ZVAT12};
                        const Decimal* stored = f.stored.INS ? nullptr : &stored_gross[i];
                        const NetVat nv = SUMPOWD(f.gross[i].number(), rate_of(m_rates, i), f.vat[i].number(), stored);
                        f.net[i] = nv.net;
                        g.set_value(nv.vat);
                        return true;
                    })
                    .valid([this, &f, i](Get& g) {
                        f.net[i] = f.gross[i].number() - g.value().number();  // SUMPODD
                        current().say(13 + i, 8, STR(f.net[i].number(), 11, 2));
                        show_totals(f);
                        return true;
                    });
        }
    }
    gets.add(20, 16, f.marza, kAmount).when([v7](Get&) { return v7; });
    gets.add(21, 13, f.netto, kAmount)
        .when([this, &f, ins](Get& g) {
            KrejsEntry e = entry_of(f, ins);
            if (ALLTRIM(e.ZSEK_CV7) == "DP") {
                // K.33 to K.36 of the return.
                Value a = f.kol36, b = f.kol37, c = f.kol38, d = f.kol39;
                auto& scr = current();
                const Region saved = scr.save(8, 20, 14, 62);
                scr.box(8, 20, 14, 62, kBoxSingle);
                scr.say(8, 22, "Pola dodatkowe");
                scr.say(9, 22, "K.33 - spis z natury");
                scr.say(10, 22, "K.34 - zakup kas");
                scr.say(11, 22, "K.35 - nab.sr.transp.");
                scr.say(12, 22, "K.36 - nab.paliw siln.");
                GetList box;
                box.add(9, 46, a, kAmount);
                box.add(10, 46, b, kAmount);
                box.add(11, 46, c, kAmount);
                box.add(12, 46, d, kAmount);
                if (!read(box).escaped) {
                    f.kol36 = a.number();
                    f.kol37 = b.number();
                    f.kol38 = c.number();
                    f.kol39 = d.number();
                }
                scr.restore(saved);
            }
            g.set_value(SUMNETS(e, m_b.state().ZRYCZALT));
            return true;
        })
        .valid([this, &f](Get& g) {
            if (g.value().number().is_zero()) {  // VSUMNETS
                f.kol = m_b.state().ZRYCZALT ? std::string("00") : std::string("0 ");
                f.kol2 = f.kol;
                f.netto2 = Decimal(0);
            }
            return true;
        });
    gets.add(21, 33, f.kol)
        .when([this, &f](Get&) {
            if (f.netto.number().is_zero()) return false;
            form::hint(m_b.state().ZRYCZALT ? "Kolumna ewidencji: 5 - 13" : "Kolumna: 7 lub 8");
            return true;
        })
        .valid([this](Get& g) {
            const int c = column_number(g.value().text());
            return m_b.state().ZRYCZALT ? (c >= 5 && c <= 13) : (c == 7 || c == 8);
        });
    gets.add(21, 46, f.netto2, kAmount).when([&f, this, ins](Get& g) {
        if (f.netto.number().is_zero()) return false;
        const Decimal reference = sales_reference(entry_of(f, ins));
        if (reference != f.netto.number() && g.value().number().is_zero())
            g.set_value(std::max(Decimal(0), reference - f.netto.number()));
        (void)this;
        return true;
    });
    gets.add(21, 67, f.kol2)
        .when([this, &f](Get&) {
            if (f.netto2.number().is_zero()) {
                f.kol2 = SPACE(2);
                return false;
            }
            if (!m_b.state().ZRYCZALT && ALLTRIM(f.kol2.text()).empty())
                f.kol2 = column_number(f.kol.text()) == 7 ? std::string("8 ") : std::string("7 ");
            return true;
        })
        .valid([this, &f](Get& g) {
            const int c = column_number(g.value().text());
            const bool valid = m_b.state().ZRYCZALT ? (c >= 5 && c <= 13) : (c == 7 || c == 8);
            return valid && c != column_number(f.kol.text());
        });
    gets.add(22, 17, f.rozr, "!")
        .when([](Get&) {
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
        .when([&f, &st](Get& g) {
            if (f.rozr.text() != "T") return false;
            g.set_value(detail::document_date(st, st.MIESIAC, f.dzien.text()).add_days(
                static_cast<int>(f.ter.number().to_int())));
            return true;
        })
        .valid([&f, &st](Get& g) {
            f.ter = Decimal(g.value().date() - detail::document_date(st, st.MIESIAC, f.dzien.text()));
            return true;
        });
    gets.add(22, 67, f.zapwart, kAmount)
        .when([&f](Get&) { return f.rozr.text() == "T"; })
        .valid([&f, ins](Get& g) {
            KrejsEntry e = entry_of(f, ins);
            const Decimal gross = e.ZWART22 + e.ZWART07 + e.ZWART02 + e.ZWART12 + e.ZWART00 + e.ZWARTZW + e.ZWART08 +
                                  e.ZVAT22 + e.ZVAT07 + e.ZVAT02 + e.ZVAT12;
            return g.value().number() <= gross.abs();
        });
    (void)s;
}

void SalesScreen::show_row() {
    auto& s = current();
    draw_background();
    if (m_rows.empty()) {
        show_rates(detail::document_date(m_b.state(), m_b.state().MIESIAC, "1"));
        s.say(14, 30, "Brak dokumentów w miesiącu");
        return;
    }
    dbf::Table& t = m_b.doc();
    (void)t.go_to(m_rows[m_at]);
    SalesForm f;
    load(f, KREJS_WCZYTAJ(t, m_b.state()));
    show_rates(f.datas.date());
    GetList gets;
    build(gets, f, false);
    gets.display_all();
    show_totals(f);
}

bool SalesScreen::edit(bool ins, const KrejsEntry* from) {
    const PostingState& st = m_b.state();
    SalesForm f;
    if (from) {
        load(f, *from);
    } else {
        KrejsEntry blank;
        blank.ZROZRZAPS = m_o.PZROZRZAPS.empty() ? "N" : m_o.PZROZRZAPS;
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
    KrejsEntry e = entry_of(f, ins);
    if (!ins) (void)m_b.doc().go_to(m_rows[m_at]);
    const Status posted = KREJS_KSIEGUJ(m_b, e);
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

void SalesScreen::help() {
    shell::WYSWIETLPOMOC({"[PgUp/PgDn].......poprzednia/następna strona", "[Home/End]........pierwsza/ostatnia pozycja",
                          "[Ins].............wpisywanie", "[M]...............modyfikacja pozycji",
                          "[I]...............import z pliku JPK / SaldeoSMART", "[W]...............grupowa weryf. stat. VAT",
                          "[B]...............przełącz wprowadzanie nettem/bruttem", "[K]...............kopiowanie dokumentu",
                          "[Del].............kasowanie pozycji", "[Ctrl+Del]........kasowanie wszystkich pozycji miesiąca",
                          "[Esc].............wyjście"});
}

Status SalesScreen::run() {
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
        form::caption("");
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
                    const KrejsEntry e = KREJS_WCZYTAJ(m_b.doc(), st);
                    edit(false, &e);
                }
                break;
            case K_CTRL_F10:
                if (!have_row || !shell::TNESC("Czy chcesz edytować ten dokument? (T/N)")) break;
                {
                    const KrejsEntry e = KREJS_WCZYTAJ(m_b.doc(), st);
                    edit(false, &e);
                }
                break;
            case 'K':
            case 'k':
                if (!have_row || reserved) break;
                {
                    KrejsEntry e = KREJS_WCZYTAJ(m_b.doc(), st);
                    e.INS = true;
                    edit(true, &e);
                }
                break;
            case 'B':
            case 'b':
                m_gross = !m_gross;
                shell::KOM(2, 0, std::string("Zmieniono metodę wprowadzania kwot na ") + (m_gross ? "BRUTTO" : "NETTO"));
                break;
            case K_DEL:
            case '.':
            case K_ALT_DEL_CODE:
                break;
            case K_CTRL_DEL_CODE:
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
            case K_F1: help(); break;
            default: break;
        }
        if (key == K_DEL || key == '.' || key == K_ALT_DEL_CODE) {
            if (!have_row) continue;
            if (key != K_ALT_DEL_CODE && invoice_number(m_b.doc().text("NUMER"))) {
                shell::KOM(4, 0, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
                continue;
            }
            if (!shell::TNESC("   Czy skasować? (T/N)   ")) continue;
            const Status st2 = KREJS_USUN(m_b, key == K_ALT_DEL_CODE ? InvoiceRows::Allow : InvoiceRows::Refuse);
            if (!st2.ok()) shell::KOMUN(st2.error().message);
            m_rows = form::month_rows(m_b.doc(), st);
            if (m_at >= m_rows.size() && m_at > 0) m_at = m_rows.size() - 1;
        } else if (key == K_CTRL_DEL_CODE) {
            if (!shell::TNESC("   Czy skasować wszystkie pozycje w miesiącu? (T/N)   ") ||
                !shell::TNESC("   Czy na pewno skasować wszystkie pozycje w miesiącu? (T/N)   "))
                continue;
            form::hint("Kasowanie. Proszę czekać.");
            auto n = KREJS_USUNMIESIAC(m_b);
            if (!n.ok()) shell::KOMUN(n.error().message);
            m_rows = form::month_rows(m_b.doc(), st);
            m_at = 0;
        }
    }
    return {};
}

}  // namespace

Status KREJS(const RegisterScreenOptions& options) {
    dbf::Workspace ws;
    auto books = RegisterBooks::OPENOPER(ws, options.folder, "REJS", options.state);
    if (!books.ok()) {
        shell::KOMUN(books.error().message);
        return std::move(books).error();
    }
    auto& s = current();
    const Region saved = s.save_all();
    const std::string colour = shell::COLSTD();
    SalesScreen screen(options, **books);
    Status st = screen.run();
    shell::SETCOLOR(colour);
    s.restore(saved);
    ws.close_all();
    return st;
}

}  // namespace tvx::ledger
