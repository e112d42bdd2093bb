// The output channel, the encodings and the envelopes of the KEDU files.
#include "zus/kedu.h"

#include <cstdio>

#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "edecl/xml_values.h"
#include "xsdcheck/xsdcheck.h"
#include "zus/errors.h"

namespace tvx::zus {

namespace {

// Two blanks per level, so level 2 gives four. The level must not be negative: the cast to size_t
// would turn it into a huge length.
std::string indent(int level) { return std::string(static_cast<size_t>(level) * 2, ' '); }

std::string utf8_of(char32_t c) { return utf8::encode(c); }

}  // namespace

// ---- forms and names ---------------------------------------------------------

std::string_view form_name(Form f) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a form is added. The names also make the document tags: DRA becomes ZUSDRA in
    // ZUS_POCZ and ZUSDRA.DP in DP_POCZ.
    switch (f) {
        case Form::ZUA: return "ZUA";
        case Form::ZCZA: return "ZCZA";
        case Form::ZCNA: return "ZCNA";
        case Form::ZPA: return "ZPA";
        case Form::ZFA: return "ZFA";
        case Form::RNA: return "RNA";
        case Form::RCA: return "RCA";
        case Form::DRA: return "DRA";
        case Form::RZA: return "RZA";
    }
    return "";
}

// The one-character code that kedu_file_name puts after the company digits. Each form needs a code
// of its own, or two documents of the same month, company and subject would get the same file
// name.
char form_code(Form f) {
    switch (f) {
        case Form::ZUA: return '1';
        case Form::ZCZA: return '2';
        case Form::ZCNA: return '3';
        case Form::ZPA: return '4';
        case Form::ZFA: return '5';
        case Form::RNA: return '7';
        case Form::RCA: return '8';
        case Form::DRA: return '9';
        case Form::RZA: return 'A';
    }
    return ' ';
}

// The high digit of a two-digit number; the base is 35, whatever the name says. For 47 it is 1,
// and LO36 gives the remainder, 12.
int HI36(int n) { return n / 35; }
int LO36(int n) { return n - 35 * (n / 35); }

// Two characters for 0 to 1224, the largest value two base 35 digits can hold (34 * 35 + 34).
// Anything outside is an error that names `what`, the part of the file name concerned.
Result<std::string> base35(int n, std::string_view what) {
    // A high digit of 35 or more would put "[" or "\" into the name.
    if (n < 0 || n > 1224)
        return Error(kErrBase35, "Numer " + std::to_string(n) + " (" + std::string(what) +
                                     ") nie mieści się w nazwie pliku dla Płatnika (najwyżej 1224)");
    // 0 to 9 stay digits, and 10 to 34 become "A" to "Y" (55 + 10 is the code of "A"). So 47 is
    // written "1C" and 1224 "YY".
    auto digit = [](int d) { return static_cast<char>(d < 10 ? '0' + d : 55 + d); };
    return std::string{digit(HI36(n)), digit(LO36(n))};
}

// The name has eight characters before the extension: year, month, company (two), form, subject,
// subject number (two). For November 2024, company 2 and a DRA it begins "4B029". A company or
// subject number that base35 refuses ends the call with its error.
Result<std::string> kedu_file_name(int year, int month, int company, Form form, Subject subject, int subject_number,
                                   Version version) {
    std::string name;
    // Only the last digit of the year is kept; adding 10 before the second remainder keeps it from
    // being negative.
    name += static_cast<char>('0' + (year % 10 + 10) % 10);
    // One character per month: 1 to 9 as digits, 10 to 12 as "A" to "C". Zero or less gives "0".
    name += month <= 0 ? '0' : month < 10 ? static_cast<char>('0' + month) : static_cast<char>('A' + month - 10);
    name += TRY(base35(company, "firma"));
    name += form_code(form);
    name += static_cast<char>(subject);
    name += TRY(base35(subject_number, "podmiot"));
    // Only DRA and RCA become XML; the other forms keep .kdu even when version 5.4 is asked for.
    const bool xml = version == Version::Kedu54 && (form == Form::DRA || form == Form::RCA);
    return name + (xml ? ".xml" : ".kdu");
}

std::string export_folder(std::string_view paraz_cel) {
    std::string f = ALLTRIM(paraz_cel);
    // The blank path must be replaced before the next line, because back() on an empty string is
    // undefined.
    if (f.empty()) f = "./";
    if (f.back() != '/') f += '/';
    return f;
}

