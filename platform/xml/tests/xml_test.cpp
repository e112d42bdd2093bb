// The XML reader: names as written, document order, patterns, and the
// documents it refuses without reading what they ask for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "base/tests/testing.h"
#include "xml/xml.h"

namespace tvx::xml {
namespace {

namespace fs = std::filesystem;

const char* kDoc = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="urn:a" xmlns:etd="urn:e" xmlns:tns="urn:a">
  <Naglowek><KodFormularza kodSystemowy="JPK_V7M (2)" wersjaSchemy="1-0E">JPK_VAT</KodFormularza></Naglowek>
  <Podmiot1 rola="Podatnik"><tns:OsobaFizyczna><etd:NIP>123</etd:NIP><NIP>456</NIP></tns:OsobaFizyczna></Podmiot1>
  <!-- a comment -->
  <Wiersz><K_10>1.00</K_10></Wiersz>
  <Wiersz><K_10>2.00</K_10><Opis>A &amp; B &#261;</Opis></Wiersz>
</JPK>)xml";

TEST(Xml, NamesAsWrittenAndDocumentOrder) {
    auto d = Document::parse_text(kDoc);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d->root().name(), "JPK");
    EXPECT_EQ(d->first("etd:NIP").text(), "123");
    EXPECT_EQ(d->first("NIP").text(), "456");
    EXPECT_FALSE(d->first("OsobaFizyczna"));
    EXPECT_EQ(d->first("tns:OsobaFizyczna").local_name(), "OsobaFizyczna");
    const Element row = d->first("Wiersz");
    const Element second = d->next(row, "Wiersz");
    EXPECT_EQ(second.first_child().text(), "2.00");
    EXPECT_FALSE(d->next(second, "Wiersz"));
    EXPECT_EQ(second.first_child().next_sibling().text(), "A & B ą");
    EXPECT_EQ(second.parent(), d->root());
    const Element code = d->first("KodFormularza");
    EXPECT_EQ(code.attribute("kodSystemowy"), "JPK_V7M (2)");
    EXPECT_EQ(code.attributes().get("wersjaSchemy").text(), "1-0E");
    std::string names;
    for (Element e : d->first("Podmiot1").descendants()) names += e.name() + " ";
    EXPECT_EQ(names, "tns:OsobaFizyczna etd:NIP NIP ");
    EXPECT_EQ(d->elements().size(), 12u);
}

TEST(Xml, Patterns) {
    auto d = Document::parse_text(kDoc);
    ASSERT_TRUE(d.ok());
    auto person = Pattern::compile("(([\\w]*:)OsobaFizyczna|(^OsobaFizyczna))");
    ASSERT_TRUE(person.ok());
    EXPECT_EQ(d->find(*person).name(), "tns:OsobaFizyczna");
    EXPECT_EQ(d->find(*person, d->first("Podmiot1")).name(), "tns:OsobaFizyczna");
    EXPECT_FALSE(d->find(*person, d->first("Naglowek")));
    EXPECT_TRUE(person->matches("OsobaFizyczna"));
    EXPECT_FALSE(person->matches("osobafizyczna"));
    EXPECT_FALSE(Pattern::compile("(unclosed").ok());
}

