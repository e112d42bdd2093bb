// The layout table of the blocks and the writers of their XML sections.
#include "zus/blocks.h"

#include <map>
#include <string>

#include "base/codec.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"

namespace tvx::zus {

namespace {

// The 1.3 fields of each block, one ";"-separated item per field:
//   T<n> text, TQ<n> text after QQ, P<n> plain text, PC postcode without
//   its hyphen in 5, A<n> amount in grosze, N<n> whole number, D date,
//   DF foundation date, R period of a date's month, S<n> blanks, Z<n> zeros,
//   "..." a literal, G<n> the value as given in n characters (an empty one
//   is n blanks, as every empty field keeps its width), NIP, REGON, DOC the document type
//   of a kind and the number that follows it;
//   "x<k>" repeats a field k times, ":name" names the value in messages and
//   "@<i>" takes the caller's value i instead of the next one.
const std::vector<std::pair<std::string_view, std::string_view>>& layouts() {
    // Built at the first call and kept for the whole run. The entries are views of string
    // literals, so the names and specs handed out stay valid. The order of the rows is the order
    // block_names() returns.
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"DADRA", "G1:identyfikator terminu; R:okres; S8; S6; S12"},
        {"DORCA", "R:okres; \"00001\"; Z9; A9:suma składek"},
        {"DIPL",
         "NIP:NIP; REGON:REGON; P11:PESEL; DOC:rodzaj dokumentu; P9:numer dokumentu; TQ31:nazwa skrócona; "
         "T31:nazwisko; T22:imię; D:data urodzenia; S16; S16; S2"},
        {"INN7", "N6:liczba ubezpieczonych; A8:liczba etatów; \"0\"; A4:stopa procentowa na ubezpieczenie wypadkowe"},
        {"ZSDRAI",
         "A10x9:składki na ubezpieczenia emerytalne i rentowe; Z10x9; "
         "A10x8:składki na ubezpieczenia chorobowe i wypadkowe; Z10x5; A11:łączna kwota składek"},
        {"ZSDRA", "A10:składka zdrowotna; Z10; Z10; A11@0:składka zdrowotna"},
        {"ZDRAV", "A10:składka na Fundusz Pracy; A10:składka na FGŚP; A11:razem FP i FGŚP"},
        {"DDORCA",
         "T31:nazwisko; T22:imię; G1:typ identyfikatora; P11:identyfikator; G6:kod tytułu ubezpieczenia; \" \"; "
         "G6:wymiar czasu pracy; A8:podstawa emerytalna i rentowa; A8:podstawa chorobowa i wypadkowa; "
         "A8:podstawa zdrowotna; A7x8:składki; A8:łączna kwota składek; N2:liczba osób (zasiłek rodzinny); "
         "A7:zasiłek rodzinny; \"0000000\"; N2:liczba osób (zasiłek pielęgnacyjny); A7:zasiłek pielęgnacyjny; "
         "A8:razem zasiłki; Z16; Z16; S2"},
        {"ASPL",
         "PC:kod pocztowy; T26:miejscowość; T26:gmina; T30:ulica; T7:numer domu; T7:numer lokalu; "
         "T12:telefon; T12:faks; S30"},
        {"ASZP",
         "PC:kod pocztowy; T26:miejscowość; T26:gmina; T30:ulica; T7:numer domu; T7:numer lokalu; "
         "T12:telefon; T12:faks; S30"},
        {"AZMO",
         "PC:kod pocztowy; T26:miejscowość; T26:gmina; T30:ulica; T7:numer domu; T7:numer lokalu; "
         "T12:telefon; T12:faks"},
        {"ADKB", "S5; S26; S30; S7; S7; S5; S12; S12; S30"},
        {"ADKP", "S5; S26; S30; S7; S7; S12; S5; S12; S12; S30"},
        {"ADZA", "S5; S26; S26; S30; S7; S7; S12; S12"},
        {"DOCRA",
         "\" \"; S8; S11; S10; S1; S9; S31; S22; S8; S2; \" \"; \" \"; \" \"; S5; S26; S26; S30; S7; S7; "
         "S12; S12; Z16; Z16; \"00\""},
        {"KNDK", "Z10; Z10; Z10; Z11"},
        {"LSKD", "Z12"},
        {"OPLR", "S8"},
        {"OPLS", "S5x6; S8; S8"},
        {"RIVDRA", "Z11; Z11"},
        {"ZWDRA", "Z10x4; Z11"},
        {"DAIP", "NIP:NIP; REGON:REGON; TQ31:nazwa skrócona; S16; S16; S2"},
        {"DOBR", "NIP:NIP; REGON:REGON; TQ31:nazwa skrócona; S16; S16; S2"},
        {"DAPL",
         "TQ62:nazwa; \" \"; \"X\"; S31; \"X\"; D:data rejestracji; P15:numer w rejestrze; "
         "T72:organ rejestrowy; S8; DF:data założenia"},
        {"PPDB", "G2:kod; P15:numer w rejestrze; T72:organ rejestrowy; D:data rejestracji; DF:data założenia"},
        {"DAU",
         "P11:PESEL; NIP:NIP; DOC:rodzaj dokumentu; T9:numer dokumentu; T31:nazwisko; T22:imię; "
         "D:data urodzenia; S16; S16; S2"},
        {"DEOZ", "T22:drugie imię; T31:nazwisko rodowe; T22:obywatelstwo; G1:płeć; \" \"; \" \""},
        {"DEPL", "T22:drugie imię; T26:miejsce urodzenia; T22:obywatelstwo"},
        {"DDORZA",
         "T31:nazwisko; T22:imię; G1:typ identyfikatora; P11:identyfikator; G6:kod tytułu ubezpieczenia; "
         "A8:podstawa zdrowotna; A7:składka zdrowotna; Z16; Z16; S2"},
        {"DORZA", "R:okres; \"0001\"; Z8; A8:suma składek"},
        {"DORNA", "R:okres; \"00001\"; Z10; A10:suma"},
        {"DOKC", "G3:kod kasy chorych; T23:nazwa kasy chorych; S8"},
        {"DOWP", "G6:wymiar czasu pracy; S8; T1:emerytalne; T1:rentowe; T1:chorobowe; T1:wypadkowe"},
        {"TYUB", "G6:kod tytułu ubezpieczenia; S16"},
        {"DORB", "T36:rachunek; \" \""},
        {"DOBU", "\" \"; S8; \" \"; S8; \" \"; S8"},
        {"DOCRBA", "\" \"; S8; S11; S10; S1; S9; S31; S22; S8; S2; \" \"; \" \"; \" \"; Z16; Z16; \"00\""},
        {"DODU", "S8; S9"},
        {"DOOU", "S8"},
        {"DOZCBA", "S8; S6"},
        {"DOZPF", "\"X\"; \" \"; S8; S6"},
        {"DOZUA", "\"X\"; \" \"; \" \"; S8; S6"},
        {"IDO1", "\" \"; S8; S8; \" \""},
        {"IDOP", "\" \"; S8; S8; S8; \" \""},
        {"IODZ", "S2; \" \"; \"01\"; S16; S7; S6; S16; S2; S9; S16"},
        {"OPL1", "S8"},
        {"OPL2", "S3; S3; S8"},
        // DDDU is written by its own routine: its amounts are blanks without a title.
        {"DDDU", ""},
    };
    return table;
}

