#include "xml/xml.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <pcre2.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/files.h"
#include "xml/parse_guard.h"

namespace tvx::xml {

namespace fs = std::filesystem;

namespace {

xmlNode* node(void* p) { return static_cast<xmlNode*>(p); }

const char* chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

bool is_element(const xmlNode* n) { return n != nullptr && n->type == XML_ELEMENT_NODE; }

xmlNode* first_element(xmlNode* n) {
    while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
    return n;
}

// The element after `n` in document order (depth first), none past the end.
xmlNode* following(xmlNode* n) {
    if (xmlNode* c = first_element(n->children)) return c;
    for (; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent)
        if (xmlNode* s = first_element(n->next)) return s;
    return nullptr;
}

// The element after `n` in document order that still lies below `top`.
xmlNode* following_below(xmlNode* n, const xmlNode* top) {
    if (xmlNode* c = first_element(n->children)) return c;
    for (; n != nullptr && n != top; n = n->parent)
        if (xmlNode* s = first_element(n->next)) return s;
    return nullptr;
}

std::string qualified(const xmlNode* n) {
    std::string out;
    if (n->ns != nullptr && n->ns->prefix != nullptr) {
        out = chars(n->ns->prefix);
        out += ':';
    }
    out += chars(n->name);
    return out;
}

// The qualified name compared without building it.
bool named(const xmlNode* n, std::string_view prefix, std::string_view local) {
    if (local != chars(n->name)) return false;
    const char* p = n->ns != nullptr && n->ns->prefix != nullptr ? chars(n->ns->prefix) : "";
    return prefix == p;
}

struct NameParts {
    std::string_view prefix, local;
    explicit NameParts(std::string_view qualified_name) {
        const size_t colon = qualified_name.find(':');
        if (colon == std::string_view::npos) {
            local = qualified_name;
        } else {
            prefix = qualified_name.substr(0, colon);
            local = qualified_name.substr(colon + 1);
        }
    }
};

std::string content(const xmlNode* n) {
    // The usual leaf holds one text node: read it in place.
    if (n->type == XML_ELEMENT_NODE) {
        const xmlNode* c = n->children;
        if (c == nullptr) return {};
        if (c->next == nullptr && c->type == XML_TEXT_NODE) return c->content != nullptr ? chars(c->content) : "";
    }
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c != nullptr ? chars(c) : "";
    xmlFree(c);
    return s;
}

Error too_many_elements(uint64_t limit) {
    return Error(kErrElements, "Dokument ma zbyt wiele elementów (ponad " + std::to_string(limit) + ")");
}

void quiet(void*, xmlError*) {}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_COMPACT;

// A file opened once for every pass over it, so that both read the same file.
class OpenFile {
public:
    explicit OpenFile(const fs::path& file) : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// What the look at a file's prolog found before its root element.
struct Prolog {
    xmlParserCtxtPtr parser = nullptr;
    bool doctype = false;
    bool root = false;
};

void prolog_doctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* p = static_cast<Prolog*>(data);
    p->doctype = true;
    xmlStopParser(p->parser);
}

void prolog_root(void* data, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                 const xmlChar**) {
    auto* p = static_cast<Prolog*>(data);
    p->root = true;
    xmlStopParser(p->parser);
}

// True when the file declares a DOCTYPE before its root: the reading proper
// must never meet one, since its declarations would be read before the
// reader could say no.  Only the prolog is read.
Result<bool> declares_doctype(int fd) {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.internalSubset = prolog_doctype;
    sax.externalSubset = prolog_doctype;
    sax.startElementNs = prolog_root;
    sax.serror = quiet;
    Prolog prolog;
    // The first bytes tell the parser the encoding.
    char head[4];
    const ssize_t got = ::read(fd, head, sizeof head);
    if (got < 0) return Error(kErrRead, "Nie można odczytać pliku");
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, &prolog, head, static_cast<int>(got), nullptr);
    if (parser == nullptr) return Error(kErrRead, "Brak pamięci na dokument");
    xmlCtxtUseOptions(parser, kParseOptions);
    prolog.parser = parser;
    char chunk[16384];
    bool failed = false;
    while (got > 0 && !prolog.doctype && !prolog.root) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            failed = true;
            break;
        }
        if (xmlParseChunk(parser, chunk, static_cast<int>(n), n == 0) != 0 || n == 0) break;
    }
    xmlFreeParserCtxt(parser);
    if (failed) return Error(kErrRead, "Nie można odczytać pliku");
    return prolog.doctype;
}