// What a listener on the loopback saw: true when anyone connected.
class Listener {
public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    int port() const { return m_port; }
    bool connected() const {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
        return c >= 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(Xml, HostileDocumentsAreRefusedUnread) {
    testing::TempFolder dir("tvx-xml");
    std::ofstream(dir / "secret.txt") << "TAJNE";
    Listener listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/x";
    struct Case {
        const char* name;
        std::string text;
        int code;
    };
    const std::vector<Case> cases = {
        {"an entity to a local file",
         "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + (dir / "secret.txt").string() + "\">]><a>&s;</a>", kErrDoctype},
        {"an entity to a listener", "<!DOCTYPE a [<!ENTITY s SYSTEM \"" + url + "\">]><a>&s;</a>", kErrDoctype},
        {"an external DTD", "<!DOCTYPE a SYSTEM \"" + url + "\"><a/>", kErrDoctype},
        {"entity expansion",
         "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">"
         "<!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;\">]><a>&z;&z;&z;</a>",
         kErrDoctype},
        {"an undeclared entity", "<a>&s;</a>", kErrParse},
        {"not XML", "PK\x03\x04 zip", kErrParse},
        {"empty", "", kErrNotXml},
        {"an XInclude", "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url + "\"/></a>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Document::parse_text(c.text);
        if (c.code < 0) {
            // Parsed as plain elements: nothing is included.
            ASSERT_TRUE(d.ok());
            EXPECT_EQ(d->root().first_child().name(), "xi:include");
            continue;
        }
        ASSERT_FALSE(d.ok());
        if (c.code == kErrParse) {
            EXPECT_GT(d.error().code, kErrParse);
        } else {
            EXPECT_EQ(d.error().code, c.code);
        }
        EXPECT_EQ(d.error().message.find("TAJNE"), std::string::npos);
    }
    EXPECT_FALSE(listener.connected());

    // A file above the limit is refused before it is read.
    const fs::path big = dir / "big.xml";
    { std::ofstream(big) << "<a/>"; }
    fs::resize_file(big, 2048);
    auto refused = Document::parse_file(big, {.max_bytes = 1024});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, kErrTooLarge);
    EXPECT_EQ(Document::parse_file(dir / "none.xml").error().code, kErrNoFile);
}

// A document read as it goes: the rows are handed on one by one, in
// document order, and everything else stays in the document returned.
TEST(Xml, RowsReadWithoutTheTree) {
    testing::TempFolder dir("tvx-xml");
    const fs::path file = dir / "rows.xml";
    std::ofstream(file) << kDoc;
    std::vector<std::string> seen;
    RowReading rows;
    rows.is_row = [](const Element& e) { return e.local_view() == "Wiersz" && e.parent().local_view() == "JPK"; };
    rows.row = [&](const Element& row) {
        std::string texts;
        for (Element c = row.first_child(); c; c = c.next_sibling()) texts += c.name() + "=" + c.text() + ";";
        seen.push_back(texts);
        return Status{};
    };
    auto d = Document::read_file(file, rows);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(seen, (std::vector<std::string>{"K_10=1.00;", "K_10=2.00;Opis=A & B ą;"}));
    // The skeleton reads as the whole document does, without its rows.
    auto whole = Document::parse_text(kDoc);
    for (const char* name : {"etd:NIP", "NIP", "KodFormularza", "tns:OsobaFizyczna"}) {
        EXPECT_EQ(d->first(name).text(), whole->first(name).text()) << name;
        EXPECT_EQ(d->first(name).namespace_uri(), whole->first(name).namespace_uri()) << name;
    }
    EXPECT_EQ(d->first("KodFormularza").attribute("kodSystemowy"), "JPK_V7M (2)");
    EXPECT_EQ(d->first("Podmiot1").attributes().get("rola").text(), "Podatnik");
    EXPECT_FALSE(d->first("Wiersz"));
    EXPECT_EQ(d->elements().size(), 7u);

    // A row inside a row follows it; a fault of the file after its rows,
    // a DOCTYPE, a refusal of the caller end the reading (rows handed on
    // before a fault are the caller's to drop).
    struct Case {
        const char* name;
        std::string text;
        int code;  // 0: read
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"nested rows", "<a><w><x>1</x><w><x>2</x></w></w><w><x>3</x></w></a>", 0, {"12", "2", "3"}},
        {"a fault after the rows", "<a><w><x>1</x></w><b></c></a>", kErrParse, {}},
        {"cut short", "<a><w><x>1</x></w><w><x>2", kErrParse, {}},
        {"a DOCTYPE", "<!DOCTYPE a [<!ENTITY s \"x\">]><a><w>&s;</w></a>", kErrDoctype, {}},
        {"the caller says no", "<a><w>stop</w><w>2</w></a>", 77, {"stop"}},
        {"empty", "", kErrNotXml, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::trunc) << c.text;
        std::vector<std::string> got;
        RowReading w;
        w.is_row = [](const Element& e) { return e.local_view() == "w"; };
        w.row = [&](const Element& row) -> Status {
            got.push_back(row.text());
            if (row.text() == "stop") return Error(77, "stop");
            return {};
        };
        auto r = Document::read_file(file, w);
        if (c.code != kErrParse) {
            EXPECT_EQ(got, c.rows);
        }
        if (c.code == 0) {
            EXPECT_TRUE(r.ok()) << r.error().message;
        } else if (c.code == kErrParse) {
            ASSERT_FALSE(r.ok());
            EXPECT_GT(r.error().code, kErrParse);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().code, c.code);
        }
    }
    fs::resize_file(file, 2048);
    EXPECT_EQ(Document::read_file(file, rows, {.max_bytes = 1024}).error().code, kErrTooLarge);
    EXPECT_EQ(Document::read_file(dir / "none.xml", rows).error().code, kErrNoFile);
}

}  // namespace
}  // namespace tvx::xml

