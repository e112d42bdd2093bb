/*
 * Builds the XML text of a declaration from the form tables and the input records. A writer takes
 * the facts of its form from edition(), then calls open_root, write_header and write_subject,
 * closes Podmiot1 itself, and ends with finish, which adds the boxes, the instruction and the
 * ORD-ZU attachment and hands over the text. All of them append to one XmlText, so the order of
 * calls is the order of elements. The checks of header and subject come before their first element
 * is opened, and a failure is returned as an Error.
 */
#include <algorithm>

#include "base/xbase.h"
#include "edecl/writer_internal.h"
#include "edecl/xml_values.h"

namespace tvx::edecl {

namespace forms {

std::string_view Form::text(std::string_view name) const {
    // The first entry with the name wins; an unknown name gives an empty view, which looks the
    // same as an entry with an empty text.
    for (int i = 0; i < text_count; ++i)
        if (name == texts[i].name) return texts[i].text;
    return {};
}

// The result points into the table that all() gives, so the caller must not free it; nullptr means
// the writer has no entry.
const Form* find(std::string_view writer) {
    for (const Form& f : all())
        if (writer == f.writer) return &f;
    return nullptr;
}

}  // namespace forms

namespace detail {

// ---- the text ---------------------------------------------------------------------

XmlText::XmlText(bool declaration) : m_first(!declaration) {
    // With the declaration in place m_first is false, so the first element is put on a new line.
    // Without it m_first is true and the text starts directly with its first element.
    if (declaration) m_text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void XmlText::line(std::string_view content) {
    // The break goes before a line, not after it, which is why the finished text has none at its
    // end.
    if (!m_first) m_text += "\r\n";
    m_first = false;
    m_text.append(static_cast<size_t>(2 * m_depth), ' ');
    m_text += content;
}

void XmlText::open(std::string_view name, std::string_view attributes) {
    line("<" + std::string(name) + std::string(attributes) + ">");
    ++m_depth;
}

void XmlText::close(std::string_view name) {
    // The depth drops before the line is written, so the closing tag stands under its opening one.
    // Calls to open and close must pair up: line() turns the depth into an unsigned count, so it
    // must not fall below zero.
    --m_depth;
    line("</" + std::string(name) + ">");
}

void XmlText::leaf(std::string_view name, std::string_view value, std::string_view attributes) {
    line("<" + std::string(name) + std::string(attributes) + ">" + std::string(value) + "</" + std::string(name) + ">");
}

void XmlText::empty(std::string_view name, std::string_view attributes) {
    line("<" + std::string(name) + std::string(attributes) + "/>");
}

void XmlText::nested(std::string_view text) {
    size_t start = 0;
    // "a\r\nb" has size 4: "a" is written, start becomes 3, "b" is written, start becomes 6 and
    // the loop ends. Because of <=, an empty text or one ending in CR LF would add a blank line;
    // the text from take() has no such end.
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        line(text.substr(start, end - start));
        start = end + 2;
    }
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + STR2SXML(value) + "\"";
}

// ---- values -----------------------------------------------------------------------

const Value& Values::get(std::string_view name) const {
    static const Value none;
    // Records are searched in the order given to the constructor, so an earlier one hides the same
    // name in a later one. They are held by pointer and must outlive this object; null records are
    // passed over.
    for (const Record* r : m_records)
        if (r != nullptr && r->has(name)) return r->get(name);
    return none;
}

bool Values::has(std::string_view name) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const Record* r) { return r != nullptr && r->has(name); });
}

// Values that are neither number nor text, a missing one included, count as zero, so sums over
// absent boxes need no test of their own.
Decimal number_of(const Value& v) {
    if (v.is_number()) return v.number();
    if (v.is_text()) return VAL(ALLTRIM(v.text()));
    return Decimal();
}

// A logical value or a list gives "", just as a missing value does. The conditions and the
// NotBlank rule below compare this text and cannot tell these cases apart.
std::string plain(const Value& v) {
    if (v.is_number()) return TNATURALNY(v.number());
    if (v.is_date()) return DATE2STRXML(v.date());
    if (v.is_text()) return ALLTRIM(v.text());
    return "";
}