// One parsed item of a layout. For a literal, name holds the text to write, not a label for
// messages. A width of 0 means the kind fixes its own width, as NIP, PC or D do.
struct Field {
    std::string kind;  // "T", "TQ", "A" ... or "L" for a literal
    int width = 0;
    int repeat = 1;
    int arg = -1;  // an explicit caller's value
    std::string name;
};

// Splits the spec at semicolons and then strips each item from its right end: name, caller's
// index, repeat count, width. What remains is the kind. "A7x8:składki" becomes kind A, width 7,
// repeat 8, and "A11@0:składka zdrowotna" becomes kind A, width 11, arg 0. A literal must not
// contain a semicolon, because the split happens before quotes are looked at.
std::vector<Field> parse_layout(std::string_view spec) {
    std::vector<Field> out;
    size_t pos = 0;
    while (pos < spec.size()) {
        size_t end = spec.find(';', pos);
        if (end == std::string_view::npos) end = spec.size();
        // The trim works outside the quotes, so the literal " " keeps its blank.
        std::string item = ALLTRIM(spec.substr(pos, end - pos));
        pos = end + 1;
        // An empty item, such as one after a trailing semicolon, adds no field.
        if (item.empty()) continue;
        Field f;
        // Literals leave the loop before the suffixes are looked for, so a colon, "@", "x" or
        // digit inside the quotes stays part of the text.
        if (item.front() == '"') {
            f.kind = "L";
            // Drops the two quotes: the four characters "00" with quotes give a name of two
            // characters.
            f.name = item.substr(1, item.size() - 2);
            out.push_back(f);
            continue;
        }
        // The name has to go first. It is free text and may hold an "x", "@" or digits that the
        // next steps would take for a suffix.
        if (const auto colon = item.find(':'); colon != std::string::npos) {
            f.name = item.substr(colon + 1);
            item.resize(colon);
        }
        if (const auto at = item.find('@'); at != std::string::npos) {
            f.arg = std::stoi(item.substr(at + 1));
            item.resize(at);
        }
        // The repeat mark is a small "x". The kinds are written in capitals, so the search cannot
        // hit the kind itself.
        if (const auto x = item.find('x'); x != std::string::npos) {
            f.repeat = std::stoi(item.substr(x + 1));
            item.resize(x);
        }
        // Walks back over the trailing digits. "TQ31" stops at 2, giving kind TQ and width 31;
        // "REGON" has no digits and keeps width 0.
        size_t digits = item.size();
        while (digits > 0 && item[digits - 1] >= '0' && item[digits - 1] <= '9') --digits;
        f.kind = item.substr(0, digits);
        if (digits < item.size()) f.width = std::stoi(item.substr(digits));
        out.push_back(f);
    }
    return out;
}

