/*
 * Turns a small set of base colour names into the colour specs that screens switch between. Two
 * tables drive it: kSchemes holds patterns of tokens, kBase says which variable a token stands
 * for, and build() puts the current values in. The base variables therefore have to be right
 * before apply_kind() runs, an order that ZMIENKOLOR, colours_start and TAB_KOLO keep. Recomputing
 * a scheme changes only its variable; the screen takes the new colours at the next call of a
 * selector such as COLSTD.
 */
#include "shell/colours.h"

#include <array>
#include <vector>

#include "base/files.h"
#include "base/xbase.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/common.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::shell {
namespace {

using screen::current;

struct Base {
    const TextVar* var;
    const char* token;     // its name in the scheme table
    const char* standard;  // its standard value
};
// The order is also that of the rows in the settings screen, where entry i edits kBase[i]. A token
// need not equal its value: GRJ stands for "GR+".
const std::array<Base, 10> kBase = {{
    {&CCCN, "N", "N"},
    {&CCCW, "W", "W"},
    {&CCCG, "G", "G"},
    {&CCCGR, "GR", "GR"},
    {&CCCGRJ, "GRJ", "GR+"},
    {&CCCR, "R", "R"},
    {&CCCRB, "RB", "RB"},
    {&CCCRBJ, "RBJ", "RB+"},
    {&CCCBG, "BG", "BG"},
    {&CCCB, "B", "B"},
}};

// A null monochrome or user pattern means that the kind uses the standard one.
struct Scheme {
    const TextVar* var;
    const char* standard;    // "K"
    const char* monochrome;  // "M"
    const char* user;        // "U"
};
const std::array<Scheme, 10> kSchemes = {{
    {&CCOLERR, "GRJ/R,GRJ/RBJ,,N,R/N", nullptr, nullptr},
    {&CCOLINF, "G/RBJ,GRJ/B,,N,N/BG", nullptr, nullptr},
    {&CCOLINB, "G*/RBJ,GRJ/B,,N,N/BG", nullptr, nullptr},
    {&CCOLDLG, "N/GR,N/G,,N,N/W", "W2,W1,,N,N/W", "N/GR,N/G,,GR/N,N/W"},
    {&CCOLSTD, "GR/N,N/G,GR/N,GR/N,N/W", "GR/N,W3,,GR/N,N/W", "GR/N,N/G,GR/N,N,N/W"},
    {&CCOLSTA, "G/N,N/G,,N,G/N", "G/N,W3,,N,G/N", nullptr},
    {&CCOLSTI, "N/G,N/G,,N,G/N", "W/N,W3,,N,G/N", nullptr},
    {&CCOLSTB, "G*/N,N/G,,N,G/N", "G*/N,W3,,N,G/N", nullptr},
    {&CCOLPRO, "N/GR,N/G,,N,N/GR", "W2,W1,,N,W2", nullptr},
    {&CCOLINV, "GR/N,N/W,,N,GR/N", nullptr, nullptr},
}};

// One colour name of the table, put at the end of `out`: a base colour's
// value, or itself (with the "*" blink mark kept).
void append_colour(std::string& out, std::string_view token) {
    // W1 to W3 are whole pairs with fixed colours, so they do not follow the user's base colours.
    if (token == "W1") out += "N/W";
    else if (token == "W2") out += "W/N";
    else if (token == "W3") out += "W+/W";
    else {
        // The mark is taken off for the search and put back after the value: with CCCG set to
        // "BG", "G*" becomes "BG*".
        const bool blink = !token.empty() && token.back() == '*';
        const std::string_view name = blink ? token.substr(0, token.size() - 1) : token;
        for (const Base& b : kBase)
            if (name == b.token) {
                out += b.var->value().text();
                if (blink) out += '*';
                return;
            }
        // A token that is not in the table, the empty one between two commas included, is copied
        // as it is.
        out += token;
    }
}

// A scheme of the table with the base colours put in.
std::string build(std::string_view pattern) {
    // Copies the separators and replaces what stands between them: with the standard base colours
    // "GR/N,W3,,GR/N,N/W" becomes "GR/N,W+/W,,GR/N,N/W". The loop runs one past the end so that
    // the last token is put in too.
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && pattern[i] != ',' && pattern[i] != '/') continue;
        append_colour(out, pattern.substr(start, i - start));
        if (i < pattern.size()) out += pattern[i];
        start = i + 1;
    }
    return out;
}

