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

#include <algorithm>
#include <array>
#include <cctype>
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
    XmlDoc doc(xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                 kQuietParseOptions));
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
// is read, without its tree (see valid_as_read).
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
        names.emplace_back(n->type == XML_DOCUMENT_NODE || n->name == nullptr
                               ? std::string_view()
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
        : m_loader(xmlGetExternalEntityLoader()),
          m_structured(xmlStructuredError),
          m_structured_context(xmlStructuredErrorContext),
          m_generic(xmlGenericError),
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
        const std::string_view prefix =
            (*ns)->prefix == nullptr ? "" : reinterpret_cast<const char*>((*ns)->prefix);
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
    compiled.streamable = !session.loaded.empty() &&
                          std::none_of(session.loaded.begin(), session.loaded.end(), [](const fs::path& file) {
                              const auto text = read_file(file);
                              return !text || names_tree_only_types(*text);
                          });
    return &folder.keep(location, compiled);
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

std::optional<std::string> root_namespace(std::string_view bytes) {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = peek_root;
    RootPeek peek;
    // The first bytes tell the parser the encoding.
    const size_t head = std::min<size_t>(bytes.size(), 4);
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, &peek, bytes.data(), static_cast<int>(head), nullptr);
    if (parser == nullptr) return std::nullopt;
    xmlCtxtUseOptions(parser, kQuietParseOptions);
    peek.parser = parser;
    constexpr size_t kChunk = 16384;
    for (size_t at = head; !peek.seen && at < bytes.size(); at += kChunk)
        if (xmlParseChunk(parser, bytes.data() + at, static_cast<int>(std::min(kChunk, bytes.size() - at)), 0) != 0)
            break;
    xmlFreeParserCtxt(parser);
    return peek.seen ? peek.ns : std::nullopt;
}

// What the check while reading saw that the tree would treat otherwise (a
// document type declaration, with its entities and defaults, or an entity
// reference), or a first fault of the document.  Either ends the reading:
// the check over the tree decides from there.
struct StreamWatch {
    xmlParserCtxtPtr parser = nullptr;
    bool declarations = false;
    bool invalid = false;
};

void watch_doctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* watch = static_cast<StreamWatch*>(data);
    watch->declarations = true;
    xmlStopParser(watch->parser);
}

void watch_reference(void* data, const xmlChar*) { watch_doctype(data, nullptr, nullptr, nullptr); }

void watch_fault(void* data, xmlErrorPtr) {
    auto* watch = static_cast<StreamWatch*>(data);
    watch->invalid = true;
    xmlStopParser(watch->parser);
}

// True when the document is well-formed and valid, checked by the schema's
// validator as the parser reads it, with no tree built: the tree of a large
// SAF-T file costs more to make and free than the check itself.  Anything
// else (an error, a declaration, a schema with ids) answers false and the
// check over the tree decides and words it.
bool valid_as_read(std::string_view bytes, SchemaFolder& folder, Session& session,
                   const std::optional<std::string>& location) {
    std::optional<std::string> ns;
    if (!location) {
        ns = root_namespace(bytes);
        if (!ns) return false;
    }
    const auto compiled = schema_for(folder, session, location ? *location : *ns + std::string(kSchemaFileName));
    if (!compiled.ok() || !(*compiled)->streamable) return false;
    std::unique_ptr<xmlSchemaValidCtxt, ValidFree> validator(xmlSchemaNewValidCtxt((*compiled)->schema));
    if (!validator) return false;
    const size_t errors_before = session.errors.size();
    xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (parser == nullptr) return false;
    xmlCtxtUseOptions(parser, kQuietParseOptions);
    // The parser's own handler (the tree builder) is set aside; the
    // validator's handler calls the watch's two callbacks beside its own.
    xmlSAXHandler watch_sax{};
    watch_sax.initialized = XML_SAX2_MAGIC;
    watch_sax.internalSubset = watch_doctype;
    watch_sax.reference = watch_reference;
    StreamWatch watch;
    watch.parser = parser;
    xmlSchemaSetValidStructuredErrors(validator.get(), watch_fault, &watch);
    xmlSAXHandlerPtr own_sax = parser->sax;
    void* own_data = parser->userData;
    parser->sax = &watch_sax;
    parser->userData = &watch;
    bool valid = false;
    if (xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(validator.get(), &parser->sax, &parser->userData)) {
        const int rc = xmlParseDocument(parser);
        xmlSchemaSAXUnplug(plug);
        valid = rc == 0 && parser->wellFormed == 1 && !watch.declarations && !watch.invalid &&
                xmlSchemaIsValid(validator.get()) == 1 && session.errors.size() == errors_before;
    }
    parser->sax = own_sax;
    parser->userData = own_data;
    xmlFreeParserCtxt(parser);
    return valid;
}

// `location`: the schema's file; none: the schema of the document's namespace.
Result<int32_t> verify(std::string_view bytes, const fs::path& schemas, const std::optional<std::string>& location,
                       SchemaFinding* first) {
    std::lock_guard lock(g_mutex);
    // The catalog is read before any hook of ours is in place.
    SchemaFolder& folder = folder_for(schemas);
    Session session;
    session.folder = &folder;
    Hooks hooks(session);

    if (valid_as_read(bytes, folder, session, location)) return 0;
    session.errors.clear();
    session.missing.clear();
    xmlResetLastError();

    // No network, no DTD loading and no entity substitution: the document
    // only supplies its text.
    const XmlDoc doc = parse_xml(bytes);
    if (!doc) return Error(kVerifyNotChecked, "Nie udało się wczytać pliku");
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

}  // namespace

Result<int32_t> verify_text(std::string_view bytes, const fs::path& schemas, SchemaFinding* first) {
    return verify(bytes, schemas, std::nullopt, first);
}

Result<int32_t> verify_text_against(std::string_view bytes, const fs::path& schemas, std::string_view schema_file,
                                    SchemaFinding* first) {
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(schemas, ec) / fs::path(schema_file);
    return verify(bytes, schemas, file.string(), first);
}

}  // namespace tvx::xsdcheck
