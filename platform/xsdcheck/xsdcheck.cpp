// The schema check of a document against the program's own copy of the
// official schemas: libxml2 with the folder's catalog and the table of
// SAF-T namespaces, never the network.
#include "xsdcheck/xsdcheck.h"

#include "base/files.h"

#include <libxml/catalog.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::xsdcheck {

namespace fs = std::filesystem;

namespace {

struct XmlDocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// How outside bytes are parsed: no network, errors only to our handler; no
// DTD loading and no entity substitution, as neither is asked.
constexpr int kQuietParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

void ignore_error(void*, xmlErrorPtr) {}

XmlDoc parse_xml(std::string_view bytes) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) return nullptr;
    if (ctxt->sax != nullptr) ctxt->sax->serror = ignore_error;
    ctxt->linenumbers = 1;
    XmlDoc doc(
        xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kQuietParseOptions));
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// The SAF-T forms publish no schema at their namespace; the schema of each
// namespace of the tax administration's SAF-T site is a file of our own.  An
// empty file: the program carries no copy of that schema.
constexpr std::string_view kSaftHost = "http://jpk.mf.gov.pl";
struct SaftSchema {
    std::string_view path;
    std::string_view file;
};
constexpr std::array<SaftSchema, 11> kSaftSchemas = {{
    {"/wzor/2016/10/26/10261/", "JPK_VAT_2/Schemat_JPK_VAT(2)_v1-0.xsd"},
    {"/wzor/2016/03/09/03095/", ""},  // JPK_FA (1)
    {"/wzor/2017/11/13/1113/", "JPK_VAT_3/Schemat_JPK_VAT(3)_v1-1.xsd"},
    {"/wzor/2016/10/26/10262/", "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd"},
    {"/wzor/2016/03/09/03097/", ""},  // JPK_EWP (1)
    {"/wzor/2019/03/21/03211/", ""},  // JPK_FA (2)
    {"/wzor/2019/09/27/09271/", "JPK_FA_3/Schemat_JPK_FA(3)_v1-0.xsd"},
    {"/wzor/2020/12/30/12301/", ""},  // JPK_EWP (2) 1-0
    {"/wzor/2021/01/25/01251/", "JPK_EWP_2/Schemat_JPK_EWP(2)_v1-1.xsd"},
    {"/wzor/2022/02/17/02171/", "JPK_FA_4/Schemat_JPK_FA(4)_v1-0.xsd"},
    {"/wzor/2022/02/01/02011/", ""},  // JPK_EWP (3)
}};
constexpr std::string_view kSchemaFileName = "schemat.xsd";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// True when `path` names a file at or below `root` (both canonical).
bool inside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin();
    auto i = p.begin();
    for (; r != root.end(); ++r, ++i)
        if (i == p.end() || *i != *r) return false;
    return fs::is_regular_file(p, ec);
}

// A compiled schema, and whether a document can be checked against it as it
// is read, without its tree (see check_as_read).
struct CompiledSchema {
    xmlSchemaPtr schema = nullptr;
    bool streamable = false;
};

// True when a schema's text types anything as ID, IDREF(S) or ENTITY(IES):
// libxml2 checks those on the document's tree (unique ids, declared
// entities), never while reading.  A plain scan of the attributes that
// name types; a false alarm only costs the slower check.
bool names_tree_only_types(std::string_view text) {
    static constexpr std::string_view kAttributes[] = {"type", "base", "itemType", "memberTypes"};
    static constexpr std::string_view kTypes[] = {"ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES"};
    auto name_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
    };
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
        size_t end = eq;
        while (end > 0 && space(text[end - 1])) --end;
        size_t begin = end;
        while (begin > 0 && name_char(text[begin - 1])) --begin;
        const std::string_view attribute = text.substr(begin, end - begin);
        if (std::find(std::begin(kAttributes), std::end(kAttributes), attribute) == std::end(kAttributes)) continue;
        size_t open = eq + 1;
        while (open < text.size() && space(text[open])) ++open;
        if (open >= text.size() || (text[open] != '"' && text[open] != '\'')) continue;
        const size_t close = text.find(text[open], open + 1);
        if (close == std::string_view::npos) return true;
        std::string_view value = text.substr(open + 1, close - open - 1);
        while (!value.empty()) {
            size_t n = 0;
            while (n < value.size() && !space(value[n])) ++n;
            std::string_view type = value.substr(0, n);
            if (const size_t colon = type.rfind(':'); colon != std::string_view::npos) type = type.substr(colon + 1);
            if (std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes)) return true;
            value = value.substr(n);
            while (!value.empty() && space(value.front())) value = value.substr(1);
        }
    }
    return false;
}