Decimal Values::number(std::string_view name) const { return number_of(get(name)); }
std::string Values::text(std::string_view name) const { return plain(get(name)); }
Date Values::date(std::string_view name) const { return get(name).date(); }
bool Values::logical(std::string_view name) const { return get(name).logical(); }

// ---- facts --------------------------------------------------------------------------

Result<Edition> edition(std::string_view writer, const std::optional<FormEdition>& over) {
    const forms::Form* f = forms::find(writer);
    if (f == nullptr) return Error(kErrNoSchema, "Nieznany formularz " + std::string(writer));
    // A form keeps its etd namespace in `etd` or, when that is empty, in `etd_each`; later code
    // finds it in e.etd either way.
    Edition e{f, f->ns, f->etd[0] ? f->etd : f->etd_each, f->dto, f->schema};
    if (over) {
        // An empty field of the caller's edition leaves the table's value, so a new edition need
        // name just what has changed.
        if (!over->ns.empty()) e.ns = over->ns;
        if (!over->etd.empty()) e.etd = over->etd;
        if (!over->dto.empty()) e.dto = over->dto;
        if (!over->schema.empty()) e.schema = over->schema;
    }
    // The forms with a subject use the shared definition types (VIU-DO its
    // own); without their namespace the document cannot be written either.
    const std::string_view subject = f->subject;
    // The subject kind decides which namespace must be there: "payer", "etd" and "ift" need etd,
    // "dto" needs dto. Refusing here spares the writers a document with an empty namespace.
    const bool needs_etd = subject == "payer" || subject == "etd" || subject == "ift";
    if (e.ns.empty() || (needs_etd && e.etd.empty()) || (subject == "dto" && e.dto.empty()))
        return Error(kErrNoSchema, "Brak schematu formularza " + std::string(f->system) + " w wersji " + e.schema +
                                       ": deklaracja nie została utworzona");
    return e;
}

// ---- the shared parts ---------------------------------------------------------------

void open_root(XmlText& x, const Edition& e) {
    const std::string_view subject = e.form->subject;
    std::string a = attribute("xmlns", e.ns);
    // The IFT forms bind etd on each element that uses it instead.
    if (subject == "payer" || subject == "etd") a += attribute("xmlns:etd", e.etd);
    if (subject == "dto") a += attribute("xmlns:dto", e.dto);
    x.open("Deklaracja", a);
}

std::string etd_here(const Edition& e) {
    return std::string_view(e.form->subject) == "ift" ? attribute("xmlns:etd", e.etd) : std::string();
}