// Parses the whole table once, at the first call, and looks names up in the result. The map is not
// changed afterwards, so the returned pointer stays valid; it is null for an unknown name. DDDU is
// found, but with no fields.
const std::vector<Field>* layout_of(std::string_view name) {
    // std::less<> lets find() take the string_view directly, without building a std::string for
    // each lookup.
    static const std::map<std::string, std::vector<Field>, std::less<>> parsed = [] {
        std::map<std::string, std::vector<Field>, std::less<>> m;
        for (const auto& [block, spec] : layouts()) m.emplace(std::string(block), parse_layout(spec));
        return m;
    }();
    const auto it = parsed.find(name);
    return it == parsed.end() ? nullptr : &it->second;
}

// A value the caller did not pass reads as an empty Value. This is what lets a block be called
// with an empty list or without its trailing values.
Value arg_at(const std::vector<Value>& args, size_t i) { return i < args.size() ? args[i] : Value(); }
// These three helpers treat a value of another type like a missing one: a number passed where a
// text belongs becomes an empty text, and a text passed where an amount belongs becomes zero. The
// order of the caller's values therefore has to match the layout exactly.
std::string text_of(const Value& v) { return v.is_text() ? v.text() : std::string(); }
Decimal number_of(const Value& v) { return v.is_number() ? v.number() : Decimal(); }
Date date_of(const Value& v) { return v.is_date() ? v.date() : Date(); }

// "1" for an identity card, "2" for a passport; a blank for another kind or
// when there is no number.
std::string document_type(std::string_view kind, std::string_view number) {
    const std::string k = UPPER(ALLTRIM(kind));
    // The number is tested before the kind, so a kind without a number gives no type.
    if (ALLTRIM(number).empty()) return "";
    if (k == "D") return "1";
    if (k == "P") return "2";
    return "";
}

// Drops each hyphen, so "00-950" becomes "00950" and fits the five characters of a PC field.
std::string postcode(std::string_view code) {
    std::string s;
    for (char c : code)
        if (c != '-') s += c;
    return ALLTRIM(s);
}

// Writes the block line by line from its parsed layout. Only fields that carry data take a value
// from args; literals, blanks and zeros write their line without moving on. Values beyond the last
// field are ignored, which lets callers append values meant for the XML form.
void write_13(Kedu& k, std::string_view name, const std::vector<Field>& fields, const std::vector<Value>& args) {
    k.line("<" + std::string(name) + ">");
    size_t next = 0;
    // Counts the lines written, repeats included, so that a field without a name can still be
    // pointed to in a message by its position.
    int position = 0;
    for (const Field& f : fields) {
        for (int r = 0; r < f.repeat; ++r) {
            ++position;
            const std::string label = f.name.empty() ? std::string(name) + " poz. " + std::to_string(position)
                                                     : f.name + " (" + std::string(name) + ")";
            if (f.kind == "L") {
                k.line(f.name);
                continue;
            }
            if (f.kind == "S") {
                k.spaces(f.width);
                continue;
            }
            if (f.kind == "Z") {
                k.zeros(f.width);
                continue;
            }
            // An explicit index does not advance next. In ZSDRA the A10 field takes value 0 and
            // the later A11@0 takes value 0 again, so one passed amount fills both lines.
            const size_t i = f.arg >= 0 ? static_cast<size_t>(f.arg) : next++;
            const Value v = arg_at(args, i);
            if (f.kind == "T" || f.kind == "P") k.text(label, text_of(v), f.width);
            else if (f.kind == "TQ") k.text_qq(label, text_of(v), f.width);
            else if (f.kind == "PC") k.text(label, postcode(text_of(v)), 5);
            else if (f.kind == "G") k.text(label, text_of(v), f.width);
            else if (f.kind == "A") k.amount(label, number_of(v), f.width);
            else if (f.kind == "N") k.number(label, number_of(v).to_int(), f.width);
            else if (f.kind == "D") k.date(date_of(v));
            else if (f.kind == "DF") k.date(foundation_date(date_of(v)));
            else if (f.kind == "R") k.period(date_of(v).month(), date_of(v).year());
            else if (f.kind == "NIP") k.line(nip13(text_of(v)));
            else if (f.kind == "REGON") k.line(regon13(text_of(v)));
            else if (f.kind == "DOC") {
                // Looks at the document number one place ahead without consuming it; the number
                // field that follows in the layout takes the same value. In DIPL the kind is value
                // 3 and the number value 4, so these two must stay neighbours.
                const std::string t = document_type(text_of(v), text_of(arg_at(args, i + 1)));
                // An unknown type still needs its line of one character, hence the blank.
                k.line(t.empty() ? " " : t);
            }
        }
    }
    k.line("</" + std::string(name) + ">");
}

