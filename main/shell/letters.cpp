/*
 * Keeps eighteen letter variables and rewrites screen texts through them, so that one setting
 * decides whether Polish letters appear as such or plain. Start-up restores the settings and fills
 * the variables, first with the plain letters and then, if the option is on and the letter file is
 * long enough, from that file. The two settings screens change the saved settings and the letter
 * files but leave the letter variables alone, so a change shows only after the next start.
 */
#include "shell/letters.h"

#include <array>
#include <cctype>

#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::shell {
namespace {

// Variable names in the letter files' order.
constexpr std::array<const char*, 18> kNames = {"__A", "__C", "__E", "__L", "__N", "__O", "__S", "__X", "__Z",
                                                "_A",  "_C",  "_E",  "_L",  "_N",  "_O",  "_S",  "_X",  "_Z"};

std::u32string decode(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8::next(text, pos));
    return out;
}

// The i-th letter goes to the i-th name, so the text must follow the order of kNames; when it is
// too short, the remaining variables get "?".
void set_letters(std::string_view eighteen_utf8) {
    std::u32string chars = decode(eighteen_utf8);
    for (size_t i = 0; i < kNames.size(); ++i)
        VarStore::global().set(kNames[i], utf8::encode(i < chars.size() ? chars[i] : U'?'));
}

int index_of_letter(char32_t ch) {
    static const std::u32string letters = decode(kLetters);
    size_t p = letters.find(ch);
    return p == std::u32string::npos ? -1 : static_cast<int>(p);
}

// Set by letters_start, for the texts that may be shown before it.
bool g_letters_known = false;

Status write_letter_file(const char* name, const std::string& bytes) {
    return write_file_atomic(find_nocase(name), bytes);
}

}  // namespace

// Falls back to the plain letter at the same index when the variable is missing, not a text or
// empty. An unknown name gives an empty string, which tells polish_letters that the text was no
// placeholder.
std::string letter(std::string_view name) {
    std::string n = UPPER(name);
    const Value* v = VarStore::global().find(n);
    if (v && v->is_text() && !v->text().empty()) return v->text();
    for (size_t i = 0; i < kNames.size(); ++i)
        if (n == kNames[i]) return std::string(1, kPlainLetters[i]);
    return {};
}

std::string polish_letters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // No Polish letter is ASCII: a run of plain characters goes as it is.
        const auto plain = [&](size_t at) { return static_cast<unsigned char>(text[at]) < 0x80 && text[at] != '&'; };
        if (plain(pos)) {
            const size_t start = pos;
            while (pos < text.size() && plain(pos)) ++pos;
            out.append(text.substr(start, pos - start));
            continue;
        }
        if (text[pos] == '&') {
            // "&_a." / "&__S.": an underscore name up to the closing dot.
            size_t dot = text.find('.', pos);
            // The distance from "&" to the dot is 3 for "&_a." and 4 for "&__S.". With any other
            // distance, or a name letter() does not know, the code below copies the "&" alone and
            // goes on after it.
            if (dot != std::string_view::npos && dot - pos >= 3 && dot - pos <= 4 && text[pos + 1] == '_') {
                std::string name(text.substr(pos + 1, dot - pos - 1));
                std::string l = letter(name);
                if (!l.empty()) {
                    out += l;
                    pos = dot + 1;
                    continue;
                }
            }
        }
        size_t start = pos;
        char32_t ch = utf8::next(text, pos);
        // The index ties the two spellings together: "ą" stands at 9 in kLetters and kNames[9] is
        // "_A", the same variable that "&_a." reads.
        int i = index_of_letter(ch);
        if (i >= 0) out += letter(kNames[static_cast<size_t>(i)]);
        else out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string printer_letters(std::string_view encoding) {
    if (encoding == "M") {
        static constexpr unsigned char kMazovia[18] = {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1,
                                                       0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7};
        return std::string(reinterpret_cast<const char*>(kMazovia), 18);
    }
    if (encoding == "L") return from_utf8(kLetters, CodePage::Cp852);
    if (encoding == "I") return from_utf8(kLetters, CodePage::Iso88592);
    return std::string(kPlainLetters);
}

std::string polish_letters_once_known(std::string_view text) {
    return g_letters_known ? polish_letters(text) : std::string(text);
}