namespace {

// Compares characters with '0' to '9' directly, so the locale has no say. With a count of 4,
// "1471" passes, while "147" and "14 1" do not.
bool digits(std::string_view text, size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The company data a form cannot be filed without, named with the screen
// and field where the user fills it in (the schema's own refusal lists
// every office code of the country instead).
Error missing(const Edition& e, std::string_view what, std::string_view where) {
    // The form as its users name it: KodFormularza and the variant (the
    // IFT forms' code names the monthly and the annual one, their system
    // code the one at hand; some system codes are spelt otherwise, "VATUEK").
    const forms::Form& f = *e.form;
    // A code with "/" in it is replaced by the system code; other forms show code and variant, so
    // code "ABC" with variant 3 reads "ABC (3)".
    const std::string form = std::string_view(f.code).find('/') != std::string_view::npos
                                 ? std::string(f.system)
                                 : std::string(f.code) + " (" + std::to_string(f.variant) + ")";
    // The ";" between the two parts, like those inside `where`, breaks the line when the message
    // is shown by ALERT.
    return Error(kErrSubjectIncomplete,
                 "Deklaracja " + form + " wymaga " + std::string(what) + ".;" + std::string(where));
}

}  // namespace

Status write_header(XmlText& x, const Edition& e, const Header& h) {
    const forms::Form& f = *e.form;
    const std::string office = ALLTRIM(h.office);
    // The office code matters just to forms whose header list has URZAD. The test precedes the
    // opening of Naglowek, so a refusal leaves the builder as it was.
    if (std::string_view(f.header).find("URZAD") != std::string_view::npos && !digits(office, 4))
        return missing(e, "kodu urzędu skarbowego",
                       "Proszę wybrać urząd w \"F - Parametry firmy...\" /;\"F - Informacje o firmie\", pole "
                       "\"Urząd Skarbowy\";(z jego kodem w katalogu urzędów skarbowych).");
    x.open("Naglowek");
    std::string a;
    if (f.tax[0]) a += attribute("kodPodatku", f.tax);
    a += attribute("kodSystemowy", f.system);
    if (f.liability[0]) a += attribute("rodzajZobowiazania", f.liability);
    a += attribute("wersjaSchemy", e.schema);
    x.leaf("KodFormularza", STR2SXML(f.code), a);
    const std::string tokens = f.header;
    // The form's header string lists the elements in the order they are written. For "CEL ROK" the
    // first end is 3 and gives CEL, pos becomes 4, then find gives npos, which min cuts to the
    // size 7 and so gives ROK. A word without a branch below writes nothing.
    size_t pos = 0;
    while (pos < tokens.size()) {
        const size_t end = std::min(tokens.find(' ', pos), tokens.size());
        const std::string t = tokens.substr(pos, end - pos);
        pos = end + 1;
        if (t == "WARIANT") x.leaf("WariantFormularza", std::to_string(f.variant));
        else if (t == "CEL")
            x.leaf("CelZlozenia", std::to_string(h.purpose), f.purpose[0] ? attribute("poz", f.purpose) : "");
        else if (t == "ROK") x.leaf("Rok", STR2SXML(h.year));
        else if (t == "MIESIAC") x.leaf("Miesiac", STR2SXML(h.month));
        else if (t == "KWARTAL") x.leaf("Kwartal", STR2SXML(h.quarter));
        else if (t == "DATAWYP") x.leaf("DataWypelnienia", DATE2STRXML(h.filled));
        else if (t == "OKRES") {
            x.leaf("OkresOd", DATE2STRXML(h.from), attribute("poz", "P_4"));
            x.leaf("OkresDo", DATE2STRXML(h.to), attribute("poz", "P_5"));
        } else if (t == "URZAD") x.leaf("KodUrzedu", STR2SXML(office));
    }
    x.close("Naglowek");
    return {};
}

// Fills both the full name and the split one whatever `legal` says; write_subject then reads the
// ones it needs. The REGON is left empty, and a caller that wants it written sets it afterwards.
Subject subject_of(bool legal, std::string_view nip, std::string_view name, const Date& birth) {
    Subject s;
    s.legal = legal;
    s.nip = std::string(nip);
    s.name = ALLTRIM(name);
    s.first_name = NAZ_IMIE_IMIE(name);
    s.surname = NAZ_IMIE_NAZ(name);
    s.birth = birth;
    return s;
}

Status write_subject(XmlText& x, const Edition& e, const Subject& s) {
    const std::string kind = e.form->subject;
    // The number is tested in the form TRIMNIP gives it, the same form that is written below. This
    // and the next three tests come before Podmiot1 is opened, so a refused subject leaves nothing
    // half written.
    if (!digits(TRIMNIP(s.nip), 10))
        return missing(e, "NIP firmy (10 cyfr)",
                       "Proszę go wpisać w \"F - Parametry firmy...\" /;\"F - Informacje o firmie\", pole \"NIP\".");
    if (s.legal && ALLTRIM(s.name).empty())
        return missing(e, "pełnej nazwy firmy",
                       "Proszę ją wpisać na karcie firmy w liście firm,;pole \"Pełna nazwa firmy\".");
    if (!s.legal && (ALLTRIM(s.first_name).empty() || ALLTRIM(s.surname).empty()))
        return missing(e, "imienia i nazwiska właściciela",
                       "Proszę je wpisać w \"F - Parametry firmy...\" /;\"W - Informacje o właścicielach firmy\".");
    if (!s.legal && kind != "dto" && s.birth.empty())
        return missing(e, "daty urodzenia właściciela " + ALLTRIM(ALLTRIM(s.surname) + " " + ALLTRIM(s.first_name)),
                       "Proszę ją wpisać w \"F - Parametry firmy...\" /;\"W - Informacje o właścicielach firmy\", "
                       "pole \"Data urodzenia\".");
    x.open("Podmiot1", attribute("rola", e.form->role));
    // Prefixes: the person's own elements and those of the legal person
    // differ by form.
    const std::string p = kind == "dto" ? "dto:" : "etd:";
    // Three prefixes are at work: `person` for the enclosing element, `p` for the fields of a
    // natural person and `c` for those of a legal one. For "payer" that gives OsobaFizyczna with
    // etd:NIP inside but OsobaNiefizyczna with a plain NIP; for "etd" and "dto" all three carry
    // the prefix.
    const std::string person = kind == "etd" ? "etd:" : kind == "dto" ? "dto:" : "";
    // The root of an IFT form does not bind etd, so each field of a natural person has to carry
    // the binding itself.
    const std::string each = kind == "ift" ? etd_here(e) : "";
    if (s.legal) {
        const std::string c = kind == "payer" || kind == "ift" ? "" : p;
        x.open(person + "OsobaNiefizyczna");
        x.leaf(c + "NIP", TRIMNIP(s.nip));
        x.leaf(c + "PelnaNazwa", STR2SXML(s.name));
        // REGON is optional: a blank one leaves the element out instead of writing it empty.
        if (!ALLTRIM(s.regon).empty()) x.leaf(c + "REGON", STR2SXML(s.regon));
        x.close(person + "OsobaNiefizyczna");
    } else {
        x.open(person + "OsobaFizyczna");
        x.leaf(p + "NIP", TRIMNIP(s.nip), each);
        x.leaf(p + "ImiePierwsze", STR2SXML(s.first_name), each);
        x.leaf(p + "Nazwisko", STR2SXML(s.surname), each);
        // The dto forms have no birth date here, which is why the test above lets them pass
        // without one.
        if (kind != "dto") x.leaf(p + "DataUrodzenia", DATE2STRXML(s.birth), each);
        x.close(person + "OsobaFizyczna");
    }
    return {};
}

namespace {

// A name found in no record is compared as "", so Equal against a non-empty text fails for it and
// NotEqual holds.
bool holds(const forms::Condition& c, const Values& v) {
    const Value& value = v.get(c.name);
    switch (c.op) {
        case forms::Op::True: return value.logical();
        case forms::Op::False: return !value.logical();
        case forms::Op::Equal: return plain(value) == c.text;
        case forms::Op::NotEqual: return plain(value) != c.text;
        case forms::Op::In: {
            // Commas on both sides make whole entries match: in "10,2" the value "1" is sought as
            // ",1," within ",10,2," and not found, while "2" is. An empty value never counts as
            // listed.
            const std::string list = std::string(",") + c.text + ",";
            const std::string p = plain(value);
            return !p.empty() && list.find("," + p + ",") != std::string::npos;
        }
    }
    return false;
}

// The numeric formats go through number_of, so a number kept as text is formatted like any other,
// and a missing value is formatted as zero.
std::string formatted(forms::Format f, const Value& value) {
    using forms::Format;
    switch (f) {
        case Format::TKWOTA2: return TKWOTA2(number_of(value));
        case Format::TKWOTA2NIEUJEMNA: return TKWOTA2NIEUJEMNA(number_of(value));
        case Format::TKWOTAC: return TKWOTAC(number_of(value));
        case Format::TKWOTACNIEUJEMNA: return TKWOTACNIEUJEMNA(number_of(value));
        case Format::TNATURALNY: return TNATURALNY(number_of(value));
        case Format::TPROCENTOWY: return TPROCENTOWY(number_of(value));
        case Format::TEXT: return STR2SXML(plain(value));
        // A date held as text cannot be converted, so it is written as it stands, trimmed and
        // escaped.
        case Format::DATE: return value.is_date() ? DATE2STRXML(value.date()) : STR2SXML(plain(value));
        case Format::LITERAL: return STR2SXML(plain(value));
    }
    return "";
}

}  // namespace

void write_boxes(XmlText& x, const forms::Form& form, const Values& v) {
    using forms::Kind;
    using forms::When;
    // The rules are walked in table order, and that is the order of the boxes in the document.
    for (const forms::Box& b : form.box_rules()) {
        bool ok = true;
        // All conditions must hold, and the first that fails ends the loop. A box without
        // conditions goes straight on.
        for (int i = 0; i < b.condition_count && ok; ++i) ok = holds(b.conditions[i], v);
        if (!ok) continue;
        Value value;
        switch (b.kind) {
            case Kind::Name: value = v.get(b.a); break;
            case Kind::Sum: value = Value(v.number(b.a) + v.number(b.b)); break;
            case Kind::Difference: value = Value(v.number(b.a) - v.number(b.b)); break;
            case Kind::Literal: value = Value(b.a); break;
            case Kind::Element: {
                const Value& list = v.get(b.a);
                // b.index counts from 1, so index 1 takes list()[0]. A position beyond the list,
                // or a value that is no list, leaves `value` empty, and the When rule then decides
                // about the box.
                if (list.is_list() && b.index >= 1 && static_cast<size_t>(b.index) <= list.list().size())
                    value = list.list()[static_cast<size_t>(b.index - 1)];
                break;
            }
        }
        // Inside this switch `continue` belongs to the loop over the boxes and drops the box,
        // while `break` goes on to write it. Always therefore writes an element even for an empty
        // value.
        switch (b.when) {
            case When::Always: break;
            case When::NonZero:
                if (XMLNIEPUSTY(value, "x").empty()) continue;
                break;
            case When::NotBlank:
                if (plain(value).empty()) continue;
                break;
            case When::Marked:
                if (!value.logical()) continue;
                // The mark is written as "1", so the logical value is replaced before formatting;
                // plain() would turn it into an empty text.
                value = Value("1");
                break;
        }
        x.leaf(b.box, formatted(b.format, value));
    }
}

void write_instruction(XmlText& x, const Edition& e) {
    const std::string_view name = e.form->instruction;
    if (!name.empty() && name != "none") x.leaf(name, "1");
}

Status write_attachment(XmlText& x, const Edition& e, bool correction, std::string_view text,
                        const WriterOptions& options) {
    // No attachment is due for a first declaration, for a blank justification or for a form
    // without one. That is success, not an error, and the document simply goes without Zalaczniki.
    if (!correction || ALLTRIM(text).empty() || e.form->attachment[0] == '\0') return {};
    const std::string_view writer = e.form->attachment;
    WriterOptions attachment;
    // The attachment has an edition of its own: the caller's options.attachment takes the place
    // that options.form has for the main document.
    attachment.form = options.attachment;
    using Attachment = Result<std::string> (*)(std::string_view, const WriterOptions&);
    // Links the name in the form table to its function. A form that names a new attachment writer
    // needs an entry here, or its justified corrections end with kErrNoSchema.
    static constexpr std::pair<std::string_view, Attachment> kAttachments[] = {
        {"EDEK_ORD_ZU3V10", EDEK_ORD_ZU3V10}, {"EDEK_ORD_ZU3V9", EDEK_ORD_ZU3V9}, {"EDEK_ORD_ZU3V8", EDEK_ORD_ZU3V8},
        {"EDEK_ORD_ZU3V2", EDEK_ORD_ZU3V2},   {"EDEK_ORD_ZU2", EDEK_ORD_ZU2},
    };
    const auto* found = std::find_if(std::begin(kAttachments), std::end(kAttachments),
                                     [&](const auto& a) { return a.first == writer; });
    if (found == std::end(kAttachments)) return Error(kErrNoSchema, "Nieznany załącznik " + std::string(writer));
    // The attachment is made before Zalaczniki is opened, so its failure leaves no open element
    // behind.
    Result<std::string> z = found->second(text, attachment);
    if (!z.ok()) return std::move(z).error();
    x.open("Zalaczniki");
    // The attachment was built from depth 0; nested() moves its lines to the current level.
    x.nested(*z);
    x.close("Zalaczniki");
    return {};
}

Result<std::string> finish(XmlText& x, const Edition& e, const Values& v, bool correction,
                           std::string_view justification, const WriterOptions& options) {
    // Expects Deklaracja to be the one element still open, so the caller has already closed
    // Podmiot1.
    x.open("PozycjeSzczegolowe");
    write_boxes(x, *e.form, v);
    x.close("PozycjeSzczegolowe");
    write_instruction(x, e);
    TRYV(write_attachment(x, e, correction, justification, options));
    x.close("Deklaracja");
    // Moves the text out of the builder, which must not be used for this document afterwards.
    return x.take();
}

}  // namespace detail