// The month goes out as year and month: any day of March 2024 gives 2024-03 in p2, while p1 is
// fixed. The day of the date is not used.
std::string period_xml(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", d.year(), d.month());
    return "<p1>01</p1><p2>" + std::string(buf) + "</p2>";
}

// Writes the amounts in the order given, labelling each for messages with the block and the
// element, such as "RCA p4". The caller is responsible for listing the elements in the order the
// form wants.
void amounts(Kedu& k, int level, std::string_view block, const std::vector<std::pair<std::string, Decimal>>& els) {
    for (const auto& [el, v] : els) k.element_amount(level, std::string(block) + " " + el, el, v);
}

// Shared by ASPL, ASZP and AZMO, whose first eight values have the same order. Values 0 to 6,
// postcode to telephone, become p1 to p7. The fax, value 7, goes to the 1.3 lines and has no
// element here.
void address_xml(Kedu& k, std::string_view element, const std::vector<Value>& a) {
    k.open(1, element);
    k.element(2, "p1", postcode(text_of(arg_at(a, 0))));
    for (size_t i = 1; i <= 6; ++i) k.element(2, "p" + std::to_string(i + 1), text_of(arg_at(a, i)));
    k.close(1, element);
}

// Writes DDDU in both versions, outside the layout table. Values are the insurance title, the base
// and the health base. The 1.3 form repeats the base three times and does not use the health base;
// the XML form adds it as p5.
void DDDU(Kedu& k, const std::vector<Value>& a) {
    const std::string title = ALLTRIM(text_of(arg_at(a, 0)));
    const Decimal base = number_of(arg_at(a, 1));
    const Decimal health_base = number_of(arg_at(a, 2));
    if (k.v13()) {
        k.line("<DDDU>");
        k.text("kod tytułu ubezpieczenia (DDDU)", title, 6);
        if (title.empty()) {
            // Blanks instead of zero amounts, in the same widths, so the block has five lines with
            // or without a title. block_line_widths() repeats these widths by hand and must change
            // together with this branch.
            for (int i = 0; i < 3; ++i) k.spaces(10);
        } else {
            k.amount("podstawa wymiaru (DDDU)", base, 10);
            k.amount("podstawa wymiaru (DDDU)", base, 10);
            k.amount("podstawa wymiaru (DDDU)", base, 10);
        }
        k.line(" ");
        k.line("</DDDU>");
        return;
    }
    // In XML the whole section is left out when there is no title, while 1.3 keeps its blank
    // lines.
    if (title.empty()) return;
    k.open(1, "X");
    k.element_raw(2, "<p1>" + ZUS_KODTYTULU(title) + "</p1>");
    amounts(k, 2, "DDDU", {{"p2", base}, {"p3", base}, {"p4", base}, {"p5", health_base}});
    k.close(1, "X");
}