// The elements of the skeleton: each element met outside a row is copied
// with its namespaces and attributes under the copy of its parent.
class Skeleton {
public:
    Skeleton() : m_doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {}
    ~Skeleton() { xmlFreeDoc(m_doc); }
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // A copy of an element the parser starts, not yet in the skeleton: it
    // reads as a child of the innermost open element (its parent and the
    // namespaces in scope are there) until place() puts it in or drop()
    // lets it go.  None when there is no memory for it.
    xmlNode* candidate(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int namespaces,
                       const xmlChar** ns, int attributes, const xmlChar** attrs) {
        xmlNode* copy = xmlNewDocNode(m_doc, nullptr, local, nullptr);
        if (copy == nullptr) return nullptr;
        copy->parent = current();
        for (int i = 0; i < namespaces; ++i) xmlNewNs(copy, ns[2 * i + 1], ns[2 * i]);
        if (uri != nullptr) xmlSetNs(copy, namespace_of(copy, prefix, uri));
        for (int i = 0; i < attributes; ++i) {
            const xmlChar* const* a = attrs + 5 * i;
            const std::string value = attribute_value(a[3], a[4]);
            xmlNewNsProp(copy, a[2] != nullptr ? namespace_of(copy, a[1], a[2]) : nullptr, a[0],
                         reinterpret_cast<const xmlChar*>(value.c_str()));
        }
        return copy;
    }
    void drop(xmlNode* candidate) {
        candidate->parent = nullptr;
        xmlFreeNode(candidate);
    }
    // The candidate put in under the innermost open element, and opened.
    void place(xmlNode* copy) {
        flush_text();
        m_last = nullptr;
        copy->parent = nullptr;
        if (m_open.empty()) {
            if (xmlDocGetRootElement(m_doc) != nullptr) {
                // A second top-level element cannot come from a parser that
                // accepted the document; nothing of it is kept.
                xmlFreeNode(copy);
                return;
            }
            xmlDocSetRootElement(m_doc, copy);
        } else {
            xmlAddChild(m_open.back(), copy);
        }
        m_open.push_back(copy);
        m_last = copy;
    }
    void close() {
        flush_text();
        if (!m_open.empty()) m_open.pop_back();
    }
    // The copy the last place() made (none when it kept nothing), the
    // innermost open element and how many are open.
    xmlNode* last() const { return m_last; }
    xmlNode* current() const { return m_open.empty() ? nullptr : m_open.back(); }
    size_t depth() const { return m_open.size(); }
    // A copy let go with everything below it (a row handed on).
    void discard(xmlNode* copy) {
        if (copy == nullptr || copy == xmlDocGetRootElement(m_doc)) return;
        xmlUnlinkNode(copy);
        xmlFreeNode(copy);
    }
    // Text is gathered and put in as one node before the next element: the
    // blanks between a million rows, appended one by one to a node's
    // content, would each copy all that came before.
    void text(const xmlChar* content, int length) {
        if (m_open.empty() || content == nullptr) return;
        m_text.append(reinterpret_cast<const char*>(content), static_cast<size_t>(length));
    }
    xmlDocPtr release() {
        xmlDocPtr d = m_doc;
        m_doc = nullptr;
        return d;
    }

private:
    void flush_text() {
        if (m_text.empty() || m_open.empty()) return;
        xmlNode* t =
            xmlNewDocTextLen(m_doc, reinterpret_cast<const xmlChar*>(m_text.data()), static_cast<int>(m_text.size()));
        if (t != nullptr) xmlAddChild(m_open.back(), t);
        m_text.clear();
    }
    xmlNsPtr namespace_of(xmlNode* copy, const xmlChar* prefix, const xmlChar* uri) {
        // strcmp, not xmlStrEqual: the addresses are long and every element compares one.
        if (xmlNsPtr found = xmlSearchNs(m_doc, copy, prefix);
            found != nullptr && found->href != nullptr && std::strcmp(chars(found->href), chars(uri)) == 0)
            return found;
        return xmlNewNs(copy, uri, prefix);
    }
    // An attribute's value as the parser hands it: a span of the input, or
    // a copy of its own (ending in a NUL) where it resolved references, in
    // which an ampersand stays the reference "&#38;" for the tree builder.
    static std::string attribute_value(const xmlChar* from, const xmlChar* to) {
        std::string value(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
        if (*to != 0) return value;
        constexpr std::string_view kAmpersand = "&#38;";
        for (size_t at = value.find(kAmpersand); at != std::string::npos; at = value.find(kAmpersand, at + 1))
            value.replace(at, kAmpersand.size(), "&");
        return value;
    }

    xmlDocPtr m_doc;
    xmlNode* m_last = nullptr;
    std::vector<xmlNode*> m_open;
    std::string m_text;  // of the innermost open element, not put in yet
};

// A reading as it goes: the parser's events build the skeleton and the row
// being read directly, so no tree of the parser's own is made and let go.
// A row is built under the copy of its nearest kept ancestor (so that its
// ancestors can be asked about), handed on whole and let go, and is held to
// the element budget as it grows.
class SaxReading {
public:
    // `element` makes the handle of a node (the handles are the document's to make).
    using MakeElement = Element (*)(xmlNode*);
    SaxReading(const RowReading& rows, uint64_t budget, MakeElement element)
        : m_rows(rows), m_budget(budget), m_element(element) {}