// Addresses to files of one schema folder: the SAF-T table first, then the
// folder's catalog, and local paths only inside the folder (the relative
// imports between our own files).
class SchemaFolder {
public:
    static std::unique_ptr<SchemaFolder> open(const fs::path& folder) {
        auto f = std::unique_ptr<SchemaFolder>(new SchemaFolder);
        std::error_code ec;
        f->m_root = fs::weakly_canonical(folder, ec);
        const fs::path catalog = f->m_root / "catalog.xml";
        if (!ec && fs::is_regular_file(catalog, ec)) f->m_catalog = xmlLoadACatalog(catalog.c_str());
        return f;
    }
    ~SchemaFolder() {
        for (auto& [location, compiled] : m_compiled) xmlSchemaFree(compiled.schema);
        if (m_catalog != nullptr) xmlFreeCatalog(m_catalog);
    }
    SchemaFolder(const SchemaFolder&) = delete;
    SchemaFolder& operator=(const SchemaFolder&) = delete;

    std::optional<fs::path> resolve(std::string_view address) const {
        if (starts_with(address, "http://") || starts_with(address, "https://")) {
            if (ends_with(address, kSchemaFileName)) {
                const std::string_view ns = address.substr(0, address.size() - kSchemaFileName.size());
                for (const SaftSchema& row : kSaftSchemas) {
                    if (ns.size() == kSaftHost.size() + row.path.size() && starts_with(ns, kSaftHost) &&
                        ns.substr(kSaftHost.size()) == row.path) {
                        if (row.file.empty()) return std::nullopt;
                        return checked(m_root / row.file);
                    }
                }
            }
            return from_catalog(std::string(address));
        }
        std::string local(address);
        if (starts_with(local, "file://")) local = unescape(local.substr(7));
        if (local.empty() || local.front() != '/') return std::nullopt;
        return checked(local);
    }

    // Compiled schemas stay for the library's lifetime; the files never change.
    const CompiledSchema* compiled(const std::string& location) const {
        const auto it = m_compiled.find(location);
        return it == m_compiled.end() ? nullptr : &it->second;
    }
    const CompiledSchema& keep(const std::string& location, CompiledSchema schema) {
        return m_compiled[location] = schema;
    }

private:
    SchemaFolder() = default;

    std::optional<fs::path> checked(const fs::path& p) const {
        if (!inside(m_root, p)) return std::nullopt;
        return p;
    }

    static std::string unescape(const std::string& text) {
        char* raw = xmlURIUnescapeString(text.c_str(), 0, nullptr);
        if (raw == nullptr) return {};
        std::string out(raw);
        xmlFree(raw);
        return out;
    }

    std::optional<fs::path> from_catalog(const std::string& address) const {
        if (m_catalog == nullptr) return std::nullopt;
        const auto* id = reinterpret_cast<const xmlChar*>(address.c_str());
        xmlChar* found = xmlACatalogResolve(m_catalog, nullptr, id);
        if (found == nullptr) found = xmlACatalogResolveURI(m_catalog, id);
        if (found == nullptr) return std::nullopt;
        std::string target(reinterpret_cast<const char*>(found));
        xmlFree(found);
        if (starts_with(target, "file://")) target = unescape(target.substr(7));
        if (target.empty() || target.front() != '/') return std::nullopt;
        return checked(target);
    }

    fs::path m_root;
    xmlCatalogPtr m_catalog = nullptr;
    std::map<std::string, CompiledSchema> m_compiled;
};

// What one verification collects while libxml2's hooks point at it.
struct Session {
    const SchemaFolder* folder = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> missing;  // addresses no file of ours answers
    std::vector<fs::path> loaded;      // the files of ours read
    SchemaFinding first;               // where the first error of the tree stands
};