// Reads the same value list as the 1.3 layout, by index. Values 0 to 17 supply the identity,
// bases, contributions and total; 23 to 26 exist for this form and hold the row number, the kind
// of taxation, the income and the revenue. A value inserted in the middle of the list shifts every
// index below.
void DDORCA_xml(Kedu& k, const std::vector<Value>& a) {
    auto n = [&](size_t i) { return number_of(arg_at(a, i)); };
    const Decimal zero;
    const int row = static_cast<int>(n(23).to_int());
    k.open(1, "III", "id_bloku=\"" + std::to_string(row) + "\"");
    k.open(2, "A");
    k.element(3, "p1", text_of(arg_at(a, 0)));
    k.element(3, "p2", text_of(arg_at(a, 1)));
    k.element(3, "p3", text_of(arg_at(a, 2)));
    k.element(3, "p4", text_of(arg_at(a, 3)));
    k.close(2, "A");
    k.open(2, "B");
    // The converted code decides whether the title is usable; the message shows the caller's own
    // text, so the user can find it in the data.
    const std::string title = ZUS_KODTYTULU(text_of(arg_at(a, 4)));
    // The schema requires the insurance title; a row without one is not written.
    if (title.empty())
        k.fail("kod tytułu ubezpieczenia", "brak sześcioznakowego kodu (\"" + ALLTRIM(text_of(arg_at(a, 4))) + "\")");
    else k.element_raw(3, "<p1>" + title + "</p1>");
    // Goes out as raw content, so it must already be in the form of the document's version;
    // ZUSWYMIAR is given that version for this reason. A blank value, as for contracts and owners,
    // leaves p3 out.
    const std::string wymiar = text_of(arg_at(a, 5));
    if (!ALLTRIM(wymiar).empty()) k.element_raw(3, "<p3>" + wymiar + "</p3>");
    // The sickness base, value 7, is written twice, as p5 and p6. Values 9 to 11 are the insured
    // person's pension, disability and sickness contributions, and 13 to 15 the payer's pension,
    // disability and accident ones.
    std::vector<std::pair<std::string, Decimal>> b = {{"p4", n(6)},   {"p5", n(7)},  {"p6", n(7)},  {"p7", n(9)},
                                                      {"p8", n(10)},  {"p9", n(11)}, {"p10", zero}, {"p11", n(13)},
                                                      {"p12", n(14)}, {"p13", zero}, {"p14", n(15)}};
    // The fourteen elements p15 to p28 are written as zeros, and they have to be added here so
    // that p29, the total, comes after them.
    for (int p = 15; p <= 28; ++p) b.emplace_back("p" + std::to_string(p), zero);
    b.emplace_back("p29", n(17));
    amounts(k, 3, "RCA", b);
    k.close(2, "B");
    k.open(2, "C");
    // The health part: value 8 is the base and value 12 the contribution.
    amounts(k, 3, "RCA", {{"p1", n(8)}, {"p2", zero}, {"p3", zero}, {"p4", n(12)}, {"p5", zero}});
    k.close(2, "C");
    k.open(2, "D");
    amounts(k, 3, "RCA", {{"p4", zero}});
    k.close(2, "D");
    // Owners' rows carry a kind from 1 to 4. Employees and contracts leave it at 0 and get no
    // section E.
    const int kind = static_cast<int>(n(24).to_int());
    if (kind > 0) ZUS_FORMAOPODAT(k, kind, n(8), n(12), n(25), n(26), "E");
    k.close(1, "III");
}

// A section of the registration documents in KEDU 5.4: `items` pairs
// each element with its text, left out when empty (texts cut to the
// field's length as 1.3 cuts them); the section is left out when all are.
struct Item {
    std::string_view element;
    std::string text;
    int width = 0;  // 0: as it stands
};

// Collects the non-empty texts first and opens the section only when there is at least one, so no
// empty section element is written. Items keep their given order.
void section(Kedu& k, std::string_view name, const std::vector<Item>& items) {
    std::vector<std::pair<std::string_view, std::string>> written;
    for (const Item& p : items) {
        std::string t = ALLTRIM(p.text);
        // The cut counts characters, not bytes, so a Polish letter is not split. The second trim
        // removes a blank left at the cut: "AB CD" cut to 3 gives "AB " and then "AB".
        if (p.width > 0) t = ALLTRIM(utf8::substr(t, 0, static_cast<size_t>(p.width)));
        if (!t.empty()) written.emplace_back(p.element, std::move(t));
    }
    if (written.empty()) return;
    k.open(1, name);
    for (const auto& [element, text] : written) k.element(2, element, text);
    k.close(1, name);
}

// Any non-blank mark means true. A blank mark gives an empty text, which section() leaves out, so
// "false" is not written.
std::string yes(std::string_view mark) { return ALLTRIM(mark).empty() ? std::string() : "true"; }

// A date the 5.4 form cannot do without.
std::string required_date(Kedu& k, std::string_view field, const Date& d) {
    // Control goes on after the failure is reported, so the caller gets a text back in either case
    // and needs no check of its own.
    if (d.empty()) k.fail(field, "brak daty, wymaganej w KEDU 5.4");
    return edecl::DATE2STRXML(d);
}