// Works from the base colours as they are now, so they are set first. A kind other than "M" and
// "U" gets the standard patterns.
void apply_kind(const std::string& kind) {
    for (const Scheme& s : kSchemes) {
        const char* pattern = s.standard;
        if (kind == "M" && s.monochrome) pattern = s.monochrome;
        if (kind == "U" && s.user) pattern = s.user;
        s.var->set(build(pattern));
    }
}

std::string select(const TextVar& scheme) { return SETCOLOR(scheme.get()); }

std::vector<std::string> base_names() {
    std::vector<std::string> names;
    for (const Base& b : kBase) names.push_back(b.var->name());
    return names;
}

}  // namespace

std::string SETCOLOR(const std::string& spec) { return current().set_colour(spec); }

std::string COLERR() { return select(CCOLERR); }
std::string COLINF() { return select(CCOLINF); }
std::string COLINB() { return select(CCOLINB); }
std::string COLDLG() { return select(CCOLDLG); }
std::string COLSTD() { return select(CCOLSTD); }
std::string COLSTA() { return select(CCOLSTA); }
std::string COLSTB() { return select(CCOLSTB); }
std::string COLSTI() { return select(CCOLSTI); }
std::string COLPRO() { return select(CCOLPRO); }
std::string COLINV() { return select(CCOLINV); }

void standard_base_colours() {
    for (const Base& b : kBase) b.var->set(b.standard);
}

bool ZMIENKOLOR() {
    std::string kind = KINESKOP.get();
    if (kind == "U") {
        if (!VarStore::global().restore("KOLUZYT.mem").ok()) return true;
    } else {
        // The other kinds drop whatever user colours an earlier choice left in the base variables.
        standard_base_colours();
    }
    apply_kind(kind);
    return true;
}

void colours_start() {
    for (const Scheme& s : kSchemes) s.var->set("");
    standard_base_colours();
    if (VarStore::global().restore("kolor.mem").ok()) {
        ZMIENKOLOR();
        return;
    }
    KINESKOP.set("K");
    apply_kind("K");
    if (!current().has_colour()) {
        KINESKOP.set("M");
        apply_kind("M");
        // Has to come after apply_kind("M"), which would put the table's pattern back; the two
        // differ in the fourth part.
        CCOLSTD.set(build("GR/N,W3,,N,N/W"));  // the first start without colour
    }
    (void)VarStore::global().save_names("kolor.mem", {"KINESKOP"});
}