std::mutex g_mutex;
Session* g_session = nullptr;  // under g_mutex

// "/" and the name of every node from the document node down; the document
// node has no name, so the path begins "//".
std::string node_path(const xmlNode* node) {
    std::vector<std::string_view> names;
    for (const xmlNode* n = node; n != nullptr; n = n->parent) {
        names.emplace_back(n->type == XML_DOCUMENT_NODE || n->name == nullptr ? std::string_view()
                                                                              : reinterpret_cast<const char*>(n->name));
        if (n->type == XML_DOCUMENT_NODE) break;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += *it;
    }
    return path;
}

std::string error_text(const xmlError* e) {
    std::string text = e->message != nullptr ? e->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (e->node != nullptr) text += ";;Dotyczy " + node_path(static_cast<const xmlNode*>(e->node));
    return text;
}

// The element an error is about and the row it stands in (the child of the
// root above it, counted among its like-named siblings).
void locate(const xmlNode* node, SchemaFinding& f) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
    f.element = reinterpret_cast<const char*>(node->name);
    const xmlNode* row = node;
    while (row->parent != nullptr && row->parent->type == XML_ELEMENT_NODE && row->parent->parent != nullptr &&
           row->parent->parent->type == XML_ELEMENT_NODE)
        row = row->parent;
    if (row->parent == nullptr || row->parent->type != XML_ELEMENT_NODE) return;
    f.row_element = reinterpret_cast<const char*>(row->name);
    f.row = 1;
    for (const xmlNode* s = row->prev; s != nullptr; s = s->prev)
        if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, row->name)) ++f.row;
}

void collect_error(void* context, xmlErrorPtr error) {
    auto* s = static_cast<Session*>(context);
    if (s == nullptr || error == nullptr) return;
    if (s->errors.empty()) locate(static_cast<const xmlNode*>(error->node), s->first);
    s->errors.push_back(error_text(error));
}

void ignore_message(void*, const char*, ...) {}

xmlParserInputPtr load_entity(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    Session* s = g_session;
    const std::string address = url == nullptr ? "" : url;
    const std::optional<fs::path> file = s == nullptr ? std::nullopt : s->folder->resolve(address);
    if (!file) {
        if (s != nullptr && !address.empty()) s->missing.push_back(address);
        return nullptr;
    }
    if (s != nullptr) s->loaded.push_back(*file);
    return xmlNewInputFromFile(ctxt, file->c_str());
}

// libxml2's hooks for one verification, put back as they were on the way
// out.  The entity loader is process-wide, the error handlers per thread.
class Hooks {
public:
    explicit Hooks(Session& s)
        : m_loader(xmlGetExternalEntityLoader()), m_structured(xmlStructuredError),
          m_structured_context(xmlStructuredErrorContext), m_generic(xmlGenericError),
          m_generic_context(xmlGenericErrorContext) {
        g_session = &s;
        xmlSetExternalEntityLoader(load_entity);
        xmlSetStructuredErrorFunc(&s, collect_error);
        xmlSetGenericErrorFunc(nullptr, ignore_message);
    }
    ~Hooks() {
        xmlSetGenericErrorFunc(m_generic_context, m_generic);
        xmlSetStructuredErrorFunc(m_structured_context, m_structured);
        xmlSetExternalEntityLoader(m_loader);
        g_session = nullptr;
    }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

private:
    xmlExternalEntityLoader m_loader;
    xmlStructuredErrorFunc m_structured;
    void* m_structured_context;
    xmlGenericErrorFunc m_generic;
    void* m_generic_context;
};

struct SchemaParserFree {
    void operator()(xmlSchemaParserCtxt* c) const { xmlSchemaFreeParserCtxt(c); }
};
struct ValidFree {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};

// The namespace of the document's schema: the first in scope of the root
// without a prefix or with "tns" or "targetNamespace".
std::optional<std::string> document_namespace(xmlDoc* doc, xmlNode* root) {
    xmlNsPtr* list = xmlGetNsList(doc, root);
    if (list == nullptr) return std::nullopt;
    std::optional<std::string> found;
    for (xmlNsPtr* ns = list; *ns != nullptr; ++ns) {
        const std::string_view prefix = (*ns)->prefix == nullptr ? "" : reinterpret_cast<const char*>((*ns)->prefix);
        if ((prefix.empty() || prefix == "tns" || prefix == "targetNamespace") && (*ns)->href != nullptr) {
            found = reinterpret_cast<const char*>((*ns)->href);
            break;
        }
    }
    xmlFree(list);
    return found;
}