namespace tvx::xml {
namespace {

// The elements a reading holds at once are bounded, whatever the file holds
// of them: a tree is refused past the budget, a reading as it goes keeps
// what is asked for and counts the row it copies.
TEST(Xml, ElementBudget) {
    testing::TempFolder dir("tvx-xml");
    const fs::path file = dir / "many.xml";
    std::string many(200 * 4, ' ');
    for (size_t i = 0; i < many.size(); i += 4) many.replace(i, 4, "<a/>");
    struct Case {
        const char* name;
        std::string text;
        bool keep_a;  // whether the reading keeps the elements "a"
        int code;     // 0: read
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"a row of too many elements", "<r><w>" + many + "</w></r>", true, kErrElements, {}},
        {"too many kept", "<r><w>1</w>" + many + "</r>", true, kErrElements, {"1"}},
        {"as many, not kept", "<r><w>1</w>" + many + "<w>2</w></r>", false, 0, {"1", "2"}},
        {"rows below what is not kept", "<r><a><w>1</w><a><w>2</w></a></a></r>", false, 0, {"1", "2"}},
        {"a row of its budget", "<r><w>" + many.substr(0, 99 * 4) + "</w></r>", true, 0, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::trunc) << c.text;
        std::vector<std::string> got;
        RowReading w;
        w.is_row = [](const Element& e) { return e.local_view() == "w"; };
        w.row = [&](const Element& row) -> Status {
            got.push_back(row.text());
            return {};
        };
        if (!c.keep_a) w.keep = [](const Element& e) { return e.local_view() != "a"; };
        auto r = Document::read_file(file, w, {.max_elements = 101});
        EXPECT_EQ(got, c.rows);
        if (c.code == 0) {
            ASSERT_TRUE(r.ok()) << r.error().message;
            EXPECT_FALSE(r->first("a"));
            EXPECT_FALSE(r->first("w"));
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().code, c.code);
        }
    }
    EXPECT_EQ(Document::parse_text("<r>" + many + "</r>", {.max_elements = 200}).error().code, kErrElements);
    EXPECT_TRUE(Document::parse_text("<r>" + many + "</r>", {.max_elements = 201}).ok());
}

// A row's values, one in each child, or the element that makes it not so.
TEST(Xml, LeafValues) {
    struct Case {
        const char* text;
        std::string values;  // "name=text;" ..., or the refusal
    };
    const std::vector<Case> cases = {
        {"<w><K_1>1.00</K_1> <x:K_2 xmlns:x='u'>A &amp; B</x:K_2><!-- uwaga --><K_3/></w>", "K_1=1.00;K_2=A & B;K_3=;"},
        {"<w><K_1>1<!-- x -->00.00</K_1></w>", "K_1=100.00;"},
        {"<w><K_1><![CDATA[1.00]]></K_1></w>", "K_1=1.00;"},
        {"<w><K_7>100.00</K_7><K_7>900.00</K_7></w>", "element K_7 występuje więcej niż raz"},
        {"<w><K_7>100.00</K_7><x:K_7 xmlns:x='u'>9</x:K_7></w>", "element K_7 występuje więcej niż raz"},
        {"<w><K_7>1<x>2</x>3.00</K_7></w>", "element K_7 zawiera element x"},
        {"<w><K_7><K_7>77.00</K_7></K_7></w>", "element K_7 zawiera element K_7"},
        {"<w>12<K_7>1.00</K_7></w>", "tekst \"12\" poza elementami"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = Document::parse_text(c.text);
        ASSERT_TRUE(d.ok());
        auto r = leaf_values(d->root());
        std::string got;
        if (r.ok()) {
            for (const auto& [k, v] : *r) got += k + "=" + v.text() + ";";
        } else {
            EXPECT_EQ(r.error().code, kErrStructure);
            got = r.error().message;
        }
        EXPECT_EQ(got, c.values);
        // Without the record: the same values in the same order, or the same refusal with nothing handed on.
        std::string each;
        size_t count = 0;
        const Status s = each_leaf_value(
            d->root(), [&](size_t n) { count = n; },
            [&](std::string_view name, std::string_view text) {
                each += std::string(name) + "=" + std::string(text) + ";";
            });
        if (s.ok()) {
            EXPECT_EQ(count, static_cast<size_t>(std::count(each.begin(), each.end(), ';')));
        } else {
            EXPECT_EQ(s.error().code, kErrStructure);
            EXPECT_TRUE(each.empty());
            each = s.error().message;
        }
        EXPECT_EQ(each, c.values);
    }
}

}  // namespace
}  // namespace tvx::xml