bool export_folder_ok(const std::filesystem::path& folder) {
    // With the error code overload a path that cannot be examined counts as no folder instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

Status check_document(std::string_view bytes, Version version, const std::filesystem::path& schemas) {
    // Only 5.4 has a schema to check against, so a 1.3 document passes here without being looked
    // at.
    if (version != Version::Kedu54) return {};
    auto r = xsdcheck::verify_text_against(bytes, schemas, kKeduSchemaPath);
    // Both conditions are needed: the check must have run and must have returned 0. A failed check
    // refuses the document just as a mismatch does, and its message goes into the error.
    if (r.ok() && *r == 0) return {};
    const std::string why = r.ok() ? std::string() : r.error().message;
    // Lines separated by ";" (the schema's text carries its own ";;Dotyczy ...").
    return Error(kErrSchema, "Plik dla Płatnika nie jest zgodny ze schematem KEDU 5.4;" +
                                 (why.empty() ? std::string() : why + ";") + ";Plik nie został zapisany");
}

Status write_document(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    // Tested before writing so that a missing folder gets its own code, kErrFolder, and not the
    // general kErrWrite.
    if (!export_folder_ok(folder)) return Error(kErrFolder, "Brak podanego katalogu z danymi do Platnika. Podaj inny");
    if (auto st = write_file_atomic(folder / std::string(name), bytes); !st.ok())
        return Error(kErrWrite, "Nie można zapisać pliku " + std::string(name) + ": " + st.error().message);
    return {};
}

// ---- the channel -------------------------------------------------------------

Kedu::Kedu(Version version, Form form, Date today, std::string program_version)
    : m_version(version), m_form(form), m_today(today), m_program(std::move(program_version)) {}

void Kedu::line(std::string text) { m_lines.push_back(std::move(text)); }

// Records a bad value without stopping the builder. Only the first failure is kept, with m_about
// in front when it is set, and bytes() later returns it instead of the document.
void Kedu::fail(std::string_view field, std::string_view why) {
    if (m_error) return;
    std::string msg = m_about.empty() ? std::string() : m_about + ": ";
    msg += "pole " + std::string(field) + " - " + std::string(why);
    m_error = Error(kErrValue, msg);
}

Result<std::string> Kedu::bytes() const {
    if (m_error) return *m_error;
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // The line break goes between lines, so the last line ends without one.
        if (i > 0) out += "\r\n";
        // Lines are held as UTF-8 until here. Version 1.3 is converted to ISO 8859-2, while 5.4
        // stays UTF-8, as its XML declaration says.
        out += v13() ? LAT_ISO(m_lines[i]) : m_lines[i];
    }
    return out;
}

void Kedu::text(std::string_view field, std::string_view value, int width) {
    char32_t bad = 0;
    auto t = text13(value, width, &bad);
    if (!t) {
        fail(field, "znak \"" + utf8_of(bad) + "\" nie istnieje w kodowaniu ISO 8859-2");
        // A blank field of full width stands in for the bad one so that building can go on; the
        // recorded failure keeps it from being output.
        t = std::string(static_cast<size_t>(width), ' ');
    }
    line(std::move(*t));
}

void Kedu::text_qq(std::string_view field, std::string_view value, int width) { text(field, QQ(value), width); }

void Kedu::amount(std::string_view field, const Decimal& value, int width) {
    auto a = amount13(value, width);
    if (!a) {
        fail(field, "kwota " + value.to_string() + " nie mieści się w " + std::to_string(width) + " znakach");
        a = std::string(static_cast<size_t>(width), '0');
    }
    line(std::move(*a));
}

void Kedu::number(std::string_view field, int64_t value, int width) {
    std::string s = std::to_string(value < 0 ? -value : value);
    if (value < 0) s = "-" + s;
    if (static_cast<int>(s.size()) > width) {
        fail(field, "liczba " + s + " nie mieści się w " + std::to_string(width) + " znakach");
        // Clearing the text makes the padding below fill the whole field with zeros.
        s.clear();
    }
    line(PADL(s, width, U'0'));
}

void Kedu::date(const Date& value) { line(date13(value)); }
void Kedu::period(int month, int year) { line(period13(month, year)); }

void Kedu::open(int level, std::string_view name, std::string_view attributes) {
    std::string l = indent(level) + "<" + std::string(name);
    // Attributes are written as given, so the caller must have quoted and escaped them.
    if (!attributes.empty()) l += " " + std::string(attributes);
    line(l + ">");
}

void Kedu::close(int level, std::string_view name) { line(indent(level) + "</" + std::string(name) + ">"); }