// The blocks of the registration documents in KEDU 5.4, under the numbers
// of the schema's sections (the same in every document that has them).
bool registration_xml(Kedu& k, std::string_view name, const std::vector<Value>& a) {
    auto t = [&](size_t i) { return text_of(arg_at(a, i)); };
    auto d = [&](size_t i) { return edecl::DATE2STRXML(date_of(arg_at(a, i))); };
    if (name == "DOZUA" || name == "DOZPF") {
        // The "X" of the 1.3 layout: an initial registration.
        section(k, "I", {{"p1", "true"}});
    } else if (name == "DAU") {
        // The number, value 3, is used twice: alone as p4, and with the kind to work out p3.
        // Without a number both are empty and left out.
        section(k, "III",
                {{"p1", t(0)},
                 {"p2", nip_plain(t(1))},
                 {"p3", document_type(t(2), t(3))},
                 {"p4", t(3), 9},
                 {"p5", t(4), 31},
                 {"p6", t(5), 22},
                 {"p7", d(6)}});
    } else if (name == "DEOZ") {
        section(k, "IV", {{"p1", t(0), 22}, {"p2", t(1), 31}, {"p3", t(2), 22}, {"p4", t(3), 1}});
    } else if (name == "TYUB") {
        const std::string title = ZUS_KODTYTULU(t(0));
        // The schema requires the insurance title.
        if (title.empty()) k.fail("kod tytułu ubezpieczenia", "brak sześcioznakowego kodu (\"" + ALLTRIM(t(0)) + "\")");
        // Written by hand instead of through section(), because the converted title goes out as
        // raw content, as it does in DDDU and DDORCA.
        k.open(1, "V");
        k.element_raw(2, "<p1>" + title + "</p1>");
        k.close(1, "V");
    } else if (name == "DOWP") {
        // The working time of 1.3 has no place in the 5.4 form.
        section(k, "VI", {{"p2", yes(t(1))}, {"p3", yes(t(2))}, {"p4", yes(t(3))}, {"p5", yes(t(4))}});
    } else if (name == "DOOU") {
        // The health fund, a block of its own in 1.3.
        section(k, "VII", {{"p2", t(0), 3}});
    } else if (name == "DOCRA") {
        // The family members are completed in the payer program.
        k.element_raw(1, "<IV id_bloku=\"1\"/>");
    } else if (name == "DAIP") {
        // QQ runs before section() cuts the name, so the 31 characters are counted on its result.
        // regon13 gives the value for a fixed-width 1.3 line, hence the trim.
        section(k, "II", {{"p1", nip_plain(t(0))}, {"p2", ALLTRIM(regon13(t(1)))}, {"p3", QQ(t(2)), 31}});
    } else if (name == "DAPL") {
        // The date passes through foundation_date first, as in the DF field of 1.3, and the result
        // is what must not be empty.
        const std::string founded = required_date(k, "data założenia (DAPL)", foundation_date(date_of(arg_at(a, 4))));
        // The two fixed "true" elements p3 and p5 stand for the "X" literals in the third and
        // fifth lines of the 1.3 layout.
        section(k, "III",
                {{"p1", QQ(t(0)), 62},
                 {"p3", "true"},
                 {"p5", "true"},
                 {"p6", d(1)},
                 {"p7", t(2), 15},
                 {"p8", t(3), 72},
                 {"p9", founded}});
    } else if (name == "PPDB") {
        const std::string founded = required_date(k, "data założenia (PPDB)", foundation_date(date_of(arg_at(a, 4))));
        section(k, "IV", {{"p1", t(0), 2}, {"p2", t(1), 15}, {"p3", t(2), 72}, {"p4", d(3)}, {"p5", founded}});
    } else if (name == "DORB") {
        // The account's section has another number in each document.
        if (!ALLTRIM(t(1)).empty()) section(k, ALLTRIM(t(1)), {{"p1", t(0), 36}});
    } else if (name == "DEPL") {
        section(k, "III", {{"p1", t(0), 22}, {"p2", t(1), 26}, {"p3", t(2), 22}});
    } else if (name == "DOZCBA" || name == "DOBU" || name == "DODU" || name == "IODZ" || name == "DOKC" ||
               name == "OPL1" || name == "OPL2" || name == "IDO1" || name == "IDOP" || name == "DOBR") {
        // Nothing of these is filled in by the program.
    } else {
        // Tells block() to fall back to the 1.3 lines. A new registration block needs a branch
        // above, even an empty one, if it should not do so.
        return false;
    }
    return true;
}