void TAB_KOLO() {
    auto& s = current();
    auto saved = ScopedRegion::whole_screen();
    const std::string old_colour = COLSTD();
    // The rest of the word after the letter typed in column 30. All are ten characters long, so a
    // new one covers the old.
    static constexpr const char* kCompletion[] = {"olory     ", "ono       ", "zytkownika"};
    for (;;) {
        s.clear(2, 0, 24, 79);
        shell::say(4, 10, "Ustawienie kolorow:");
        Value kind = KINESKOP.get().empty() ? std::string("K") : KINESKOP.get().substr(0, 1);
        auto complete = [&](const std::string& letter) {
            int i = letter == "K" ? 0 : letter == "M" ? 1 : letter == "U" ? 2 : -1;
            s.write(4, 31, i < 0 ? std::string(10, ' ') : kCompletion[i], s.standard());
        };
        complete(kind.text());
        screen::GetList gets;
        gets.add(4, 30, kind, "!").valid([&](screen::Get& g) {
            std::string v = g.value().text();
            bool ok = v == "K" || v == "M" || v == "U";
            if (ok) complete(v);
            else KOM(3, 0, "Wpisz: K - kolory standardowe , M - czarno-biale menu, U - uzytkownika");
            return ok;
        });
        s.say(24, 0, PADR("Wpisz: K - kolory standardowe , M - czarno-biale menu, U - uzytkownika", 80));
        // Esc at the letter leaves with the display kind unchanged.
        if (screen::read(gets).escaped) break;
        s.clear(24, 0, 24, 79);
        std::string k = kind.text();
        if (k == "K" || k == "M") {
            KINESKOP.set(k);
            (void)VarStore::global().save_names("kolor.mem", {"KINESKOP"});
            ZMIENKOLOR();
            break;
        }
        // User colours: the ten base colours, a legend and samples.
        MemVars before = VarStore::global().group("CCC");
        auto draw_samples = [&] {
            static constexpr const char* kLegend[] = {"N", "N+", "B",  "B+",  "G",  "G+",  "BG", "BG+",
                                                      "R", "R+", "RB", "RB+", "GR", "GR+", "W",  "W+"};
            // Two columns of eight: i = 9 stands on row 7, column 60.
            for (int i = 0; i < 16; ++i) {
                int row = 6 + i % 8, col = 42 + (i / 8) * 18;
                s.write(row, col, PADR(kLegend[i], 4), s.standard());
                auto a = screen::parse_pair(std::string(kLegend[i]) + "/N");
                shell::show(row, col + 4, "████", a.value_or(screen::Attr()));
            }
            // The samples need the user schemes in the real variables, so drawing them overwrites
            // the schemes in use.
            apply_kind("U");
            const TextVar* schemes[] = {&CCOLSTD, &CCOLSTA, &CCOLSTI, &CCOLSTB, &CCOLINF,
                                        &CCOLINB, &CCOLERR, &CCOLDLG, &CCOLPRO, &CCOLINV};
            for (int i = 0; i < 10; ++i) {
                screen::ColourSpec spec = screen::default_colours();
                spec.apply(schemes[i]->get());
                shell::show(15 + i / 2, 42 + (i % 2) * 18, "Przykladowy napis", spec.standard());
            }
        };
        for (size_t i = 0; i < kBase.size(); ++i) {
            s.write(6 + static_cast<int>(i), 10, STR(Decimal(static_cast<int>(i) + 1), 2) + ". ", s.standard());
            auto a = screen::parse_pair(kBase[i].var->get() + "/N");
            shell::show(6 + static_cast<int>(i), 20, "■■■", a.value_or(screen::Attr()));
        }
        draw_samples();
        mode_caption("M O D Y F I K A C J A", CaptionFrame::Row);
        std::array<Value, 10> values;
        screen::GetList edit;
        // Editing starts from the base colours now in force, padded to three characters, the
        // length of "GR+".
        for (size_t i = 0; i < kBase.size(); ++i) {
            values[i] = PADR(kBase[i].var->get(), 3);
            edit.add(6 + static_cast<int>(i), 14, values[i], "@!");
        }
        bool escaped = screen::read(edit).escaped;
        s.clear(23, 0, 23, 79);
        if (escaped) {
            // KINESKOP has not been changed yet, so ZMIENKOLOR builds the schemes of the kind in
            // use again, over those the samples left.
            VarStore::global().assign(before);
            ZMIENKOLOR();
            continue;
        }
        // The padding is trimmed off, or the blanks would end up inside the built specs.
        for (size_t i = 0; i < kBase.size(); ++i) kBase[i].var->set(ALLTRIM(values[i].text()));
        draw_samples();
        if (TNESC("Uzyc nowe kolory (T/N)")) {
            // Two files: the kind in one, the ten values in the other, where ZMIENKOLOR looks for
            // them when the kind is "U".
            KINESKOP.set("U");
            (void)VarStore::global().save_names("kolor.mem", {"KINESKOP"});
            (void)VarStore::global().save_names("KOLUZYT.mem", base_names());
            apply_kind("U");
        } else {
            KINESKOP.set("K");  // until the program ends; kolor.mem keeps its value
            standard_base_colours();
            apply_kind("K");
        }
        // Makes the rebuilt standard scheme current before the loop asks for the letter again.
        COLSTD();
    }
    saved.restore();
    COLSTD();
    (void)old_colour;
}

}  // namespace tvx::shell