void Kedu::element(int level, std::string_view name, std::string_view text) {
    const std::string t = edecl::STR2SXML(text);
    // An element without text is left out entirely. The test comes after the conversion, so text
    // that converts to nothing is left out too.
    if (t.empty()) return;
    line(indent(level) + "<" + std::string(name) + ">" + t + "</" + std::string(name) + ">");
}

// `field` is used only in the error message, `name` is the tag. Unlike element(), a zero amount is
// still written.
void Kedu::element_amount(int level, std::string_view field, std::string_view name, const Decimal& value) {
    // The schema's amounts are not negative.
    if (value < Decimal()) fail(field, "kwota ujemna " + edecl::TKWOTA2(value) + " nie może być zapisana w pliku XML");
    line(indent(level) + "<" + std::string(name) + ">" + edecl::TKWOTA2(value) + "</" + std::string(name) + ">");
}

// Nothing is escaped here, so `raw` must already be valid XML, such as the p1 and p2 pair
// ZUSWYMIAR returns for 5.4.
void Kedu::element_raw(int level, std::string_view raw) { line(indent(level) + std::string(raw)); }

// ---- encodings ---------------------------------------------------------------

std::string LAT_ISO(std::string_view text) { return from_utf8(text, CodePage::Iso88592); }

// Each quote, comma, slash or apostrophe becomes one blank, so the length does not change.
std::string QQ(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '"' || c == ',' || c == '/' || c == '\'') c = ' ';
    return s;
}

std::optional<std::string> text13(std::string_view value, int width, char32_t* bad) {
    std::string s = PADR(value, width);
    // Fields of 1.3 go out unescaped, so these characters would be read as markup. Replacing them
    // one for one keeps the width.
    for (char& c : s)
        if (c == '<' || c == '>' || c == '&') c = ' ';
    for (size_t pos = 0; pos < s.size();) {
        const char32_t c = utf8::next(s, pos);
        // ASCII needs no lookup. The first character without an ISO 8859-2 code is handed back
        // through `bad`, for the message in Kedu::text.
        if (c >= 0x80 && encode_char(c, CodePage::Iso88592) < 0) {
            if (bad != nullptr) *bad = c;
            return std::nullopt;
        }
    }
    return s;
}

// Amounts are written in grosze without a decimal point: 123.45 in width 8 is "00012345". A minus
// sign takes up one of the places, and a value that does not fit gives nullopt and is never cut.
std::optional<std::string> amount13(const Decimal& value, int width) {
    const int64_t grosze = value.to_cents();
    std::string digits = std::to_string(grosze < 0 ? -grosze : grosze);
    if (grosze < 0) digits = "-" + digits;
    if (static_cast<int>(digits.size()) > width) return std::nullopt;
    return std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
}

std::string date13(const Date& d) {
    // An empty date still fills its eight places, with blanks; 5 March 2024 is "05032024".
    if (d.empty()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day(), d.month(), d.year());
    return buf;
}

std::string period13(int month, int year) {
    char buf[16];
    // A period is written as the first day of its month, in the layout of date13: March 2024 is
    // "01032024".
    std::snprintf(buf, sizeof buf, "01%02d%04d", month, year);
    return buf;
}

std::string nip_plain(std::string_view nip) {
    std::string s;
    for (char c : nip)
        if (c != '-' && c != ' ') s += c;
    return s;
}

std::string nip13(std::string_view nip) { return PADR(nip_plain(nip), 10); }

std::string regon13(std::string_view regon) {
    std::string s;
    for (char c : regon)
        if (c != '-') s += c;
    // Only the first nine characters are kept and the rest of the 14 is blank, so "12345678900012"
    // becomes "123456789" and five blanks.
    return PADR(utf8::substr(s, 0, 9), 14);
}

Date foundation_date(const Date& d) {
    // Any date before 1999 becomes 31 December 1998; 1 January 1999 and later stay as they are.
    // The empty date is tested first so that it stays empty.
    if (!d.empty() && d < *Date::from_ymd(1999, 1, 1)) return *Date::from_ymd(1998, 12, 31);
    return d;
}