    xmlSAXHandler handler() const {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = start;
        sax.endElementNs = end;
        sax.characters = characters;
        sax.ignorableWhitespace = characters;
        sax.cdataBlock = cdata;
        sax.comment = comment;
        sax.processingInstruction = instruction;
        sax.internalSubset = declaration;
        sax.externalSubset = declaration;
        sax.reference = reference;
        sax.serror = note;
        return sax;
    }
    void watch(xmlParserCtxtPtr parser) { m_parser = parser; }

    // What ended the reading early: a refusal of the caller, the element
    // budget, no memory; and whether a DOCTYPE or an entity reference was met.
    const std::optional<Error>& failure() const { return m_failure; }
    bool declarations() const { return m_declarations; }
    int error() const { return m_error; }
    xmlDocPtr release() { return m_skeleton.release(); }

private:
    static SaxReading& of(void* data) { return *static_cast<SaxReading*>(data); }

    void fail(Error e) {
        if (!m_failure) m_failure = std::move(e);
        xmlStopParser(m_parser);
    }
    // A row's own rows follow it, in document order.
    Status hand_on(xmlNode* row) {
        TRYV(m_rows.row(m_element(row)));
        for (xmlNode* n = first_element(row->children); n != nullptr; n = following_below(n, row))
            if (m_rows.is_row(m_element(n))) TRYV(m_rows.row(m_element(n)));
        return {};
    }
    Status finish_row(xmlNode* row) {
        Status s = row != nullptr && m_rows.row ? hand_on(row) : Status{};
        m_skeleton.discard(row);
        m_in_row = 0;
        return s;
    }

