#include "xml/xml.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <pcre2.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

// The last error the reader reported, as the parser keeps its errNo.
void note_error(void* data, xmlErrorPtr error) {
    if (error != nullptr && error->level >= XML_ERR_ERROR) *static_cast<int*>(data) = error->code;
}

// The elements of the skeleton: each element met outside a row is copied
// with its namespaces and attributes under the copy of its parent.
class Skeleton {
public:
    Skeleton() : m_doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {}
    ~Skeleton() { xmlFreeDoc(m_doc); }
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    bool open(const xmlNode* n, bool empty) {
        flush_text();
        m_last = nullptr;
        xmlNode* copy = xmlNewDocNode(m_doc, nullptr, n->name, nullptr);
        if (copy == nullptr) return false;
        if (m_open.empty()) {
            if (xmlDocGetRootElement(m_doc) != nullptr) {
                // A second top-level element cannot come from a parser that
                // accepted the document; nothing of it is kept.
                xmlFreeNode(copy);
                return true;
            }
            xmlDocSetRootElement(m_doc, copy);
        } else {
            xmlAddChild(m_open.back(), copy);
        }
        for (const xmlNs* d = n->nsDef; d != nullptr; d = d->next) xmlNewNs(copy, d->href, d->prefix);
        if (n->ns != nullptr) xmlSetNs(copy, namespace_of(copy, n->ns));
        for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            xmlChar* value = xmlNodeListGetString(n->doc, a->children, 1);
            xmlNewNsProp(copy, a->ns != nullptr ? namespace_of(copy, a->ns) : nullptr, a->name, value);
            xmlFree(value);
        }
        if (!empty) m_open.push_back(copy);
        m_last = copy;
        return true;
    }
    void close() {
        flush_text();
        if (!m_open.empty()) m_open.pop_back();
    }
    // The copy the last open() made (none when it kept nothing), the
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
    void text(const xmlChar* content) {
        if (m_open.empty() || content == nullptr) return;
        m_text += reinterpret_cast<const char*>(content);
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
    xmlNsPtr namespace_of(xmlNode* copy, const xmlNs* ns) {
        if (xmlNsPtr found = xmlSearchNs(m_doc, copy, ns->prefix);
            found != nullptr && xmlStrEqual(found->href, ns->href))
            return found;
        return xmlNewNs(copy, ns->href, ns->prefix);
    }

    xmlDocPtr m_doc;
    xmlNode* m_last = nullptr;
    std::vector<xmlNode*> m_open;
    std::string m_text;  // of the innermost open element, not put in yet
};

struct ReaderFree {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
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

Result<Record> leaf_values(const Element& parent) {
    Record out;
    if (!parent) return out;
    auto blank = [](const xmlChar* t) {
        for (; t != nullptr && *t != 0; ++t)
            if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r') return false;
        return true;
    };
    for (const xmlNode* c = node(parent.m_node)->children; c != nullptr; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (blank(c->content)) continue;
            std::string text = chars(c->content);
            if (text.size() > 40) text = text.substr(0, 40) + "...";
            return Error(kErrStructure, "tekst \"" + text + "\" poza elementami");
        }
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string name = chars(c->name);
        for (const xmlNode* g = c->children; g != nullptr; g = g->next)
            if (g->type == XML_ELEMENT_NODE)
                return Error(kErrStructure, "element " + name + " zawiera element " + qualified(g));
        const size_t before = out.size();
        out.set(name, Value(content(c)));
        if (out.size() == before) return Error(kErrStructure, "element " + name + " występuje więcej niż raz");
    }
    return out;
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

    std::unique_ptr<xmlTextReader, ReaderFree> reader(xmlReaderForFd(in.fd(), nullptr, nullptr, kParseOptions));
    if (!reader) return Error(kErrRead, "Brak pamięci na dokument");
    int error = 0;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), note_error, &error);
    Skeleton skeleton;
    // A row's own rows follow it, in document order.
    auto hand_on = [&](xmlNode* row) -> Status {
        TRYV(rows.row(Element(row)));
        for (xmlNode* n = first_element(row->children); n != nullptr; n = following_below(n, row))
            if (rows.is_row(Element(n))) TRYV(rows.row(Element(n)));
        return {};
    };
    // A row is copied as it is read, under the copy of its nearest kept
    // ancestor (so that its ancestors can be asked about), handed on whole
    // and let go: the parser's own tree never holds more than the way down
    // to where it reads, and the copy is held to the element budget.
    const uint64_t budget = options.max_elements;
    uint64_t kept = 0, in_row = 0;
    size_t row_depth = 0;      // the skeleton's depth inside the open row, 0: none
    std::vector<bool> opened;  // per open element outside a row: whether it was kept
    auto finish_row = [&](xmlNode* row) -> Status {
        Status s = row != nullptr && rows.row ? hand_on(row) : Status{};
        skeleton.discard(row);
        in_row = 0;
        return s;
    };
    bool declarations = false;
    int step = xmlTextReaderRead(reader.get());
    while (step == 1) {
        xmlNode* n = xmlTextReaderCurrentNode(reader.get());
        switch (xmlTextReaderNodeType(reader.get())) {
            case XML_READER_TYPE_ELEMENT: {
                const bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
                const bool row = row_depth == 0 && rows.is_row && rows.is_row(Element(n));
                if (row_depth == 0 && !row && rows.keep && !rows.keep(Element(n))) {
                    if (!empty) opened.push_back(false);
                    break;
                }
                if (budget != 0 && kept + in_row >= budget) return too_many_elements(budget);
                if (!skeleton.open(n, empty)) return Error(kErrRead, "Brak pamięci na dokument");
                if (row_depth != 0 || row) ++in_row;
                else ++kept;
                if (row && empty) TRYV(finish_row(skeleton.last()));
                else if (row) row_depth = skeleton.depth();
                else if (row_depth == 0 && !empty) opened.push_back(true);
                break;
            }
            case XML_READER_TYPE_END_ELEMENT:
                if (row_depth != 0) {
                    if (skeleton.depth() == row_depth) {
                        xmlNode* r = skeleton.current();
                        skeleton.close();
                        row_depth = 0;
                        TRYV(finish_row(r));
                    } else {
                        skeleton.close();
                    }
                } else if (!opened.empty()) {
                    if (opened.back()) skeleton.close();
                    opened.pop_back();
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                // The text of an element not kept is not kept either.
                if (row_depth != 0 || opened.empty() || opened.back())
                    skeleton.text(xmlTextReaderConstValue(reader.get()));
                break;
            case XML_READER_TYPE_DOCUMENT_TYPE:
            case XML_READER_TYPE_ENTITY_REFERENCE: declarations = true; break;
            default: break;
        }
        if (declarations) break;
        step = xmlTextReaderRead(reader.get());
    }
    if (declarations) return Error(kErrDoctype, "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje");
    if (step < 0) return Error(kErrParse + error, "Dokument nie jest poprawnym plikiem XML");
    Document d;
    d.m_tree = std::make_unique<Tree>();
    d.m_tree->doc = skeleton.release();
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