void letters_start() {
    g_letters_known = true;
    VarStore& vars = VarStore::global();
    if (!vars.restore("POLSKA.mem").ok()) {
        POLSKA_1.set(false);
        POLSKA_2.set(false);
        POLSKA_3.set("0");
        POLSKA_D.set("N");
        (void)vars.save("POLSKA.mem", "POLSKA_");
    }
    JESTPOL.set(false);
    // The plain letters go in first, so each early return below leaves a complete set and JESTPOL
    // false.
    set_letters(kPlainLetters);
    if (!POLSKA_1.get()) return;
    auto bytes = read_file_nocase("POLZNAK.DEF");
    if (!bytes.ok() || bytes->size() < 18) return;  // the plain letters, silently
    // CP852 uses one byte for a letter, so 18 bytes give all the letters; whatever follows them in
    // the file is ignored.
    set_letters(to_utf8(std::string_view(*bytes).substr(0, 18), CodePage::Cp852));
    JESTPOL.set(true);
}

void POLSKA1() {
    POLSKA_1.set(!POLSKA_1.get());
    // A letter file that already exists is kept, so its letters survive switching the option off
    // and on.
    if (POLSKA_1.get() && !exists_nocase("POLZNAK.DEF"))
        (void)write_letter_file("POLZNAK.DEF", from_utf8(kLetters, CodePage::Cp852));
    (void)VarStore::global().save("POLSKA.mem", "POLSKA_");
    KOMUN("Nowe ustawienia zadziałają po ponownym uruchomieniu programu");
}

void POLSKA3() {
    auto& s = screen::current();
    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(COLSTD());
    static constexpr std::string_view kModeHint =
        "Wpisz: W-nie obsługiwać drukarki, E-znaki w EPROM-ie lub L-programować drukarkę";
    static constexpr std::string_view kCodeHint = "Wpisz: N-bez polskich, L-LATIN2 CP852, I-ISO LATIN2 lub M-Mazovia";
    const std::string p3 = POLSKA_3.get();
    // The screen works with letters: "1" is shown as E, "2" as L and anything else as W. Saving
    // maps them back.
    Value mode = std::string(p3 == "1" ? "E" : p3 == "2" ? "L" : "W");
    Value code = POLSKA_D.get().empty() ? std::string("N") : POLSKA_D.get().substr(0, 1);
    s.clear(8, 10, 12, 70);
    s.box(8, 10, 12, 70, screen::kBoxSingle);
    shell::say(9, 12, "Drukarka:");
    shell::say(10, 12, "Kodowanie:");
    auto show_mode = [&](const std::string& m) {
        // The words are all nine characters long, so that each covers the one shown before it.
        const char* t = m == "W" ? "Wyłączone" : m == "E" ? "EPROM-   " : m == "L" ? "LOAD -   " : "         ";
        show(9, 26, t, s.standard());
    };
    auto show_code = [&](const std::string& c) {
        const char* t = c == "L" ? "LAT" : c == "I" ? "ISO" : c == "M" ? "MAZ" : c == "N" ? "NON" : "   ";
        s.write(10, 26, t, s.standard());
    };
    show_mode(mode.text());
    show_code(code.text());
    auto hint = [&](std::string_view h) { s.write(24, 0, PADR(polish_letters(h), screen::kCols), s.standard()); };
    screen::GetList gets;
    gets.add(9, 24, mode, "!").valid([&](screen::Get& g) {
        std::string v = g.value().text();
        bool ok = v == "W" || v == "E" || v == "L";
        if (ok) show_mode(v);
        else hint(kModeHint);
        return ok;
    });
    gets.add(10, 24, code, "!")
        .when([&](screen::Get&) {
            hint(kCodeHint);
            // With the printer switched off the encoding has no use, so its field is not entered.
            return mode.text() != "W";
        })
        .valid([&](screen::Get& g) {
            std::string v = g.value().text();
            bool ok = v == "L" || v == "I" || v == "M" || v == "N";
            if (ok) show_code(v);
            else hint(kCodeHint);
            return ok;
        });
    hint(kModeHint);
    const bool escaped = screen::read(gets).escaped;
    s.clear(24, 0, 24, screen::kCols - 1);
    old.restore();
    saved.restore();
    // Esc leaves before anything is stored, so the settings and the printer letter file stay as
    // they were.
    if (escaped) return;
    const std::string m = mode.text();
    // With E and M this stores "1", writes the Mazovia bytes to the printer letter file and saves
    // "M" as the encoding. With W no letter file is written, but the encoding is saved all the
    // same.
    POLSKA_3.set(m == "E" ? "1" : m == "L" ? "2" : "0");
    if (POLSKA_3.get() != "0") (void)write_letter_file("POLZNAK.DRU", printer_letters(code.text()));
    POLSKA_D.set(code.text());
    (void)VarStore::global().save("POLSKA.mem", "POLSKA_");
    KOMUN("Zmiany zadziałają po ponownym uruchomieniu programu i włączeniu drukarki");
}

}  // namespace tvx::shell