    static void start(void* data, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int namespaces,
                      const xmlChar** ns, int attributes, int, const xmlChar** attrs) {
        SaxReading& r = of(data);
        r.m_text_run = 0;
        if (r.m_failure) return;
        xmlNode* n = r.m_skeleton.candidate(local, prefix, uri, namespaces, ns, attributes, attrs);
        if (n == nullptr) return r.fail(Error(kErrRead, "Brak pamięci na dokument"));
        const bool row = r.m_row_depth == 0 && r.m_rows.is_row && r.m_rows.is_row(r.m_element(n));
        if (r.m_row_depth == 0 && !row && r.m_rows.keep && !r.m_rows.keep(r.m_element(n))) {
            r.m_skeleton.drop(n);
            r.m_opened.push_back(false);
            return;
        }
        if (r.m_budget != 0 && r.m_kept + r.m_in_row >= r.m_budget) {
            r.m_skeleton.drop(n);
            return r.fail(too_many_elements(r.m_budget));
        }
        r.m_skeleton.place(n);
        if (r.m_row_depth != 0 || row) ++r.m_in_row;
        else ++r.m_kept;
        if (row) r.m_row_depth = r.m_skeleton.depth();
        else if (r.m_row_depth == 0) r.m_opened.push_back(true);
    }
    static void end(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
        SaxReading& r = of(data);
        r.m_text_run = 0;
        if (r.m_failure) return;
        if (r.m_row_depth != 0) {
            if (r.m_skeleton.depth() == r.m_row_depth) {
                xmlNode* row = r.m_skeleton.current();
                r.m_skeleton.close();
                r.m_row_depth = 0;
                if (Status s = r.finish_row(row); !s.ok()) r.fail(s.error());
            } else {
                r.m_skeleton.close();
            }
        } else if (!r.m_opened.empty()) {
            if (r.m_opened.back()) r.m_skeleton.close();
            r.m_opened.pop_back();
        }
    }
    // The text of an element not kept is not kept either.  A run of text is
    // held to the parser's own bound of a text node, as the parser's tree
    // holds it (XML_PARSE_HUGE is never asked for).
    void text(const xmlChar* content, int length) {
        if (m_failure) return;
        m_text_run += static_cast<uint64_t>(length);
        if (m_text_run > XML_MAX_TEXT_LENGTH) {
            m_error = XML_ERR_NO_MEMORY;
            m_too_long = true;
            xmlStopParser(m_parser);
            return;
        }
        if (m_row_depth != 0 || m_opened.empty() || m_opened.back()) m_skeleton.text(content, length);
    }
    static void characters(void* data, const xmlChar* content, int length) { of(data).text(content, length); }
    static void cdata(void* data, const xmlChar* content, int length) {
        SaxReading& r = of(data);
        r.m_text_run = 0;
        r.text(content, length);
        r.m_text_run = 0;
    }
    static void comment(void* data, const xmlChar*) { of(data).m_text_run = 0; }
    static void instruction(void* data, const xmlChar*, const xmlChar*) { of(data).m_text_run = 0; }
    static void declaration(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
        of(data).m_declarations = true;
        xmlStopParser(of(data).m_parser);
    }
    static void reference(void* data, const xmlChar*) {
        of(data).m_declarations = true;
        xmlStopParser(of(data).m_parser);
    }
    // The last error the parser reported, as it keeps its errNo.
    static void note(void* data, xmlErrorPtr error) {
        if (error != nullptr && error->level >= XML_ERR_ERROR) of(data).m_error = error->code;
    }

public:
    bool text_too_long() const { return m_too_long; }

private:
    const RowReading& m_rows;
    const uint64_t m_budget;
    const MakeElement m_element;
    xmlParserCtxtPtr m_parser = nullptr;
    Skeleton m_skeleton;
    uint64_t m_kept = 0, m_in_row = 0, m_text_run = 0;
    size_t m_row_depth = 0;      // the skeleton's depth inside the open row, 0: none
    std::vector<bool> m_opened;  // per open element outside a row: whether it was kept
    std::optional<Error> m_failure;
    bool m_declarations = false, m_too_long = false;
    int m_error = 0;
};

struct ParserFree {
    void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};

}  // namespace

// ---- Element ----------------------------------------------------------------------