std::string missing_schema_text(const Session& s, std::string_view fallback) {
    if (s.missing.empty()) return std::string(fallback);
    return std::string(fallback) + ": program nie ma schematu " + s.missing.front();
}

SchemaFolder& folder_for(const fs::path& schemas) {
    static std::map<fs::path, std::unique_ptr<SchemaFolder>> folders;
    auto& f = folders[schemas];
    if (!f) f = SchemaFolder::open(schemas);
    return *f;
}

// The compiled schema of `location`, made once.
Result<const CompiledSchema*> schema_for(SchemaFolder& folder, Session& session, const std::string& location) {
    if (const CompiledSchema* known = folder.compiled(location)) return known;
    if (!folder.resolve(location)) {
        session.missing.push_back(location);
        return Error(kVerifyNotChecked, missing_schema_text(session, "Nie można utworzyć schemy"));
    }
    std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> schema_parser(xmlSchemaNewParserCtxt(location.c_str()));
    if (!schema_parser) return Error(kVerifyNotChecked, "Nie można utworzyć kontekstu parsera schemy");
    xmlSchemaSetParserStructuredErrors(schema_parser.get(), collect_error, &session);
    session.loaded.clear();
    CompiledSchema compiled;
    compiled.schema = xmlSchemaParse(schema_parser.get());
    if (compiled.schema == nullptr)
        return Error(kVerifyNotChecked, missing_schema_text(session, "Nie można utworzyć schemy"));
    compiled.streamable =
        !session.loaded.empty() && std::none_of(session.loaded.begin(), session.loaded.end(), [](const fs::path& file) {
            const auto text = read_file(file);
            return !text || names_tree_only_types(*text);
        });
    return &folder.keep(location, compiled);
}

// Where a check reads the document from: its bytes in memory or its file,
// a chunk at a time, from the start again when asked.
class Source {
public:
    virtual ~Source() = default;
    // Bytes read into `into` (0 at the end), -1 when the file cannot be read.
    virtual ssize_t read(char* into, size_t size) = 0;
    virtual bool rewind() = 0;
    // The whole document, for the check over the tree.
    virtual std::optional<std::string> whole() = 0;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
    ssize_t read(char* into, size_t size) override {
        const size_t n = std::min(size, m_bytes.size() - m_at);
        std::memcpy(into, m_bytes.data() + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }
    bool rewind() override {
        m_at = 0;
        return true;
    }
    std::optional<std::string> whole() override { return std::string(m_bytes); }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(const fs::path& file) : m_file(file), m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileSource() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool is_open() const { return m_fd >= 0; }
    ssize_t read(char* into, size_t size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd, into, size);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    bool rewind() override { return ::lseek(m_fd, 0, SEEK_SET) == 0; }
    std::optional<std::string> whole() override {
        auto bytes = read_file(m_file);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }

private:
    fs::path m_file;
    int m_fd;
};

}  // namespace

// How far the writer has come, shared by the writer and the check's thread.
struct CheckAsWritten::Progress {
    std::mutex mutex;
    std::condition_variable moved;
    uint64_t written = 0;
    bool finished = false;
    bool abandoned = false;
};