// The XML form of a block; false when the block keeps its 1.3 lines.
bool write_xml(Kedu& k, std::string_view name, const std::vector<Value>& a) {
    auto n = [&](size_t i) { return number_of(arg_at(a, i)); };
    auto t = [&](size_t i) { return text_of(arg_at(a, i)); };
    if (name == "DADRA") {
        k.element_raw(
            1, "<I><p1>" + edecl::STR2SXML(t(0)) + "</p1><p2>" + period_xml(date_of(arg_at(a, 1))) + "</p2></I>");
    } else if (name == "DORCA") {
        k.open(1, "I");
        k.element_raw(2, "<p1>" + period_xml(date_of(arg_at(a, 0))) + "</p1>");
        k.close(1, "I");
    } else if (name == "DIPL") {
        k.open(1, "II");
        k.element(2, "p1", nip_plain(t(0)));
        // regon13 returns the fixed-width form, so an empty number has to be trimmed back to an
        // empty text here.
        k.element(2, "p2", ALLTRIM(regon13(t(1))));
        k.element(2, "p3", t(2));
        k.element(2, "p4", document_type(t(3), t(4)));
        k.element(2, "p5", t(4));
        k.element(2, "p6", utf8::substr(ALLTRIM(t(5)), 0, 31));
        k.element(2, "p7", t(6));
        k.element(2, "p8", t(7));
        k.element(2, "p9", edecl::DATE2STRXML(date_of(arg_at(a, 8))));
        k.close(1, "II");
    } else if (name == "INN7") {
        k.open(1, "III");
        // The number of posts, value 1, belongs to the 1.3 lines and is skipped here.
        k.element(2, "p1", edecl::TNATURALNY(n(0)));
        k.element_amount(2, "stopa procentowa na ubezpieczenie wypadkowe", "p3", n(2));
        k.close(1, "III");
    } else if (name == "ZSDRAI") {
        std::vector<std::pair<std::string, Decimal>> els;
        // Values 0 to 8 become p1 to p9 in order; the remaining elements need the table below
        // because their numbers have gaps.
        for (size_t i = 0; i < 9; ++i) els.emplace_back("p" + std::to_string(i + 1), n(i));
        // Pairs of element number and value index. The order is that of the elements, not of the
        // values: p25 takes value 18, the payer's sickness part, which ZUSDRA appends at the end
        // because the 1.3 layout stops at value 17. p37 takes value 17, the grand total.
        const std::vector<std::pair<int, size_t>> rest = {{19, 9},  {20, 10}, {21, 11}, {22, 12}, {23, 13},
                                                          {24, 14}, {25, 18}, {26, 15}, {27, 16}, {37, 17}};
        for (const auto& [p, i] : rest) els.emplace_back("p" + std::to_string(p), n(i));
        k.open(1, "IV");
        amounts(k, 2, "DRA IV", els);
        k.close(1, "IV");
    } else if (name == "ZSDRA") {
        k.open(1, "VI");
        // One health amount fills three elements.
        amounts(k, 2, "DRA VI", {{"p2", n(0)}, {"p5", n(0)}, {"p7", n(0)}});
        k.close(1, "VI");
    } else if (name == "ZDRAV") {
        k.open(1, "VII");
        amounts(k, 2, "DRA VII", {{"p1", n(0)}, {"p2", n(1)}, {"p3", n(2)}});
        k.close(1, "VII");
    } else if (name == "DDORCA") {
        DDORCA_xml(k, a);
    } else if (name == "ASPL") {
        address_xml(k, "VI", a);
    } else if (name == "ASZP") {
        // Value 8, past the end of the 1.3 layout, names the section the address belongs to.
        // Without it nothing is written, and the block still counts as done, so no 1.3 lines
        // appear in its place.
        if (!ALLTRIM(t(8)).empty()) address_xml(k, ALLTRIM(t(8)), a);
    } else if (name == "AZMO") {
        address_xml(k, "XI", a);
    } else if (name == "ADKB" || name == "ADKP" || name == "ADZA" || name == "KNDK" || name == "LSKD" ||
               name == "OPLR" || name == "OPLS" || name == "RIVDRA" || name == "ZWDRA") {
        // These blocks have no section in the XML version.
    } else {
        // The monthly blocks are tried first; the remaining names are left to the registration
        // writer, whose answer also decides about the fallback.
        return registration_xml(k, name, a);
    }
    return true;
}

}  // namespace

