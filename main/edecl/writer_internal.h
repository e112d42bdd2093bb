// The skeleton every declaration writer is built on: the text builder, the
// reading of input values, and the parts all forms share (root, Naglowek,
// Podmiot1, the plain boxes, the instruction, the ORD-ZU attachment).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "edecl/declarations.h"
#include "edecl/forms.h"

namespace tvx::edecl::detail {

// The document as text: the XML declaration first, then one line per
// element with two spaces a level, lines joined by CR LF, none at the end.
class XmlText {
public:
    explicit XmlText(bool declaration = true);
    void open(std::string_view name, std::string_view attributes = {});
    void close(std::string_view name);
    // <name attributes>value</name>; `value` is already XML text.
    void leaf(std::string_view name, std::string_view value, std::string_view attributes = {});
    // <name attributes/>
    void empty(std::string_view name, std::string_view attributes = {});
    // Each line of a text made by another builder, at the current level.
    void nested(std::string_view text);
    std::string take() { return std::move(m_text); }

private:
    void line(std::string_view content);
    std::string m_text;
    int m_depth = 0;
    bool m_first;
};

// ` name="value"` with the value escaped.
std::string attribute(std::string_view name, std::string_view value);

// The inputs of a writer: names looked up in the records in turn.
class Values {
public:
    Values(std::initializer_list<const Record*> records) : m_records(records) {}
    const Value& get(std::string_view name) const;
    bool has(std::string_view name) const;
    // A number, or a text read as one; 0 otherwise.
    Decimal number(std::string_view name) const;
    // A text trimmed, a number as its digits, a date as "YYYY-MM-DD".
    std::string text(std::string_view name) const;
    Date date(std::string_view name) const;
    bool logical(std::string_view name) const;

private:
    std::vector<const Record*> m_records;
};

// A text, a number or a date as plain XML content (texts not yet escaped).
std::string plain(const Value& value);
// A number, or a text read as one.
Decimal number_of(const Value& value);

// The facts of a variant with the caller's edition over them; kErrNoSchema
// when the namespace is not known.
struct Edition {
    const forms::Form* form = nullptr;
    std::string ns, etd, dto, schema;
};
Result<Edition> edition(std::string_view writer, const std::optional<FormEdition>& over);

struct Header {
    int purpose = 1;
    std::string year, month, quarter, office;
    Date filled, from, to;
};
// <Deklaracja xmlns=... [xmlns:etd=...|xmlns:dto=...]>
void open_root(XmlText& x, const Edition& e);
// Naglowek; a form with an office code refuses an office code that is not
// four digits (kErrSubjectIncomplete, naming where it is filled in).
Status write_header(XmlText& x, const Edition& e, const Header& h);

// The subject of Podmiot1 (the name of a natural person split from the
// combined name by the caller).
struct Subject {
    bool legal = true;
    std::string nip, name, first_name, surname, regon;
    Date birth;
};
// Opens Podmiot1 and writes the person; the caller closes it (IFT forms add
// the address first).  A NIP that is not ten digits, a legal person without
// its full name, a natural person without a name or (but for the dto forms)
// a birth date is kErrSubjectIncomplete, naming where the user fills it in.
Status write_subject(XmlText& x, const Edition& e, const Subject& s);
// A natural person's combined name split as the writers split it.
Subject subject_of(bool legal, std::string_view nip, std::string_view full_or_combined_name, const Date& birth);

// The plain boxes of the form whose rules hold for the values.
void write_boxes(XmlText& x, const forms::Form& form, const Values& v);
// The instruction element with 1 (Pouczenia or Pouczenie), unless "none".
void write_instruction(XmlText& x, const Edition& e);
// Zalaczniki with ORD-ZU, when the document is a correction and the text is
// not blank.
Status write_attachment(XmlText& x, const Edition& e, bool correction, std::string_view text,
                        const WriterOptions& options);
// The end of a form whose positions are its plain boxes: PozycjeSzczegolowe,
// the instruction, the attachment of a justified correction, the root's end.
Result<std::string> finish(XmlText& x, const Edition& e, const Values& v, bool correction,
                           std::string_view justification, const WriterOptions& options);
// "xmlns:etd" on an element of the IFT forms, which bind it element by element.
std::string etd_here(const Edition& e);

}  // namespace tvx::edecl::detail