namespace {

// A file its writer is still writing: a read waits until the writer has put
// more bytes in it or is done; a file given up reads as unreadable.
class GrowingSource : public Source {
public:
    GrowingSource(const fs::path& file, CheckAsWritten::Progress& progress)
        : m_file(file), m_progress(progress), m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~GrowingSource() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    GrowingSource(const GrowingSource&) = delete;
    GrowingSource& operator=(const GrowingSource&) = delete;
    bool is_open() const { return m_fd >= 0; }
    ssize_t read(char* into, size_t size) override {
        uint64_t available = 0;
        {
            std::unique_lock lock(m_progress.mutex);
            m_progress.moved.wait(
                lock, [&] { return m_progress.abandoned || m_progress.finished || m_progress.written > m_at; });
            if (m_progress.abandoned) return -1;
            available = m_progress.written;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, available - m_at));
        if (n == 0) return 0;
        for (;;) {
            const ssize_t got = ::pread(m_fd, into, n, static_cast<off_t>(m_at));
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) m_at += static_cast<uint64_t>(got);
            // Fewer bytes than the writer said are there: the file is not
            // what was written.
            return got == 0 ? -1 : got;
        }
    }
    bool rewind() override {
        m_at = 0;
        return true;
    }
    std::optional<std::string> whole() override {
        {
            std::unique_lock lock(m_progress.mutex);
            m_progress.moved.wait(lock, [&] { return m_progress.abandoned || m_progress.finished; });
            if (m_progress.abandoned) return std::nullopt;
        }
        auto bytes = read_file(m_file);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }

private:
    fs::path m_file;
    CheckAsWritten::Progress& m_progress;
    int m_fd;
    uint64_t m_at = 0;
};

constexpr size_t kChunk = 64 * 1024;

// Feeds a push parser from the start of the source until it stops or the
// bytes end; false when the source could not be read.
bool feed(xmlParserCtxtPtr parser, Source& source, const bool& done) {
    std::vector<char> chunk(kChunk);
    while (!done) {
        const ssize_t n = source.read(chunk.data(), chunk.size());
        if (n < 0) return false;
        if (xmlParseChunk(parser, chunk.data(), static_cast<int>(n), n == 0) != 0 || n == 0) break;
    }
    return true;
}

// A source as a parser's input that the parser reads itself, which costs
// it less per byte than a push parser's chunks: it asks for a few
// kilobytes at a time, served from a chunk of the source.  Nothing more
// once `done`; `failed` when the source could not be read.
struct PulledSource {
    Source& source;
    const bool& done;
    std::vector<char> chunk = std::vector<char>(kChunk);
    size_t at = 0, end = 0;
    bool failed = false;
};

int pull_bytes(void* data, char* into, int size) {
    auto* s = static_cast<PulledSource*>(data);
    if (s->done || s->failed || size <= 0) return 0;
    if (s->at == s->end) {
        const ssize_t n = s->source.read(s->chunk.data(), s->chunk.size());
        if (n < 0) {
            s->failed = true;
            return -1;
        }
        s->at = 0;
        s->end = static_cast<size_t>(n);
    }
    const size_t n = std::min(static_cast<size_t>(size), s->end - s->at);
    std::memcpy(into, s->chunk.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
}

// A push parser over a source: the first bytes tell it the encoding.
xmlParserCtxtPtr push_parser(xmlSAXHandler* sax, void* data, const char* head, ssize_t n) {
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(sax, data, head, static_cast<int>(n), nullptr);
    if (parser != nullptr) xmlCtxtUseOptions(parser, kQuietParseOptions);
    return parser;
}

// The namespace of the document's schema as document_namespace finds it on
// the tree, read from the root's start tag alone.
struct RootPeek {
    xmlParserCtxtPtr parser = nullptr;
    bool seen = false;
    std::optional<std::string> ns;
};

void peek_root(void* data, const xmlChar*, const xmlChar*, const xmlChar*, int nb_namespaces,
               const xmlChar** namespaces, int, int, const xmlChar**) {
    auto* peek = static_cast<RootPeek*>(data);
    peek->seen = true;
    for (int i = 0; i < nb_namespaces; ++i) {
        const xmlChar* prefix = namespaces[2 * i];
        const xmlChar* href = namespaces[2 * i + 1];
        const std::string_view p = prefix == nullptr ? "" : reinterpret_cast<const char*>(prefix);
        if ((p.empty() || p == "tns" || p == "targetNamespace") && href != nullptr) {
            peek->ns = reinterpret_cast<const char*>(href);
            break;
        }
    }
    xmlStopParser(peek->parser);
}

void ignore_parse_error(void*, xmlErrorPtr) {}

std::optional<std::string> root_namespace(Source& source) {
    if (!source.rewind()) return std::nullopt;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = peek_root;
    sax.serror = ignore_parse_error;
    RootPeek peek;
    char head[4];
    const ssize_t n = source.read(head, sizeof head);
    if (n <= 0) return std::nullopt;
    xmlParserCtxtPtr parser = push_parser(&sax, &peek, head, n);
    if (parser == nullptr) return std::nullopt;
    peek.parser = parser;
    (void)feed(parser, source, peek.seen);
    xmlFreeParserCtxt(parser);
    return peek.seen ? peek.ns : std::nullopt;
}

// True when the whole source is well-formed XML, read as it goes.
bool well_formed(Source& source) {
    if (!source.rewind()) return false;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.serror = ignore_parse_error;
    char head[4];
    const ssize_t n = source.read(head, sizeof head);
    if (n <= 0) return false;
    xmlParserCtxtPtr parser = push_parser(&sax, nullptr, head, n);
    if (parser == nullptr) return false;
    const bool never = false;
    const bool read = feed(parser, source, never);
    const bool ok = read && parser->wellFormed == 1 && parser->instate == XML_PARSER_EOF;
    xmlFreeParserCtxt(parser);
    return ok;
}

// The check as the document is read: the elements open around the parser,
// so that the first fault is named with the path and the row the check over
// the tree would give it.
struct OpenElement {
    const xmlChar* name = nullptr;  // the parser's own copy, kept as long as it
    int ordinal = 0;                // among the like-named children of the root
};

struct StreamCheck {
    xmlParserCtxtPtr parser = nullptr;
    std::vector<OpenElement> open;
    std::map<const xmlChar*, int> row_counts;  // the root's children met so far, by the parser's name
    // The element the validator is at: the one just opened, or the one
    // just closed (whose end the validator sees after ours).
    OpenElement closed;
    bool at_end = false;
    bool declarations = false;  // a DOCTYPE or an entity reference: the tree decides
    int faults = 0;
    std::string first_text;
    SchemaFinding first;
};

void stream_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                  const xmlChar**) {
    auto* c = static_cast<StreamCheck*>(data);
    // The parser keeps one copy of each name, so the names compare by their address.
    OpenElement e{local, 0};
    if (c->open.size() == 1) e.ordinal = ++c->row_counts[local];
    c->open.push_back(e);
    c->at_end = false;
}