std::string_view DOKC_name(std::string_view code) {
    static const std::map<std::string, std::string_view, std::less<>> funds = {
        {"01R", "DOLNOŚLĄSKA RKCH"},
        {"02R", "KUJAWSKO-POMORSKA RKCH"},
        {"03R", "LUBELSKA RKCH"},
        {"04R", "LUBUSKA RKCH"},
        {"05R", "ŁÓDZKA RKCH"},
        {"06R", "MAŁOPOLSKA RKCH"},
        {"07R", "MAZOWIECKA RKCH"},
        {"08R", "OPOLSKA RKCH"},
        {"09R", "PODKARPACKA RKCH"},
        {"10R", "PODLASKA RKCH"},
        {"11R", "POMORSKA RKCH"},
        {"12R", "ŚLĄSKA RKCH"},
        {"13R", "ŚWIĘTOKRZYSKA RKCH"},
        {"14R", "WARMIŃSKO-MAZURSKA RKCH"},
        {"15R", "WIELKOPOLSKA RKCH"},
        {"16R", "ZACHODNIOPOMORSKA RKCH"},
        {"17R", "BKCH SŁUŻB MUNDUROWYCH"},
    };
    // The code is trimmed but compared with its case, so " 07R" is found and "07r" is not.
    const auto it = funds.find(ALLTRIM(code));
    return it == funds.end() ? std::string_view() : it->second;
}

// The views point into the static table, so they outlive the returned vector.
std::vector<std::string_view> block_names() {
    std::vector<std::string_view> out;
    for (const auto& [name, spec] : layouts()) out.push_back(name);
    return out;
}

std::optional<std::vector<int>> block_line_widths(std::string_view name) {
    // The table entry of DDDU is empty, so its widths are given here: the title, three amounts and
    // the closing blank.
    if (name == "DDDU") return std::vector<int>{6, 10, 10, 10, 1};
    const std::vector<Field>* fields = layout_of(name);
    if (fields == nullptr) return std::nullopt;
    std::vector<int> out;
    for (const Field& f : *fields) {
        int w = f.width;
        // Measures a literal in characters, the unit in which the other widths are given.
        if (f.kind == "L") w = static_cast<int>(utf8::length(f.name));
        else if (f.kind == "PC") w = 5;
        else if (f.kind == "D" || f.kind == "DF" || f.kind == "R") w = 8;
        else if (f.kind == "NIP") w = 10;
        else if (f.kind == "REGON") w = 14;
        else if (f.kind == "DOC") w = 1;
        // A repeated field is one line per repeat: A7x8 adds eight entries of 7.
        for (int r = 0; r < f.repeat; ++r) out.push_back(w);
    }
    return out;
}

void ZUS_FORMAOPODAT(Kedu& k, int kind, const Decimal& health_base, const Decimal& health, const Decimal& income,
                     const Decimal& revenue, std::string_view element) {
    // Callers may call this without testing the version or the kind; 1.3 documents and kinds
    // outside 1 to 4 get nothing.
    if (k.v13() || kind < 1 || kind > 4) return;
    // Section E is nested inside a person's row in RCA, one level deeper than a section that
    // stands on its own, such as XI of DRA.
    const int level = element == "E" ? 2 : 1;
    k.open(level, element);
    const int in = level + 2;  // the children four spaces deeper
    auto flag = [&](std::string_view p) { k.element_raw(in, "<" + std::string(p) + ">true</" + std::string(p) + ">"); };
    const std::string what = "forma opodatkowania";
    // Each kind has its own flag element and its own amounts. Kind 3 gives the income alone,
    // without health amounts, and kind 4 is the one that uses the revenue.
    switch (kind) {
        case 1:
            flag("p1");
            amounts(k, in, what, {{"p2", income}, {"p3", health_base}, {"p4", health}});
            break;
        case 2:
            flag("p5");
            amounts(k, in, what, {{"p6", income}, {"p7", health_base}, {"p8", health}});
            break;
        case 3:
            flag("p12");
            amounts(k, in, what, {{"p13", income}});
            break;
        case 4:
            flag("p14");
            amounts(k, in, what, {{"p15", revenue}, {"p16", health_base}, {"p17", health}});
            break;
    }
    k.close(level, element);
}

// DDDU goes first, since its empty layout would give a block without lines. The name is then
// checked against the table in both versions, so an XML block also needs a table entry. XML is
// tried next, and the 1.3 lines are written when the document is 1.3 or when write_xml() declines.
void block(Kedu& k, std::string_view name, const std::vector<Value>& args) {
    if (name == "DDDU") return DDDU(k, args);
    const std::vector<Field>* fields = layout_of(name);
    if (fields == nullptr) {
        k.fail(name, "nieznany blok");
        return;
    }
    if (!k.v13() && write_xml(k, name, args)) return;
    if (name == "DOKC") {
        // The caller passes the fund's code alone and the name is looked up here. An unknown code
        // leaves the name empty, which the T23 field writes at its full width.
        const std::string code = text_of(arg_at(args, 0));
        return write_13(k, name, *fields, {Value(code), Value(std::string(DOKC_name(code)))});
    }
    write_13(k, name, *fields, args);
}

}  // namespace tvx::zus