std::string ZUSWYMIAR(Version v, const Decimal& numerator, const Decimal& denominator) {
    const int64_t l = numerator.to_int();
    const int64_t m = denominator.to_int();
    // Nothing is written only when both whole parts are zero; 0 and 2 still give "000002". In 1.3
    // the blank keeps the six places.
    if (l == 0 && m == 0) return v == Version::Kedu13 ? std::string(6, ' ') : std::string();
    char a[24], b[24];
    // Three digits is a minimum, so the six-character field of 1.3 holds for parts from 0 to 999.
    // 1 and 2 give "001002".
    std::snprintf(a, sizeof a, "%03lld", static_cast<long long>(l));
    std::snprintf(b, sizeof b, "%03lld", static_cast<long long>(m));
    if (v == Version::Kedu13) return std::string(a) + b;
    return "<p1>" + std::string(a) + "</p1><p2>" + b + "</p2>";
}

std::string ZUS_KODTYTULU(std::string_view code) {
    const std::string c = ALLTRIM(code);
    // A code that is not six characters after trimming gives an empty string, which also keeps the
    // substr calls below in range. "011000" is split into 0110, 0 and 0.
    if (utf8::length(c) != 6) return {};
    return "<p1>" + c.substr(0, 4) + "</p1><p2>" + c.substr(4, 1) + "</p2><p3>" + c.substr(5, 1) + "</p3>";
}

// ---- envelopes ---------------------------------------------------------------

void KEDU_POCZ(Kedu& k) {
    if (k.v13()) {
        k.line("<!DOCTYPE KEDU PUBLIC '-//ZUS//DTD KEDU 1.3//PL'[");
        k.line("<!ENTITY wersja '001.300'>");
        k.line("<!ENTITY strona.kodowa 'ISO 8859-2'>]>");
        k.line("<KEDU>");
        k.line("<naglowek.KEDU>");
        k.spaces(139);
        k.line("</naglowek.KEDU>");
        return;
    }
    k.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // schemaLocation pairs the namespace with the schema's file name, so the same constant must
    // appear in both places.
    k.line("<KEDU wersja_schematu=\"1\" xmlns=\"" + std::string(kKeduNamespace) +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
           std::string(kKeduNamespace) + " " + std::string(kKeduSchemaFile) + "\">");
    k.line("  <naglowek.KEDU>");
    k.line("    <program>");
    k.line("      <producent>QX Systems</producent>");
    k.line("      <symbol>Talvorex</symbol>");
    k.line("      <wersja>" + edecl::STR2SXML(k.program_version()) + "</wersja>");
    k.line("    </program>");
    k.line("    <data_utworzenia_KEDU>" + edecl::DATE2STRXML(k.today()) + "</data_utworzenia_KEDU>");
    k.line("    <status_kontroli>0</status_kontroli>");
    k.line("  </naglowek.KEDU>");
}

// Must come last, after DP_KON, since it closes the root element KEDU_POCZ opened. Only 1.3 has a
// footer before it.
void KEDU_KON(Kedu& k) {
    if (k.v13()) {
        k.line("<stopka.KEDU>");
        k.line("</stopka.KEDU>");
    }
    k.line("</KEDU>");
}

// This wrapper around the documents exists only in 1.3; in 5.4 they stand directly under the root.
// It goes after KEDU_POCZ and before the first ZUS_POCZ, and DP_KON must close it.
void DP_POCZ(Kedu& k) {
    if (!k.v13()) return;
    k.line("<ZUS" + std::string(form_name(k.form())) + ".DP>");
    k.line("<naglowek.DP>");
    k.spaces(245);
    k.line("</naglowek.DP>");
}

void DP_KON(Kedu& k) {
    if (!k.v13()) return;
    k.line("<stopka.DP>");
    k.line("</stopka.DP>");
    k.line("</ZUS" + std::string(form_name(k.form())) + ".DP>");
}

// `number` becomes the id_dokumentu attribute in 5.4 and is ignored in 1.3. ZUS_KON closes the
// same tag, taken again from the form.
void ZUS_POCZ(Kedu& k, int number) {
    const std::string tag = "ZUS" + std::string(form_name(k.form()));
    if (k.v13()) k.line("<" + tag + ">");
    else k.line("<" + tag + " id_dokumentu=\"" + std::to_string(number) + "\">");
}

void ZUS_KON(Kedu& k) { k.line("</ZUS" + std::string(form_name(k.form())) + ">"); }

// Writes the creation date as a section of its own in 5.4 and nothing at all in 1.3, so builders
// can call it for both versions.
void ZUS_DATAUTWORZENIA(Kedu& k, std::string_view section, std::string_view element) {
    if (k.v13()) return;
    k.open(1, section);
    k.element(2, element, edecl::DATE2STRXML(k.today()));
    k.close(1, section);
}

}  // namespace tvx::zus