void stream_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* c = static_cast<StreamCheck*>(data);
    if (c->open.empty()) return;
    c->closed = c->open.back();
    c->open.pop_back();
    c->at_end = true;
}

void stream_text(void* data, const xmlChar*, int) { static_cast<StreamCheck*>(data)->at_end = false; }

void stream_declarations(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* c = static_cast<StreamCheck*>(data);
    c->declarations = true;
    xmlStopParser(c->parser);
}

void stream_reference(void* data, const xmlChar*) { stream_declarations(data, nullptr, nullptr, nullptr); }

void stream_fault(void* data, xmlErrorPtr error) {
    auto* c = static_cast<StreamCheck*>(data);
    if (error == nullptr || ++c->faults > 1) return;
    // The elements from the root down to the one the fault is about.
    std::vector<const OpenElement*> path;
    for (const OpenElement& e : c->open) path.push_back(&e);
    if (c->at_end) path.push_back(&c->closed);
    std::string text = error->message != nullptr ? error->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // An attribute's fault is about its element, as the tree has it.
    if (!path.empty()) {
        text += ";;Dotyczy /";
        for (const OpenElement* e : path) text += "/" + std::string(reinterpret_cast<const char*>(e->name));
    }
    c->first_text = std::move(text);
    if (path.empty()) return;
    c->first.element = reinterpret_cast<const char*>(path.back()->name);
    if (path.size() >= 2) {
        c->first.row_element = reinterpret_cast<const char*>(path[1]->name);
        c->first.row = path[1]->ordinal;
    }
}

// What the check as the document is read found.
enum class Streamed { Valid, Invalid, NotWellFormed, Unreadable, NeedsTree };