std::string Element::name() const { return m_node != nullptr ? qualified(node(m_node)) : std::string(); }
std::string Element::local_name() const { return m_node != nullptr ? chars(node(m_node)->name) : std::string(); }
std::string Element::prefix() const {
    if (m_node == nullptr || node(m_node)->ns == nullptr || node(m_node)->ns->prefix == nullptr) return {};
    return chars(node(m_node)->ns->prefix);
}
std::string Element::namespace_uri() const {
    if (m_node == nullptr || node(m_node)->ns == nullptr || node(m_node)->ns->href == nullptr) return {};
    return chars(node(m_node)->ns->href);
}
std::string_view Element::local_view() const {
    return m_node != nullptr ? std::string_view(chars(node(m_node)->name)) : std::string_view();
}
std::string_view Element::prefix_view() const {
    if (m_node == nullptr || node(m_node)->ns == nullptr || node(m_node)->ns->prefix == nullptr) return {};
    return chars(node(m_node)->ns->prefix);
}
std::string Element::text() const { return m_node != nullptr ? content(node(m_node)) : std::string(); }

Record Element::attributes() const {
    Record out;
    if (m_node == nullptr) return out;
    for (xmlAttr* a = node(m_node)->properties; a != nullptr; a = a->next) {
        std::string name;
        if (a->ns != nullptr && a->ns->prefix != nullptr) name = std::string(chars(a->ns->prefix)) + ":";
        name += chars(a->name);
        out.set(std::move(name), Value(content(reinterpret_cast<const xmlNode*>(a))));
    }
    return out;
}

std::string Element::attribute(std::string_view name) const {
    if (m_node == nullptr) return {};
    const NameParts parts(name);
    for (xmlAttr* a = node(m_node)->properties; a != nullptr; a = a->next) {
        const char* p = a->ns != nullptr && a->ns->prefix != nullptr ? chars(a->ns->prefix) : "";
        if (parts.local == chars(a->name) && parts.prefix == p) return content(reinterpret_cast<const xmlNode*>(a));
    }
    return {};
}

Element Element::first_child() const {
    return m_node != nullptr ? Element(first_element(node(m_node)->children)) : Element();
}
Element Element::next_sibling() const {
    return m_node != nullptr ? Element(first_element(node(m_node)->next)) : Element();
}
Element Element::parent() const {
    if (m_node == nullptr) return {};
    xmlNode* p = node(m_node)->parent;
    return is_element(p) ? Element(p) : Element();
}

void Element::each_descendant(const std::function<bool(Element)>& visit) const {
    if (m_node == nullptr) return;
    const xmlNode* top = node(m_node);
    for (xmlNode* n = first_element(top->children); n != nullptr; n = following_below(n, top))
        if (!visit(Element(n))) return;
}

std::vector<Element> Element::descendants() const {
    std::vector<Element> out;
    each_descendant([&](Element e) {
        out.push_back(e);
        return true;
    });
    return out;
}

namespace {

bool blank_text(const xmlChar* t) {
    for (; t != nullptr && *t != 0; ++t)
        if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r') return false;
    return true;
}

// The first child of `parent` that is not one value, as leaf_values names it.
// `known` tells whether a name was met before among the children before.
template <class Known>
Status check_leaves(const xmlNode* parent, Known known) {
    for (const xmlNode* c = parent->children; c != nullptr; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (blank_text(c->content)) continue;
            std::string text = chars(c->content);
            if (text.size() > 40) text = text.substr(0, 40) + "...";
            return Error(kErrStructure, "tekst \"" + text + "\" poza elementami");
        }
        if (c->type != XML_ELEMENT_NODE) continue;
        for (const xmlNode* g = c->children; g != nullptr; g = g->next)
            if (g->type == XML_ELEMENT_NODE)
                return Error(kErrStructure,
                             "element " + std::string(chars(c->name)) + " zawiera element " + qualified(g));
        if (known(c))
            return Error(kErrStructure, "element " + std::string(chars(c->name)) + " występuje więcej niż raz");
    }
    return {};
}

}  // namespace

Result<Record> leaf_values(const Element& parent) {
    Record out;
    if (!parent) return out;
    TRYV(check_leaves(node(parent.m_node), [&](const xmlNode* c) {
        const size_t before = out.size();
        out.set(chars(c->name), Value(content(c)));
        return out.size() == before;
    }));
    return out;
}

