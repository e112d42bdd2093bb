// The KEDU transfer file of one document as it is being written: the output
// channel (lines joined by CR LF, none after the last, no byte-order mark),
// the value encodings of both versions, the envelopes and the 8.3 file
// name.  Values are written as the blocks give them; a value the file cannot
// hold is recorded as the document's error (the first one wins) with the
// person and the field it belongs to, and the document then yields no bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "zus/zus.h"

namespace tvx::zus {

class Kedu {
public:
    Kedu(Version version, Form form, Date today, std::string program_version);

    Version version() const { return m_version; }
    bool v13() const { return m_version == Version::Kedu13; }
    Form form() const { return m_form; }
    const Date& today() const { return m_today; }
    const std::string& program_version() const { return m_program; }

    // One line of the document (UTF-8; converted at the file boundary).
    void line(std::string text);
    const std::vector<std::string>& lines() const { return m_lines; }

    // The person (or the payer) the following values belong to, named in errors.
    void about(std::string who) { m_about = std::move(who); }
    // Records that `field` cannot be written; the first failure is kept.
    void fail(std::string_view field, std::string_view why);
    const std::optional<Error>& error() const { return m_error; }

    // The file's bytes: version 1.3 in ISO 8859-2, 5.4 in UTF-8; the
    // recorded error instead when there is one.
    Result<std::string> bytes() const;

    // ---- version 1.3 fields: each one line of exactly its width
    void text(std::string_view field, std::string_view value, int width);     // T(n)
    void text_qq(std::string_view field, std::string_view value, int width);  // TQ(n)
    void amount(std::string_view field, const Decimal& value, int width);     // A(n)
    void number(std::string_view field, int64_t value, int width);            // N(n)
    void date(const Date& value);                                             // D
    void period(int month, int year);                                         // R
    void spaces(int width) { line(std::string(static_cast<size_t>(width), ' ')); }
    void zeros(int width) { line(std::string(static_cast<size_t>(width), '0')); }

    // ---- version 5.4 elements, indented two spaces per level
    void open(int level, std::string_view name, std::string_view attributes = {});
    void close(int level, std::string_view name);
    // <name>text</name> with the text through STR2SXML; nothing for an empty text.
    void element(int level, std::string_view name, std::string_view text);
    // An amount through TKWOTA2; a negative amount is refused.
    void element_amount(int level, std::string_view field, std::string_view name, const Decimal& value);
    void element_raw(int level, std::string_view raw);

private:
    Version m_version;
    Form m_form;
    Date m_today;
    std::string m_program;
    std::vector<std::string> m_lines;
    std::string m_about;
    std::optional<Error> m_error;
};

// ---- encodings ---------------------------------------------------------------

// The two base-35 digits of a number; kErrBase35 above 1224.
int HI36(int n);
int LO36(int n);
// The two characters of a number below 1225 ("10" for 35, "YY" for 1224).
Result<std::string> base35(int n, std::string_view what);

// LAT_ISO: a 1.3 line in the bytes of ISO 8859-2 (every letter, small ones
// too; the field writers have refused what the code page lacks).
std::string LAT_ISO(std::string_view text);
// QQ: double quote, comma, slash and apostrophe become a space.
std::string QQ(std::string_view text);
// A 1.3 text field: cut or padded to the width, "<", ">" and "&" as a space;
// nothing when a character has no ISO 8859-2 code (`bad` gets it).
std::optional<std::string> text13(std::string_view value, int width, char32_t* bad = nullptr);
// A 1.3 amount in grosze with leading zeros ("0012345", "000-1234"); nothing
// when it is too wide for the field.
std::optional<std::string> amount13(const Decimal& value, int width);
// "DDMMYYYY"; eight blanks for the empty date.
std::string date13(const Date& d);
// "01" + MM + YYYY.
std::string period13(int month, int year);
// NIP without hyphens (and blanks) padded to 10; REGON without hyphens, its
// first nine characters, padded to 14.
std::string nip13(std::string_view nip);
std::string regon13(std::string_view regon);
// The NIP without hyphens and blanks (5.4, and the normalized NIP of the payer).
std::string nip_plain(std::string_view nip);
// The foundation date as written: 31 December 1998 for an earlier date.
Date foundation_date(const Date& d);

// ZUSWYMIAR: working time; 1.3 "001002" (six blanks for 0/0), 5.4
// "<p1>001</p1><p2>002</p2>" (nothing for 0/0).
std::string ZUSWYMIAR(Version v, const Decimal& numerator, const Decimal& denominator);
// ZUS_KODTYTULU in its split 5.4 form, "" unless the trimmed code has six characters.
std::string ZUS_KODTYTULU(std::string_view code);

// ---- envelopes ---------------------------------------------------------------

void KEDU_POCZ(Kedu& k);
void KEDU_KON(Kedu& k);
void DP_POCZ(Kedu& k);
void DP_KON(Kedu& k);
void ZUS_POCZ(Kedu& k, int number = 1);
void ZUS_KON(Kedu& k);
// 5.4: the section carrying the creation date (today); nothing in 1.3.
void ZUS_DATAUTWORZENIA(Kedu& k, std::string_view section, std::string_view element);

}  // namespace tvx::zus