// Checks the source against the compiled schema while the parser reads it,
// with no tree built: the tree of a large SAF-T file costs far more memory
// than the file itself.  A document type declaration or an entity reference
// (which the tree treats otherwise) leaves the decision to the tree.
Streamed check_as_read(Source& source, const CompiledSchema& compiled, StreamCheck& check) {
    std::unique_ptr<xmlSchemaValidCtxt, ValidFree> validator(xmlSchemaNewValidCtxt(compiled.schema));
    if (!validator || !source.rewind()) return Streamed::NeedsTree;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = stream_start;
    sax.endElementNs = stream_end;
    sax.characters = stream_text;
    sax.internalSubset = stream_declarations;
    sax.reference = stream_reference;
    sax.serror = ignore_parse_error;
    PulledSource pulled{source, check.declarations};
    xmlParserCtxtPtr parser = xmlCreateIOParserCtxt(&sax, &check, pull_bytes, nullptr, &pulled, XML_CHAR_ENCODING_NONE);
    if (parser == nullptr) return pulled.failed ? Streamed::Unreadable : Streamed::NeedsTree;
    xmlCtxtUseOptions(parser, kQuietParseOptions);
    check.parser = parser;
    xmlSchemaSetValidStructuredErrors(validator.get(), stream_fault, &check);
    Streamed outcome = Streamed::NeedsTree;
    if (xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(validator.get(), &parser->sax, &parser->userData)) {
        (void)xmlParseDocument(parser);
        xmlSchemaSAXUnplug(plug);
        if (pulled.failed) outcome = Streamed::Unreadable;
        else if (check.declarations) outcome = Streamed::NeedsTree;
        else if (parser->wellFormed != 1 || parser->instate != XML_PARSER_EOF) outcome = Streamed::NotWellFormed;
        else
            outcome = check.faults == 0 && xmlSchemaIsValid(validator.get()) == 1 ? Streamed::Valid : Streamed::Invalid;
    }
    xmlFreeParserCtxt(parser);
    return outcome;
}

// The check over the document's tree: for what the check as it is read
// leaves to it, the document in memory.  `location`: the schema's file;
// none: the schema of the document's namespace.
Result<int32_t> verify_over_tree(std::string_view bytes, SchemaFolder& folder, Session& session,
                                 const std::optional<std::string>& location, SchemaFinding* first) {
    session.errors.clear();
    session.missing.clear();
    xmlResetLastError();
    // No network, no DTD loading and no entity substitution: the document
    // only supplies its text.
    const XmlDoc doc = parse_xml(bytes);
    if (!doc) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
    // A document type declaration would bring entities and defaults the
    // check never reads: refused in the words the import refuses it with.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        return Error(kVerifyNotChecked, "Dokument zawiera deklarację DOCTYPE, której program nie przyjmuje");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) return Error(kVerifyNotChecked, "Brak elementu root");
    const std::optional<std::string> ns = document_namespace(doc.get(), root);
    if (!ns) return Error(kVerifyNotChecked, "Nie można pobrać przestrzeni nazw");
    const CompiledSchema* compiled =
        TRY(schema_for(folder, session, location ? *location : *ns + std::string(kSchemaFileName)));
    xmlSchemaPtr schema = compiled->schema;

    std::unique_ptr<xmlSchemaValidCtxt, ValidFree> validator(xmlSchemaNewValidCtxt(schema));
    if (!validator) return Error(kVerifyNotChecked, "Nie można utworzyć kontekstu walidatora");
    session.errors.clear();
    xmlSchemaSetValidStructuredErrors(validator.get(), collect_error, &session);
    const int r = xmlSchemaValidateDoc(validator.get(), doc.get());
    if (first != nullptr) *first = session.first;
    if (r == 0) return 0;
    std::string text = session.errors.empty() ? std::string() : session.errors.front();
    if (text.empty()) {
        const xmlError* last = xmlGetLastError();
        if (last != nullptr && last->message != nullptr) text = error_text(last);
    }
    if (r < 0) return Error(kVerifyNotChecked, text.empty() ? "Błąd wewnętrzny walidatora" : text);
    return Error(kVerifyInvalid, text);
}

