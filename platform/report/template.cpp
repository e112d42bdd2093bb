// Reads the XML template format documented in report.h into a Template.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "report/errors.h"
#include "report/report.h"
#include "report/template_model.h"

namespace tvx::report {
namespace {

namespace fs = std::filesystem;

// Owns the libxml2 tree, so each early return out of parse() frees it. The parser copies names and
// attribute values into std::string, and the Template keeps no pointer into the tree.
struct XmlDoc {
    xmlDocPtr doc = nullptr;
    ~XmlDoc() {
        if (doc) xmlFreeDoc(doc);
    }
};

std::string name_of(xmlNodePtr n) { return reinterpret_cast<const char*>(n->name); }

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of UTF-8 letters are where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Recursive descent over the XML tree of one file: each parse_ method checks its element's
// attributes, fills the model object it is given and calls the next level down. The first error
// ends the parse and the half-built Template is dropped. A base template named by extends gets a
// Parser of its own with a greater depth, so sums and error positions belong to one file.
class Parser {
public:
    Parser(fs::path file, const ExpressionCompiler& compiler, int depth)
        : m_file(std::move(file)), m_compiler(compiler), m_depth(depth) {}

    Result<std::shared_ptr<Template>> parse(std::string_view xml) {
        XmlDoc d;
        // NONET keeps libxml2 from fetching anything over the network. NOERROR and NOWARNING only
        // stop it printing to stderr; the error is still picked up below through
        // xmlGetLastError().
        d.doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!d.doc) {
            const xmlError* e = xmlGetLastError();
            std::string why = e && e->message ? e->message : "niepoprawny XML";
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            return Error(kErrTemplate, "Błąd w szablonie " + m_file.filename().string() +
                                           (e ? ", wiersz " + std::to_string(e->line) : "") + ": " + why);
        }
        xmlNodePtr root = xmlDocGetRootElement(d.doc);
        if (!root || name_of(root) != "report") return fail(root, "główny element musi się nazywać <report>");
        auto t = std::make_shared<Template>();
        t->file = m_file;
        // Font 0 must exist before parse_report() runs, because font() starts from a copy of the
        // entry at its base index and the root element uses base 0.
        t->fonts.push_back(Font{});
        TRYV(parse_report(root, *t));
        return t;
    }

private:
    // Accepts a null node, as when the document has no root, and then leaves out the line number.
    Error fail(xmlNodePtr n, const std::string& why) const {
        std::string where = m_file.filename().string();
        if (n) where += ", wiersz " + std::to_string(xmlGetLineNo(n));
        return Error(kErrTemplate, "Błąd w szablonie " + where + ": " + why);
    }

    // Tells an absent attribute (nullopt) from an empty one (an empty string); callers rely on
    // this to choose between a default and an error. The libxml2 string is copied and then freed
    // here.
    static std::optional<std::string> attr(xmlNodePtr n, const char* name) {
        xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
        if (!v) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(v));
        xmlFree(v);
        return s;
    }