// ---- ORD-ZU ---------------------------------------------------------------------------

namespace {

// `writer` must be a name the form table knows, as the entry is used without a test; the callers
// below pass fixed names.
Result<std::string> ord_zu(std::string_view writer, std::string_view justification, const WriterOptions& options) {
    const forms::Form* f = forms::find(writer);
    std::string ns = f->ns, schema = f->schema;
    if (options.form) {
        if (!options.form->ns.empty()) ns = options.form->ns;
        if (!options.form->schema.empty()) schema = options.form->schema;
    }
    if (ns.empty())
        return Error(kErrNoSchema, "Brak schematu załącznika " + std::string(f->system) + " w wersji " + schema +
                                       ": deklaracja nie została utworzona");
    // The justification on one line: its line breaks become blanks.
    std::string text;
    // A CR directly before LF is skipped and the LF gives the blank, so "a\r\nb" becomes "a b"
    // with one blank, not two. Were a CR LF left in, nested() would split the text there and put
    // indentation inside the justification.
    for (size_t i = 0; i < justification.size(); ++i) {
        const char c = justification[i];
        if (c == '\r' && i + 1 < justification.size() && justification[i + 1] == '\n') continue;
        text.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    // Built without the XML declaration, because the result is placed inside a document that
    // already has one.
    detail::XmlText x(false);
    x.open("zzu:Zalacznik_ORD-ZU", detail::attribute("xmlns:zzu", ns));
    x.open("zzu:Naglowek");
    x.leaf("zzu:KodFormularza", STR2SXML(f->code),
           detail::attribute("kodSystemowy", f->system) + detail::attribute("wersjaSchemy", schema));
    x.leaf("zzu:WariantFormularza", std::to_string(f->variant));
    x.close("zzu:Naglowek");
    x.open("zzu:PozycjeSzczegolowe");
    x.leaf("zzu:P_13", STR2SXML(text));
    x.close("zzu:PozycjeSzczegolowe");
    x.close("zzu:Zalacznik_ORD-ZU");
    return x.take();
}

}  // namespace

// This and the functions below differ just in the table entry they name, which supplies the
// namespace, schema, code and variant; the layout is shared by them all.
Result<std::string> EDEK_ORD_ZU3V10(std::string_view j, const WriterOptions& o) {
    return ord_zu("EDEK_ORD_ZU3V10", j, o);
}
Result<std::string> EDEK_ORD_ZU3V9(std::string_view j, const WriterOptions& o) {
    return ord_zu("EDEK_ORD_ZU3V9", j, o);
}
Result<std::string> EDEK_ORD_ZU3V8(std::string_view j, const WriterOptions& o) {
    return ord_zu("EDEK_ORD_ZU3V8", j, o);
}
Result<std::string> EDEK_ORD_ZU3V2(std::string_view j, const WriterOptions& o) {
    return ord_zu("EDEK_ORD_ZU3V2", j, o);
}
Result<std::string> EDEK_ORD_ZU2(std::string_view j, const WriterOptions& o) { return ord_zu("EDEK_ORD_ZU2", j, o); }

}  // namespace tvx::edecl