Result<int32_t> verify_source(Source& source, const fs::path& schemas, const std::optional<std::string>& location,
                              SchemaFinding* first) {
    std::lock_guard lock(g_mutex);
    // The catalog is read before any hook of ours is in place.
    SchemaFolder& folder = folder_for(schemas);
    Session session;
    session.folder = &folder;
    Hooks hooks(session);

    auto over_tree = [&]() -> Result<int32_t> {
        const std::optional<std::string> bytes = source.whole();
        if (!bytes) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
        return verify_over_tree(*bytes, folder, session, location, first);
    };
    const std::optional<std::string> ns = root_namespace(source);
    if (!ns) {
        // A document the parser refuses, or whose root names no schema: the
        // tree's answers, without the tree.
        if (!well_formed(source)) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
        return over_tree();
    }
    const auto compiled = schema_for(folder, session, location ? *location : *ns + std::string(kSchemaFileName));
    if (!compiled.ok()) {
        if (!well_formed(source)) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
        return compiled.error();
    }
    if (!(*compiled)->streamable) return over_tree();
    StreamCheck check;
    switch (check_as_read(source, **compiled, check)) {
        case Streamed::Valid:
            if (first != nullptr) *first = {};
            return 0;
        case Streamed::Invalid: {
            if (first != nullptr) *first = check.first;
            std::string text = check.first_text;
            if (text.empty())
                if (const xmlError* last = xmlGetLastError(); last != nullptr && last->message != nullptr)
                    text = error_text(last);
            return Error(kVerifyInvalid, text);
        }
        case Streamed::NotWellFormed: return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
        case Streamed::Unreadable: return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
        case Streamed::NeedsTree: break;
    }
    return over_tree();
}

}  // namespace

Result<int32_t> verify_text(std::string_view bytes, const fs::path& schemas, SchemaFinding* first) {
    MemorySource source(bytes);
    return verify_source(source, schemas, std::nullopt, first);
}

Result<int32_t> verify_text_against(std::string_view bytes, const fs::path& schemas, std::string_view schema_file,
                                    SchemaFinding* first) {
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(schemas, ec) / fs::path(schema_file);
    MemorySource source(bytes);
    return verify_source(source, schemas, file.string(), first);
}

Result<int32_t> verify_file(const fs::path& file, const fs::path& schemas, SchemaFinding* first) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) return Error(kVerifyNotChecked, "Brak pliku");
    FileSource source(file);
    if (!source.is_open()) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
    return verify_source(source, schemas, std::nullopt, first);
}

std::unique_ptr<CheckAsWritten> CheckAsWritten::start(const fs::path& file, const fs::path& schemas) {
    std::unique_ptr<CheckAsWritten> check(new CheckAsWritten);
    check->m_progress = std::make_shared<Progress>();
    // The object waits for its thread before it goes, so the thread may
    // leave its answer in it.
    check->m_thread = std::thread([check = check.get(), file, schemas] {
        GrowingSource source(file, *check->m_progress);
        if (!source.is_open()) {
            check->m_result = Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
            return;
        }
        check->m_result = verify_source(source, schemas, std::nullopt, &check->m_first);
    });
    return check;
}

CheckAsWritten::~CheckAsWritten() {
    abandon();
    if (m_thread.joinable()) m_thread.join();
}

void CheckAsWritten::written(uint64_t bytes) {
    {
        std::lock_guard lock(m_progress->mutex);
        if (bytes <= m_progress->written) return;
        m_progress->written = bytes;
    }
    m_progress->moved.notify_all();
}

void CheckAsWritten::finish() {
    {
        std::lock_guard lock(m_progress->mutex);
        m_progress->finished = true;
    }
    m_progress->moved.notify_all();
}

void CheckAsWritten::abandon() {
    {
        std::lock_guard lock(m_progress->mutex);
        if (m_progress->finished) return;
        m_progress->abandoned = true;
    }
    m_progress->moved.notify_all();
}

Result<int32_t> CheckAsWritten::result(SchemaFinding* first) {
    {
        std::lock_guard lock(m_progress->mutex);
        // Asked before the writer said the file is whole: it never will.
        if (!m_progress->finished) m_progress->abandoned = true;
    }
    m_progress->moved.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (first != nullptr) *first = m_first;
    return m_result ? *m_result : Result<int32_t>(Error(kVerifyNotChecked, "Nie udało się wczytać pliku"));
}

void CheckBesideWriter::ended(bool whole) {
    if (!m_check) return;
    if (whole) m_check->finish();
    else m_check->abandon();
}

Result<int32_t> CheckBesideWriter::result(SchemaFinding* first) {
    if (!m_check) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
    return m_check->result(first);
}

}  // namespace tvx::xsdcheck