    // Makes a misspelt attribute an error at load time. Without it the attribute would be ignored
    // and its default used, so a new attribute must be added to the list of its element as well as
    // read.
    Status check_attrs(xmlNodePtr n, std::initializer_list<const char*> allowed) const {
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            std::string an = reinterpret_cast<const char*>(a->name);
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* x) { return an == x; }))
                return fail(n, "nieznany atrybut \"" + an + "\" elementu <" + name_of(n) + ">");
        }
        return {};
    }

    // The fallback is returned as it is, without the range check, so callers may pass a computed
    // default.
    Result<double> number(xmlNodePtr n, const char* name, double fallback) const {
        auto v = attr(n, name);
        if (!v) return fallback;
        char* end = nullptr;
        double d = std::strtod(v->c_str(), &end);
        // The whole value has to be a number: "5" passes, "5mm" stops at "m" and fails. The empty
        // string needs its own test, because strtod leaves end on the terminator there, as it does
        // after a full match.
        if (v->empty() || *end != '\0' || d < -10000 || d > 10000)
            return fail(n, std::string("atrybut ") + name + " musi być liczbą (mm): \"" + *v + "\"");
        return d;
    }

    // Matching is exact and in lower case, so "True" is an error and does not fall back to the
    // default.
    Result<bool> flag(xmlNodePtr n, const char* name, bool fallback) const {
        auto v = attr(n, name);
        if (!v) return fallback;
        if (*v == "true" || *v == "1" || *v == "tak") return true;
        if (*v == "false" || *v == "0" || *v == "nie") return false;
        return fail(n, std::string("atrybut ") + name + " musi być true albo false");
    }

    // 0 stands for an object without a part attribute, which belongs to every part. An explicit
    // "0" is refused.
    Result<int> part(xmlNodePtr n) const {
        auto v = attr(n, "part");
        if (!v) return 0;
        if (*v == "1" || *v == "2" || *v == "3" || *v == "4") return (*v)[0] - '0';
        return fail(n, "atrybut part musi być numerem części 1-4");
    }

    // Expressions are compiled while the template loads, so a syntax error is reported with the
    // line of its element before any layout starts.
    Result<ExprPtr> expression(xmlNodePtr n, const std::string& text) const {
        auto e = m_compiler.compile(text);
        if (!e) return fail(n, e.error().message);
        return std::move(e).value();
    }

    // A null ExprPtr means the attribute is absent; an empty attribute still goes to the compiler.
    Result<ExprPtr> optional_expr(xmlNodePtr n, const char* name) const {
        auto v = attr(n, name);
        if (!v) return ExprPtr();
        return expression(n, *v);
    }

    // Returns an index into t.fonts for the element's font, inheriting from base whatever the
    // element does not set. With a 7 pt base, bold="true" adds a 7 pt bold entry, and the next
    // element asking for the same font gets that index back. An element with no font attributes
    // returns base unchanged.
    Result<int> font(xmlNodePtr n, Template& t, int base) const {
        auto family = attr(n, "font");
        auto size = attr(n, "size");
        auto bold = attr(n, "bold");
        auto italic = attr(n, "italic");
        if (!family && !size && !bold && !italic) return base;
        // Has to be a copy: changing the entry in place would restyle everything that already uses
        // the base index, and a reference would dangle after the push_back below.
        Font f = t.fonts[static_cast<size_t>(base)];
        if (family) f.family = *family;
        if (size) {
            f.size = TRY(number(n, "size", f.size));
            if (f.size < 2 || f.size > 72) return fail(n, "rozmiar czcionki poza zakresem 2-72");
        }
        f.bold = TRY(flag(n, "bold", f.bold));
        f.italic = TRY(flag(n, "italic", f.italic));
        auto it = std::find(t.fonts.begin(), t.fonts.end(), f);
        if (it != t.fonts.end()) return static_cast<int>(it - t.fonts.begin());
        t.fonts.push_back(f);
        return static_cast<int>(t.fonts.size() - 1);
    }

    // Literal text with [expression] parts; a quote inside brackets may hold "]".
    Result<std::vector<Segment>> segments(xmlNodePtr n, std::string_view s) const {
        // "Nr [LINE]" gives two segments, the literal "Nr " and the expression LINE. Empty
        // literals are left out, so adjacent brackets give adjacent expressions and an empty text
        // gives no segments. A "]" outside brackets is plain text.
        std::vector<Segment> out;
        std::string lit;
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] != '[') {
                lit += s[i++];
                continue;
            }
            size_t j = i + 1;
            char quote = 0;
            // Inside quotes a "]" does not end the expression, and only the quote character that
            // opened the string closes it. So ['a]b'] is read as the one expression 'a]b'.
            while (j < s.size() && (quote || s[j] != ']')) {
                if (quote && s[j] == quote) quote = 0;
                else if (!quote && (s[j] == '\'' || s[j] == '"')) quote = s[j];
                ++j;
            }
            // Also reached when a quote is never closed, since the scan then runs past every "]"
            // to the end of the text.
            if (j >= s.size()) return fail(n, "brak \"]\" po wyrażeniu w tekście \"" + std::string(s) + "\"");
            if (!lit.empty()) out.push_back(Segment{std::move(lit), nullptr});
            // A moved-from string has an unspecified value, so it is cleared before the next
            // literal is collected.
            lit.clear();
            // For "Nr [LINE]" i is 3 and j is 8, so 4 characters are taken from position 4;
            // scanning goes on at 9, after the bracket.
            out.push_back(Segment{{}, TRY(expression(n, std::string(s.substr(i + 1, j - i - 1))))});
            i = j + 1;
        }
        if (!lit.empty()) out.push_back(Segment{std::move(lit), nullptr});
        return out;
    }

    // Only text containing a line break is trimmed. Text on a single line keeps its leading and
    // trailing spaces, so a literal such as "Nr " stays as written.
    static std::string content(xmlNodePtr n) {
        xmlChar* c = xmlNodeGetContent(n);
        std::string s = c ? reinterpret_cast<const char*>(c) : "";
        if (c) xmlFree(c);
        // Indentation around text written on lines of its own is not part of it.
        if (s.find('\n') != std::string::npos) {
            size_t b = s.find_first_not_of(" \t\r\n");
            size_t e = s.find_last_not_of(" \t\r\n");
            // Text made up only of white space has no first character to keep and becomes empty.
            s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        }
        return s;
    }

    Status parse_text(xmlNodePtr n, Template& t, Band& band, int base_font) {
        TRYV(check_attrs(
            n, {"name",   "x",     "y",      "w",    "h",   "value",  "format",       "font", "size",    "bold",
                "italic", "align", "valign", "wrap", "fit", "border", "border-width", "fill", "visible", "part"}));
        TextObject o;
        o.name = attr(n, "name").value_or("");
        o.x = TRY(number(n, "x", 0));
        o.y = TRY(number(n, "y", 0));
        o.w = TRY(number(n, "w", 0));
        // Without h the text reaches down to the bottom of its band: in a band 5 mm high, y="1"
        // gives h = 4. This needs band.height to be set already, which parse_band() does before it
        // visits the children.
        o.h = TRY(number(n, "h", band.height - o.y));
        if (auto v = attr(n, "value")) {
            o.segments.push_back(Segment{{}, TRY(expression(n, *v))});
            // The indentation or line break between an opening and a closing tag does not count as
            // content, because content() trims it to nothing.
            if (n->children && !content(n).empty()) return fail(n, "<text> ma jednocześnie atrybut value i treść");
        } else {
            o.segments = TRY(segments(n, content(n)));
        }
        // The format is checked here, so a bad one is reported with its line when the template
        // loads.
        auto f = parse_format(attr(n, "format").value_or(""));
        if (!f) return fail(n, f.error().message);
        o.format = *f;
        o.font = TRY(font(n, t, base_font));
        std::string align = attr(n, "align").value_or("left");
        if (align == "left") o.align = Align::Left;
        else if (align == "center") o.align = Align::Center;
        else if (align == "right") o.align = Align::Right;
        else return fail(n, "align musi być left, center albo right");
        std::string valign = attr(n, "valign").value_or("middle");
        if (valign == "top") o.valign = VAlign::Top;
        else if (valign == "middle") o.valign = VAlign::Middle;
        else if (valign == "bottom") o.valign = VAlign::Bottom;
        else return fail(n, "valign musi być top, middle albo bottom");
        o.wrap = TRY(flag(n, "wrap", false));
        std::string fit = attr(n, "fit").value_or("clip");
        if (fit == "clip") o.fit = Fit::Clip;
        else if (fit == "shrink") o.fit = Fit::Shrink;
        else return fail(n, "fit musi być clip albo shrink");
        std::string border = attr(n, "border").value_or("");
        // "all" is rewritten to the four letters, so one loop serves both spellings. The order of
        // the letters is free and a repeated letter changes nothing.
        if (border == "all") border = "ltrb";
        for (char c : border) {
            if (c == 'l') o.border.left = true;
            else if (c == 't') o.border.top = true;
            else if (c == 'r') o.border.right = true;
            else if (c == 'b') o.border.bottom = true;
            else return fail(n, "border to \"all\" albo litery l, t, r, b");
        }
        o.border_width = TRY(number(n, "border-width", 0.2));
        o.fill = TRY(number(n, "fill", -1));
        o.visible = TRY(optional_expr(n, "visible"));
        o.part = TRY(part(n));
        // Checked after the defaults are filled in, so it also catches a text starting below its
        // band: y="6" in a band of height 5 gives h = -1. Since w defaults to 0, leaving it out is
        // an error too.
        if (o.w <= 0 || o.h <= 0) return fail(n, "<text> potrzebuje dodatnich w i h");
        band.texts.push_back(std::move(o));
        return {};
    }

    // Fills a band from its element. The caller passes the band's place in the model, and the
    // band's font becomes the base for the texts inside it.
    Status parse_band(xmlNodePtr n, Template& t, Band& band, int base_font, bool with_height = true) {
        if (with_height) TRYV(check_attrs(n, {"height", "visible", "font", "size", "bold", "italic", "repeat"}));
        // The band itself remembers that it was seen, so a second element of the same kind under
        // one parent is refused and does not add to the first. parse_data() also reads this mark
        // to require a row.
        if (band.present) return fail(n, "pasmo <" + name_of(n) + "> występuje dwa razy");
        band.present = true;
        // Must be read before the children, whose default heights are computed from it.
        band.height = TRY(number(n, "height", 0));
        if (band.height < 0) return fail(n, "wysokość pasma nie może być ujemna");
        band.visible = TRY(optional_expr(n, "visible"));
        int f = TRY(font(n, t, base_font));
        for (xmlNodePtr c = n->children; c; c = c->next) {
            // Skips the text nodes that indentation leaves between elements, and comments.
            if (c->type != XML_ELEMENT_NODE) continue;
            std::string cn = name_of(c);
            if (cn == "text") {
                TRYV(parse_text(c, t, band, f));
            } else if (cn == "line") {
                TRYV(check_attrs(c, {"x1", "y1", "x2", "y2", "width", "visible", "part"}));
                LineObject l;
                l.x1 = TRY(number(c, "x1", 0));
                l.y1 = TRY(number(c, "y1", 0));
                // The end point defaults to the start point, so an axis that does not change can
                // be left out: x1="0" y1="5" x2="190" draws a horizontal line at y = 5.
                l.x2 = TRY(number(c, "x2", l.x1));
                l.y2 = TRY(number(c, "y2", l.y1));
                l.width = TRY(number(c, "width", 0.2));
                l.visible = TRY(optional_expr(c, "visible"));
                l.part = TRY(part(c));
                band.lines.push_back(std::move(l));
            } else if (cn == "box") {
                TRYV(check_attrs(c, {"x", "y", "w", "h", "width", "fill", "visible", "part"}));
                BoxObject b;
                b.x = TRY(number(c, "x", 0));
                b.y = TRY(number(c, "y", 0));
                b.w = TRY(number(c, "w", 0));
                // Like a text, a box without h extends to the bottom of the band.
                b.h = TRY(number(c, "h", band.height - b.y));
                b.width = TRY(number(c, "width", 0.2));
                b.fill = TRY(number(c, "fill", -1));
                b.visible = TRY(optional_expr(c, "visible"));
                b.part = TRY(part(c));
                band.boxes.push_back(std::move(b));
            } else if (cn == "set") {
                TRYV(check_attrs(c, {"var", "value"}));
                auto var = attr(c, "var");
                auto value = attr(c, "value");
                if (!var || !value) return fail(c, "<set> potrzebuje atrybutów var i value");
                // The actions are kept in document order in a list of their own, apart from the
                // band's drawn objects.
                band.sets.push_back(SetAction{*var, TRY(expression(c, *value))});
            } else {
                return fail(c, "nieznany element <" + cn + "> w pasmie <" + name_of(n) + ">");
            }
        }
        return {};
    }

    // Reads one level of data and calls itself for nested <data> elements, which may go to any
    // depth.
    Status parse_data(xmlNodePtr n, Template& t, DataBand& d, int base_font) {
        TRYV(check_attrs(n, {"dataset", "lines"}));
        auto ds = attr(n, "dataset");
        auto lines = attr(n, "lines");
        // The two are equal when both attributes are given or neither is; exactly one of them must
        // name the source of the rows.
        if (ds.has_value() == lines.has_value()) return fail(n, "<data> potrzebuje albo dataset, albo lines");
        if (ds) d.dataset = *ds;
        if (lines) d.lines_of = TRY(expression(n, *lines));
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            std::string cn = name_of(c);
            if (cn == "header") {
                TRYV(parse_band(c, t, d.header, base_font));
                // parse_band() accepts the repeat attribute but does not store it, so it is read
                // here from the same element.
                d.repeat_header = TRY(flag(c, "repeat", false));
            } else if (cn == "row") {
                TRYV(parse_band(c, t, d.row, base_font));
            } else if (cn == "footer") {
                TRYV(parse_band(c, t, d.footer, base_font));
            } else if (cn == "group") {
                TRYV(check_attrs(c, {"by"}));
                // A non-null group doubles as the mark that one was already read, so it is created
                // only after by is known to be present.
                if (d.group) return fail(c, "<data> może mieć tylko jedną grupę");
                auto by = attr(c, "by");
                if (!by) return fail(c, "<group> potrzebuje atrybutu by");
                d.group = std::make_unique<Group>();
                d.group->by = TRY(expression(c, *by));
                for (xmlNodePtr g = c->children; g; g = g->next) {
                    if (g->type != XML_ELEMENT_NODE) continue;
                    std::string gn = name_of(g);
                    if (gn == "header") TRYV(parse_band(g, t, d.group->header, base_font));
                    else if (gn == "footer") TRYV(parse_band(g, t, d.group->footer, base_font));
                    else return fail(g, "w <group> dozwolone są tylko <header> i <footer>");
                }
            } else if (cn == "sum") {
                TRYV(check_attrs(c, {"name", "value"}));
                auto name = attr(c, "name");
                auto value = attr(c, "value");
                if (!name || !value) return fail(c, "<sum> potrzebuje atrybutów name i value");
                // m_sums covers the whole file, all pages and nesting levels, because expressions
                // refer to a sum by its bare name and two sums of one name could not be told
                // apart.
                if (std::find(m_sums.begin(), m_sums.end(), *name) != m_sums.end())
                    return fail(c, "suma \"" + *name + "\" jest już zdefiniowana");
                m_sums.push_back(*name);
                d.sums.push_back(Sum{*name, TRY(expression(c, *value))});
            } else if (cn == "data") {
                // The entry is added first and filled in place. The reference stays valid through
                // the recursion, since the nested call adds only to the details of its own band.
                d.details.emplace_back();
                TRYV(parse_data(c, t, d.details.back(), base_font));
            } else {
                return fail(c, "nieznany element <" + cn + "> w <data>");
            }
        }
        // Header, footer and group are optional, but a dataset without a row band would have
        // nothing to print for its rows.
        if (!d.row.present) return fail(n, "<data> potrzebuje pasma <row>");
        return {};
    }

    Status parse_page(xmlNodePtr n, Template& t, int base_font) {
        TRYV(check_attrs(n, {"size", "orientation", "width", "height", "margins", "parts", "font", "bold", "italic"}));
        PageDesign p;
        // Paper size, orientation and explicit dimensions apply in that order. Landscape A4
        // becomes 297 by 210, and width or height then replaces the swapped value, so explicit
        // dimensions are never swapped themselves.
        std::string size = attr(n, "size").value_or("A4");
        if (size == "A4") {
            p.width = 210;
            p.height = 297;
        } else if (size == "A3") {
            p.width = 297;
            p.height = 420;
        } else {
            return fail(n, "size musi być A4 albo A3");
        }
        std::string orientation = attr(n, "orientation").value_or("portrait");
        if (orientation == "landscape") std::swap(p.width, p.height);
        else if (orientation != "portrait") return fail(n, "orientation musi być portrait albo landscape");
        p.width = TRY(number(n, "width", p.width));
        p.height = TRY(number(n, "height", p.height));
        // Without the attribute the margins keep the defaults of PageDesign. With it, all four
        // numbers are needed, separated by white space and each from 0 to 100.
        if (auto m = attr(n, "margins")) {
            std::istringstream in(*m);
            double v[4];
            for (double& x : v)
                if (!(in >> x) || x < 0 || x > 100) return fail(n, "margins to cztery liczby: lewy górny prawy dolny");
            p.margin_left = v[0];
            p.margin_top = v[1];
            p.margin_right = v[2];
            p.margin_bottom = v[3];
        }
        p.parts = static_cast<int>(TRY(number(n, "parts", 1)));
        if (p.parts < 1 || p.parts > 4) return fail(n, "parts musi być od 1 do 4");
        // The page's own "size" is the paper; its font size comes from the report.
        int f = base_font;
        // font() cannot be used here: it would read the paper size, such as "A4", as a font size
        // and fail. The copy is changed and added as a new entry, leaving the report's base font
        // as it was.
        if (attr(n, "font") || attr(n, "bold") || attr(n, "italic")) {
            Font fo = t.fonts[static_cast<size_t>(base_font)];
            if (auto fam = attr(n, "font")) fo.family = *fam;
            fo.bold = TRY(flag(n, "bold", fo.bold));
            fo.italic = TRY(flag(n, "italic", fo.italic));
            t.fonts.push_back(fo);
            f = static_cast<int>(t.fonts.size() - 1);
        }
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            std::string cn = name_of(c);
            if (cn == "report-header") TRYV(parse_band(c, t, p.report_header, f));
            else if (cn == "page-header") TRYV(parse_band(c, t, p.page_header, f));
            else if (cn == "page-footer") TRYV(parse_band(c, t, p.page_footer, f));
            else if (cn == "summary") TRYV(parse_band(c, t, p.summary, f));
            else if (cn == "data") {
                // Filled in place like the nested details; a page may have several <data>
                // elements, kept in document order.
                p.data.emplace_back();
                TRYV(parse_data(c, t, p.data.back(), f));
            } else {
                return fail(c, "nieznany element <" + cn + "> w <page>");
            }
        }
        // The room left for data on a page that has both header and footer: on portrait A4 with 10
        // mm margins above and below, a 20 mm header and a 15 mm footer leave 297 - 10 - 10 - 15 -
        // 20 = 242. The report header and summary are not counted.
        double usable = p.height - p.margin_top - p.margin_bottom - p.page_footer.height - p.page_header.height;
        if (usable <= 0) return fail(n, "nagłówek i stopka strony nie mieszczą się na stronie");
        t.pages.push_back(std::move(p));
        return {};
    }

    // Fills the Template from the root element, either from its own children or, with extends,
    // from a base template.
    Status parse_report(xmlNodePtr n, Template& t) {
        TRYV(check_attrs(n, {"name", "font", "size", "bold", "italic", "double-pass", "extends", "part", "title"}));
        // Without a name the report is called after its file, less the extension.
        t.name = attr(n, "name").value_or(m_file.stem().string());
        t.double_pass = TRY(flag(n, "double-pass", false));
        // Returns before the children are visited: a template with extends takes its pages, fonts
        // and variables from the base.
        if (auto base = attr(n, "extends")) return parse_extends(n, t, *base);
        int f = TRY(font(n, t, 0));
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            std::string cn = name_of(c);
            if (cn == "variable") {
                TRYV(check_attrs(c, {"name", "value"}));
                auto name = attr(c, "name");
                if (!name) return fail(c, "<variable> potrzebuje atrybutu name");
                // A variable without a value starts from the expression 0, so a counter needs only
                // its name.
                t.variables.push_back(VariableDef{*name, TRY(expression(c, attr(c, "value").value_or("0")))});
            } else if (cn == "page") {
                TRYV(parse_page(c, t, f));
            } else {
                return fail(c, "nieznany element <" + cn + "> w <report>");
            }
        }
        if (t.pages.empty()) return fail(n, "szablon nie ma żadnej strony <page>");
        return {};
    }

    // <report extends="other.frf" part="1"/>: one part of a wide printout kept
    // in a template of its own name, laid out exactly as the whole.
    Status parse_extends(xmlNodePtr n, Template& t, const std::string& base) {
        // Only a bare file name is accepted, so the base is looked up in the folder of the
        // template that extends it.
        if (base.empty() || base.find('/') != std::string::npos || base.find('\\') != std::string::npos ||
            base == "." || base == "..")
            return fail(n, "extends musi być nazwą pliku w tym samym folderze");
        // Ends a chain that leads back to itself, for example a template extending its own file.
        // The first file has depth 0, so four steps of extends are allowed and a file at depth 4
        // may not extend further.
        if (m_depth >= 4) return fail(n, "zbyt głęboko zagnieżdżone extends");
        auto file = find_file_any_case(m_file.parent_path() / base);
        if (!file) return fail(n, "brak szablonu bazowego " + base);
        auto parsed = load_template_file(*file, m_compiler, m_depth + 1);
        // Passed on unchanged, so the message names the base file and the line in it.
        if (!parsed) return parsed.error();
        Template& b = **parsed;
        // Fonts and pages have to move together, because the font numbers stored in the pages are
        // indexes into this table.
        t.fonts = std::move(b.fonts);
        t.variables = std::move(b.variables);
        t.pages = std::move(b.pages);
        // The base can turn double pass on, but an extending template cannot turn it off.
        t.double_pass = t.double_pass || b.double_pass;
        // Without a part attribute this is 0, which selects every part.
        t.only_part = TRY(part(n));
        return {};
    }

