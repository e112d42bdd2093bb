// The XML reader of the program's run time: a file parsed into an element
// tree, elements found by their qualified name as written ("etd:NIP") or
// by a pattern, and read: name, text, attributes, children.  Over libxml2
// (the tree) and PCRE2 (the patterns).
//
// Documents come from outside (other systems' SAF-T files, stored documents
// and receipts), so a parse never touches the network, loads no DTD and
// substitutes no entity; a document with a DOCTYPE is refused before
// anything in it is read, and a file above the size limit before it is
// read at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx::xml {

// Error codes of the reader (Error::code).  A document that is not
// well-formed gives kErrParse plus libxml2's own error number.
enum ErrorCode : int {
    kErrNoFile = 1,     // missing or not a regular file
    kErrRead = 2,       // the file could not be read
    kErrTooLarge = 3,   // above ParseOptions::max_bytes
    kErrDoctype = 4,    // the document declares a DOCTYPE
    kErrNotXml = 5,     // empty, or no root element
    kErrPattern = 6,    // a pattern that does not compile
    kErrElements = 7,   // more elements held at once than ParseOptions::max_elements
    kErrStructure = 8,  // not one value where one is wanted (leaf_values)
    kErrParse = 1000,   // not well-formed: 1000 + libxml2's error number
};

struct ParseOptions {
    // Files above it are refused unread (0: no limit).
    uint64_t max_bytes = 100ull * 1024 * 1024;
    // The most elements a reading holds at once (0: no limit): the whole
    // tree of parse_file and parse_text; in read_file the elements kept plus
    // those of the row being read.  A tree costs far more than its text, so
    // a file of empty elements stays within a few times its size only so.
    uint64_t max_elements = 1'000'000;
};

class Document;
class Element;

// What a reading without the tree hands on (Document::read_file): `is_row`
// is asked at the start of every element, which reads then as a child of
// its nearest kept ancestor (its attributes, namespaces and kept ancestors
// are readable, nothing below it yet); an element it picks is given to `row` whole, with everything below
// it, and let go after, and an element inside it that is picked as well
// follows it, in document order.  An error of `row` ends the reading.
// `keep`, when set, is asked at the start of every other element whose
// parent is kept: one it declines is read past, with everything below it,
// and not kept (its rows are not looked for).
struct RowReading {
    std::function<bool(const Element& candidate)> is_row;
    std::function<Status(const Element& row)> row;
    std::function<bool(const Element& candidate)> keep;
};

// An element of a document: a small handle, valid while its document
// lives.  A default one stands for "none"; reading it gives empty values.
class Element {
public:
    Element() = default;
    explicit operator bool() const { return m_node != nullptr; }
    friend bool operator==(Element a, Element b) { return a.m_node == b.m_node; }

    // The qualified name as written: "etd:NIP", "Naglowek".
    std::string name() const;
    // The name without its prefix: "NIP".
    std::string local_name() const;
    // The prefix as written, "" for none.
    std::string prefix() const;
    // The namespace the element is in, "" for none.
    std::string namespace_uri() const;
    // The local name and the prefix as views into the document, for walks
    // over many elements that compare names without copying them.
    std::string_view local_view() const;
    std::string_view prefix_view() const;
    // The text of the element and everything below it, as the parser gives
    // it (UTF-8, character references resolved).
    std::string text() const;
    // The attributes by qualified name, their values as text.
    Record attributes() const;
    // One attribute's value, "" when absent.
    std::string attribute(std::string_view name) const;
    // Elements only: the first child element, the next sibling element.
    Element first_child() const;
    Element next_sibling() const;
    Element parent() const;
    // The elements below this one, at any depth, in document order.
    std::vector<Element> descendants() const;
    // Visits them without collecting; stop by returning false.
    void each_descendant(const std::function<bool(Element)>& visit) const;

private:
    friend class Document;
    friend Result<Record> leaf_values(const Element& parent);
    // The same without a record made, for many rows kept packed: once every
    // child has passed those checks, `start` gets their number and `visit`
    // each one's local name and text in order (views valid during the call).
    Status each_leaf_value(const Element& parent, const std::function<void(size_t count)>& start,
                           const std::function<void(std::string_view name, std::string_view text)>& visit);
    friend Status each_leaf_value(const Element& parent, const std::function<void(size_t count)>& start,
                                  const std::function<void(std::string_view name, std::string_view text)>& visit);
    explicit Element(void* node) : m_node(node) {}
    void* m_node = nullptr;
};

// A compiled regular expression (PCRE2, UTF-8) matched against names.
class Pattern {
public:
    static Result<Pattern> compile(std::string_view expression);
    // True when the pattern matches anywhere in the text ("^" anchors).
    bool matches(std::string_view text) const;

private:
    struct Code;
    std::shared_ptr<Code> m_code;
};

// The children of an element that holds one value in each of them, by
// local name: an element twice, an element holding an element, or text
// beside the children is refused (kErrStructure, the message naming the
// element), so that no value is ever the sum or the last of several.
Result<Record> leaf_values(const Element& parent);
// The same without a record made, for many rows kept packed: once every
// child has passed those checks, `start` gets their number and `visit`
// each one's local name and text in order (views valid during the call).
Status each_leaf_value(const Element& parent, const std::function<void(size_t count)>& start,
                       const std::function<void(std::string_view name, std::string_view text)>& visit);

class Document {
public:
    // Parses a file; see the header for what is refused.
    static Result<Document> parse_file(const std::filesystem::path& file, const ParseOptions& options = {});
    // The same for a text in memory.
    static Result<Document> parse_text(std::string_view text, const ParseOptions& options = {});
    // Reads a file as it goes, for documents too large for their tree: the
    // rows `rows` picks are handed on one at a time and not kept, and the
    // document returned holds every other element (the header, the subject,
    // the control sums of a SAF-T file).  The same refusals as parse_file;
    // a row handed on before a fault further in the file does not make the
    // reading a success.
    static Result<Document> read_file(const std::filesystem::path& file, const RowReading& rows,
                                      const ParseOptions& options = {});
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Element root() const;
    // The first element of the qualified name in document order (the root
    // included), and the next one after `after`; none when there is none.
    Element first(std::string_view qualified_name) const;
    Element next(Element after, std::string_view qualified_name) const;
    // The first element in document order, from `below` (itself included;
    // the root when none is given), whose qualified name the pattern matches.
    Element find(const Pattern& pattern, Element below = {}) const;
    // Every element of the document in document order.
    std::vector<Element> elements() const;

private:
    Document() = default;
    struct Tree;
    std::unique_ptr<Tree> m_tree;
};

}  // namespace tvx::xml