Status each_leaf_value(const Element& parent, const std::function<void(size_t count)>& start,
                       const std::function<void(std::string_view name, std::string_view text)>& visit) {
    if (!parent) {
        start(0);
        return {};
    }
    const xmlNode* top = node(parent.m_node);
    // The names met so far: a row holds a few dozen values at most, so a
    // look along them costs less than a record of them.
    std::vector<std::string_view> names;
    TRYV(check_leaves(top, [&](const xmlNode* c) {
        const std::string_view name = chars(c->name);
        if (std::find(names.begin(), names.end(), name) != names.end()) return true;
        names.push_back(name);
        return false;
    }));
    start(names.size());
    std::string joined;
    for (const xmlNode* c = top->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const xmlNode* t = c->children;
        // The usual leaf holds one text node: its text is read in place.
        if (t == nullptr) {
            visit(chars(c->name), {});
        } else if (t->next == nullptr && t->type == XML_TEXT_NODE) {
            visit(chars(c->name), t->content != nullptr ? chars(t->content) : "");
        } else {
            joined = content(c);
            visit(chars(c->name), joined);
        }
    }
    return {};
}

// ---- Pattern ------------------------------------------------------------------------

struct Pattern::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

Result<Pattern> Pattern::compile(std::string_view expression) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), PCRE2_UTF,
                                     &error, &offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        return Error(kErrPattern,
                     "Błędne wyrażenie \"" + std::string(expression) + "\": " + reinterpret_cast<const char*>(message));
    }
    Pattern p;
    p.m_code = std::make_shared<Code>();
    p.m_code->code = code;
    return p;
}

bool Pattern::matches(std::string_view text) const {
    if (!m_code) return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
    const int rc =
        pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
    pcre2_match_data_free(data);
    return rc >= 0;
}

// ---- Document ------------------------------------------------------------------------

struct Document::Tree {
    xmlDocPtr doc = nullptr;
    ~Tree() { xmlFreeDoc(doc); }
};

Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Result<Document> Document::parse_file(const fs::path& file, const ParseOptions& options) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Error(kErrNoFile, "Brak pliku " + file.string());
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return Error(kErrRead, "Nie można odczytać pliku " + file.string());
    if (options.max_bytes != 0 && size > options.max_bytes)
        return Error(kErrTooLarge, "Plik " + file.string() + " jest zbyt duży (" + std::to_string(size) +
                                       " bajtów, dopuszczalne " + std::to_string(options.max_bytes) + ")");
    auto bytes = tvx::read_file(file);
    if (!bytes) return Error(kErrRead, "Nie można odczytać pliku " + file.string());
    return parse_text(*bytes, options);
}

Result<Document> Document::parse_text(std::string_view text, const ParseOptions& options) {
    if (options.max_bytes != 0 && text.size() > options.max_bytes)
        return Error(kErrTooLarge, "Dokument jest zbyt duży");
    if (text.empty()) return Error(kErrNotXml, "Dokument jest pusty");
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) return Error(kErrRead, "Brak pamięci na dokument");
    ParseGuard guard(options.max_elements);
    guard.watch(ctxt);
    ctxt->sax->serror = quiet;
    ctxt->linenumbers = 1;
    // No network, no DTD, no entity substitution: the document supplies its text only.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_COMPACT);
    const int error = ctxt->errNo;
    const bool well_formed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    Document d;
    d.m_tree = std::make_unique<Tree>();
    d.m_tree->doc = doc;
    if (guard.doctype()) return Error(kErrDoctype, "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje");
    if (guard.too_many_elements()) return too_many_elements(guard.max_elements());
    if (doc == nullptr || !well_formed) return Error(kErrParse + error, "Dokument nie jest poprawnym plikiem XML");
    if (xmlDocGetRootElement(doc) == nullptr) return Error(kErrNotXml, "Dokument nie ma elementu głównego");
    return d;
}