public:
    // Static because it creates the Parser for the file it reads; both load_template() and
    // parse_extends() come through here, with depth 0 and the next depth respectively.
    static Result<std::shared_ptr<Template>> load_template_file(const fs::path& file,
                                                                const ExpressionCompiler& compiler, int depth) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Error(kErrNoTemplate, "Brak pliku wydruku: " + file.string());
        std::ostringstream ss;
        // An empty file ends up as an empty string here, and parse() then reports it as an XML
        // error.
        ss << in.rdbuf();
        if (in.bad()) return Error(kErrTemplate, "Nie można odczytać pliku wydruku: " + file.string());
        return Parser(file, compiler, depth).parse(ss.str());
    }

private:
    fs::path m_file;
    // Held by reference, so the compiler must outlive the Parser. The same one is handed on to
    // base templates.
    const ExpressionCompiler& m_compiler;
    int m_depth = 0;
    // Names of the sums defined so far in this file, kept only to refuse duplicates.
    std::vector<std::string> m_sums;
};

}  // namespace

std::optional<fs::path> find_file_any_case(const fs::path& file) {
    std::error_code ec;
    // The exact name is tried first, so the folder is scanned only when it is not there.
    if (fs::exists(file, ec)) return file;
    fs::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    else if (!fs::is_directory(dir, ec)) {
        // Repairs the folder's name in the same way, going up one level at a time until a folder
        // exists: for "FRF/Rejz.frf" with "frf/rejz.frf" on disk, "FRF" is first resolved to "frf"
        // in the current folder and the file is then looked up there.
        auto found = find_file_any_case(dir);
        if (!found || !fs::is_directory(*found, ec)) return std::nullopt;
        dir = *found;
    }
    std::string want = lower(file.filename().string());
    // If the folder cannot be opened, ec is set and the loop has no entries, so the result is
    // nothing. When several names differ only in letter case, the first in directory order wins,
    // and that order is unspecified.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (lower(e.path().filename().string()) == want) return e.path();
    }
    return std::nullopt;
}

Result<std::shared_ptr<const Template>> load_template(const fs::path& file, const ExpressionCompiler& compiler) {
    auto t = Parser::load_template_file(file, compiler, 0);
    if (!t) return t.error();
    // Parsing needs a mutable Template, since extends moves members out of the base; callers get
    // it as const, so it can be shared between reports.
    return std::shared_ptr<const Template>(std::move(t).value());
}

// The file is not read here. Its path supplies the name in error messages, the default report name
// and the folder in which extends looks for its base.
Result<std::shared_ptr<const Template>> parse_template(std::string_view xml, const fs::path& file,
                                                       const ExpressionCompiler& compiler) {
    auto t = Parser(file, compiler, 0).parse(xml);
    if (!t) return t.error();
    return std::shared_ptr<const Template>(std::move(t).value());
}

}  // namespace tvx::report