Result<Document> Document::read_file(const fs::path& file, const RowReading& rows, const ParseOptions& options) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Error(kErrNoFile, "Brak pliku " + file.string());
    const OpenFile in(file);
    struct stat st {};
    if (in.fd() < 0 || ::fstat(in.fd(), &st) != 0) return Error(kErrRead, "Nie można odczytać pliku " + file.string());
    const auto size = static_cast<uintmax_t>(st.st_size);
    if (options.max_bytes != 0 && size > options.max_bytes)
        return Error(kErrTooLarge, "Plik " + file.string() + " jest zbyt duży (" + std::to_string(size) +
                                       " bajtów, dopuszczalne " + std::to_string(options.max_bytes) + ")");
    if (size == 0) return Error(kErrNotXml, "Dokument jest pusty");
    xmlInitParser();
    const Result<bool> doctype = declares_doctype(in.fd());
    if (!doctype.ok()) return Error(kErrRead, "Nie można odczytać pliku " + file.string());
    if (*doctype) return Error(kErrDoctype, "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje");
    if (::lseek(in.fd(), 0, SEEK_SET) != 0) return Error(kErrRead, "Nie można odczytać pliku " + file.string());

    SaxReading reading(rows, options.max_elements, [](xmlNode* n) { return Element(n); });
    xmlSAXHandler sax = reading.handler();
    // The first bytes tell the parser the encoding.
    char head[4];
    const ssize_t got = ::read(in.fd(), head, sizeof head);
    if (got < 0) return Error(kErrRead, "Nie można odczytać pliku " + file.string());
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(
        xmlCreatePushParserCtxt(&sax, &reading, head, static_cast<int>(got), nullptr));
    if (!parser) return Error(kErrRead, "Brak pamięci na dokument");
    xmlCtxtUseOptions(parser.get(), kParseOptions);
    reading.watch(parser.get());
    std::vector<char> chunk(64 * 1024);
    bool read_failed = false;
    for (;;) {
        const ssize_t n = ::read(in.fd(), chunk.data(), chunk.size());
        if (n < 0) {
            read_failed = true;
            break;
        }
        const int status = xmlParseChunk(parser.get(), chunk.data(), static_cast<int>(n), n == 0);
        if (status != 0 || n == 0 || reading.failure() || reading.declarations() || reading.text_too_long() ||
            parser->disableSAX != 0)
            break;
    }
    if (reading.failure()) return *reading.failure();
    if (reading.declarations())
        return Error(kErrDoctype, "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje");
    if (read_failed) return Error(kErrRead, "Nie można odczytać pliku " + file.string());
    if (reading.text_too_long() || parser->wellFormed == 0)
        return Error(kErrParse + reading.error(), "Dokument nie jest poprawnym plikiem XML");
    Document d;
    d.m_tree = std::make_unique<Tree>();
    d.m_tree->doc = reading.release();
    if (xmlDocGetRootElement(d.m_tree->doc) == nullptr) return Error(kErrNotXml, "Dokument nie ma elementu głównego");
    return d;
}

Element Document::root() const { return Element(xmlDocGetRootElement(m_tree->doc)); }

Element Document::first(std::string_view qualified_name) const {
    const NameParts parts(qualified_name);
    for (xmlNode* n = xmlDocGetRootElement(m_tree->doc); n != nullptr; n = following(n))
        if (named(n, parts.prefix, parts.local)) return Element(n);
    return {};
}

Element Document::next(Element after, std::string_view qualified_name) const {
    if (!after) return {};
    const NameParts parts(qualified_name);
    for (xmlNode* n = following(node(after.m_node)); n != nullptr; n = following(n))
        if (named(n, parts.prefix, parts.local)) return Element(n);
    return {};
}

Element Document::find(const Pattern& pattern, Element below) const {
    xmlNode* top = below ? node(below.m_node) : xmlDocGetRootElement(m_tree->doc);
    if (top == nullptr) return {};
    if (pattern.matches(qualified(top))) return Element(top);
    for (xmlNode* n = first_element(top->children); n != nullptr; n = following_below(n, top))
        if (pattern.matches(qualified(n))) return Element(n);
    return {};
}

std::vector<Element> Document::elements() const {
    std::vector<Element> out;
    for (xmlNode* n = xmlDocGetRootElement(m_tree->doc); n != nullptr; n = following(n)) out.push_back(Element(n));
    return out;
}

}  // namespace tvx::xml
